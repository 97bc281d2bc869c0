/*
 * Finds a catalog item by brand and id and freezes its stored text into plain values, and turns
 * scanned codes into items. Both public lookups run through lookup_row, which reads the row first
 * and the catalog language second, since the two decide together whether an item already frozen on
 * this thread can be reused. If not, the payload is decoded, frozen and kept for the next call. A
 * missing item, a missing menu and a payload that does not parse are ordinary outcomes; the error
 * side of the result is left for reads that fail.
 */
#include "catalog/lookup.hpp"

#include <string>
#include <unordered_map>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "catalog/item.hpp"
#include "catalog/measure.hpp"
#include "config/venue.hpp"
#include "records/json_text.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::catalog {
namespace {

auto lookup_log() { return util::logger("corvanto_pos_core::catalog"); }

constexpr const char* kItemRow =
    "SELECT section_id, payload FROM catalog_items WHERE brand = ?1 AND catalog_item_id = ?2";
// ?3 is the own unit's id: a join on it costs less than a subquery or a statement of its own.
constexpr const char* kItemRowWithOwnUnit =
    "SELECT c.section_id, c.payload, s.id IS NOT NULL FROM catalog_items c LEFT JOIN stock_units s "
    "ON s.id = ?3 AND s.archived_at IS NULL WHERE c.brand = ?1 AND c.catalog_item_id = ?2";
constexpr const char* kHasMenu = "SELECT 1 FROM catalog_cache WHERE brand = ?1";
constexpr const char* kScan =
    "SELECT brand, catalog_item_id FROM catalog_barcodes WHERE barcode = ?1 "
    "ORDER BY brand, catalog_item_id";

// The stock unit an item without a list of its own draws on, as inventory names it.
std::string own_unit_id(const std::string& brand, const std::string& item_id) {
  return "item:" + brand + ":" + item_id;
}

// Runs `work` on the statement: the cached one when a cache is given, else one of its own.
template <class F>
auto with_statement(SQLite::Database& conn, db::StatementCache* statements, const char* sql,
                    F&& work) {
  // A cached statement is reset after use, because SQLite refuses new bindings on one that is
  // still mid-row. The reset leaves old bindings in place, so `work` has to bind every parameter,
  // and what it returns must own its data rather than point into the row.
  if (statements) {
    auto& q = statements->get(conn, sql);
    auto out = work(q);
    q.tryReset();
    return out;
  }
  SQLite::Statement q(conn, sql);
  return work(q);
}

// A language tag's primary subtag, ASCII lower-cased: en-GB, EN and en_US are all "en".
std::string primary_subtag(std::string_view tag) {
  auto end = tag.find_first_of("-_");
  return util::utf8::ascii_lower(tag.substr(0, end));
}

bool non_blank_text(const Json& value) {
  return value.is_string() && !util::utf8::trim(value.get_ref<const std::string&>()).empty();
}

// nlohmann keeps object keys in byte order, which is the order the search walks.
const Json* search_language(const Json& names, std::string_view wanted) {
  // Both sides are reduced, so a wanted "en-GB" finds a key "en" and the other way round. A blank
  // text is passed over: with {"en": " ", "en-US": "Tea"} the result is "Tea". The pointer
  // returned points into `names`.
  const std::string reduced = primary_subtag(wanted);
  for (auto it = names.begin(); it != names.end(); ++it)
    if (primary_subtag(it.key()) == reduced && non_blank_text(it.value())) return &it.value();
  return nullptr;
}

StockDraw draw_of(const StockComponentSpec& spec) {
  // perMilli wins over per, and with neither a piece draws one whole unit. A per of 2 gives 2000;
  // a perMilli of 250 gives a quarter of the unit.
  std::int64_t per_milli = 1000;
  if (spec.per_milli)
    per_milli = *spec.per_milli;
  else if (spec.per)
    per_milli = *spec.per * 1000;
  return {spec.unit, per_milli};
}

// `warning` is set to what was logged, if anything.
std::optional<std::string> measure_of(const CatalogItem& item, const std::string& brand,
                                      std::string& warning) {
  if (!item.sold_by) return std::nullopt;
  auto word = util::utf8::trim(*item.sold_by);
  if (word.empty()) return std::nullopt;
  auto measure = types::parse_measure(word);
  // An unknown word is logged, while a count word such as "box" falls through to the end without a
  // warning; both leave the item sold by the piece.
  if (measure.kind == types::Measure::Kind::not_a_unit) {
    warning = fmt::format(
        "catalog item {}/{}: soldBy {:?} is not a known measure; sold by the piece", brand,
        item.id, word);
    lookup_log()->warn("{}", warning);
    return std::nullopt;
  }
  if (measure.kind == types::Measure::Kind::unit && types::is_measured_unit(measure.word))
    return measure.word;
  return std::nullopt;
}

FrozenItem freeze(CatalogItem&& item, std::string section_id,
                  const std::optional<std::string>& language, const std::string& brand,
                  std::string& warning) {
  FrozenItem frozen;
  frozen.section_id = std::move(section_id);
  frozen.name = stamped_name(item.name, language, item.id);
  frozen.name_i18n = records::write_text(item.name);
  frozen.price_minor = item.price_minor;
  // A missing, zero or negative basis becomes 1, so a frozen basis is at least 1.
  frozen.price_basis = item.price_basis && *item.price_basis > 0 ? *item.price_basis : 1;
  frozen.tax_rate = std::move(item.tax_rate);
  frozen.measure = measure_of(item, brand, warning);
  // Outside 1 to 600 the time is left empty: 0 and 601 both give none. The range check also keeps
  // the narrowing cast exact.
  if (item.prep_minutes && *item.prep_minutes >= 1 && *item.prep_minutes <= 600)
    frozen.prep_minutes = static_cast<std::uint32_t>(*item.prep_minutes);
  frozen.in_stock = item.in_stock;
  // Only a literal false switches the item off; an absent value, null or a value of another type
  // counts as active.
  frozen.active = !(item.active && item.active->is_boolean()) || item.active->get<bool>();
  frozen.age_restricted = minimum_age_truthy(item.minimum_age);
  frozen.packaged = item.packaging_class && !item.packaging_class->empty();
  for (const auto& spec : item.stock_components) frozen.stock_components.push_back(draw_of(spec));
  for (const auto& group : item.modifications) {
    const bool choose_one = group.type == "choose-one";
    for (const auto& option : group.options) {
      const bool is_default =
          std::find(group.defaults.begin(), group.defaults.end(), option.slug) !=
          group.defaults.end();
      // In a "choose-one" group a default is not marked as included; in a group of another type it
      // is. With defaults ["milk"], the option "milk" gets true under type "extras" and false
      // under "choose-one".
      frozen.options.push_back(
          {group.slug, option.slug, option.price_delta_minor, !choose_one && is_default});
      // Options without stock are left out here, so option_components can be shorter than options;
      // its entries carry both slugs because positions do not line up.
      if (option.stock_components.empty()) continue;
      OptionComponents components{group.slug, option.slug, {}};
      for (const auto& spec : option.stock_components)
        components.components.push_back(draw_of(spec));
      frozen.option_components.push_back(std::move(components));
    }
  }
  return frozen;
}

}  // namespace

