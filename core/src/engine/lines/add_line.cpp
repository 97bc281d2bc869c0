// Adding a line, and the catalog checks every line command that prices modifiers shares.
#include "engine/lines/add_line.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/tax.hpp"
#include "db/statement_cache.hpp"
#include "engine/lines/line_context.hpp"
#include "engine/lines/line_totals.hpp"
#include "engine/orders/orders.hpp"
#include "records/json_text.hpp"
#include "queries/stock/draws.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::lines {

// Copies unit and per_milli only, one entry per draw in the same order; item_add and
// stamp_modifiers pass the list on to the stock functions.
std::vector<records::StampedStockComponent> stamped_draws(
    const std::vector<catalog::StockDraw>& draws) {
  std::vector<records::StampedStockComponent> out;
  out.reserve(draws.size());
  for (const auto& draw : draws) out.push_back({draw.unit, draw.per_milli});
  return out;
}

namespace {

using records::RejectionCode;

EngineError stale_line(std::string message) {
  return reject(RejectionCode::Stale, std::move(message));
}

// Group and option must both match, so the same option slug in a different group does not count.
// The pointer leads into item.options and is valid only while item is alive and that list
// unchanged.
const catalog::FrozenOption* menu_option(const catalog::FrozenItem& item,
                                         const records::ItemModifier& chosen) {
  auto found = std::ranges::find_if(item.options, [&](const catalog::FrozenOption& option) {
    return option.group_slug == chosen.group_id && option.option_slug == chosen.modifier_id;
  });
  return found == item.options.end() ? nullptr : &*found;
}

// The label price is the line's total only where the venue trusts its scale labels.
Result<std::optional<std::int64_t>> accepted_label_price(Context& ctx,
                                                         const records::ItemAddPayload& payload,
                                                         const catalog::FrozenItem& item) {
  // With no label price the answer is empty and the setting is not read. A label price the venue
  // does not accept refuses the line instead of being dropped in favour of the catalog price.
  if (!payload.label_price_minor) return std::nullopt;
  if (!item.measure)
    return std::unexpected(
        invariant("only an item sold by weight or measure can carry a label price"));
  if (*payload.label_price_minor <= 0)
    return std::unexpected(invariant("a label price must be positive"));
  if (!TRY(config::read(ctx.conn, config::row::scan_label_price_wins)))
    return std::unexpected(
        reject(RejectionCode::Forbidden,
               "this venue prices weight labels from the catalog, not from the label"));
  return payload.label_price_minor;
}

}  // namespace

namespace {

Result<catalog::Found> found_in_menu(catalog::LookupOutcome outcome, const std::string& brand,
                                     const std::string& catalog_item_id) {
  if (auto* found = std::get_if<catalog::Found>(&outcome)) return std::move(*found);
  if (std::holds_alternative<catalog::NoMenu>(outcome))
    return std::unexpected(stale_line(fmt::format("no menu loaded for brand {}", brand)));
  return std::unexpected(
      stale_line(fmt::format("{} is not in the menu for brand {}", catalog_item_id, brand)));
}

}  // namespace

// For callers that need just the item. item_add goes through found_in_menu itself because it also
// needs own_unit_tracked.
Result<catalog::FrozenItem> require_catalog_item(SQLite::Database& conn, const std::string& brand,
                                                 const std::string& catalog_item_id,
                                                 db::StatementCache* statements) {
  auto outcome = TRY(catalog::lookup(conn, brand, catalog_item_id, statements));
  return std::move(TRY(found_in_menu(std::move(outcome), brand, catalog_item_id)).item);
}

Result<std::optional<config::PriceList>> order_price_list(SQLite::Database& conn,
                                                          const std::string& order_id) {
  const auto order = TRY(orders::shared_order_header(conn, order_id));
  // An unknown order gives the same empty result as an order without a price list, and empty means
  // menu prices apply. Whether the order exists has to be checked separately, as item_add does
  // first.
  if (!*order || !(*order)->price_list_id) return std::nullopt;
  return TRY(config::price_list(conn, *(*order)->price_list_id));
}

