/*
 * Works out which stock units an order line consumes, and totals what lines hold, draw and cost.
 * stamped_components picks a line's component list, and expand replaces a unit that has an
 * expanded recipe by the recipe's parts. The totalling functions read components and an amount
 * from order_item_stock, multiply them through component_quantity and add up per unit. Quantities
 * are in thousandths; sums run in 128 bits and are clamped to 64 on the way out.
 */
#include "queries/stock/draws.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include <SQLiteCpp/Statement.h>

#include "util/int128.hpp"
#include "util/try.hpp"
#include "db/statement_cache.hpp"

namespace corvanto::stock {

// Saturates instead of wrapping: a value past the 64-bit range becomes the nearest end of it,
// where a bare cast would keep just the low bits.
std::int64_t clamped_amount(i128 amount) {
  constexpr i128 lowest = std::numeric_limits<std::int64_t>::min();
  constexpr i128 highest = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::clamp(amount, lowest, highest));
}

namespace {

// Keeps one entry per unit, in order of first appearance, and adds up repeats: 300 and then 200 of
// the same unit leave one entry of 500.
void merge_component(Components& into, const std::string& unit, std::int64_t per_milli) {
  auto same = std::ranges::find(into, unit, &records::StampedStockComponent::unit);
  if (same == into.end()) {
    into.push_back({unit, per_milli});
    return;
  }
  same->per_milli = clamped_amount(static_cast<i128>(same->per_milli) + per_milli);
}

struct StoredRecipe {
  std::string components;
  std::int64_t yield_milli = 0;
};

// The recipe of a tracked unit whose sales consume its components in its place.
std::optional<StoredRecipe> expanded_recipe(SQLite::Statement& q, const std::string& unit) {
  // One prepared statement serves every look-up. SQLite refuses a new binding on a statement that
  // is mid-run, so the reset comes first.
  q.reset();
  q.bind(1, unit);
  if (!q.executeStep()) return std::nullopt;
  // None tells expand to keep the unit itself. That covers a unit with no unarchived row, one in
  // another mode, and one whose recipe lacks components or a yield.
  if (q.getColumn(0).isNull() || q.getColumn(0).getString() != "expanded") return std::nullopt;
  if (q.getColumn(1).isNull() || q.getColumn(2).isNull()) return std::nullopt;
  const std::int64_t yield_milli = q.getColumn(2).getInt64();
  // expand divides by twice this yield, so 0 must not get through.
  if (yield_milli <= 0) return std::nullopt;
  return StoredRecipe{q.getColumn(1).getString(), yield_milli};
}

// The units the rows' components name, sorted by their bytes and without repeats.
Units sorted_units(SQLite::Statement& q) {
  Units units;
  while (q.executeStep())
    for (const auto& component : records::components_of_text(q.getColumn(0).getString()))
      units.push_back(component.unit);
  // unique removes neighbouring repeats only, so the sort has to come first.
  std::ranges::sort(units);
  units.erase(std::unique(units.begin(), units.end()), units.end());
  return units;
}

// Each unit's total over rows of (components, amount_milli).
std::map<std::string, std::int64_t> unit_totals(SQLite::Statement& q) {
  std::map<std::string, i128> totals;
  while (q.executeStep()) {
    const std::int64_t amount_milli = q.getColumn(1).getInt64();
    for (const auto& component : records::components_of_text(q.getColumn(0).getString())) {
      totals[component.unit] += component_quantity(component.per_milli, amount_milli);
    }
  }
  std::map<std::string, std::int64_t> clamped;
  for (const auto& [unit, total] : totals) clamped.emplace(unit, clamped_amount(total));
  return clamped;
}

}  // namespace

