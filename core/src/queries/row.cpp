/*
 * Checks a column's SQLite storage type before reading it, so that a value of another type throws
 * instead of being converted by SQLite. The optional readers turn NULL into none and leave
 * everything else to the strict ones.
 */
#include "queries/row.hpp"

#include <stdexcept>

#include <fmt/format.h>
#include <sqlite3.h>

namespace corvanto::queries::row {
namespace {

[[noreturn]] void wrong_column(const SQLite::Statement& q, int column, const char* wanted) {
  const auto value = q.getColumn(column);
  throw std::runtime_error(fmt::format("column {} ({}) is {} where {} is needed", column,
                                       q.getColumnName(column),
                                       value.isNull() ? "NULL" : "of another type", wanted));
}

}  // namespace

std::string text(const SQLite::Statement& q, int column) {
  const auto value = q.getColumn(column);
  if (value.getType() != SQLITE_TEXT) wrong_column(q, column, "text");
  return value.getString();
}

std::optional<std::string> opt_text(const SQLite::Statement& q, int column) {
  // Only NULL becomes none; a number in the column still throws from text().
  if (q.getColumn(column).isNull()) return std::nullopt;
  return text(q, column);
}

std::int64_t int64(const SQLite::Statement& q, int column) {
  const auto value = q.getColumn(column);
  if (value.getType() != SQLITE_INTEGER) wrong_column(q, column, "an integer");
  return value.getInt64();
}

std::optional<std::int64_t> opt_int64(const SQLite::Statement& q, int column) {
  if (q.getColumn(column).isNull()) return std::nullopt;
  return int64(q, column);
}

// NULL throws here instead of reading as false.
bool flag(const SQLite::Statement& q, int column) { return int64(q, column) != 0; }

}  // namespace corvanto::queries::row