std::string stamped_name(const Json& name, const std::optional<std::string>& preferred_language,
                         const std::string& item_id) {
  if (name.is_string()) return name.get<std::string>();
  if (!name.is_object()) return item_id;
  const Json* found = nullptr;
  if (preferred_language) found = search_language(name, *preferred_language);
  if (!found) found = search_language(name, "en");
  if (!found)
    for (const auto& [key, value] : name.items())
      if (non_blank_text(value)) {
        found = &value;
        break;
      }
  return found ? found->get<std::string>() : item_id;
}

bool minimum_age_truthy(const std::optional<Json>& value) {
  if (!value || value->is_null()) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>() != 0;
  if (value->is_number_float()) return value->get<double>() != 0.0;
  // Text is not parsed as a number: blank and "0" give false, while "18" and even "00" give true.
  if (value->is_string()) {
    auto trimmed = util::utf8::trim(value->get_ref<const std::string&>());
    return !trimmed.empty() && trimmed != "0";
  }
  return true;  // arrays and objects, even empty ones
}

namespace {

// The items last frozen on this thread, each with what it was frozen from: a till adds the same
// dishes all day, and decoding an item's text was most of a lookup. An item answers from here
// only while its stored text, section and the catalog's language are what it was frozen from, so
// a new menu, an edit or another language freezes it afresh.
struct FrozenFrom {
  std::string payload;
  std::string section_id;
  std::optional<std::string> language;
  FrozenItem item;
  std::string warning;  // logged again whenever the item is answered from here
};
constexpr std::size_t kFrozenItemsKept = 512;
thread_local std::unordered_map<std::string, FrozenFrom> frozen_items;

db::Result<LookupOutcome> lookup_row(SQLite::Database& conn, const std::string& brand,
                                     const std::string& item_id, db::StatementCache* statements,
                                     bool own_unit) {
  struct Row {
    std::string section_id;
    std::string payload;
    std::optional<bool> own_unit_tracked;
  };
  auto row = db::guard([&] {
    return with_statement(conn, statements, own_unit ? kItemRowWithOwnUnit : kItemRow,
                          [&](SQLite::Statement& q) -> std::optional<Row> {
      q.bind(1, brand);
      q.bind(2, item_id);
      if (own_unit) q.bind(3, own_unit_id(brand, item_id));
      if (!q.executeStep()) return std::nullopt;
      Row row{q.getColumn(0).getString(), q.getColumn(1).getString(), std::nullopt};
      // The left join keeps the item's row even where no live stock unit matches, so this reads
      // false then; the plain statement has no third column and the field stays empty.
      if (own_unit) row.own_unit_tracked = q.getColumn(2).getInt() != 0;
      return row;
    });
  });
  // Two layers: the outer result fails when the read fails, the inner optional is empty when no
  // row matched. The menu is asked for only in the second case, so a hit does not pay for that
  // statement.
  if (!row) return std::unexpected(std::move(row).error());
  if (!*row) {
    auto has_menu = db::guard([&] {
      return with_statement(conn, statements, kHasMenu, [&](SQLite::Statement& q) {
        q.bind(1, brand);
        return q.executeStep();
      });
    });
    if (!has_menu) return std::unexpected(std::move(has_menu).error());
    return *has_menu ? LookupOutcome{NotInMenu{}} : LookupOutcome{NoMenu{}};
  }
  auto language = config::first_catalog_language(conn);
  if (!language) return std::unexpected(std::move(language).error());
  // The zero byte keeps pairs apart that would join to the same text: brand "a" with item "bc" and
  // brand "ab" with item "c".
  std::string key = brand;
  key.push_back('\0');
  key += item_id;
  if (const auto kept = frozen_items.find(key); kept != frozen_items.end()) {
    const FrozenFrom& from = kept->second;
    if (from.payload == (*row)->payload && from.section_id == (*row)->section_id &&
        from.language == *language) {
      if (!from.warning.empty()) lookup_log()->warn("{}", from.warning);
      // The tracked flag comes from the row just read, not from the kept item, so archiving a
      // stock unit shows at the next lookup.
      return LookupOutcome{Found{from.item, (*row)->own_unit_tracked}};
    }
  }
  auto item = read_item_text((*row)->payload);
  // Nothing is kept for a payload that does not parse, so each lookup of it decodes and logs
  // again.
  if (!item) {
    lookup_log()->error("indexed catalog item {}/{} does not parse: {}", brand, item_id,
                        item.error().text);
    return LookupOutcome{NotInMenu{}};
  }
  std::string warning;
  FrozenItem frozen = freeze(std::move(*item), (*row)->section_id, *language, brand, warning);
  // At 512 entries the whole map is emptied before the new one goes in, which bounds its size
  // without tracking age or use. No reference into the map is held at this point.
  if (frozen_items.size() >= kFrozenItemsKept) frozen_items.clear();
  // `frozen` is copied into the map and only then moved into the answer. The row's strings are
  // given away here, so of the row only own_unit_tracked may still be read.
  frozen_items[std::move(key)] = {std::move((*row)->payload), std::move((*row)->section_id),
                                  std::move(*language), frozen, std::move(warning)};
  return LookupOutcome{Found{std::move(frozen), (*row)->own_unit_tracked}};
}

}  // namespace

