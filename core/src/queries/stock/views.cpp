/*
 * Reads the stock, order and event tables through SQLite and folds the rows into view structs; it
 * writes nothing. What a line draws of a unit is worked out here: each order_item_stock row
 * carries its component list as text, which the sales, reservation and usage reads parse with
 * parse_components and multiply out with component_quantity. SQL narrows the rows and fixes their
 * order, and several C++ loops rely on that order. Settled orders feed sales and usage, orders
 * still holding stock feed reservations, and in all three a draw counts only from pending, fired
 * or no_kitchen lines. Dates and times are compared as text.
 */
#include "queries/stock/views.hpp"

#include <algorithm>
#include <map>

#include <SQLiteCpp/Statement.h>

#include "queries/row.hpp"
#include "queries/stock/draws.hpp"
#include <fmt/format.h>
#include "util/try.hpp"

namespace corvanto::stock {

namespace {

// Keeps NULL apart from an empty string: NULL gives no value, while '' stays a present, empty
// text.
std::optional<std::string> stock_text(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getString();
}

// The NULL test has to come first, because SQLite reads a NULL column as the integer 0, and an
// unknown level would then look like an empty shelf.
std::optional<std::int64_t> stock_integer(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getInt64();
}

// What one stamped row draws of the unit: its components naming it exactly, each rounded on
// its own, summed.
std::int64_t drawn_of(const std::string& unit, const std::string& components,
                      std::int64_t amount_milli) {
  // Rounding comes before summing, so the total can differ from rounding once: two components of 1
  // thousandth each over an amount of 500 give 0.5 each, rounded to 1 and 1, so 2 in all, where
  // their sum of 2 would have given 1.
  std::int64_t drawn = 0;
  // A unit may occur more than once in the list, so the loop runs to the end instead of stopping
  // at the first match. Text that does not read gives an empty list and so a draw of 0.
  for (const auto& component : parse_components(components))
    if (component.unit == unit) drawn += component_quantity(component.per_milli, amount_milli);
  return drawn;
}

// Negative: no limit, which SQLite's LIMIT -1 is.
std::int64_t row_limit(std::int64_t limit, std::int64_t most) {
  // Every negative value ends as the same -1. The test must precede the clamp, which would
  // otherwise turn -1 into 1 row.
  if (limit < 0) return -1;
  // Zero is raised to one row and large values are cut: with `most` at 500, 0 becomes 1, 50 stays
  // 50 and 1000 becomes 500.
  return std::clamp<std::int64_t>(limit, 1, most);
}

}  // namespace

// Joins two sources: the stored columns of stock_units, and the in_kitchen map worked out from
// order lines. The map is read once up front and looked up by unit id for each row.
db::Result<std::vector<StockUnitView>> stock_units(SQLite::Database& conn) {
  const auto kitchen = TRY(in_kitchen(conn));
  // The column numbers below follow the SELECT list by position, so a column added in the middle
  // shifts all later ones. The subquery at position 9 takes the earliest expiry among receive and
  // made movements that were not reversed, and is NULL when none has one. In the ORDER BY, the IS
  // NOT NULL and IS NULL tests yield 0 or 1, which puts active units before archived ones and
  // catalog units before the rest.
  return queries::row::all(
      conn,
      "SELECT u.id, u.brand, u.catalog_item_id, u.name, u.unit, u.on_hand_milli, "
      "u.reserved_milli, u.counted_at, u.updated_at, "
      "(SELECT MIN(m.expires_at) FROM stock_movements m WHERE m.stock_unit_id = u.id "
      "AND m.kind IN ('receive', 'made') AND m.reversed = 0 AND m.expires_at IS NOT NULL), "
      "u.location, u.archived_at, u.pack_milli, u.pack_code, u.reorder_milli, u.par_milli, "
      "u.cost_milli, u.cost_source, u.components, u.yield_milli, u.mode FROM stock_units u "
      "ORDER BY u.archived_at IS NOT NULL, u.catalog_item_id IS NULL, u.brand, "
      "COALESCE(u.name, u.catalog_item_id, u.id)",
      [&](const SQLite::Statement& q) {
        StockUnitView v;
        v.id = q.getColumn(0).getString();
        v.brand = stock_text(q.getColumn(1));
        v.catalog_item_id = stock_text(q.getColumn(2));
        v.name = stock_text(q.getColumn(3));
        v.unit = stock_text(q.getColumn(4));
        v.on_hand_milli = stock_integer(q.getColumn(5));
        v.reserved_milli = q.getColumn(6).getInt64();
        v.counted_at = stock_text(q.getColumn(7));
        v.updated_at = stock_text(q.getColumn(8));
        v.next_expiry = stock_text(q.getColumn(9));
        v.location = stock_text(q.getColumn(10));
        v.archived_at = stock_text(q.getColumn(11));
        v.pack_milli = stock_integer(q.getColumn(12));
        v.pack_code = stock_text(q.getColumn(13));
        v.reorder_milli = stock_integer(q.getColumn(14));
        v.par_milli = stock_integer(q.getColumn(15));
        v.cost_milli = stock_integer(q.getColumn(16));
        v.cost_source = stock_text(q.getColumn(17));
        // A NULL column and text that does not read both leave the list empty, so the view does
        // not tell them apart.
        if (const auto text = stock_text(q.getColumn(18))) v.components = parse_components(*text);
        v.yield_milli = stock_integer(q.getColumn(19));
        v.mode = stock_text(q.getColumn(20));
        // Looked up with find, as the map is const and leaves out units nobody holds; those keep
        // the default 0, as archived units do.
        if (!v.archived_at)
          if (const auto held = kitchen.find(v.id); held != kitchen.end()) v.in_kitchen_milli = held->second;
        return v;
      });
}

db::Result<std::vector<StockMovementView>> stock_movements(SQLite::Database& conn,
                                                           const std::string& stock_unit_id,
                                                           std::int64_t limit) {
  // The id breaks ties between movements with the same created_at, so a limited list is cut at the
  // same place on each call. The two trailing arguments fill ?1 and ?2.
  return queries::row::all(
      conn,
      "SELECT id, stock_unit_id, kind, delta_milli, counted_milli, held_milli, pack_milli, "
      "make_id, reason, note, reference, lot, expires_at, unit_cost_minor, receive_id, "
      "reversed, staff_id, created_at FROM stock_movements WHERE stock_unit_id = ?1 "
      "ORDER BY created_at DESC, id DESC LIMIT ?2",
      [](const SQLite::Statement& q) {
        StockMovementView v;
        v.id = q.getColumn(0).getString();
        v.stock_unit_id = q.getColumn(1).getString();
        v.kind = q.getColumn(2).getString();
        v.delta_milli = stock_integer(q.getColumn(3));
        v.counted_milli = stock_integer(q.getColumn(4));
        v.held_milli = stock_integer(q.getColumn(5));
        v.pack_milli = stock_integer(q.getColumn(6));
        v.make_id = stock_text(q.getColumn(7));
        v.reason = stock_text(q.getColumn(8));
        v.note = stock_text(q.getColumn(9));
        v.reference = stock_text(q.getColumn(10));
        v.lot = stock_text(q.getColumn(11));
        v.expires_at = stock_text(q.getColumn(12));
        v.unit_cost_minor = stock_integer(q.getColumn(13));
        v.receive_id = stock_text(q.getColumn(14));
        // Stored as a number; any value other than 0 counts as reversed.
        v.reversed = q.getColumn(15).getInt64() != 0;
        v.staff_id = q.getColumn(16).getString();
        v.created_at = q.getColumn(17).getString();
        return v;
      },
      stock_unit_id, row_limit(limit, 500));
}

// Works in two passes: first the times of all the unit's movements, then the sold lines in order
// of closing, each put in the group of its business date and of the stretch between movements it
// falls in. This lets sales be set against the counts and deliveries around them.
db::Result<std::vector<StockSaleView>> stock_sales(SQLite::Database& conn,
                                                   const std::string& stock_unit_id) {
  return db::guard([&] {
    std::vector<std::string> moved;
    {
      // All kinds of movement cut a date, reversed ones included. The list must be sorted by time,
      // since the binary search below depends on it.
      SQLite::Statement q(conn,
                          "SELECT created_at FROM stock_movements WHERE stock_unit_id = ?1 "
                          "ORDER BY created_at, id");
      q.bind(1, stock_unit_id);
      while (q.executeStep()) moved.push_back(q.getColumn(0).getString());
    }
    // The instr test only spares parsing lines that cannot name the unit.
    SQLite::Statement q(
        conn,
        "SELECT o.id, o.business_date, o.closed_at, s.components, s.amount_milli "
        "FROM order_item_stock s JOIN order_items i ON i.id = s.order_item_id "
        "JOIN orders o ON o.id = i.order_id WHERE o.status IN ('closed', 'written_off') "
        "AND o.closed_at IS NOT NULL AND i.status IN ('pending', 'fired', 'no_kitchen') "
        "AND instr(s.components, ?1) > 0 ORDER BY o.closed_at, o.id");
    // The id is bound as plain text to search for, so it also hits lines whose unit id merely
    // contains it; drawn_of then compares the whole id.
    q.bind(1, stock_unit_id);
    // A view being built, with two working values that are not returned: the stretch it belongs to
    // and the last order counted in it.
    struct Group {
      StockSaleView view;
      std::size_t segment = 0;
      std::string last_order;
    };
    std::vector<Group> groups;
    while (q.executeStep()) {
      const auto drawn =
          drawn_of(stock_unit_id, q.getColumn(3).getString(), q.getColumn(4).getInt64());
      // Lines that only resemble a match, or whose draw rounds to 0, neither open a group nor
      // count their order.
      if (drawn == 0) continue;
      const std::string order = q.getColumn(0).getString();
      const std::string date = q.getColumn(1).getString();
      const std::string closed = q.getColumn(2).getString();
      // The number of movements strictly before the closing time. With movements at 10:00 and
      // 14:00 of a day, a sale closed at 09:00 gets 0, one at 12:00 gets 1 and one at 15:00 gets
      // 2; one closed at exactly 10:00 still gets 0, before the movement. Both columns must hold
      // times in the same text format for this to work.
      const auto segment =
          static_cast<std::size_t>(std::lower_bound(moved.begin(), moved.end(), closed) - moved.begin());
      // Both parts are needed: one stretch may span several business dates, and one date may span
      // several stretches.
      auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
        return g.view.business_date == date && g.segment == segment;
      });
      if (group == groups.end()) {
        Group created;
        created.view.business_date = date;
        created.view.sold_milli = drawn;
        created.view.order_count = 1;
        // Rows arrive by closing time, so the first row of a group has its earliest time and each
        // later row may simply overwrite last_at.
        created.view.first_at = closed;
        created.view.last_at = closed;
        created.segment = segment;
        created.last_order = order;
        groups.push_back(std::move(created));
        continue;
      }
      group->view.sold_milli += drawn;
      // Counts orders, not lines. Comparing with the last order alone is enough because the query
      // sorts by closed_at and then order id, so the lines of one order follow each other even
      // when two orders closed at the same moment.
      if (group->last_order != order) {
        ++group->view.order_count;
        group->last_order = order;
      }
      group->view.last_at = closed;
    }
    // Latest group first, by text comparison; groups with equal last_at keep the order in which
    // they were opened.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.view.last_at > b.view.last_at; });
    std::vector<StockSaleView> out;
    for (auto& group : groups) out.push_back(std::move(group.view));
    return out;
  });
}

