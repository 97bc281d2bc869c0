/*
 * Applies stock events to the stock_units and stock_movements tables, with quantities in
 * thousandths of a unit and costs in thousandths of a minor unit. The arms that change on-hand
 * update the unit's row and add a movement that records the change, and each update of on-hand
 * hands the resulting on-hand and reserved values to RangeWatch. A NULL on-hand means unknown:
 * arrivals and counts make it known, other changes leave it unknown. Where goods arrive with a
 * cost, the cost is blended before the quantity is added, because the average weighs the earlier
 * stock. Tracking a unit anew or again ends by refreshing its reservations from open orders.
 */
#include "projection/stock_ledger.hpp"

#include <algorithm>
#include <limits>

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "projection/range_watch.hpp"
#include "projection/stock_sales.hpp"
#include "util/int128.hpp"
#include "util/try.hpp"

namespace corvanto::stock {

namespace {

// The 64-bit limits are held as 128-bit values so that clamp64 compares at full width, before
// anything is narrowed.
constexpr i128 kLow64 = std::numeric_limits<std::int64_t>::min();
constexpr i128 kHigh64 = std::numeric_limits<std::int64_t>::max();

std::int64_t clamp64(i128 value) { return static_cast<std::int64_t>(std::clamp(value, kLow64, kHigh64)); }

// Stops at the 128-bit limits instead of overflowing, which would be undefined for signed values.
// A sum can only overflow when both operands have the same sign, so the sign of `a` alone picks
// the limit.
i128 saturating_add(i128 a, i128 b) {
  i128 sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  constexpr i128 high = ~(static_cast<i128>(1) << 127);
  return a < 0 ? -high - 1 : high;
}

// Moves `old_key` into `new_key` ×1000 unless `new_key` is already there.
void rescale(records::Json& object, const char* old_key, const char* new_key) {
  // When both keys are present the new one wins and the old one is left in place. This also makes
  // a second pass harmless: "qty": 3 becomes "qtyMilli": 3000, and the next call returns here
  // instead of multiplying again.
  if (!object.is_object() || object.contains(new_key)) return;
  auto old = object.find(old_key);
  if (old == object.end()) return;
  // The value is taken out before the erase, which invalidates the iterator `old`.
  const records::Json value = std::move(*old);
  object.erase(old_key);
  std::int64_t whole = 0;
  // Unsigned numbers count as integers too, so one above the signed 64-bit maximum has to be ruled
  // out before it is read as signed. A fraction, a string or null also ends in the return, with
  // the old key gone and no new key written.
  if (value.is_number_integer() && !(value.is_number_unsigned() &&
                                     value.get<std::uint64_t>() > static_cast<std::uint64_t>(kHigh64)))
    whole = value.get<std::int64_t>();
  else
    return;
  std::int64_t milli = 0;
  // A whole number beyond about 9.2 × 10^15 does not fit once multiplied by 1000; the new key is
  // then left out, not written with a wrapped value.
  if (__builtin_mul_overflow(whole, std::int64_t{1000}, &milli)) return;
  object[new_key] = milli;
}

void bind_text(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
  if (value)
    s.bind(index, *value);
  else
    s.bind(index);
}
void bind_number(SQLite::Statement& s, int index, const std::optional<std::int64_t>& value) {
  if (value)
    s.bind(index, *value);
  else
    s.bind(index);
}

// The ids are references, so the strings behind them must live until insert_movement returns; the
// callers build the struct inside the call from the event's payload. The optional members default
// to none, so a caller names only what its kind of movement has, in the order declared here, as
// designated initialisers require.
struct Movement {
  const std::string& id;
  const std::string& stock_unit_id;
  const char* kind;
  std::optional<std::int64_t> delta_milli;
  const std::string& staff_id;
  std::optional<std::int64_t> counted_milli = {};
  std::optional<std::string> reason = {};
  std::optional<std::string> note = {};
  std::optional<std::string> reference = {};
  std::optional<std::string> lot = {};
  std::optional<std::string> expires_at = {};
  std::optional<std::int64_t> unit_cost_minor = {};
  std::optional<std::string> receive_id = {};
  std::optional<std::int64_t> held_milli = {};
  std::optional<std::int64_t> pack_milli = {};
  std::optional<std::string> make_id = {};
};

// A movement id that is already in the table leaves the first row untouched. Absent optionals are
// stored as NULL, so a movement without a known delta differs from one whose delta is 0.
void insert_movement(SQLite::Database& conn, const Movement& m, const std::string& at) {
  db::KeptStatement kept(
      conn,
      "INSERT OR IGNORE INTO stock_movements (id, stock_unit_id, kind, delta_milli, "
      "counted_milli, reason, note, reference, lot, expires_at, unit_cost_minor, receive_id, "
      "held_milli, pack_milli, make_id, staff_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
      "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
  auto& s = *kept;
  s.bind(1, m.id);
  s.bind(2, m.stock_unit_id);
  s.bind(3, m.kind);
  bind_number(s, 4, m.delta_milli);
  bind_number(s, 5, m.counted_milli);
  bind_text(s, 6, m.reason);
  bind_text(s, 7, m.note);
  bind_text(s, 8, m.reference);
  bind_text(s, 9, m.lot);
  bind_text(s, 10, m.expires_at);
  bind_number(s, 11, m.unit_cost_minor);
  bind_text(s, 12, m.receive_id);
  bind_number(s, 13, m.held_milli);
  bind_number(s, 14, m.pack_milli);
  bind_text(s, 15, m.make_id);
  s.bind(16, m.staff_id);
  s.bind(17, at);
  s.exec();
}

// Inserts the unit when it has no row; an archived row is taken back into tracking and keeps
// everything else it had.
void ensure_unit(SQLite::Database& conn, const std::string& id,
                 const std::optional<std::string>& brand,
                 const std::optional<std::string>& catalog_item_id,
                 const std::optional<std::string>& name, const std::optional<std::string>& unit,
                 const std::string& at) {
  // A new unit starts with an unknown on-hand, NULL, but with a reserved amount of 0. For a unit
  // already in tracking the WHERE is false and nothing is written, not even updated_at, so callers
  // can run this for every line.
  db::KeptStatement kept(
      conn,
      "INSERT INTO stock_units (id, brand, catalog_item_id, name, unit, on_hand_milli, "
      "reserved_milli, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 0, ?6) "
      "ON CONFLICT (id) DO UPDATE SET archived_at = NULL, updated_at = excluded.updated_at "
      "WHERE stock_units.archived_at IS NOT NULL");
  auto& s = *kept;
  s.bind(1, id);
  bind_text(s, 2, brand);
  bind_text(s, 3, catalog_item_id);
  bind_text(s, 4, name);
  bind_text(s, 5, unit);
  s.bind(6, at);
  s.exec();
}

// Adds `delta` to a known on-hand; an unknown one stays unknown.
void add_to_known(SQLite::Database& conn, const std::string& id, std::int64_t delta,
                  const std::string& at) {
  // In SQL, NULL plus a number is NULL, which is what keeps an unknown on-hand unknown; a COALESCE
  // here would turn a sale-like decrease of 2000 into a stock of -2000 that nobody counted.
  db::KeptStatement kept(conn,
                         "UPDATE stock_units SET on_hand_milli = on_hand_milli + ?2, "
                         "updated_at = ?3 WHERE id = ?1 RETURNING on_hand_milli, reserved_milli");
  auto& s = *kept;
  s.bind(1, id);
  s.bind(2, delta);
  s.bind(3, at);
  RangeWatch::write(conn, s, delta != 0);
}

// Adds `delta` to on-hand, an unknown on-hand counting as nothing.
void add_arriving(SQLite::Database& conn, const std::string& id, std::int64_t delta,
                  const std::string& at) {
  // COALESCE is the whole difference from add_to_known: 5000 arriving on an unknown on-hand gives
  // 5000 here and would stay NULL there.
  db::KeptStatement kept(conn,
                         "UPDATE stock_units SET on_hand_milli = COALESCE(on_hand_milli, 0) + ?2, "
                         "updated_at = ?3 WHERE id = ?1 RETURNING on_hand_milli, reserved_milli");
  auto& s = *kept;
  s.bind(1, id);
  s.bind(2, delta);
  s.bind(3, at);
  RangeWatch::write(conn, s);
}

// Either value can be missing without the other: a cost may be known for a unit never counted, and
// a counted unit may have no cost.
struct OnHandCost {
  std::optional<std::int64_t> on_hand;
  std::optional<std::int64_t> cost;
};

// Throws when the unit has no row: a cost is only blended onto a unit that exists.
OnHandCost on_hand_and_cost(SQLite::Database& conn, const std::string& id) {
  db::KeptStatement kept(conn, "SELECT on_hand_milli, cost_milli FROM stock_units WHERE id = ?1");
  auto& q = *kept;
  q.bind(1, id);
  if (!q.executeStep()) throw std::runtime_error("no stock unit " + id);
  OnHandCost out;
  if (!q.getColumn(0).isNull()) out.on_hand = q.getColumn(0).getInt64();
  if (!q.getColumn(1).isNull()) out.cost = q.getColumn(1).getInt64();
  return out;
}

// Replaces the cost and its source together, so cost_source names where the present figure came
// from: 'typed', 'receive' or 'made'.
void set_cost(SQLite::Database& conn, const std::string& id, std::int64_t cost,
              const char* source) {
  db::KeptStatement kept(conn,
                         "UPDATE stock_units SET cost_milli = ?2, cost_source = ?3 WHERE id = ?1");
  auto& s = *kept;
  s.bind(1, id);
  s.bind(2, cost);
  s.bind(3, source);
  s.exec();
}

std::optional<std::string> empty_is_none(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}
std::optional<std::int64_t> positive_or_none(std::int64_t value) {
  if (value > 0) return value;
  return std::nullopt;
}

}  // namespace

// Rewrites whole quantities in the JSON of three event kinds and leaves other kinds alone. An
// adjustment has its amount at the top level, counts and deliveries have theirs in each line.
// Missing keys and unexpected shapes are passed over without an error.
void upcast_payload(std::string_view kind, records::Json& payload) {
  if (!payload.is_object()) return;
  if (kind == "inventory.adjusted") {
    rescale(payload, "delta", "deltaMilli");
    return;
  }
  if (kind != "inventory.counted" && kind != "inventory.received") return;
  auto lines = payload.find("lines");
  if (lines == payload.end() || !lines->is_array()) return;
  for (auto& line : *lines) {
    rescale(line, "qty", "qtyMilli");
    rescale(line, "previous", "previousMilli");
  }
}

std::optional<std::int64_t> incoming_cost(const records::InventoryReceivedLine& line) {
  // A pack price takes precedence over a unit price when both are given. The check for a positive
  // pack size also guards the division below.
  if (line.pack_milli && line.pack_cost_minor && *line.pack_milli > 0) {
    const i128 pack = *line.pack_milli;
    // The price is per pack and the size in thousandths, so the unit cost is price × 1,000,000 /
    // size. Doubling both sides and adding one size rounds to the nearest: a pack of 6000 for 1000
    // gives 2,000,006,000 / 12,000 = 166,667, where plain division would give 166,666.
    return clamp64((2'000'000 * static_cast<i128>(*line.pack_cost_minor) + pack) / (2 * pack));
  }
  if (line.unit_cost_minor) return clamp64(static_cast<i128>(*line.unit_cost_minor) * 1000);
  return std::nullopt;
}

std::int64_t blended_cost(std::optional<std::int64_t> on_hand, std::optional<std::int64_t> cost,
                          std::int64_t arriving, std::int64_t incoming,
                          const std::optional<std::string>& policy) {
  // An average needs a known cost and a positive quantity on both sides. With nothing on hand, or
  // less than nothing, the old stock has no weight to give, so the incoming cost replaces the old
  // one, as it does under any other policy.
  const bool average = policy == "average" && cost && arriving > 0 && on_hand && *on_hand > 0;
  if (!average) return incoming;
  const i128 h = *on_hand, k = *cost, q = arriving, c = incoming;
  // Weighted by quantity: 2000 at 100,000 and 3000 at 200,000 make 800,000,000; doubled, plus
  // 5000, over 10,000 gives 160,000. A product of two 64-bit values fits in 128 bits, but the
  // doubled sum may not, hence the saturating additions.
  const i128 value = saturating_add(h * k, q * c);
  const i128 doubled = saturating_add(value, value);
  const i128 numerator = saturating_add(doubled, h + q);
  return clamp64(numerator / (2 * (h + q)));
}

projection::Applied apply_tracked(projection::Replay& replay, const records::Event& event,
                                  const records::InventoryTrackedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  // Must be read before ensure_unit, which inserts the row or clears archived_at; after it the
  // unit would look active in every case and the reservations below would never be refreshed.
  const bool active = TRY(db::guard([&] {
    db::KeptStatement kept(conn, "SELECT 1 FROM stock_units WHERE id = ?1 AND archived_at IS NULL");
    (*kept).bind(1, p.stock_unit_id);
    return (*kept).executeStep();
  }));
  TRY(db::guard([&] {
    ensure_unit(conn, p.stock_unit_id, p.brand, p.catalog_item_id, p.name, p.unit, at);
  }));
  // A unit already in tracking was not changed by ensure_unit, so there is nothing to take up
  // again.
  if (active) return {};
  // Open orders may already draw on a unit tracked only now; from here on their changes move it.
  const std::string ids[] = {p.stock_unit_id};
  return refresh_reservations(conn, ids, at);
}

// Archives the unit without deleting it: on-hand, cost, recipe and movements remain for a later
// return. The reserved amount is cleared in the same UPDATE, so no archived row is left holding a
// reservation from before.
projection::Applied apply_untracked(projection::Replay& replay, const records::Event& event,
                                    const records::InventoryUntrackedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  const std::string& stock_unit_id = p.stock_unit_id;
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "UPDATE stock_units SET archived_at = ?2, reserved_milli = 0, "
                           "updated_at = ?2 WHERE id = ?1");
    (*kept).bind(1, stock_unit_id);
    (*kept).bind(2, at);
    (*kept).exec();
  });
}

