/*
 * Converts platform lines into order-line drafts and groups the kitchen-bound ones into ticket
 * drafts. The platform decides what a line costs, while the catalog, when it knows the item, adds
 * the unit, stock components and kitchen flag. external_line_added appends to a list of fired
 * lines that the caller keeps across calls and then hands to fire_tickets, so tickets come after
 * the lines they refer to.
 */
#include "engine/external/lines.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "catalog/lookup.hpp"
#include "config/routing.hpp"
#include "engine/lines/lines.hpp"
#include "queries/stock/draws.hpp"
#include "util/int128.hpp"
#include "util/money.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::external::lines {

namespace {

constexpr const char* kPlatformLineTooLarge = "line total is too large to be money";
constexpr const char* kPlatformOrderTooLarge = "order total is too large to be money";

// A lookup that ends in anything but Found becomes an empty result, so an item the catalog does
// not offer is still sold at the platform's price.
Result<std::optional<catalog::FrozenItem>> platform_catalog_item(Context& ctx,
                                                                 const std::string& brand,
                                                                 const std::string& item_id) {
  auto outcome = TRY(catalog::lookup(ctx.conn, brand, item_id, &ctx.statements));
  if (auto* found = std::get_if<catalog::Found>(&outcome)) return std::move(found->item);
  return std::nullopt;
}

}  // namespace

// A quantity of 500000 in "g" stays 500000 for a "g" item and becomes 500 for a "kg" item.
// Division truncates, so 999 against "kg" gives 0 and therefore no result.
std::optional<std::int64_t> measure_in_unit(const records::ExternalItemMeasure& measure,
                                            std::string_view catalog_unit) {
  std::optional<std::int64_t> milli;
  const std::int64_t q = measure.quantity_milli;
  if (measure.unit == "g" && catalog_unit == "g") milli = q;
  if (measure.unit == "g" && catalog_unit == "kg") milli = q / 1000;
  if (measure.unit == "ml" && catalog_unit == "ml") milli = q;
  if (measure.unit == "ml" && catalog_unit == "l") milli = q / 1000;
  // Callers divide by this value, so zero and negative amounts must not get through.
  if (milli && *milli > 0) return milli;
  return std::nullopt;
}