// Goes through the lines of the orders holding stock and sums the draw per order, so an order with
// three matching lines gives one entry. Orders without a real draw on the unit do not appear.
db::Result<std::vector<StockReservationView>> stock_reservations(SQLite::Database& conn,
                                                                 const std::string& stock_unit_id) {
  return db::guard([&] {
    // The condition from holding_order_sql refers to the orders row as `o`, so the join must keep
    // that alias. It also admits a split parent bill while one of its children is open, so an
    // entry's own status need not be "open".
    SQLite::Statement q(
        conn,
        "SELECT o.id, o.order_number, o.order_number_suffix, o.order_type, o.channel, o.table_id, "
        "o.opened_at, s.components, s.amount_milli FROM order_item_stock s "
        "JOIN order_items i ON i.id = s.order_item_id JOIN orders o ON o.id = i.order_id "
        "WHERE " + holding_order_sql() + " AND i.status IN ('pending', 'fired', 'no_kitchen') "
        "AND instr(s.components, ?1) > 0 ORDER BY o.opened_at, o.id");
    q.bind(1, stock_unit_id);
    std::vector<StockReservationView> out;
    while (q.executeStep()) {
      const auto drawn =
          drawn_of(stock_unit_id, q.getColumn(7).getString(), q.getColumn(8).getInt64());
      if (drawn == 0) continue;
      const std::string order = q.getColumn(0).getString();
      // Entries are appended as their first line is met, which keeps them in the opening order the
      // query set.
      auto entry = std::find_if(out.begin(), out.end(),
                                [&](const StockReservationView& v) { return v.order_id == order; });
      if (entry != out.end()) {
        entry->held_milli += drawn;
        continue;
      }
      StockReservationView v;
      v.order_id = order;
      v.order_number = stock_integer(q.getColumn(1));
      v.order_number_suffix = stock_integer(q.getColumn(2));
      v.order_type = q.getColumn(3).getString();
      v.channel = q.getColumn(4).getString();
      v.table_id = stock_text(q.getColumn(5));
      v.opened_at = q.getColumn(6).getString();
      v.held_milli = drawn;
      out.push_back(std::move(v));
    }
    return out;
  });
}

