#pragma once
// The stock ledger's commands: which units are tracked, their typed cost, stocktakes and
// corrections. Each handler reads only and returns exactly one draft; the stock projection keeps
// the stock tables from those events.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/inventory.hpp"
#include "projection/range_watch.hpp"
#include "util/int128.hpp"

namespace corvanto::engine::inventory {

// The module switches: on only when stored as exactly "true".
Result<void> require_inventory_on(SQLite::Database& conn);
Result<void> require_recipes_on(SQLite::Database& conn);
// A unit is tracked when it has a row that is not archived, archived when its row is.
Result<bool> unit_exists(SQLite::Database& conn, const std::string& stock_unit_id);
Result<bool> unit_archived(SQLite::Database& conn, const std::string& stock_unit_id);
// Whether a stocktake has counted the unit of movement `m` since it (a later count, or one at the
// same moment with a later id): a receipt or a batch so counted is put right by a count instead
// of being reversed.
inline constexpr std::string_view kCountedSinceSql =
    "EXISTS (SELECT 1 FROM stock_movements c WHERE c.stock_unit_id = m.stock_unit_id "
    "AND c.kind = 'count' AND (c.created_at > m.created_at OR "
    "(c.created_at = m.created_at AND c.id > m.id)))";

// Refuses a unit held "expanded": its ingredients are what is received and counted.
Result<void> refuse_expanded(SQLite::Database& conn, const std::string& stock_unit_id);

// Quantities travel as exact JSON integers: an amount or an on-hand at or past 2^53 either way is
// refused "stock quantity exceeds the supported range".
bool within_exact_range(i128 value);

// Refuses a command whose events took a figure outside the range (sales, counts against what
// the kitchen holds, returns …: every door at once), as the watch held around them saw.
Result<void> refuse_stock_leaving_range(const stock::RangeWatch& watched);

// A unit's stored recipe; components that do not read are an empty list.
struct StoredRecipe {
  std::vector<records::StampedStockComponent> components;
  std::optional<std::int64_t> yield_milli;
  std::optional<std::string> mode;
};
// None when the unit has no row (archived rows are read).
Result<std::optional<StoredRecipe>> stored_recipe(SQLite::Database& conn,
                                                  const std::string& stock_unit_id);
// Tests the recipe the unit would have after a change; each part is given only when the change
// sends it, the stored one standing in for the others.
Result<void> validate_recipe(SQLite::Database& conn, const std::string& stock_unit_id,
                             const std::optional<std::vector<records::StampedStockComponent>>& components,
                             const std::optional<std::int64_t>& yield_milli,
                             const std::optional<std::string>& mode);

// The unit a delivery or count line books into: a given `stock_unit_id` must be tracked and
// not expanded; else brand and item id name the item's own unit, with the catalog's name for it
// when the catalog has the item.
struct LineUnit {
  std::string stock_unit_id;
  std::optional<std::string> name;
};
Result<LineUnit> resolve_line_unit(SQLite::Database& conn,
                                   const std::optional<std::string>& stock_unit_id,
                                   const std::optional<std::string>& brand,
                                   const std::optional<std::string>& catalog_item_id);

// Run before the payload is read: the actor's "inventory.write", then the inventory switch; for
// the typed cost "costing.write", then the costing switch alone.
Result<void> require_writer(Context& ctx);
Result<void> require_cost_writer(Context& ctx);
// A batch also needs made-in-house units switched on; its reversal does not.
Result<void> require_maker(Context& ctx);

Result<Drafts> inventory_track(Context& ctx, const records::InventoryTrackPayload& payload);
Result<Drafts> inventory_untrack(Context& ctx, const records::InventoryUntrackPayload& payload);
Result<Drafts> inventory_retrack(Context& ctx, const records::InventoryRetrackPayload& payload);
Result<Drafts> costing_set_unit_cost(Context& ctx,
                                     const records::CostingSetUnitCostPayload& payload);
Result<Drafts> inventory_count(Context& ctx, const records::InventoryCountPayload& payload);
Result<Drafts> inventory_receive(Context& ctx, const records::InventoryReceivePayload& payload);
Result<Drafts> inventory_unreceive(Context& ctx,
                                   const records::InventoryUnreceivePayload& payload);
Result<Drafts> inventory_update_unit(Context& ctx,
                                     const records::InventoryUpdateUnitPayload& payload);
Result<Drafts> inventory_make(Context& ctx, const records::InventoryMakePayload& payload);
Result<Drafts> inventory_unmake(Context& ctx, const records::InventoryUnmakePayload& payload);
Result<Drafts> inventory_adjust(Context& ctx, const records::InventoryAdjustPayload& payload);

}  // namespace corvanto::engine::inventory
