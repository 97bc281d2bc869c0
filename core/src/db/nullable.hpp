#pragma once
// A column that may hold NULL, read as an optional value.
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Column.h>

namespace corvanto::db {

inline std::optional<std::string> optional_text(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getString();
}

inline std::optional<std::int64_t> optional_int64(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getInt64();
}

}  // namespace corvanto::db