// Returns the summed deltas for one unit, without unit_price in it. Each delta sent must equal
// what the menu, or the order's price list, asks now; the client's figures are compared and do not
// set a price of their own.
Result<std::int64_t> validate_modifiers(const catalog::FrozenItem& item,
                                        const std::string& catalog_item_id,
                                        std::int64_t unit_price,
                                        std::span<const records::ItemModifier> modifiers,
                                        const std::optional<config::PriceList>& price_list) {
  std::int64_t deltas = 0;
  for (const auto& chosen : modifiers) {
    const catalog::FrozenOption* option = menu_option(item, chosen);
    if (!option)
      return std::unexpected(stale_line(fmt::format("modifier {}/{} is not in the menu for {}",
                                                    chosen.group_id, chosen.modifier_id,
                                                    catalog_item_id)));
    const std::int64_t menu_delta =
        price_list ? price_list->delta_for(catalog_item_id, option->price_delta_minor)
                   : option->price_delta_minor;
    if (chosen.price_delta_minor != menu_delta)
      return std::unexpected(
          stale_line(fmt::format("modifier {}/{} delta mismatch: sent {}, menu says {}",
                                 chosen.group_id, chosen.modifier_id, chosen.price_delta_minor,
                                 menu_delta)));
    // An absent kind passes both branches and counts as an add, which stamp_modifiers later writes
    // out.
    if (chosen.kind == "remove") {
      if (!option->included)
        return std::unexpected(stale_line(fmt::format(
            "modifier {}/{} cannot be removed: the menu does not include it with {}",
            chosen.group_id, chosen.modifier_id, catalog_item_id)));
    } else if (chosen.kind && *chosen.kind != "add") {
      return std::unexpected(invariant(fmt::format("unknown modifier kind {:?}", *chosen.kind)));
    }
    auto sum = money::checked_add(deltas, chosen.price_delta_minor);
    if (!sum) return std::unexpected(invariant("line total is too large to be money"));
    deltas = *sum;
  }
  auto unit = money::checked_add(unit_price, deltas);
  if (!unit) return std::unexpected(invariant("line total is too large to be money"));
  // Judged on the whole sum, so the order of modifiers does not matter. Unit 500 with deltas -600
  // and 200 leaves 100 and passes; -500 alone leaves 0 and passes; -600 alone leaves -100 and is
  // refused.
  if (*unit < 0)
    return std::unexpected(invariant(fmt::format(
        "modifiers take {} below zero: unit {} with deltas {}", catalog_item_id, unit_price,
        deltas)));
  return deltas;
}

// Does no checking against the menu: the modifiers must have passed validate_modifiers with the
// same item. Each gets an id of its own, so one option chosen twice stays two entries.
Result<std::vector<records::StampedModifier>> stamp_modifiers(
    SQLite::Database& conn, const catalog::FrozenItem& item,
    std::vector<records::ItemModifier> modifiers) {
  std::vector<records::StampedModifier> stamped;
  stamped.reserve(modifiers.size());
  for (auto& chosen : modifiers) {
    records::StampedModifier modifier;
    modifier.kind = chosen.kind.value_or("add");
    // A removed option draws no stock, so its components stay empty, as do those of an added
    // option that has none listed.
    if (modifier.kind != "remove") {
      auto listed = std::ranges::find_if(item.option_components, [&](const auto& entry) {
        return entry.group_slug == chosen.group_id && entry.option_slug == chosen.modifier_id;
      });
      if (listed != item.option_components.end())
        modifier.stock_components = TRY(stock::expand(conn, stamped_draws(listed->components)));
    }
    modifier.id = util::uuid_v7();
    // Moved only now, because the component search above still compares these two.
    modifier.group_id = std::move(chosen.group_id);
    modifier.modifier_id = std::move(chosen.modifier_id);
    modifier.name = std::move(chosen.name);
    modifier.price_delta_minor = chosen.price_delta_minor;
    stamped.push_back(std::move(modifier));
  }
  return stamped;
}

