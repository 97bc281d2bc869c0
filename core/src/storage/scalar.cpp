#include "storage/scalar.hpp"

#include <SQLiteCpp/Statement.h>

namespace corvanto::storage {

db::Result<std::int64_t> scalar(SQLite::Database& conn, std::string_view sql) {
  return db::guard([&] {
    SQLite::Statement q(conn, std::string(sql));
    // Thrown inside the guard, so a missing row reaches the caller the same way as a failed
    // statement.
    if (!q.executeStep())
      throw SQLite::Exception("query returned no rows", 12 /* SQLITE_NOTFOUND */);
    return q.getColumn(0).getInt64();
  });
}

db::Result<std::int64_t> pragma(SQLite::Database& conn, std::string_view name) {
  return scalar(conn, "PRAGMA " + std::string(name));
}

db::Result<std::optional<std::string>> text(SQLite::Database& conn, std::string_view sql) {
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, std::string(sql));
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

}  // namespace corvanto::storage
