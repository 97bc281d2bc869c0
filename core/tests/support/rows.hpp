#pragma once
// Reading query results as text, for comparing whole tables in assertions.
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

namespace corvanto::support {

using Rows = std::vector<std::vector<std::string>>;

// The rows of a query, each value as text ("NULL" for NULL).
inline Rows rows(SQLite::Database& conn, const std::string& sql) {
  SQLite::Statement q(conn, sql);
  Rows out;
  while (q.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.getColumnCount(); ++i)
      row.push_back(q.getColumn(i).isNull() ? "NULL" : q.getColumn(i).getString());
    out.push_back(std::move(row));
  }
  return out;
}

// The first value of the first row, or "<no row>".
inline std::string one(SQLite::Database& conn, const std::string& sql) {
  auto found = rows(conn, sql);
  if (found.empty() || found[0].empty()) return "<no row>";
  return found[0][0];
}

inline std::vector<std::string> column_names(SQLite::Database& conn, const std::string& table) {
  std::vector<std::string> names;
  for (auto& row : rows(conn, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"))
    names.push_back(row[0]);
  return names;
}

}  // namespace corvanto::support
