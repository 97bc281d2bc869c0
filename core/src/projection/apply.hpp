#pragma once
// Applies one stored event to the read tables, inside the caller's open transaction.
#include <expected>

#include <SQLiteCpp/Database.h>

#include "projection/error.hpp"
#include "records/command.hpp"

namespace corvanto::projection {

// Opens no transaction and commits nothing: the caller's transaction decides. An unknown kind is
// logged and skipped; "withheld" is skipped silently.
std::expected<void, ProjectionError> apply(SQLite::Database& conn, const records::Event& event);

}  // namespace corvanto::projection
