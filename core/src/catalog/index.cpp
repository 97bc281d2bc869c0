#include "catalog/index.hpp"

#include <SQLiteCpp/Statement.h>

#include "catalog/item.hpp"
#include "util/utf8.hpp"
#include "records/json_text.hpp"
#include "util/log.hpp"

namespace corvanto::catalog {
namespace {

auto log() { return util::logger("corvanto_pos_core::catalog"); }

// A member of the type wanted, or nullptr: a missing key and a key of another type are the same.
const Json* member(const Json& object, const char* key, Json::value_t type) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->type() != type) return nullptr;
  return &*it;
}
const Json* array_member(const Json& object, const char* key) {
  return member(object, key, Json::value_t::array);
}
// The same of a menu being rewritten in place.
Json* array_member(Json& object, const char* key) {
  return const_cast<Json*>(member(object, key, Json::value_t::array));
}
const std::string* text_member(const Json& object, const char* key) {
  auto* found = member(object, key, Json::value_t::string);
  return found ? found->get_ptr<const std::string*>() : nullptr;
}

void move_legacy(Json& object, const char* legacy, const char* main_key) {
  if (!object.is_object()) return;
  auto it = object.find(legacy);
  if (it == object.end()) return;
  Json value = std::move(*it);
  object.erase(it);
  if (!object.contains(main_key)) object[main_key] = std::move(value);
}

// The brand entries of a menu that name this brand.
template <class F>
void for_brand_sections(const Json& menu, const std::string& brand, F&& each_section) {
  auto* brands = array_member(menu, "brands");
  if (!brands) return;
  for (const Json& entry : *brands) {
    auto* name = text_member(entry, "brand");
    if (!name || *name != brand) continue;
    if (auto* sections = array_member(entry, "sections"))
      for (const Json& section : *sections) each_section(section);
  }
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

  void section(const Json& section) {
    auto* id = text_member(section, "id");
    const std::string section_id = id ? *id : std::string();
    if (auto* items = array_member(section, "items"))
      for (const Json& element : *items) item(element, section_id);
    if (auto* nested = array_member(section, "sections"))
      for (const Json& child : *nested) this->section(child);
  }

 private:
  void item(const Json& element, const std::string& section_id) {
    auto read = read_item(element);
    if (!read) {
      log()->error("catalog_cache item in brand {} does not parse, so it is not indexed: {}",
                   brand_, read.error().text);
      return;
    }
    item_.bind(1, brand_);
    item_.bind(2, read->id);
    item_.bind(3, section_id);
    item_.bind(4, records::write_text(element));
    item_.exec();
    item_.reset();
    for (const Barcode& barcode : read->barcodes) {
      std::string code = util::utf8::without_white_space(barcode.code);
      if (code.empty()) continue;
      barcode_.bind(1, code);
      barcode_.bind(2, brand_);
      barcode_.bind(3, read->id);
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
    auto menu = records::parse(payload);
    if (!menu) {
      log()->error("catalog_cache for brand {} does not parse, so it is not indexed: {}", brand,
                   menu.error().text());
      continue;
    }
    Indexer indexer(conn, brand);
    for_brand_sections(*menu, brand, [&](const Json& section) { indexer.section(section); });
  }
}

bool walk_to(const Json& section, const std::string& target, std::vector<std::string>& path) {
  auto* id = text_member(section, "id");
  if (!id) return false;  // passed over with everything below it
  path.push_back(*id);
  if (*id == target) return true;
  if (auto* nested = array_member(section, "sections"))
    for (const Json& child : *nested)
      if (walk_to(child, target, path)) return true;
  path.pop_back();
  return false;
}

}  // namespace

void walk_price_section(Json& section) {
  if (auto* items = array_member(section, "items")) {
    for (Json& item : *items) {
      if (!item.is_object()) continue;
      move_legacy(item, "priceTetri", "priceMinor");
      if (auto* groups = array_member(item, "modifications"))
        for (Json& group : *groups)
          if (auto* options = array_member(group, "options"))
            for (Json& option : *options) move_legacy(option, "priceDeltaTetri", "priceDeltaMinor");
    }
  }
  if (auto* nested = array_member(section, "sections"))
    for (Json& child : *nested) walk_price_section(child);
}

void read_price_spellings(Json& menu) {
  if (auto* brands = array_member(menu, "brands"))
    for (Json& entry : *brands)
      if (auto* sections = array_member(entry, "sections"))
        for (Json& section : *sections) walk_price_section(section);
}

std::expected<std::string, std::string> normalise_menu(std::string_view payload) {
  auto menu = records::parse(payload);
  if (!menu) return std::unexpected(menu.error().text());
  read_price_spellings(*menu);
  return records::write_text(*menu);
}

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

db::Result<void> index_section(SQLite::Database& conn, const std::string& brand,
                               const Json& section) {
  return db::guard([&] {
    Indexer indexer(conn, brand);
    indexer.section(section);
  });
}

bool section_has_barcode(const Json& section) {
  if (auto* items = array_member(section, "items")) {
    for (const Json& item : *items) {
      auto* barcodes = array_member(item, "barcodes");
      if (!barcodes) continue;
      for (const Json& barcode : *barcodes) {
        const std::string* code = barcode.is_string() ? barcode.get_ptr<const std::string*>()
                                                       : text_member(barcode, "code");
        if (code && !util::utf8::trim(*code).empty()) return true;
      }
    }
  }
  if (auto* nested = array_member(section, "sections"))
    for (const Json& child : *nested)
      if (section_has_barcode(child)) return true;
  return false;
}

db::Result<bool> index_is_level(SQLite::Database& conn, const std::string& brand,
                                const Json& menu) {
  return db::guard([&] {
    SQLite::Statement items(conn, "SELECT 1 FROM catalog_items WHERE brand = ?1 LIMIT 1");
    items.bind(1, brand);
    if (!items.executeStep()) return false;
    SQLite::Statement codes(conn, "SELECT 1 FROM catalog_barcodes WHERE brand = ?1 LIMIT 1");
    codes.bind(1, brand);
    if (codes.executeStep()) return true;
    bool has_barcode = false;
    for_brand_sections(menu, brand, [&](const Json& section) {
      has_barcode = has_barcode || section_has_barcode(section);
    });
    return !has_barcode;
  });
}

db::Result<std::vector<std::string>> section_path(SQLite::Database& conn, const std::string& brand,
                                                  const std::string& target) {
  auto payload = db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT payload FROM catalog_cache WHERE brand = ?1");
    q.bind(1, brand);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
  if (!payload) return std::unexpected(std::move(payload).error());
  if (!*payload) return std::vector<std::string>{};
  auto menu = records::parse(**payload);
  if (!menu) return std::vector<std::string>{};
  std::vector<std::string> path;
  bool found = false;
  for_brand_sections(*menu, brand, [&](const Json& section) {
    if (!found) found = walk_to(section, target, path);
  });
  if (!found) path.clear();
  return path;
}

}  // namespace corvanto::catalog
