/*
 * Asks SQLite's own catalog on every call and keeps nothing between calls, so a table or column
 * added a moment ago is seen at once; has_column searches the list that column_names returns.
 */
#include "db/introspect.hpp"

#include "util/try.hpp"

#include <SQLiteCpp/Statement.h>

namespace corvanto::db {

Result<bool> has_table(Connection& conn, std::string_view table) {
  return guard([&] {
    SQLite::Statement q(conn, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    q.bind(1, std::string(table));
    return q.executeStep();
  });
}

Result<std::vector<std::string>> column_names(Connection& conn, std::string_view table) {
  return guard([&] {
    SQLite::Statement q(conn, "SELECT name FROM pragma_table_info(?1, 'main') ORDER BY cid");
    q.bind(1, std::string(table));
    std::vector<std::string> names;
    while (q.executeStep()) names.push_back(q.getColumn(0).getString());
    return names;
  });
}

Result<bool> has_column(Connection& conn, std::string_view table, std::string_view column) {
  auto names = TRY(column_names(conn, table));
  for (const auto& name : names)
    if (name == column) return true;
  return false;
}

}  // namespace corvanto::db
