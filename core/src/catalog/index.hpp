#pragma once
// The catalog cache and its lookup index. Each brand's menu is cached as one normalised JSON
// document (catalog_cache); catalog_items (each item with its section and its JSON text) and
// catalog_barcodes are flattened from every cached menu and are always rebuilt as a whole.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::catalog {

using records::Json;

// Rewrites the legacy price keys of a parsed menu in place: "priceTetri" becomes "priceMinor"
// and "priceDeltaTetri" becomes "priceDeltaMinor" unless the main key is already there; the
// legacy key is dropped either way.
void read_price_spellings(Json& menu);
// The same for one section and everything nested in it.
void walk_price_section(Json& section);

// The stored form of a menu payload: parsed, legacy prices rewritten, written compact with
// object keys in ascending byte order. The parser's message when the text is not JSON.
std::expected<std::string, std::string> normalise_menu(std::string_view payload);

// Empties both index tables and fills them again from catalog_cache, inside the caller's
// transaction if there is one. A menu or item that does not parse is logged and left out; only
// database errors are returned.
db::Result<void> rebuild_catalog_index(SQLite::Database& conn);

// Indexes one section of a brand's menu and its nested sections: its own items first, then its
// subsections, in document order.
db::Result<void> index_section(SQLite::Database& conn, const std::string& brand,
                               const Json& section);

// Whether the index already reflects the brand's (normalised, parsed) menu, as far as an
// unchanged menu needs to know: the brand has items, and barcodes too when the menu has any.
db::Result<bool> index_is_level(SQLite::Database& conn, const std::string& brand, const Json& menu);
bool section_has_barcode(const Json& section);

// The section ids from a top-level section down to the target, both included; empty when the
// brand has no cached menu, the menu does not parse or no section leads there.
db::Result<std::vector<std::string>> section_path(SQLite::Database& conn, const std::string& brand,
                                                  const std::string& target);

}  // namespace corvanto::catalog