// Only clears the archive mark, so unlike apply_tracked it never creates a unit. The on-hand and
// cost kept from before apply again as they stand.
projection::Applied apply_retracked(projection::Replay& replay, const records::Event& event,
                                    const records::InventoryRetrackedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  const std::string& stock_unit_id = p.stock_unit_id;
  TRY(db::guard([&] {
    db::KeptStatement kept(
        conn, "UPDATE stock_units SET archived_at = NULL, updated_at = ?2 WHERE id = ?1");
    (*kept).bind(1, stock_unit_id);
    (*kept).bind(2, at);
    (*kept).exec();
  }));
  // An archived unit reserves nothing, so it takes up again what open orders hold of it.
  const std::string ids[] = {stock_unit_id};
  return refresh_reservations(conn, ids, at);
}

projection::Applied apply_unit_cost_set(projection::Replay& replay, const records::Event&,
                                        const records::CostingUnitCostSetPayload& p) {
  SQLite::Database& conn = replay.conn();
  // The intake keeps a typed cost below 2^53, so the product stays inside 64 bits; clamped all
  // the same for an event from elsewhere.
  return db::guard([&] {
    // 2^53 × 1000 is about 9.007 × 10^18, just under the 64-bit limit of about 9.223 × 10^18. The
    // typed cost replaces the old one outright; a later delivery under the average policy blends
    // with it.
    set_cost(conn, p.stock_unit_id, clamp64(static_cast<i128>(p.unit_cost_minor) * 1000),
             "typed");
  });
}

