#pragma once
// A venue database in a temporary folder of its own, removed afterwards. `raw()` opens the file
// without migrating it, to lay down older table shapes before the first real open.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "db/db.hpp"
#include "startup/startup.hpp"

namespace corvanto::dbtest {

class FreshDb {
 public:
  explicit FreshDb(std::string file_name = "venue.db") {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanto-db-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ / file_name;
  }
  ~FreshDb() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FreshDb(const FreshDb&) = delete;
  FreshDb& operator=(const FreshDb&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Opens the way the program does (startup::open), failing the test when it fails.
  db::Connection open() const {
    auto conn = startup::open(path_);
    if (!conn) throw std::runtime_error("startup::open failed: " + conn.error().message);
    return std::move(*conn);
  }

  SQLite::Database raw() const {
    return SQLite::Database(path_.native(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// The rows of a query, each value as text ("NULL" for NULL), for comparing whole tables.
inline std::vector<std::vector<std::string>> rows(SQLite::Database& conn, const std::string& sql) {
  SQLite::Statement q(conn, sql);
  std::vector<std::vector<std::string>> out;
  while (q.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.getColumnCount(); ++i)
      row.push_back(q.getColumn(i).isNull() ? "NULL" : q.getColumn(i).getString());
    out.push_back(std::move(row));
  }
  return out;
}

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

}  // namespace corvanto::dbtest
