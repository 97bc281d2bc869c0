// Batches made from a stocked recipe, and their reversal as a whole.
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "db/statement_cache.hpp"
#include "engine/inventory/inventory.hpp"
#include "util/int128.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::inventory {

namespace {

// Returns the bare unexpected, so a handler can return it as its own Result type without naming
// the success type.
std::unexpected<EngineError> refuse_batch(std::string_view message) {
  return std::unexpected(reject(records::RejectionCode::Invariant, std::string(message)));
}

// Missing, empty and blank text all come out as none, so an event's lot, expiry or note is either
// real text or absent, never "".
std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto inner = util::utf8::trim(*text);
  if (inner.empty()) return std::nullopt;
  return std::string(inner);
}

// A unit's on-hand and cost, archived rows included; none when it has no row.
struct Holding {
  // None here means the column is NULL, which is kept apart from a stored 0: an unknown on-hand
  // skips the range test and an unknown cost leaves the batch uncosted.
  std::optional<std::int64_t> on_hand_milli;
  std::optional<std::int64_t> cost_milli;
};

// Two levels of absence: the outer optional is empty when the id has no row, the inner ones when
// the row exists but the figure is NULL.
Result<std::optional<Holding>> holding(SQLite::Database& conn, const std::string& id) {
  return db::guard([&]() -> std::optional<Holding> {
    db::KeptStatement kept(conn, "SELECT on_hand_milli, cost_milli FROM stock_units WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    Holding row;
    if (!q.getColumn(0).isNull()) row.on_hand_milli = q.getColumn(0).getInt64();
    if (!q.getColumn(1).isNull()) row.cost_milli = q.getColumn(1).getInt64();
    return row;
  });
}

}  // namespace

// The writer check runs first, so an actor without the permission is refused on that ground before
// the recipe switch is looked at.
Result<void> require_maker(Context& ctx) {
  TRY(require_writer(ctx));
  return require_recipes_on(ctx.conn);
}

