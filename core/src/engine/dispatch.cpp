#include "engine/dispatch.hpp"

#include <fmt/format.h>

namespace corvanto::engine {

Result<std::vector<records::EventDraft>> validate(SQLite::Database&,
                                                  const records::Command& command,
                                                  std::string_view) {
  return std::unexpected(
      reject(records::RejectionCode::NotFound, fmt::format("unknown command type: {}", command.type)));
}

}  // namespace corvanto::engine