// Each field in the event is optional, and absence means no change. For the texts and levels a
// value that is present but empty, or not above zero, clears the column to NULL.
projection::Applied apply_unit_updated(projection::Replay& replay, const records::Event& event,
                                       const records::InventoryUnitUpdatedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  return db::guard([&] {
    // Both helpers expect the SQL to number its parameters the same way: 1 for the unit's id, 2
    // for the value, 3 for the time.
    const auto set_text = [&](const char* sql, const std::string& value) {
      db::KeptStatement kept(conn, sql);
      (*kept).bind(1, p.stock_unit_id);
      bind_text(*kept, 2, empty_is_none(value));
      (*kept).bind(3, at);
      (*kept).exec();
    };
    const auto set_level = [&](const char* sql, std::int64_t value) {
      db::KeptStatement kept(conn, sql);
      (*kept).bind(1, p.stock_unit_id);
      bind_number(*kept, 2, positive_or_none(value));
      (*kept).bind(3, at);
      (*kept).exec();
    };
    // The order matters: an empty recipe clears yield and mode, and a yield or mode given in the
    // same change is written after that and stays.
    if (p.name)
      set_text("UPDATE stock_units SET name = ?2, updated_at = ?3 WHERE id = ?1", *p.name);
    if (p.unit)
      set_text("UPDATE stock_units SET unit = ?2, updated_at = ?3 WHERE id = ?1", *p.unit);
    if (p.location)
      set_text("UPDATE stock_units SET location = ?2, updated_at = ?3 WHERE id = ?1",
               *p.location);
    if (p.pack_milli)
      set_level("UPDATE stock_units SET pack_milli = ?2, updated_at = ?3 WHERE id = ?1",
                *p.pack_milli);
    if (p.components) {
      if (p.components->empty()) {
        db::KeptStatement kept(conn,
                               "UPDATE stock_units SET components = NULL, yield_milli = NULL, "
                               "mode = NULL, updated_at = ?2 WHERE id = ?1");
        (*kept).bind(1, p.stock_unit_id);
        (*kept).bind(2, at);
        (*kept).exec();
      } else {
        // COALESCE keeps a mode the unit already has, so editing a recipe does not reset it; a
        // unit getting its first recipe becomes 'stocked', unless the event names a mode, which is
        // written below.
        db::KeptStatement kept(conn,
                               "UPDATE stock_units SET components = ?2, "
                               "mode = COALESCE(mode, 'stocked'), updated_at = ?3 WHERE id = ?1");
        (*kept).bind(1, p.stock_unit_id);
        (*kept).bind(2, records::to_text(*p.components));
        (*kept).bind(3, at);
        (*kept).exec();
      }
    }
    if (p.yield_milli) {
      db::KeptStatement kept(conn, "UPDATE stock_units SET yield_milli = ?2 WHERE id = ?1");
      (*kept).bind(1, p.stock_unit_id);
      (*kept).bind(2, *p.yield_milli);
      (*kept).exec();
    }
    if (p.mode) {
      db::KeptStatement kept(conn, "UPDATE stock_units SET mode = ?2 WHERE id = ?1");
      (*kept).bind(1, p.stock_unit_id);
      (*kept).bind(2, *p.mode);
      (*kept).exec();
    }
    if (p.reorder_milli)
      set_level("UPDATE stock_units SET reorder_milli = ?2, updated_at = ?3 WHERE id = ?1",
                *p.reorder_milli);
    if (p.par_milli)
      set_level("UPDATE stock_units SET par_milli = ?2, updated_at = ?3 WHERE id = ?1",
                *p.par_milli);
    if (p.pack_code)
      set_text("UPDATE stock_units SET pack_code = ?2, updated_at = ?3 WHERE id = ?1",
               *p.pack_code);
  });
}

