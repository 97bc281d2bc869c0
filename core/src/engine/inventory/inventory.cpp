/*
 * Decides the stock commands: each handler checks its payload against the stock tables and
 * settings, then returns event drafts or a refusal, and writes nothing itself. Quantities are
 * whole thousandths, so one piece is 1000. Tracking, counting, correcting, receiving and reversing
 * all lean on the stored unit row, which may be absent, archived, or present without a known
 * quantity, and these cases get different answers. Range is checked twice: here on the figures a
 * handler can foresee, and again by the command pipeline once the events are projected.
 */
#include "engine/inventory/inventory.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>

#include "catalog/lookup.hpp"
#include "catalog/measure.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "db/statement_cache.hpp"
#include "permissions/authorize.hpp"
#include "queries/purchasing/open_lines.hpp"
#include "queries/purchasing/quote.hpp"
#include "queries/stock/draws.hpp"
#include "util/int128.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::inventory {

namespace {

using Code = records::RejectionCode;


// Every refusal here carries the Invariant code. Returning the bare unexpected lets the same
// helper serve functions with any Result type.
std::unexpected<EngineError> refuse(std::string_view message) {
  return std::unexpected(reject(Code::Invariant, std::string(message)));
}

// The stored row of a unit as the handlers see it; none when it has no row.
struct UnitRow {
  bool archived = false;
  // None means the quantity is unknown, which is not the same as zero: inventory_adjust refuses an
  // unknown quantity but can correct a zero.
  std::optional<std::int64_t> on_hand_milli;
  std::optional<std::string> mode;
};

// Archived rows are returned too, so each caller must look at the flag itself. An empty optional
// means there is no row, while a database failure comes back as an error.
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

constexpr std::string_view kOutOfRange = "stock quantity exceeds the supported range";

}  // namespace

// Both ends are exclusive: 9007199254740991 passes and 9007199254740992 does not. Up to there a
// double holds every whole number exactly. The 128-bit parameter lets callers add two 64-bit
// quantities first and check the sum without overflow.
bool within_exact_range(i128 value) {
  constexpr i128 kExact = i128{1} << 53;
  return value < kExact && value > -kExact;
}

// The command pipeline calls this after the events are projected and before the commit, so a
// refusal keeps the whole command from being stored. It covers movements whose totals no handler
// worked out beforehand.
Result<void> refuse_stock_leaving_range(const stock::RangeWatch& watched) {
  if (watched.left_range()) return refuse(kOutOfRange);
  return {};
}

// A failed settings read is passed on as an error and is not taken for "switched off".
Result<void> require_inventory_on(SQLite::Database& conn) {
  if (TRY(config::read(conn, config::row::inventory_enabled))) return {};
  return refuse("inventory is switched off for this venue");
}

Result<void> require_recipes_on(SQLite::Database& conn) {
  if (TRY(config::read(conn, config::row::inventory_recipes))) return {};
  return refuse("made-in-house units are switched off for this venue (Settings → Inventory)");
}

// An archived unit answers false just as a missing one does. A caller that must tell the two apart
// also asks unit_archived.
Result<bool> unit_exists(SQLite::Database& conn, const std::string& stock_unit_id) {
  const auto row = TRY(unit_row(conn, stock_unit_id));
  return row && !row->archived;
}

Result<bool> unit_archived(SQLite::Database& conn, const std::string& stock_unit_id) {
  const auto row = TRY(unit_row(conn, stock_unit_id));
  return row && row->archived;
}

// Passes when the unit has no row or no mode, so it does not prove that the unit exists. It
// ignores the archived flag; callers check tracking separately.
Result<void> refuse_expanded(SQLite::Database& conn, const std::string& stock_unit_id) {
  const auto row = TRY(unit_row(conn, stock_unit_id));
  if (row && row->mode == "expanded")
    return refuse("an expanded unit holds no stock — its ingredients are what is received and counted");
  return {};
}

// Permission is asked first, so an actor without the right gets that refusal whether or not
// inventory is switched on.
Result<void> require_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::InventoryWrite));
  return require_inventory_on(ctx.conn);
}

// Needs the costing permission and the costing switch only. The inventory switch is not consulted
// here.
Result<void> require_cost_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::CostingWrite));
  if (TRY(config::read(ctx.conn, config::row::costing_enabled))) return {};
  return refuse("costing is switched off for this venue");
}