// Runs a series of separate reads over one date range and fills a single view. The stock list must
// be loaded before the last read, which adds the sales into its entries.
db::Result<SupplyUsageView> supply_usage(SQLite::Database& conn, const std::string& from_date,
                                         const std::string& to_date) {
  return db::guard([&] {
    SupplyUsageView view;
    view.from_date = from_date;
    view.to_date = to_date;
    // Shared by the queries below so that orders, pieces and stock use count the same set of
    // orders. kInRange fixes ?1 as the first date and ?2 as the last, and the aliases `o` and `i`
    // must exist in each query that uses them.
    constexpr const char* kSettled = "o.status IN ('closed', 'written_off')";
    constexpr const char* kInRange = "o.business_date >= ?1 AND o.business_date <= ?2";
    constexpr const char* kLive = "i.status IN ('pending', 'fired', 'no_kitchen')";
    {
      SQLite::Statement q(conn, fmt::format("SELECT MIN(o.business_date) FROM orders o WHERE {}",
                                            kSettled));
      // An aggregate without GROUP BY gives one row even over an empty table, so the step needs no
      // test. MIN is NULL when no order was ever settled, which leaves the date unset. The
      // requested range plays no part here.
      q.executeStep();
      view.first_trading_date = stock_text(q.getColumn(0));
    }
    {
      // SUM over no rows is NULL in SQLite, so COALESCE makes an empty range read as 0. SUM also
      // skips a NULL guest_count, hence the separate count: dine-in orders with 2, NULL and 4
      // guests give 6 covers and 1 order without covers.
      SQLite::Statement q(
          conn,
          fmt::format("SELECT count(*), COALESCE(SUM(o.order_type <> 'dine_in'), 0), "
                      "COALESCE(SUM(o.order_type = 'dine_in'), 0), "
                      "COALESCE(SUM(CASE WHEN o.order_type = 'dine_in' THEN o.guest_count END), 0), "
                      "COALESCE(SUM(o.order_type = 'dine_in' AND o.guest_count IS NULL), 0) "
                      "FROM orders o WHERE {} AND {}",
                      kSettled, kInRange));
      q.bind(1, from_date);
      q.bind(2, to_date);
      q.executeStep();
      view.orders = q.getColumn(0).getInt64();
      view.take_away_orders = q.getColumn(1).getInt64();
      view.dine_in_orders = q.getColumn(2).getInt64();
      view.covers = q.getColumn(3).getInt64();
      view.dine_in_without_covers = q.getColumn(4).getInt64();
    }
    {
      // Goes by the event's own business date and does not look at the order, so receipts of
      // orders that are not settled count too, as does each further print.
      SQLite::Statement q(conn,
                          "SELECT count(*) FROM order_events WHERE type = 'receipt.printed' "
                          "AND business_date >= ?1 AND business_date <= ?2");
      q.bind(1, from_date);
      q.bind(2, to_date);
      q.executeStep();
      view.receipts_printed = q.getColumn(0).getInt64();
    }
    {
      // A line with a measure counts as one piece whatever its qty; without one, qty is the number
      // of pieces. To-go pieces are those of lines marked to_go and of all lines in orders that
      // are not dine-in: a dine-in order with 3 pieces, 1 of them on a to_go line, adds 3 and 1.
      SQLite::Statement q(
          conn,
          fmt::format("SELECT i.brand, i.catalog_item_id, "
                      "SUM(CASE WHEN i.measure IS NULL THEN i.qty ELSE 1 END), "
                      "SUM(CASE WHEN i.to_go <> 0 OR o.order_type <> 'dine_in' THEN "
                      "CASE WHEN i.measure IS NULL THEN i.qty ELSE 1 END ELSE 0 END) "
                      "FROM order_items i JOIN orders o ON o.id = i.order_id "
                      "WHERE {} AND {} AND {} GROUP BY i.brand, i.catalog_item_id "
                      "ORDER BY i.brand, i.catalog_item_id",
                      kSettled, kInRange, kLive));
      q.bind(1, from_date);
      q.bind(2, to_date);
      while (q.executeStep()) {
        view.items.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                              q.getColumn(2).getInt64(), q.getColumn(3).getInt64()});
        view.to_go_pieces += view.items.back().to_go_pieces;
      }
    }
    {
      // Sorted by id because the binary search further down needs it; sorting by name here would
      // make units go missing from the totals.
      SQLite::Statement q(conn,
                          "SELECT id, catalog_item_id, name, unit, on_hand_milli, reserved_milli "
                          "FROM stock_units WHERE archived_at IS NULL ORDER BY id");
      while (q.executeStep())
        view.stock.push_back({q.getColumn(0).getString(), stock_text(q.getColumn(1)),
                              stock_text(q.getColumn(2)), stock_text(q.getColumn(3)),
                              stock_integer(q.getColumn(4)), q.getColumn(5).getInt64(), 0});
    }
    // Without active units there is nothing to add sales to, so the order lines are not read.
    if (view.stock.empty()) return view;
    SQLite::Statement q(
        conn, fmt::format("SELECT s.components, s.amount_milli FROM order_item_stock s "
                          "JOIN order_items i ON i.id = s.order_item_id "
                          "JOIN orders o ON o.id = i.order_id WHERE {} AND {} AND {}",
                          kSettled, kInRange, kLive));
    q.bind(1, from_date);
    q.bind(2, to_date);
    while (q.executeStep()) {
      const std::int64_t amount = q.getColumn(1).getInt64();
      for (const auto& component : parse_components(q.getColumn(0).getString())) {
        // lower_bound gives the first id not below the wanted one, which may be another unit:
        // among "a" and "c", looking for "b" lands on "c". Hence the test for equality. Components
        // of archived or unknown units are skipped this way.
        const auto unit = std::lower_bound(
            view.stock.begin(), view.stock.end(), component.unit,
            [](const SupplyStockUse& use, const std::string& id) { return use.stock_unit_id < id; });
        if (unit == view.stock.end() || unit->stock_unit_id != component.unit) continue;
        unit->sold_milli += component_quantity(component.per_milli, amount);
      }
    }
    return view;
  });
}