projection::Applied apply_counted(projection::Replay& replay, const records::Event& event,
                                  const records::InventoryCountedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  return db::guard([&] {
    for (const auto& line : p.lines) {
      // Makes sure the row exists, since on_hand_and_cost throws without one. A counted unit that
      // was archived comes back into tracking here.
      ensure_unit(conn, line.stock_unit_id, line.brand, line.catalog_item_id, line.name,
                  line.unit, at);
      // Read before the update overwrites it, as the movement's delta is the difference between
      // the two. When a unit is listed twice, the second line measures from the first line's
      // result.
      const auto before = on_hand_and_cost(conn, line.stock_unit_id).on_hand;
      // What fired lines of open orders hold is still on the books until their orders close.
      const std::int64_t on_hand = clamp64(static_cast<i128>(line.qty_milli) + line.held_milli.value_or(0));
      {
        db::KeptStatement kept(conn,
                               "UPDATE stock_units SET on_hand_milli = ?2, counted_at = ?3, "
                               "updated_at = ?3 WHERE id = ?1 RETURNING on_hand_milli, reserved_milli");
        (*kept).bind(1, line.stock_unit_id);
        (*kept).bind(2, on_hand);
        (*kept).bind(3, at);
        RangeWatch::write(conn, *kept);
      }
      // With 5000 on the books, a count of 4000 and 500 held, on-hand becomes 4500 and the delta
      // is -500; the movement keeps the 4000 and the 500 as well. If on-hand was unknown there is
      // nothing to subtract from and the delta stays NULL.
      std::optional<std::int64_t> delta;
      if (before) delta = clamp64(static_cast<i128>(on_hand) - *before);
      insert_movement(conn,
                      {.id = line.movement_id,
                       .stock_unit_id = line.stock_unit_id,
                       .kind = "count",
                       .delta_milli = delta,
                       .staff_id = p.counted_by_staff_id,
                       .counted_milli = line.qty_milli,
                       .held_milli = line.held_milli},
                      at);
    }
  });
}