// A catalog item gets an id built from its brand and item id, so tracking it twice meets the same
// row and is refused. A custom unit gets a fresh id each time, so two custom units may share a
// name.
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
    // The trimmed view points into the payload's own string, so it is copied into the event below.
    // A name made only of spaces counts as missing.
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
    // A measure that is neither refused above nor a real unit leaves the event without a unit, and
    // the command still goes through.
    if (measure.kind == types::Measure::Kind::unit) event.unit = measure.word;
  }
  event.tracked_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> inventory_untrack(Context& ctx, const records::InventoryUntrackPayload& payload) {
  // A unit that is already archived also ends here, so a second untrack is refused and does not
  // store another event.
  if (!TRY(unit_exists(ctx.conn, payload.stock_unit_id))) return refuse("not tracked");
  if (TRY(corvanto::purchasing::has_open_line(ctx.conn, payload.stock_unit_id)))
    return refuse("an open purchase order depends on this unit — close it before archiving");
  records::InventoryUntrackedPayload event{payload.stock_unit_id, ctx.actor()};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> inventory_retrack(Context& ctx, const records::InventoryRetrackPayload& payload) {
  // Only an archived row gets past both checks: an active unit is "already tracked" and an id with
  // no row is "not tracked".
  if (TRY(unit_exists(ctx.conn, payload.stock_unit_id))) return refuse("already tracked");
  if (!TRY(unit_archived(ctx.conn, payload.stock_unit_id))) return refuse("not tracked");
  records::InventoryRetrackedPayload event{payload.stock_unit_id, ctx.actor()};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> costing_set_unit_cost(Context& ctx,
                                     const records::CostingSetUnitCostPayload& payload) {
  // Zero is a valid cost; only negative amounts are refused.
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
  // An unknown quantity gives a correction nothing to start from. This also guards the dereference
  // of on_hand_milli in the range check below.
  if (row && !row->archived && !row->on_hand_milli)
    return refuse("this unit has not been counted yet — count it or receive it before correcting it");
  if (!row || row->archived) return refuse("not tracked");
  // Both the movement and the resulting quantity must be in range. The sign of the result is not
  // checked: 2000 on hand with a delta of -2500 gives -500 and is accepted.
  if (!within_exact_range(payload.delta_milli) ||
      !within_exact_range(static_cast<i128>(*row->on_hand_milli) + payload.delta_milli))
    return refuse(kOutOfRange);
  records::InventoryAdjustedPayload event{util::uuid_v7(),   payload.stock_unit_id,
                                          payload.delta_milli, payload.reason,
                                          payload.note,        ctx.actor()};
  return Drafts{draft(std::nullopt, event)};
}

}  // namespace corvanto::engine::inventory

namespace corvanto::engine::inventory {

namespace {

// What the unit holds, archived rows included; none for no row or an unknown quantity.
Result<std::optional<std::int64_t>> stored_on_hand(SQLite::Database& conn, const std::string& id) {
  const auto row = TRY(unit_row(conn, id));
  if (!row) return std::optional<std::int64_t>{};
  return row->on_hand_milli;
}

// Text that is absent, empty or only spaces becomes none, so a stored note has something in it.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto inner = util::utf8::trim(*text);
  if (inner.empty()) return std::nullopt;
  return std::string(inner);
}

// The pack's share of one whole unit, half up: (cost × 2000 + pack) ÷ (2 × pack).
std::int64_t pack_share(std::int64_t pack_cost_minor, std::int64_t pack_milli) {
  // A pack of 2000 costing 5 gives (10000 + 2000) ÷ 4000 = 3, the half in 2.5 rounded up. A pack
  // of 12000 costing 1000 gives 2012000 ÷ 24000, cut to 83. The pack must be positive, which the
  // caller checks first, and the 128-bit steps keep the product from overflowing.
  const i128 pack = pack_milli;
  return static_cast<std::int64_t>((static_cast<i128>(pack_cost_minor) * 2000 + pack) / (2 * pack));
}

Result<std::optional<std::string>> costing_policy(SQLite::Database& conn) {
  // Any stored value other than these two words is treated as if no policy were set, so it never
  // reaches an event.
  const auto stored = TRY(config::stored(conn, config::row::costing_policy));
  if (stored && (*stored == "average" || *stored == "last")) return stored;
  return std::optional<std::string>{};
}

}  // namespace

// A stock unit id wins over a brand and item pair when a line carries both. The id must name an
// active unit that is not expanded, whereas the pair only builds an id and does not ask for a
// stored row.
Result<LineUnit> resolve_line_unit(SQLite::Database& conn,
                                   const std::optional<std::string>& stock_unit_id,
                                   const std::optional<std::string>& brand,
                                   const std::optional<std::string>& catalog_item_id) {
  if (stock_unit_id) {
    if (!TRY(unit_exists(conn, *stock_unit_id)))
      return refuse("no such stock unit: " + *stock_unit_id);
    TRY(refuse_expanded(conn, *stock_unit_id));
    return LineUnit{*stock_unit_id, std::nullopt};
  }
  if (brand && catalog_item_id) {
    // Must match the form inventory_track builds, or a line would land on a different unit than
    // the one tracked for that item.
    LineUnit unit{"item:" + *brand + ":" + *catalog_item_id, std::nullopt};
    const auto found = TRY(catalog::lookup(conn, *brand, *catalog_item_id,
                                           db::ActiveStatements::for_connection(conn)));
    // The name is filled only when the catalog has the item. An item it does not find still
    // resolves, without a name, while a failed lookup ends the command.
    if (const auto* item = std::get_if<catalog::Found>(&found)) unit.name = item->item.name;
    return unit;
  }
  return refuse("a line needs a stock unit or a catalog item");
}

// One bad line refuses the whole stocktake, since the event is returned only after the loop.
// Kitchen holdings are read once, before the loop, so that each line is judged against the same
// figures.
Result<Drafts> inventory_count(Context& ctx, const records::InventoryCountPayload& payload) {
  if (payload.lines.empty()) return refuse("a stocktake needs at least one line");
  const auto held = TRY(stock::in_kitchen(ctx.conn));
  records::InventoryCountedPayload event;
  for (const auto& line : payload.lines) {
    // Zero is a proper count: it says the shelf is empty.
    if (line.qty_milli < 0) return refuse("a count cannot be negative");
    if (!within_exact_range(line.qty_milli)) return refuse(kOutOfRange);
    auto unit = TRY(resolve_line_unit(ctx.conn, line.stock_unit_id, line.brand,
                                      line.catalog_item_id));
    records::InventoryCountedLine counted;
    counted.movement_id = util::uuid_v7();
    counted.brand = line.brand;
    counted.catalog_item_id = line.catalog_item_id;
    counted.name = std::move(unit.name);
    counted.qty_milli = line.qty_milli;
    // Informative only, so a failed read records no previous quantity instead of refusing.
    if (auto previous = stored_on_hand(ctx.conn, unit.stock_unit_id)) counted.previous_milli = *previous;
    // Left empty when the kitchen holds nothing of the unit or the figure is not positive. With
    // 5000 counted and 1200 in the kitchen, the check below tests 6200.
    if (auto kitchen = held.find(unit.stock_unit_id); kitchen != held.end() && kitchen->second > 0)
      counted.held_milli = kitchen->second;
    // The unit holds what was counted and what the kitchen has in hand.
    if (!within_exact_range(static_cast<i128>(line.qty_milli) + counted.held_milli.value_or(0)))
      return refuse(kOutOfRange);
    // Moved only now because the lookups above still need the id.
    counted.stock_unit_id = std::move(unit.stock_unit_id);
    event.lines.push_back(std::move(counted));
  }
  event.count_id = util::uuid_v7();
  event.counted_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> inventory_receive(Context& ctx, const records::InventoryReceivePayload& payload) {
  if (payload.lines.empty()) return refuse("a delivery needs at least one line");
  records::InventoryReceivedPayload event;
  for (const auto& line : payload.lines) {
    // The smallest delivery is one thousandth. Unlike a count, a received line cannot be zero.
    if (line.qty_milli < 1) return refuse("received qty must be positive");
    if (line.unit_cost_minor && *line.unit_cost_minor < 0)
      return refuse("a unit cost cannot be negative");
    if (auto fault = corvanto::purchasing::quote_fault(line.qty_milli, line.unit_cost_minor,
                                                       line.pack_milli, line.pack_cost_minor))
      return refuse(*fault);
    auto unit = TRY(resolve_line_unit(ctx.conn, line.stock_unit_id, line.brand,
                                      line.catalog_item_id));
    // Serials belong to single pieces, so a line of 2500 with serials is refused, while without
    // serials it may stand.
    if (!line.serials.empty() && line.qty_milli % 1000 != 0)
      return refuse("a serialled line is counted in whole pieces");
    // Fewer serials than pieces is allowed: 3000 with two serials passes, with four it does not.
    if (static_cast<i128>(line.serials.size()) * 1000 > line.qty_milli)
      return refuse("more serials than pieces");
    std::optional<std::int64_t> unit_cost = line.unit_cost_minor;
    if (!line.pack_milli && line.pack_cost_minor)
      return refuse("a pack cost needs the pack size it was paid for");
    // The test for less than 1 comes first so that the remainder is never taken with a zero pack.
    // With packs of 6000, a line of 24000 passes and one of 25000 is refused.
    if (line.pack_milli && (*line.pack_milli < 1 || line.qty_milli % *line.pack_milli != 0))
      return refuse("a line in packs is a whole number of packs");
    // The pack price decides the unit cost. For a pack of 12000 costing 1000 the share is 83: a
    // line that sends 83 or no unit cost is booked at 83, and one that sends 84 is refused.
    // Without a pack cost, the unit cost stays as sent, possibly none.
    if (line.pack_milli && line.pack_cost_minor) {
      const auto share = pack_share(*line.pack_cost_minor, *line.pack_milli);
      if (unit_cost && *unit_cost != share)
        return refuse(fmt::format("the unit cost {} is not the pack cost's share {}", *unit_cost,
                                  share));
      unit_cost = share;
    }
    records::InventoryReceivedLine booked;
    booked.movement_id = util::uuid_v7();
    booked.stock_unit_id = std::move(unit.stock_unit_id);
    booked.brand = line.brand;
    booked.catalog_item_id = line.catalog_item_id;
    booked.name = std::move(unit.name);
    booked.qty_milli = line.qty_milli;
    booked.unit_cost_minor = unit_cost;
    booked.lot = line.lot;
    booked.expires_at = line.expires_at;
    booked.serials = line.serials;
    booked.pack_milli = line.pack_milli;
    booked.pack_cost_minor = line.pack_cost_minor;
    event.lines.push_back(std::move(booked));
  }
  // Summed per unit because a delivery may name one unit on several lines, each in range alone but
  // not together. A unit with no row or no known quantity starts from zero.
  std::map<std::string, i128> arriving;
  for (const auto& line : event.lines) arriving[line.stock_unit_id] += line.qty_milli;
  for (const auto& [id, qty] : arriving)
    if (!within_exact_range(qty + TRY(stored_on_hand(ctx.conn, id)).value_or(0)))
      return refuse(kOutOfRange);
  event.receive_id = util::uuid_v7();
  event.reference = payload.reference;
  event.received_by_staff_id = ctx.actor();
  // The policy travels in the event, so the delivery records the one in force when it was
  // received; none when no recognised policy is set.
  event.costing_policy = TRY(costing_policy(ctx.conn));
  return Drafts{draft(std::nullopt, event)};
}

// A delivery is reversed whole or not at all: a single line already reversed or counted since
// refuses all of it.
Result<Drafts> inventory_unreceive(Context& ctx,
                                   const records::InventoryUnreceivePayload& payload) {
  struct Booked {
    std::string id;
    std::string stock_unit_id;
    std::int64_t qty_milli = 0;
    std::optional<std::string> reference;
    bool reversed = false;
    bool counted_since = false;
  };
  // Only the delivery's own receive movements are read, and an unknown delta counts as zero. The
  // order by id keeps the event's lines, and the row its reference comes from, the same on each
  // run. The column numbers below follow this select list.
  auto booked = TRY(db::guard([&] {
    static const std::string sql =
        "SELECT m.id, m.stock_unit_id, COALESCE(m.delta_milli, 0), m.reference, m.reversed, " +
        std::string(kCountedSinceSql) +
        " FROM stock_movements m WHERE m.receive_id = ?1 AND m.kind = 'receive' ORDER BY m.id";
    db::KeptStatement kept(ctx.conn, sql.c_str());
    auto& q = *kept;
    q.bind(1, payload.receive_id);
    std::vector<Booked> rows;
    while (q.executeStep()) {
      Booked row{q.getColumn(0).getString(), q.getColumn(1).getString(),
                 q.getColumn(2).getInt64()};
      if (!q.getColumn(3).isNull()) row.reference = q.getColumn(3).getString();
      row.reversed = q.getColumn(4).getInt64() != 0;
      row.counted_since = q.getColumn(5).getInt64() != 0;
      rows.push_back(std::move(row));
    }
    return rows;
  }));
  if (booked.empty()) return refuse("no such delivery");
  for (const auto& row : booked)
    if (row.reversed) return refuse("this delivery was already reversed");
  for (const auto& row : booked)
    if (row.counted_since)
      return refuse(
          "a stocktake has counted this since the delivery — correct the count instead of "
          "reversing the delivery");
  records::InventoryReceiveReversedPayload event;
  event.receive_id = payload.receive_id;
  // Each line gets a movement id of its own and names the movement it undoes. The quantity is
  // copied as it was booked, without changing its sign.
  for (const auto& row : booked)
    event.lines.push_back({util::uuid_v7(), row.id, row.stock_unit_id, row.qty_milli});
  // There is a first row because an empty result was refused above. Its reference stands for the
  // whole delivery, as inventory_receive takes one reference per delivery.
  event.reference = booked.front().reference;
  event.note = trimmed_or_none(payload.note);
  event.reversed_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, event)};
}

}  // namespace corvanto::engine::inventory