// One query picks the deliveries, a second is run again for the items of each. The limit counts
// deliveries, not their items.
db::Result<std::vector<DeliveryItems>> recent_deliveries(SQLite::Database& conn,
                                                         std::int64_t limit) {
  return db::guard([&] {
    // Movements with the same receive_id form one delivery, dated by its earliest one; MAX picks
    // one reference if they differ and ignores NULL. A delivery needs at least one unreversed line
    // of a catalog unit to be listed.
    SQLite::Statement deliveries(
        conn,
        "SELECT m.receive_id, MAX(m.reference), MIN(m.created_at) FROM stock_movements m "
        "JOIN stock_units u ON u.id = m.stock_unit_id WHERE m.kind = 'receive' "
        "AND m.receive_id IS NOT NULL AND m.reversed = 0 AND u.brand IS NOT NULL "
        "AND u.catalog_item_id IS NOT NULL GROUP BY m.receive_id "
        "ORDER BY MIN(m.created_at) DESC, m.receive_id LIMIT ?1");
    deliveries.bind(1, row_limit(limit, 200));
    // Reversed lines of a listed delivery still name what it brought in.
    SQLite::Statement items(
        conn,
        "SELECT u.brand, u.catalog_item_id FROM stock_movements m "
        "JOIN stock_units u ON u.id = m.stock_unit_id WHERE m.kind = 'receive' "
        "AND m.receive_id = ?1 AND u.brand IS NOT NULL AND u.catalog_item_id IS NOT NULL "
        "GROUP BY u.brand, u.catalog_item_id ORDER BY MIN(m.rowid)");
    std::vector<DeliveryItems> out;
    while (deliveries.executeStep()) {
      DeliveryItems delivery{deliveries.getColumn(0).getString(), stock_text(deliveries.getColumn(1)),
                             deliveries.getColumn(2).getString(), {}};
      // The prepared statement is used again for each delivery, and SQLite refuses to bind to one
      // that has been stepped and not reset.
      items.reset();
      items.bind(1, delivery.receive_id);
      // An item received on several lines of the delivery, say in two lots, appears once, at the
      // place of its first movement row.
      while (items.executeStep())
        delivery.items.push_back({items.getColumn(0).getString(), items.getColumn(1).getString()});
      out.push_back(std::move(delivery));
    }
    return out;
  });
}

}  // namespace corvanto::stock
