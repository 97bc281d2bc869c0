#include "catalog/index.hpp"

#include <SQLiteCpp/Statement.h>

#include <nlohmann/json.hpp>

#include "util/log.hpp"

namespace corvanto::catalog {
namespace {

using nlohmann::json;

auto log() { return util::logger("corvanto_pos_core::catalog"); }

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string without_spaces(const std::string& code) {
  std::string out;
  for (char c : code)
    if (!is_space(c)) out += c;
  return out;
}

class Indexer {
 public:
  Indexer(SQLite::Database& conn, const std::string& brand)
      : brand_(brand),
        item_(conn,
              "INSERT OR REPLACE INTO catalog_items (brand, catalog_item_id, section_id, payload) "
              "VALUES (?1, ?2, ?3, ?4)"),
        barcode_(conn,
                 "INSERT OR IGNORE INTO catalog_barcodes (barcode, brand, catalog_item_id) "
                 "VALUES (?1, ?2, ?3)") {}

  // A section's own items first, then its subsections, in document order.
  void section(const json& section) {
    if (!section.is_object()) return;
    auto id = section.find("id");
    std::string section_id = id != section.end() && id->is_string() ? id->get<std::string>() : "";
    if (auto items = section.find("items"); items != section.end() && items->is_array())
      for (const json& element : *items) item(element, section_id);
    if (auto nested = section.find("sections"); nested != section.end() && nested->is_array())
      for (const json& child : *nested) this->section(child);
  }

 private:
  void item(const json& element, const std::string& section_id) {
    auto id = element.is_object() ? element.find("id") : element.end();
    if (!element.is_object() || id == element.end() || !id->is_string()) {
      log()->error("catalog_cache item in brand {} does not parse, so it is not indexed: {}",
                   brand_, "an item needs a text id");
      return;
    }
    const std::string& item_id = id->get_ref<const std::string&>();
    item_.bind(1, brand_);
    item_.bind(2, item_id);
    item_.bind(3, section_id);
    item_.bind(4, element.dump(-1, ' ', false, json::error_handler_t::replace));
    item_.exec();
    item_.reset();
    auto barcodes = element.find("barcodes");
    if (barcodes == element.end() || !barcodes->is_array()) return;
    for (const json& barcode : *barcodes) {
      const json* code = &barcode;
      if (barcode.is_object()) {
        auto inner = barcode.find("code");
        if (inner == barcode.end()) continue;
        code = &*inner;
      }
      if (!code->is_string()) continue;
      std::string cleaned = without_spaces(code->get_ref<const std::string&>());
      if (cleaned.empty()) continue;
      barcode_.bind(1, cleaned);
      barcode_.bind(2, brand_);
      barcode_.bind(3, item_id);
      barcode_.exec();
      barcode_.reset();
    }
  }

  const std::string& brand_;
  SQLite::Statement item_;
  SQLite::Statement barcode_;
};

void rebuild(SQLite::Database& conn) {
  std::vector<std::pair<std::string, std::string>> menus;
  {
    SQLite::Statement q(conn, "SELECT brand, payload FROM catalog_cache");
    while (q.executeStep())
      menus.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  }
  conn.exec("DELETE FROM catalog_barcodes");
  conn.exec("DELETE FROM catalog_items");
  for (const auto& [brand, payload] : menus) {
    json menu;
    try {
      menu = json::parse(payload);
    } catch (const json::exception& e) {
      log()->error("catalog_cache for brand {} does not parse, so it is not indexed: {}", brand,
                   e.what());
      continue;
    }
    auto brands = menu.is_object() ? menu.find("brands") : menu.end();
    if (!menu.is_object() || brands == menu.end() || !brands->is_array()) continue;
    Indexer indexer(conn, brand);
    for (const json& entry : *brands) {
      if (!entry.is_object()) continue;
      auto name = entry.find("brand");
      if (name == entry.end() || !name->is_string() || name->get_ref<const std::string&>() != brand)
        continue;
      auto sections = entry.find("sections");
      if (sections == entry.end() || !sections->is_array()) continue;
      for (const json& section : *sections) indexer.section(section);
    }
  }
}

}  // namespace

db::Result<void> rebuild_catalog_index(SQLite::Database& conn) {
  // A savepoint keeps the index whole: inside the caller's transaction it nests, and on its own
  // it makes the rebuild one transaction instead of one per row.
  return db::guard([&]() -> db::Result<void> {
    conn.exec("SAVEPOINT catalog_index");
    auto done = db::guard([&] { rebuild(conn); });
    if (!done) {
      conn.tryExec("ROLLBACK TO catalog_index");
      conn.tryExec("RELEASE catalog_index");
      return done;
    }
    conn.exec("RELEASE catalog_index");
    return {};
  });
}

}  // namespace corvanto::catalog
