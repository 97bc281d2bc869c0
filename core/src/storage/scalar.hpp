#pragma once
// Single values read from the database.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::storage {

// "PRAGMA <name>" read as one integer; `name` is a fixed pragma name of the program, never
// outside text. No row is an error.
db::Result<std::int64_t> pragma(SQLite::Database& conn, std::string_view name);

// The first column of the first row of a statement without parameters, as an integer. No row is
// an error.
db::Result<std::int64_t> scalar(SQLite::Database& conn, std::string_view sql);

// The first column of the first row as text; nothing when it is NULL or there is no row.
db::Result<std::optional<std::string>> text(SQLite::Database& conn, std::string_view sql);

}  // namespace corvanto::storage
