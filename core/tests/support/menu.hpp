#pragma once
// Menus put straight into the catalog cache, without the engine's event.
#include <stdexcept>
#include <string>

#include "catalog/index.hpp"
#include "records/json_text.hpp"
#include "support/venue.hpp"

namespace corvanto::support {

// Caches the menu as given (normalised the way the engine stores it) and rebuilds the index.
inline void store_menu(Venue& venue, const std::string& brand, const records::Json& document) {
  venue.with_conn([&](SQLite::Database& conn) {
    SQLite::Statement q(conn,
                        "INSERT OR REPLACE INTO catalog_cache (brand, etag, payload, fetched_at) "
                        "VALUES (?1, 'e1', ?2, '2026-01-01T00:00:00.000Z')");
    q.bind(1, brand);
    q.bind(2, *catalog::normalise_menu(records::write_text(document)));
    q.exec();
    auto rebuilt = catalog::rebuild_catalog_index(conn);
    if (!rebuilt) throw std::runtime_error(rebuilt.error().message);
  });
}

// A menu of one brand whose top-level sections are given.
inline records::Json brand_menu(const std::string& brand, records::Json sections) {
  using records::Json;
  return Json{{"brands", Json::array({Json{{"brand", brand}, {"sections", std::move(sections)}}})}};
}

}  // namespace corvanto::support