projection::Applied apply_adjusted(projection::Replay& replay, const records::Event& event,
                                   const records::InventoryAdjustedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  return db::guard([&] {
    // The unit is not created or unarchived here. If its on-hand is unknown it stays so, but the
    // movement below still records the adjustment.
    add_to_known(conn, p.stock_unit_id, p.delta_milli, at);
    insert_movement(conn,
                    {.id = p.adjustment_id,
                     .stock_unit_id = p.stock_unit_id,
                     .kind = "adjust",
                     .delta_milli = p.delta_milli,
                     .staff_id = p.adjusted_by_staff_id,
                     .reason = std::string(records::reason_word(p.reason)),
                     .note = p.note},
                    at);
  });
}

projection::Applied apply_received(projection::Replay& replay, const records::Event& event,
                                   const records::InventoryReceivedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  return db::guard([&] {
    for (const auto& line : p.lines) {
      ensure_unit(conn, line.stock_unit_id, line.brand, line.catalog_item_id, line.name,
                  line.unit, at);
      // The average sees the stock before this line's goods are added.
      if (const auto incoming = incoming_cost(line)) {
        // If the goods were added first they would be weighed twice: 2000 on hand at 100,000 with
        // 3000 arriving at 200,000 would average 137,500 instead of 160,000. Several lines for one
        // unit blend in turn, each on the result of the last. A line without a price leaves the
        // cost alone.
        const auto [on_hand, cost] = on_hand_and_cost(conn, line.stock_unit_id);
        set_cost(conn, line.stock_unit_id,
                 blended_cost(on_hand, cost, line.qty_milli, *incoming, p.costing_policy),
                 "receive");
      }
      add_arriving(conn, line.stock_unit_id, line.qty_milli, at);
      insert_movement(conn,
                      {.id = line.movement_id,
                       .stock_unit_id = line.stock_unit_id,
                       .kind = "receive",
                       .delta_milli = line.qty_milli,
                       .staff_id = p.received_by_staff_id,
                       .reference = p.reference,
                       .lot = line.lot,
                       .expires_at = line.expires_at,
                       .unit_cost_minor = line.unit_cost_minor,
                       .receive_id = p.receive_id,
                       .pack_milli = line.pack_milli},
                      at);
    }
  });
}