db::Result<LookupOutcome> lookup(SQLite::Database& conn, const std::string& brand,
                                 const std::string& item_id, db::StatementCache* statements) {
  return lookup_row(conn, brand, item_id, statements, false);
}

db::Result<LookupOutcome> lookup_with_own_unit(SQLite::Database& conn, const std::string& brand,
                                               const std::string& item_id,
                                               db::StatementCache* statements) {
  return lookup_row(conn, brand, item_id, statements, true);
}

std::string BarcodeHit::to_json_text() const {
  std::string out = "{\"kind\":";
  if (std::holds_alternative<None>(value)) return out + "\"none\"}";
  if (auto* one = std::get_if<One>(&value)) {
    out += "\"one\",\"value\":{\"brand\":";
    records::append_string(out, one->brand);
    out += ",\"catalog_item_id\":";
    records::append_string(out, one->catalog_item_id);
    return out + "}}";
  }
  out += "\"ambiguous\",\"value\":[";
  bool first = true;
  for (const auto& [brand, id] : std::get<Pairs>(value)) {
    if (!first) out += ',';
    first = false;
    out += '[';
    records::append_string(out, brand);
    out += ',';
    records::append_string(out, id);
    out += ']';
  }
  return out + "]}";
}

db::Result<BarcodeHit> resolve_barcode(SQLite::Database& conn, std::string_view scanned,
                                       db::StatementCache* statements) {
  std::string code = util::utf8::without_white_space(scanned);
  if (code.empty()) return BarcodeHit{BarcodeHit::None{}};
  return db::guard([&] {
    return with_statement(conn, statements, kScan, [&](SQLite::Statement& q) {
    q.bind(1, code);
    // The index is searched across brands, so the same item id under two brands gives two pairs
    // and an ambiguous hit.
    BarcodeHit::Pairs pairs;
    while (q.executeStep()) pairs.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    if (pairs.empty()) return BarcodeHit{BarcodeHit::None{}};
    if (pairs.size() == 1)
      return BarcodeHit{BarcodeHit::One{std::move(pairs[0].first), std::move(pairs[0].second)}};
    return BarcodeHit{std::move(pairs)};
    });
  });
}

}  // namespace corvanto::catalog