db::Result<Components> stamped_components(SQLite::Database& conn, const std::string& brand,
                                          const std::string& catalog_item_id,
                                          std::span<const records::StampedStockComponent> listed,
                                          std::optional<bool> own_unit_tracked) {
  if (!listed.empty()) return expand(conn, listed);
  // True for a known false but not for none, which goes on to the look-up below.
  if (own_unit_tracked == false) return Components{};
  const std::string own_unit = "item:" + brand + ":" + catalog_item_id;
  if (!own_unit_tracked)
    own_unit_tracked = TRY(db::guard([&] {
      db::KeptStatement q_kept(
          conn, "SELECT 1 FROM stock_units WHERE id = ?1 AND archived_at IS NULL");
      (*q_kept).bind(1, own_unit);
      return (*q_kept).executeStep();
    }));
  if (!*own_unit_tracked) return Components{};
  // 1000 thousandths is one whole own unit per item sold: component_quantity(1000, a) gives back
  // a.
  return Components{{own_unit, 1000}};
}

db::Result<Components> expand(SQLite::Database& conn,
                              std::span<const records::StampedStockComponent> components) {
  if (components.empty()) return Components{};
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT mode, components, yield_milli FROM stock_units "
                        "WHERE id = ?1 AND archived_at IS NULL");
    Components result;
    // Goes one level deep: a recipe's parts are merged as they stand, even where a part has an
    // expanded recipe of its own.
    for (const auto& component : components) {
      auto recipe = expanded_recipe(q, component.unit);
      if (!recipe) {
        merge_component(result, component.unit, component.per_milli);
        continue;
      }
      // p × P ÷ Y rounded half up, as (2pP + Y) ÷ 2Y truncating, in 128 bits.
      const i128 yield_milli = recipe->yield_milli;
      for (const auto& part : parse_components(recipe->components)) {
        // Example: 500 of a unit whose recipe lists 302 of a part for a yield of 2000 is 75.5, and
        // (2 × 302 × 500 + 2000) ÷ 4000 gives 76.
        const i128 scaled = (2 * static_cast<i128>(part.per_milli) * component.per_milli +
                             yield_milli) / (2 * yield_milli);
        merge_component(result, part.unit, clamped_amount(scaled));
      }
    }
    return result;
  });
}

Components parse_components(std::string_view text) { return records::components_of_text(text); }

db::Result<Components> components_of_line(SQLite::Database& conn,
                                          const std::string& order_item_id) {
  return db::guard([&] {
    SQLite::Statement q(conn, "SELECT stock_components FROM order_items WHERE id = ?1");
    q.bind(1, order_item_id);
    // An unknown line and one with no stamped components both give an empty list, not an error.
    if (!q.executeStep() || q.getColumn(0).isNull()) return Components{};
    return parse_components(q.getColumn(0).getString());
  });
}

db::Result<Units> units_of_line(SQLite::Database& conn, const std::string& order_item_id) {
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT components FROM order_item_stock WHERE order_item_id = ?1");
    (*kept).bind(1, order_item_id);
    return sorted_units(*kept);
  });
}

db::Result<Units> units_of_order(SQLite::Database& conn, const std::string& order_id) {
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT s.components FROM order_item_stock s "
                           "JOIN order_items i ON i.id = s.order_item_id WHERE i.order_id = ?1");
    (*kept).bind(1, order_id);
    return sorted_units(*kept);
  });
}

// An order holds stock while it is open, or while it is split and has an open child. The fragment
// needs the orders table under the alias o, and its outer parentheses keep the OR from spreading
// into the conditions it is joined to.
const std::string& holding_order_sql() {
  static const std::string sql =
      "(o.status = 'open' OR (o.status = 'split' AND EXISTS (SELECT 1 FROM orders oc "
      "WHERE oc.parent_order_id = o.id AND oc.status = 'open')))";
  return sql;
}

db::Result<bool> split_consumed(SQLite::Database& conn, const std::string& parent_order_id) {
  return db::guard([&] {
    // Needs both halves: no child still open, and at least one child closed or written_off. A
    // split order whose children all ended in some other status is not consumed.
    db::KeptStatement kept(
        conn,
        "SELECT 1 FROM orders o WHERE o.id = ?1 AND o.status = 'split' AND NOT EXISTS (SELECT 1 "
        "FROM orders c WHERE c.parent_order_id = o.id AND c.status = 'open') AND EXISTS (SELECT 1 "
        "FROM orders c WHERE c.parent_order_id = o.id AND c.status IN ('closed', 'written_off'))");
    (*kept).bind(1, parent_order_id);
    return (*kept).executeStep();
  });
}

