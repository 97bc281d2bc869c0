#pragma once
// The one place where a command's kind decides which handler runs.
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/command.hpp"

namespace corvanto::engine {

// Applies the cross-cutting guards and calls the handler of the command's kind. Reads, never
// writes: the engine stores and projects the drafts afterwards.
Result<std::vector<records::EventDraft>> validate(SQLite::Database& conn,
                                                  const records::Command& command,
                                                  std::string_view business_date);

}  // namespace corvanto::engine
