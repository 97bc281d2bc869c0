#include "engine/inventory/inventory.hpp"

#include <SQLiteCpp/Statement.h>

#include "catalog/measure.hpp"
#include "config/store.hpp"
#include "db/statement_cache.hpp"
#include "permissions/authorize.hpp"
#include "purchasing/open_lines.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::inventory {

namespace {

using Code = records::RejectionCode;


std::unexpected<EngineError> refuse(std::string_view message) {
  return std::unexpected(reject(Code::Invariant, std::string(message)));
}

// The stored row of a unit as the handlers see it; none when it has no row.
struct UnitRow {
  bool archived = false;
  std::optional<std::int64_t> on_hand_milli;
  std::optional<std::string> mode;
};

Result<std::optional<UnitRow>> unit_row(SQLite::Database& conn, const std::string& id) {
  return db::guard([&]() -> std::optional<UnitRow> {
    db::KeptStatement kept(
        conn, "SELECT archived_at IS NOT NULL, on_hand_milli, mode FROM stock_units WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    UnitRow row;
    row.archived = q.getColumn(0).getInt() != 0;
    if (!q.getColumn(1).isNull()) row.on_hand_milli = q.getColumn(1).getInt64();
    if (!q.getColumn(2).isNull()) row.mode = q.getColumn(2).getString();
    return row;
  });
}

}  // namespace

Result<void> require_inventory_on(SQLite::Database& conn) {
  if (TRY(config::module_on(conn, "inventory.enabled"))) return {};
  return refuse("inventory is switched off for this venue");
}

Result<void> require_recipes_on(SQLite::Database& conn) {
  if (TRY(config::module_on(conn, "inventory.recipes"))) return {};
  return refuse("made-in-house units are switched off for this venue (Settings → Inventory)");
}

Result<bool> unit_exists(SQLite::Database& conn, const std::string& stock_unit_id) {
  const auto row = TRY(unit_row(conn, stock_unit_id));
  return row && !row->archived;
}

Result<bool> unit_archived(SQLite::Database& conn, const std::string& stock_unit_id) {
  const auto row = TRY(unit_row(conn, stock_unit_id));
  return row && row->archived;
}

Result<void> refuse_expanded(SQLite::Database& conn, const std::string& stock_unit_id) {
  const auto row = TRY(unit_row(conn, stock_unit_id));
  if (row && row->mode == "expanded")
    return refuse("an expanded unit holds no stock — its ingredients are what is received and counted");
  return {};
}

Result<void> require_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::InventoryWrite));
  return require_inventory_on(ctx.conn);
}

Result<void> require_cost_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::CostingWrite));
  if (TRY(config::module_on(ctx.conn, "costing.enabled"))) return {};
  return refuse("costing is switched off for this venue");
}

Result<Drafts> inventory_track(Context& ctx, const records::InventoryTrackPayload& payload) {
  records::InventoryTrackedPayload event;
  if (payload.brand && payload.catalog_item_id) {
    // Exactly as sent: the same id by which the item's sales find their unit.
    event.stock_unit_id = "item:" + *payload.brand + ":" + *payload.catalog_item_id;
    event.brand = payload.brand;
    event.catalog_item_id = payload.catalog_item_id;
    event.name = payload.name;
  } else if (payload.brand || payload.catalog_item_id) {
    return refuse("a catalog unit needs both brand and item id");
  } else {
    const auto name = payload.name ? util::utf8::trim(*payload.name) : std::string_view{};
    if (name.empty()) return refuse("a custom stock unit needs a name");
    event.stock_unit_id = "unit:" + util::uuid_v7();
    event.name = std::string(name);
  }
  // A duplicate is refused before its unit word is looked at.
  if (TRY(unit_exists(ctx.conn, event.stock_unit_id))) return refuse("already tracked");
  if (payload.unit) {
    const auto measure = types::parse_measure(*payload.unit);
    if (measure.kind == types::Measure::Kind::not_a_unit)
      return refuse("not a unit of measure this ledger knows");
    if (measure.kind == types::Measure::Kind::unit) event.unit = measure.word;
  }
  event.tracked_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> inventory_untrack(Context& ctx, const records::InventoryUntrackPayload& payload) {
  if (!TRY(unit_exists(ctx.conn, payload.stock_unit_id))) return refuse("not tracked");
  if (TRY(purchasing::has_open_line(ctx.conn, payload.stock_unit_id)))
    return refuse("an open purchase order depends on this unit — close it before archiving");
  records::InventoryUntrackedPayload event{payload.stock_unit_id, ctx.actor()};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> inventory_retrack(Context& ctx, const records::InventoryRetrackPayload& payload) {
  if (TRY(unit_exists(ctx.conn, payload.stock_unit_id))) return refuse("already tracked");
  if (!TRY(unit_archived(ctx.conn, payload.stock_unit_id))) return refuse("not tracked");
  records::InventoryRetrackedPayload event{payload.stock_unit_id, ctx.actor()};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> costing_set_unit_cost(Context& ctx,
                                     const records::CostingSetUnitCostPayload& payload) {
  if (payload.unit_cost_minor < 0) return refuse("a unit cost cannot be negative");
  if (!TRY(unit_exists(ctx.conn, payload.stock_unit_id))) return refuse("not tracked");
  records::CostingUnitCostSetPayload event{payload.stock_unit_id, payload.unit_cost_minor,
                                           ctx.actor()};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> inventory_adjust(Context& ctx, const records::InventoryAdjustPayload& payload) {
  if (payload.delta_milli == 0) return refuse("an adjustment must move something");
  const auto row = TRY(unit_row(ctx.conn, payload.stock_unit_id));
  // Checked before tracking, so an archived expanded unit is told why it holds nothing.
  TRY(refuse_expanded(ctx.conn, payload.stock_unit_id));
  if (row && !row->archived && !row->on_hand_milli)
    return refuse("this unit has not been counted yet — count it or receive it before correcting it");
  if (!row || row->archived) return refuse("not tracked");
  records::InventoryAdjustedPayload event{util::uuid_v7(),   payload.stock_unit_id,
                                          payload.delta_milli, payload.reason,
                                          payload.note,        ctx.actor()};
  return Drafts{draft(std::nullopt, event)};
}

}  // namespace corvanto::engine::inventory
