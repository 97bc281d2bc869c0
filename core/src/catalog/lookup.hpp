#pragma once
// The one way into a catalog item: found by brand and id in the index and frozen, so that an
// order keeps what the item was when it was sold. And scanned codes resolved to items.
//
// Both are plain reads on a connection the caller holds (the engine lock or the replica's lock).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "db/statement_cache.hpp"
#include "records/codec.hpp"

namespace corvanto::catalog {

using records::Json;

struct FrozenOption {
  std::string group_slug;
  std::string option_slug;
  std::int64_t price_delta_minor = 0;
  bool included = false;  // chosen by default
  bool operator==(const FrozenOption&) const = default;
};

struct StockDraw {
  std::string unit;
  std::int64_t per_milli = 0;  // thousandths of the unit per piece
  bool operator==(const StockDraw&) const = default;
};

struct OptionComponents {
  std::string group_slug;
  std::string option_slug;
  std::vector<StockDraw> components;
  bool operator==(const OptionComponents&) const = default;
};

// In memory only; never written as JSON.
struct FrozenItem {
  std::string section_id;
  std::string name;       // in the venue's catalog language
  std::string name_i18n;  // the item's name value as compact JSON text
  std::int64_t price_minor = 0;
  std::int64_t price_basis = 1;
  std::optional<std::string> tax_rate;
  std::optional<std::string> measure;  // a measured unit; none: sold by the piece
  std::optional<std::uint32_t> prep_minutes;
  bool in_stock = true;
  bool active = true;
  bool age_restricted = false;
  bool packaged = false;
  std::vector<StockDraw> stock_components;
  std::vector<FrozenOption> options;
  std::vector<OptionComponents> option_components;
  bool operator==(const FrozenItem&) const = default;
};

struct Found {
  FrozenItem item;
  // Whether its own stock unit ("item:<brand>:<id>") is tracked and not archived; read only by
  // lookup_with_own_unit.
  std::optional<bool> own_unit_tracked;
};
struct NotInMenu {};
struct NoMenu {};
using LookupOutcome = std::variant<Found, NotInMenu, NoMenu>;

// The brand has a menu but not this item (or its indexed entry does not read): NotInMenu; the
// brand has no menu at all: NoMenu.
// A caller that looks up often (the engine, with its statement cache) passes `statements` so that
// the statements are prepared once per connection.
db::Result<LookupOutcome> lookup(SQLite::Database& conn, const std::string& brand,
                                 const std::string& item_id,
                                 db::StatementCache* statements = nullptr);
// As lookup, reading in the same statement whether the item's own stock unit is tracked: a new
// line asks both, and one read is cheaper than two.
db::Result<LookupOutcome> lookup_with_own_unit(SQLite::Database& conn, const std::string& brand,
                                               const std::string& item_id,
                                               db::StatementCache* statements = nullptr);

// The display name from an item's name value: the preferred language, then "en", then the first
// non-blank text in key order, then the item id.
std::string stamped_name(const Json& name, const std::optional<std::string>& preferred_language,
                         const std::string& item_id);

// Whether a `minimumAge` value restricts the item.
bool minimum_age_truthy(const std::optional<Json>& value);

struct BarcodeHit {
  struct None {};
  struct One {
    std::string brand;
    std::string catalog_item_id;
    bool operator==(const One&) const = default;
  };
  using Pairs = std::vector<std::pair<std::string, std::string>>;  // (brand, item id)
  std::variant<None, One, Pairs> value;

  // {"kind":"none"}, {"kind":"one","value":{"brand":…,"catalog_item_id":…}},
  // {"kind":"ambiguous","value":[[brand, id], …]}
  std::string to_json_text() const;
};

// The scanned text with every white-space character removed, looked up in the barcode index;
// several items give them all, ordered by brand and then item id.
db::Result<BarcodeHit> resolve_barcode(SQLite::Database& conn, std::string_view scanned,
                                       db::StatementCache* statements = nullptr);

}  // namespace corvanto::catalog