Result<Drafts> inventory_make(Context& ctx, const records::InventoryMakePayload& payload) {
  // This has to precede the recipe read: stored_recipe also reads archived rows, so on its own it
  // would let an archived unit be made.
  if (!TRY(unit_exists(ctx.conn, payload.stock_unit_id))) return refuse_batch("not tracked");
  const auto recipe = TRY(stored_recipe(ctx.conn, payload.stock_unit_id));
  // A yield below 1 must not get past here, since it is the divisor when each component's
  // consumption is worked out.
  if (!recipe || !recipe->yield_milli || *recipe->yield_milli < 1 || recipe->components.empty())
    return refuse_batch("this unit has no recipe to make it from");
  if (recipe->mode == "expanded")
    return refuse_batch("an expanded unit is never made ahead — it is resolved at each sale");
  const i128 yield = *recipe->yield_milli;
  i128 made = 0;
  // The amount comes either as made_milli directly or as whole batches times the yield; both
  // routes leave `made` at 1 or more, which the division by it further down relies on.
  if (!payload.batches) {
    if (!payload.made_milli || *payload.made_milli <= 0)
      return refuse_batch("a batch makes more than nothing");
    made = *payload.made_milli;
  } else {
    if (payload.made_milli) return refuse_batch("batches or an amount, not both");
    if (*payload.batches < 1) return refuse_batch("a batch makes more than nothing");
    // Widened before multiplying, so a large batch count cannot overflow 64 bits; the range test
    // that follows then sees the true product.
    made = static_cast<i128>(*payload.batches) * yield;
  }
  constexpr std::string_view kRange = "stock quantity exceeds the supported range";
  // Bounding `made` here also keeps the 128-bit products below from overflowing and makes the
  // later cast back to 64 bits exact.
  if (!within_exact_range(made)) return refuse_batch(kRange);
  // The result must stay in range as well as the batch itself: a small batch on top of a very
  // large on-hand is refused too.
  const auto own = TRY(holding(ctx.conn, payload.stock_unit_id));
  if (own && own->on_hand_milli && !within_exact_range(made + *own->on_hand_milli))
    return refuse_batch(kRange);

  records::InventoryMadePayload event;
  i128 total_cost = 0;
  bool cost_known = true;
  for (const auto& component : recipe->components) {
    // Rounds made * per_milli / yield to the nearest milli, halves upward, in integers only. With
    // a yield of 1000, 1500 made and 333 per batch the exact figure is 499.5, and (999000 + 1000)
    // / 2000 gives 500. Rounding happens once on the whole amount, so several batches do not add
    // up a rounding error each.
    const i128 consumed = (2 * made * component.per_milli + yield) / (2 * yield);
    if (!within_exact_range(consumed)) return refuse_batch(kRange);
    const auto row = TRY(holding(ctx.conn, component.unit));
    // Only the supported range is tested, not whether enough is held: a batch may take a
    // component's on-hand below zero.
    if (row && row->on_hand_milli && !within_exact_range(*row->on_hand_milli - consumed))
      return refuse_batch(kRange);
    // One component without a cost makes the whole batch's cost unknown, rather than understating
    // it; the loop still goes on, because its consumption line is needed either way.
    if (row && row->cost_milli)
      total_cost += static_cast<i128>(*row->cost_milli) * consumed;
    else
      cost_known = false;
    event.lines.push_back(
        {util::uuid_v7(), component.unit, static_cast<std::int64_t>(consumed)});
  }
  if (cost_known) {
    // The weighted cost per unit made, rounded to nearest. 500 consumed at 2400 plus 200 at 1000
    // totals 1400000; for 1500 made that is 933.33, and (2800000 + 1500) / 3000 gives 933.
    // Consumed and made are both in thousandths, so the scale cancels out.
    const i128 cost = (2 * total_cost + made) / (2 * made);
    if (!within_exact_range(cost)) return refuse_batch(kRange);
    event.unit_cost_milli = static_cast<std::int64_t>(cost);
  }
  // The policy is written into the event only when it is one of these two words; any other stored
  // value leaves the field unset.
  const auto policy = TRY(config::stored(ctx.conn, config::row::costing_policy));
  if (policy && (*policy == "average" || *policy == "last")) event.costing_policy = policy;
  event.make_id = util::uuid_v7();
  event.made_movement_id = util::uuid_v7();
  event.stock_unit_id = payload.stock_unit_id;
  event.made_milli = static_cast<std::int64_t>(made);
  event.lot = trimmed_text(payload.lot);
  event.expires_at = trimmed_text(payload.expires_at);
  event.note = trimmed_text(payload.note);
  event.made_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> inventory_unmake(Context& ctx, const records::InventoryUnmakePayload& payload) {
  struct Batch {
    std::string stock_unit_id;
    std::int64_t made_milli = 0;
    bool reversed = false;
    bool counted_since = false;
  };
  const auto batch = TRY(db::guard([&]() -> std::optional<Batch> {
    // The outer table must keep the alias m, because the shared counted-since fragment refers to
    // it by that name.
    static const std::string sql = "SELECT m.stock_unit_id, COALESCE(m.delta_milli, 0), m.reversed, " +
                                   std::string(kCountedSinceSql) +
                                   " FROM stock_movements m WHERE m.make_id = ?1 AND m.kind = 'made'";
    db::KeptStatement kept(ctx.conn, sql.c_str());
    auto& q = *kept;
    q.bind(1, payload.make_id);
    if (!q.executeStep()) return std::nullopt;
    return Batch{q.getColumn(0).getString(), q.getColumn(1).getInt64(),
                 q.getColumn(2).getInt64() != 0, q.getColumn(3).getInt64() != 0};
  }));
  if (!batch) return refuse_batch("no such batch");
  if (batch->reversed) return refuse_batch("this batch was already reversed");
  // The fragment is evaluated on the 'made' row, so it is a count of the unit produced that blocks
  // the reversal, not a count of one of its ingredients.
  if (batch->counted_since)
    return refuse_batch(
        "a stocktake has counted this since the batch — correct the count instead of reversing "
        "the batch");
  records::InventoryMakeReversedPayload event;
  // The lines come from the movements the batch recorded, not from the recipe, so a recipe edited
  // since then does not change what is given back.
  TRY(db::guard([&] {
    db::KeptStatement kept(ctx.conn,
                           "SELECT stock_unit_id, COALESCE(delta_milli, 0) FROM stock_movements "
                           "WHERE make_id = ?1 AND kind = 'made_into' ORDER BY id");
    auto& q = *kept;
    q.bind(1, payload.make_id);
    // Each stored delta is negated: a draw of -500 becomes a line of 500. A NULL delta was read as
    // 0 and gives a zero line.
    while (q.executeStep())
      event.lines.push_back(
          {util::uuid_v7(), q.getColumn(0).getString(), -q.getColumn(1).getInt64()});
  }));
  event.reversal_movement_id = util::uuid_v7();
  event.make_id = payload.make_id;
  event.stock_unit_id = batch->stock_unit_id;
  event.made_milli = batch->made_milli;
  event.note = trimmed_text(payload.note);
  event.reversed_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, event)};
}

}  // namespace corvanto::engine::inventory