db::Result<Held> held_of_units(SQLite::Database& conn, std::span<const std::string> units) {
  if (units.empty()) return Held{};
  return db::guard([&] {
    // Only the rows naming one of the units are totalled, so a line change costs what it
    // touches rather than every open line of the venue.
    const std::string wanted = records::to_text(std::vector<std::string>(units.begin(), units.end()));
    // A row naming one wanted unit is totalled whole, so the result can also hold units that were
    // not asked for, counted from those rows alone. A wanted unit that no line holds is absent.
    // The CASE turns malformed component text into an empty array, because json_each would
    // otherwise fail the whole statement.
    static const std::string sql =
        "SELECT s.components, s.amount_milli FROM order_item_stock s "
        "JOIN order_items i ON i.id = s.order_item_id JOIN orders o ON o.id = i.order_id "
        "WHERE i.status IN ('pending', 'fired', 'no_kitchen') AND " + holding_order_sql() +
        " AND EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(s.components) "
        "THEN s.components ELSE '[]' END) c WHERE json_extract(c.value, '$.unit') IN "
        "(SELECT value FROM json_each(?1)))";
    db::KeptStatement kept(conn, sql.c_str());
    (*kept).bind(1, wanted);
    return unit_totals(*kept);
  });
}

namespace {

// A venue that keeps no stock unit has nothing any line holds or draws: every write of a
// reservation or a depletion would touch no row, so the lines are not read for it.
bool keeps_no_units(SQLite::Database& conn) {
  db::KeptStatement kept(conn, "SELECT NOT EXISTS (SELECT 1 FROM stock_units)");
  return (*kept).executeStep() && (*kept).getColumn(0).getInt() == 1;
}

}  // namespace

db::Result<Held> held_by_line(SQLite::Database& conn, const std::string& order_item_id) {
  return db::guard([&] {
    if (keeps_no_units(conn)) return Held{};
    static const std::string live_sql =
        "SELECT 1 FROM order_items i JOIN orders o ON o.id = i.order_id "
        "WHERE i.id = ?1 AND i.status IN ('pending', 'fired', 'no_kitchen') AND " +
        holding_order_sql();
    db::KeptStatement live(conn, live_sql.c_str());
    (*live).bind(1, order_item_id);
    // Both the line's own status and its order's must still hold stock; otherwise the answer is
    // empty, whatever order_item_stock has for the line.
    if (!(*live).executeStep()) return Held{};
    db::KeptStatement rows(conn,
                           "SELECT components, amount_milli FROM order_item_stock "
                           "WHERE order_item_id = ?1");
    (*rows).bind(1, order_item_id);
    return unit_totals(*rows);
  });
}

// Unlike the hold queries, this does not look at the order's own status: its pending, fired and
// no_kitchen lines count even when the order is no longer open.
db::Result<Held> drawn_by_order(SQLite::Database& conn, const std::string& order_id) {
  return db::guard([&] {
    if (keeps_no_units(conn)) return Held{};
    // Line by line, so that the view is read by line id rather than whole.
    db::KeptStatement lines(conn,
                            "SELECT id FROM order_items WHERE order_id = ?1 "
                            "AND status IN ('pending', 'fired', 'no_kitchen')");
    db::KeptStatement rows(conn,
                           "SELECT components, amount_milli FROM order_item_stock "
                           "WHERE order_item_id = ?1");
    (*lines).bind(1, order_id);
    std::map<std::string, i128> totals;
    while ((*lines).executeStep()) {
      // Run again for each line while `lines` is still being stepped, hence two separate
      // statements.
      auto& q = *rows;
      q.reset();
      q.bind(1, (*lines).getColumn(0).getString());
      for (const auto& [unit, total] : unit_totals(q)) totals[unit] += total;
    }
    Held drawn;
    for (const auto& [unit, total] : totals) drawn.emplace(unit, clamped_amount(total));
    return drawn;
  });
}