projection::Applied apply_receive_reversed(projection::Replay& replay, const records::Event& event,
                                           const records::InventoryReceiveReversedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  return db::guard([&] {
    for (const auto& line : p.lines) {
      // Only the quantity is taken back; the unit's cost stays as the delivery left it. An on-hand
      // that is unknown by now remains unknown.
      add_to_known(conn, line.stock_unit_id, -line.qty_milli, at);
      {
        // The original movement is marked, not deleted, and the row inserted next carries the
        // opposite delta, so the two cancel out: +3000 and -3000.
        db::KeptStatement kept(conn, "UPDATE stock_movements SET reversed = 1 WHERE id = ?1");
        (*kept).bind(1, line.reversed_movement_id);
        (*kept).exec();
      }
      insert_movement(conn,
                      {.id = line.movement_id,
                       .stock_unit_id = line.stock_unit_id,
                       .kind = "reverse",
                       .delta_milli = -line.qty_milli,
                       .staff_id = p.reversed_by_staff_id,
                       .note = p.note,
                       .reference = p.reference,
                       .receive_id = p.receive_id},
                      at);
    }
    // A purchase receipt booked as this delivery is reversed with it.
    db::KeptStatement kept(conn,
                           "UPDATE purchase_receipts SET reversed = 1 WHERE receive_id = ?1");
    (*kept).bind(1, p.receive_id);
    (*kept).exec();
  });
}