// Checks the order, then the item, its price, the modifiers and the quantity, and leaves with the
// first refusal. Values settled early are reused later: to_go picks the tax rate, and menu_price
// with deltas feeds the total.
Result<Drafts> item_add(Context& ctx, const records::ItemAddPayload& payload) {
  SQLite::Database& conn = ctx.conn;
  TRY(orders::require_open_order(conn, payload.order_id));
  TRY(orders::refuse_while_split_into_checks(conn, payload.order_id));
  if (payload.unit_price_minor < 0)
    return std::unexpected(invariant("amounts must be non-negative"));
  if (payload.qty < 1) return std::unexpected(invariant("qty must be at least 1"));

  // The item and whether its own stock unit is tracked, in one read.
  auto outcome = TRY(catalog::lookup_with_own_unit(conn, payload.brand, payload.catalog_item_id,
                                                   &ctx.statements));
  auto found = TRY(found_in_menu(std::move(outcome), payload.brand, payload.catalog_item_id));
  // A reference into found, not a copy: found has to stay alive, and the names moved out further
  // down are gone from it afterwards.
  catalog::FrozenItem& item = found.item;
  if (!item.in_stock)
    return std::unexpected(stale_line(fmt::format("{} is sold out", payload.catalog_item_id)));
  auto price_list = TRY(order_price_list(conn, payload.order_id));
  const std::int64_t menu_price =
      price_list ? price_list->price_for(payload.catalog_item_id, item.price_minor)
                 : item.price_minor;
  // The price sent must equal the current one exactly. If the menu says 450 and the order's price
  // list makes it 400, sending 450 is refused as stale.
  if (payload.unit_price_minor != menu_price)
    return std::unexpected(stale_line(fmt::format("price mismatch for {}: sent {}, menu says {}",
                                                  payload.catalog_item_id,
                                                  payload.unit_price_minor, menu_price)));
  const std::int64_t deltas = TRY(validate_modifiers(item, payload.catalog_item_id, menu_price,
                                                     payload.modifiers, price_list));
  const bool measured = item.measure.has_value();
  const std::int64_t qty_milli = TRY(resolve_line_qty(measured, payload.qty, payload.qty_milli));
  // Refused for its size even when a label price would set the total.
  TRY(line_total_milli(menu_price, deltas, qty_milli, item.price_basis));
  const auto label_price = TRY(accepted_label_price(ctx, payload, item));

  // Either the line or the order can make it to go; a line sent with false still becomes to go
  // when the order is. This is settled before the tax lookup, which takes it as input.
  const bool to_go = payload.to_go == true || TRY(orders::order_is_to_go(conn, payload.order_id));
  const auto natural_bp = TRY(config::tax_bp_for(
      conn, item.tax_rate ? std::optional<std::string_view>(*item.tax_rate) : std::nullopt,
      to_go));
  const bool exempt = TRY(order_customer_exempt(conn, payload.order_id));
  // The plain addition of menu_price and deltas cannot overflow or go below zero:
  // validate_modifiers has already tested the same sum with checked_add.
  const auto priced = TRY(priced_line(conn, payload.order_id, natural_bp, menu_price + deltas,
                                      qty_milli, item.price_basis, label_price));
  auto components = TRY(stock::stamped_components(conn, payload.brand, payload.catalog_item_id,
                                                  stamped_draws(item.stock_components),
                                                  found.own_unit_tracked));
  auto modifiers = TRY(stamp_modifiers(conn, item, payload.modifiers));

  records::ItemAddedPayload added;
  added.order_item_id = util::uuid_v7();
  // The new line is not part of the order yet, so it is handed in by id and total; that is why the
  // id is made before this check.
  TRY(refuse_discounts_above_lines(conn, payload.order_id, {added.order_item_id, 0, priced.total}));
  added.catalog_item_id = payload.catalog_item_id;
  added.brand = payload.brand;
  added.name = std::move(item.name);
  added.name_i18n = std::move(item.name_i18n);
  added.qty = payload.qty;
  // A line that is not measured leaves qty_milli, measure and price_basis unset. A basis below 2
  // is left out even when measured.
  if (measured) {
    added.qty_milli = qty_milli;
    added.measure = item.measure;
    if (item.price_basis >= 2) added.price_basis = item.price_basis;
  }
  added.unit_price_minor = payload.unit_price_minor;
  added.modifiers = std::move(modifiers);
  added.line_total_minor = priced.total;
  added.label_price_minor = payload.label_price_minor;
  // The lambda fixes the clock to ctx.now, so the daypart follows the time held in the context,
  // not the moment this line runs.
  added.daypart = TRY(config::daypart_now(conn, [now = ctx.now] { return now; }));
  added.course = payload.course;
  added.seat = payload.seat;
  added.note = payload.note;
  added.to_go = to_go;
  added.no_kitchen = item.packaged;
  // An exempt line carries rate 0 and keeps the rate it would otherwise have: a natural rate of
  // 1900 gives vat_bp 0 and vat_bp_natural 1900. Without exemption vat_bp is 1900 and
  // vat_bp_natural is not set here.
  if (exempt) {
    added.vat_bp = 0;
    added.vat_bp_natural = natural_bp;
  } else {
    added.vat_bp = natural_bp;
  }
  added.vat_removed_minor = priced.vat_removed;
  added.stock_components = std::move(components);
  return one_draft(draft(payload.order_id, std::move(added)));
}

}  // namespace corvanto::engine::lines