db::Result<std::map<std::string, std::int64_t>> in_kitchen(SQLite::Database& conn) {
  return db::guard([&] {
    // Narrower than a hold: only fired lines count, so pending and no_kitchen ones are left out.
    static const std::string sql =
        "SELECT s.components, s.amount_milli FROM order_item_stock s "
        "JOIN order_items i ON i.id = s.order_item_id JOIN orders o ON o.id = i.order_id "
        "WHERE i.status = 'fired' AND " + holding_order_sql();
    db::KeptStatement kept(conn, sql.c_str());
    auto& q = *kept;
    std::map<std::string, i128> totals;
    while (q.executeStep()) {
      const std::int64_t amount_milli = q.getColumn(1).getInt64();
      for (const auto& component : parse_components(q.getColumn(0).getString()))
        totals[component.unit] += component_quantity(component.per_milli, amount_milli);
    }
    std::map<std::string, std::int64_t> held;
    for (const auto& [unit, total] : totals) held.emplace(unit, clamped_amount(total));
    return held;
  });
}

std::int64_t component_quantity(std::int64_t per_milli, std::int64_t amount_milli) {
  // Example: 333 × 1500 is 499500, and (499500 + 500) ÷ 1000 gives 500. Integer division truncates
  // towards zero, so a negative product is rounded as its positive counterpart: -1500 gives -(2000
  // ÷ 1000) = -2.
  const i128 product = static_cast<i128>(per_milli) * amount_milli;
  // Half away from zero, in 128 bits.
  return clamped_amount(product >= 0 ? (product + 500) / 1000 : -((500 - product) / 1000));
}

db::Result<std::vector<records::LineCost>> line_costs(SQLite::Database& conn,
                                                      const std::string& order_id) {
  return db::guard([&] {
    std::vector<records::LineCost> costs;
    // COALESCE matters here: a NULL source compared with 'share' would give NULL, and the line
    // would drop out of the list.
    SQLite::Statement lines(conn,
                            "SELECT id FROM order_items WHERE order_id = ?1 AND status IN "
                            "('pending', 'fired', 'no_kitchen') AND COALESCE(source, '') <> "
                            "'share' ORDER BY created_at, id");
    lines.bind(1, order_id);
    SQLite::Statement drawn(
        conn, "SELECT components, amount_milli FROM order_item_stock WHERE order_item_id = ?1");
    SQLite::Statement unit_cost(conn, "SELECT cost_milli FROM stock_units WHERE id = ?1");
    while (lines.executeStep()) {
      records::LineCost cost{lines.getColumn(0).getString(), std::nullopt};
      drawn.reset();
      drawn.bind(1, cost.order_item_id);
      i128 sum = 0;
      // `met` tells a line without components from one that really costs 0, and `missing` marks a
      // component whose unit is not found or has no cost. The line is still listed in both cases,
      // with its cost as none instead of a partial figure.
      bool met = false;
      bool missing = false;
      while (drawn.executeStep()) {
        const std::int64_t amount_milli = drawn.getColumn(1).getInt64();
        for (const auto& component : parse_components(drawn.getColumn(0).getString())) {
          met = true;
          unit_cost.reset();
          unit_cost.bind(1, component.unit);
          if (!unit_cost.executeStep() || unit_cost.getColumn(0).isNull()) {
            missing = true;
            continue;
          }
          sum += static_cast<i128>(unit_cost.getColumn(0).getInt64()) *
                 component_quantity(component.per_milli, amount_milli);
        }
      }
      // Cost and quantity are both in thousandths, so the sum is divided by 1'000'000, rounding
      // half up once per line: 2500 × 15000 is 37'500'000, or 37.5, and (75'000'000 + 1'000'000) ÷
      // 2'000'000 gives 38.
      if (met && !missing) cost.cost_minor = clamped_amount((2 * sum + 1'000'000) / 2'000'000);
      costs.push_back(std::move(cost));
    }
    return costs;
  });
}

}  // namespace corvanto::stock