Result<records::EventDraft> external_line_added(Context& ctx, const std::string& local_order_id,
                                                const records::ExternalItem& line,
                                                const std::optional<std::string>& order_brand,
                                                const std::optional<std::string>& daypart,
                                                bool modifiers_per_line,
                                                std::vector<Fired>& fired) {
  records::ItemAddedPayload added;
  added.order_item_id = util::uuid_v7();
  added.external_id = line.external_id;
  // A line without a catalog id still needs one on the order; the "ext:" prefix marks it as built
  // from the platform's line id.
  added.catalog_item_id = line.catalog_item_id ? *line.catalog_item_id : "ext:" + line.external_id;

  std::int64_t modifier_sum = 0;
  for (const auto& modifier : line.modifiers) {
    auto sum = util::money::checked_add(modifier_sum, modifier.price_delta_minor);
    if (!sum) return std::unexpected(invariant(kPlatformOrderTooLarge));
    modifier_sum = *sum;
    // Platform modifiers have no catalog counterpart, hence the fixed ids; with empty stock
    // components they change the price but draw nothing from stock.
    added.modifiers.push_back({.id = util::uuid_v7(),
                               .group_id = "external",
                               .modifier_id = "external",
                               .name = modifier.name,
                               .price_delta_minor = modifier.price_delta_minor,
                               .kind = "add",
                               .stock_components = {}});
  }

  // The brand is settled before the catalog lookup because the lookup needs it; the line's own
  // brand wins over the order's.
  if (line.brand)
    added.brand = *line.brand;
  else if (order_brand)
    added.brand = *order_brand;
  else
    return std::unexpected(invariant("external order has a line with no brand"));

  const auto item = TRY(platform_catalog_item(ctx, added.brand, added.catalog_item_id));
  // A dish sold through a platform draws on the shelf exactly as the same dish rung at the till:
  // its recipe, expanded, when the catalog lists one.
  std::vector<records::StampedStockComponent> listed;
  if (item)
    for (const auto& draw : item->stock_components) listed.push_back({draw.unit, draw.per_milli});
  added.stock_components =
      TRY(stock::stamped_components(ctx.conn, added.brand, added.catalog_item_id, listed));

  const std::int64_t p = line.unit_price_minor;
  const std::int64_t n = line.qty;
  std::optional<std::int64_t> total;
  // With a price of 1000, modifiers of 200 and 3 pieces, counting per line gives 3000 + 200 =
  // 3200, and per piece 1200 * 3 = 3600. An overflow at either step leaves total empty.
  if (modifiers_per_line) {
    if (auto gross = util::money::checked_mul(p, n))
      total = util::money::checked_add(*gross, modifier_sum);
  } else if (auto unit = util::money::checked_add(p, modifier_sum)) {
    total = util::money::checked_mul(*unit, n);
  }
  // Below 2^53 like every amount the books hold, not only within 64 bits.
  if (!total || !util::money::within_bound(*total))
    return std::unexpected(invariant(kPlatformLineTooLarge));

  std::optional<std::int64_t> measured;
  if (item && item->measure && line.measure) measured = measure_in_unit(*line.measure, *item->measure);
  if (measured) {
    // Works back from the line total to a price per whole unit, adding half the divisor to round:
    // 500 for 300 thousandths is (500000 + 150) / 300 = 1667. The sum needs 128 bits because a
    // total near 2^53 times 1000 is already close to the 64-bit limit.
    const i128 scaled = static_cast<i128>(*total) * 1000 + *measured / 2;
    const i128 unit_price = scaled / *measured;
    if (unit_price > std::numeric_limits<std::int64_t>::max() ||
        unit_price < std::numeric_limits<std::int64_t>::min())
      return std::unexpected(invariant(kPlatformLineTooLarge));
    // A measured line is one piece whose amount sits in qty_milli. The rounded unit price does not
    // feed back into the total, which stays the platform's.
    added.qty = 1;
    added.qty_milli = *measured;
    added.measure = item->measure;
    added.unit_price_minor = static_cast<std::int64_t>(unit_price);
  } else {
    added.qty = n;
    added.unit_price_minor = p;
  }
  added.line_total_minor = *total;
  added.name = line.name;
  added.name_i18n = records::Json{{"en", line.name}}.dump();
  added.daypart = daypart;
  added.note = line.note;
  added.to_go = true;
  // An item the catalog does not know is sent to the kitchen; only a known packaged one is held
  // back.
  added.no_kitchen = item && item->packaged;

  if (!added.no_kitchen) fired.push_back({added.order_item_id, added.catalog_item_id, added.brand});
  return draft(local_order_id, added);
}

Result<Drafts> fire_tickets(Context& ctx, const std::string& local_order_id,
                            const std::vector<Fired>& fired, const std::string& staff_id) {
  if (fired.empty()) return Drafts{};
  const auto stations = TRY(config::stations(ctx.conn));
  const auto rules = TRY(config::routing(ctx.conn));
  struct StationGroup {
    std::string station;
    std::vector<std::string> order_item_ids;
  };
  std::vector<StationGroup> groups;
  for (const auto& line : fired) {
    // Fired carries ids only, so the section is looked up again; an unknown item is routed with an
    // empty section.
    const auto item = TRY(platform_catalog_item(ctx, line.brand, line.catalog_item_id));
    const std::string section = item ? item->section_id : std::string();
    auto station = config::route_item(rules, stations, line.catalog_item_id, section, line.brand);
    // A linear search over a vector keeps stations in the order they were first met, which a
    // sorted map would lose.
    auto group = std::ranges::find_if(groups, [&](const StationGroup& g) { return g.station == station; });
    if (group == groups.end())
      groups.push_back({std::move(station), {line.order_item_id}});
    else
      group->order_item_ids.push_back(line.order_item_id);
  }
  Drafts drafts;
  for (auto& group : groups)
    drafts.push_back(draft(local_order_id,
                           records::TicketFiredPayload{util::uuid_v7(), std::move(group.station),
                                                       std::nullopt,
                                                       std::move(group.order_item_ids), staff_id,
                                                       {}}));
  return drafts;
}

}  // namespace corvanto::engine::external::lines