projection::Applied apply_made(projection::Replay& replay, const records::Event& event,
                               const records::InventoryMadePayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  return db::guard([&] {
    // Components leave before the made quantity arrives, and the cost average sees the made
    // unit's stock before the batch.
    for (const auto& line : p.lines) {
      // A component whose on-hand is unknown stays unknown, yet its use is still recorded. The
      // movement's reference names the unit that was made, and make_id ties the batch's rows
      // together for apply_make_reversed.
      add_to_known(conn, line.stock_unit_id, -line.qty_milli, at);
      insert_movement(conn,
                      {.id = line.movement_id,
                       .stock_unit_id = line.stock_unit_id,
                       .kind = "made_into",
                       .delta_milli = -line.qty_milli,
                       .staff_id = p.made_by_staff_id,
                       .reference = p.stock_unit_id,
                       .make_id = p.make_id},
                      at);
    }
    std::optional<std::int64_t> unit_cost_minor;
    if (p.unit_cost_milli) {
      // No ensure_unit comes before this, so a batch with a cost needs the made unit to have a row
      // already; otherwise on_hand_and_cost throws.
      const auto [on_hand, cost] = on_hand_and_cost(conn, p.stock_unit_id);
      set_cost(conn, p.stock_unit_id,
               blended_cost(on_hand, cost, p.made_milli, *p.unit_cost_milli, p.costing_policy),
               "made");
      // The movement stores whole minor units, so thousandths are rounded to the nearest: 83,499
      // becomes 83 and 83,500 becomes 84. The unit's own cost keeps the finer figure.
      unit_cost_minor = clamp64((2 * static_cast<i128>(*p.unit_cost_milli) + 1000) / 2000);
    }
    add_arriving(conn, p.stock_unit_id, p.made_milli, at);
    insert_movement(conn,
                    {.id = p.made_movement_id,
                     .stock_unit_id = p.stock_unit_id,
                     .kind = "made",
                     .delta_milli = p.made_milli,
                     .staff_id = p.made_by_staff_id,
                     .note = p.note,
                     .lot = p.lot,
                     .expires_at = p.expires_at,
                     .unit_cost_minor = unit_cost_minor,
                     .make_id = p.make_id},
                    at);
  });
}

projection::Applied apply_make_reversed(projection::Replay& replay, const records::Event& event,
                                        const records::InventoryMakeReversedPayload& p) {
  SQLite::Database& conn = replay.conn();
  const std::string& at = event.created_at;
  return db::guard([&] {
    add_to_known(conn, p.stock_unit_id, -p.made_milli, at);
    {
      // The rows of the reversal carry the same make_id, so the filter on kind limits the mark to
      // the batch's original movements.
      db::KeptStatement kept(conn,
                             "UPDATE stock_movements SET reversed = 1 WHERE make_id = ?1 "
                             "AND kind IN ('made', 'made_into')");
      (*kept).bind(1, p.make_id);
      (*kept).exec();
    }
    insert_movement(conn,
                    {.id = p.reversal_movement_id,
                     .stock_unit_id = p.stock_unit_id,
                     .kind = "unmade",
                     .delta_milli = -p.made_milli,
                     .staff_id = p.reversed_by_staff_id,
                     .note = p.note,
                     .make_id = p.make_id},
                    at);
    for (const auto& line : p.lines) {
      // Components return through add_to_known, not add_arriving: using them left an unknown
      // on-hand unknown, and giving them back must not turn the returned amount into a supposed
      // total. Costs are not recomputed on either side.
      add_to_known(conn, line.stock_unit_id, line.qty_milli, at);
      insert_movement(conn,
                      {.id = line.movement_id,
                       .stock_unit_id = line.stock_unit_id,
                       .kind = "unmade_into",
                       .delta_milli = line.qty_milli,
                       .staff_id = p.reversed_by_staff_id,
                       .reference = p.stock_unit_id,
                       .make_id = p.make_id},
                      at);
    }
  });
}

}  // namespace corvanto::stock
