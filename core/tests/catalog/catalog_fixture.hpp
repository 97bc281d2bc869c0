#pragma once
// A fresh venue database with menus put straight into the catalog cache and indexed.
#include <string>

#include "catalog/index.hpp"
#include "db/fresh_db.hpp"
#include "records/json_text.hpp"

namespace corvanto::catalogtest {

using records::Json;

class CatalogDb {
 public:
  CatalogDb() : conn(db_.open()) {}

  // Caches the menu as given (normalised the way the engine stores it) and rebuilds the index.
  void menu(const std::string& brand, const Json& document) {
    SQLite::Statement q(conn,
                        "INSERT OR REPLACE INTO catalog_cache (brand, etag, payload, fetched_at) "
                        "VALUES (?1, 'e1', ?2, '2026-01-01T00:00:00.000Z')");
    q.bind(1, brand);
    q.bind(2, *catalog::normalise_menu(records::write_text(document)));
    q.exec();
    auto rebuilt = catalog::rebuild_catalog_index(conn);
    if (!rebuilt) throw std::runtime_error(rebuilt.error().message);
  }

  // A menu of one brand whose top-level sections are given.
  static Json brand_menu(const std::string& brand, Json sections) {
    return Json{{"brands", Json::array({Json{{"brand", brand}, {"sections", std::move(sections)}}})}};
  }

  void setting(const std::string& key, const std::string& value) {
    SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES (?1, ?2)");
    q.bind(1, key);
    q.bind(2, value);
    q.exec();
  }

  std::vector<std::vector<std::string>> rows(const std::string& sql) { return dbtest::rows(conn, sql); }

 private:
  dbtest::FreshDb db_;

 public:
  db::Connection conn;
};

}  // namespace corvanto::catalogtest
