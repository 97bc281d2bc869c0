// The back office's stock reads over rows laid down directly: the unit list's order and
// figures, one unit's movements, sales and reservations, the consumables report and the latest
// deliveries.
#include <gtest/gtest.h>

#include "queries/stock/views.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace corvanto::stock {
namespace {

using records::Json;

// GoogleTest builds a fresh fixture for each test, so rows laid down in one test never reach
// another and short ids such as o1 or A can be reused.
struct StockViews : ::testing::Test {
  support::Venue venue;
  // A reference into venue, initialised from it, so venue has to stay declared above it.
  SQLite::Database& conn = venue.conn();

  // Both extra texts begin with a comma and must name the same number of columns and values in the
  // same order. They are spliced into the SQL as they stand, so string values bring their own
  // quotes.
  void unit(const std::string& id, const std::string& columns = "", const std::string& values = "") {
    venue.exec("INSERT INTO stock_units (id" + columns + ") VALUES ('" + id + "'" + values + ")");
  }
  // Kind and time are the caller's; the delta starts at 1 for each row. The last argument is a SET
  // clause run afterwards on the same row, so it can add columns or override the first values, as
  // r2 does with delta_milli = -5.
  void movement(const std::string& id, const std::string& unit, const std::string& kind,
                const std::string& at, const std::string& more = "") {
    venue.exec(fmt::format("INSERT INTO stock_movements (id, stock_unit_id, kind, delta_milli, "
                           "staff_id, created_at) VALUES ('{}', '{}', '{}', 1, 'mgr', '{}')",
                           id, unit, kind, at));
    if (!more.empty()) venue.exec("UPDATE stock_movements SET " + more + " WHERE id = '" + id + "'");
  }
  // One time goes into both opened_at and closed_at, even for an open order. The reads under test
  // therefore have to judge an order by its status and not by whether closed_at is filled.
  void order(const std::string& id, const std::string& status, const std::string& date,
             const std::string& at) {
    support::add_order(venue, id, "pos", status);
    venue.exec(fmt::format("UPDATE orders SET business_date = '{}', closed_at = '{}', opened_at = '{}' "
                           "WHERE id = '{}'", date, at, at, id));
  }
  // The components are JSON kept as text inside a quoted SQL literal, so they must not contain a
  // single quote. What a line draws from a unit is its qty times that unit's perMilli.
  void line(const std::string& id, const std::string& order, const std::string& status, int qty,
            const std::string& components) {
    support::add_line(venue, id, order);
    venue.exec(fmt::format("UPDATE order_items SET status = '{}', qty = {}, stock_components = '{}' "
                           "WHERE id = '{}'", status, qty, components, id));
  }
};

TEST_F(StockViews, TheUnitListPutsArchivedLastAndHoldsWhatTheKitchenHas) {
  // Apple would come before Basil by name, so finding it at the end shows that being archived
  // outranks the name.
  unit("item:b:2", ", brand, catalog_item_id, name, archived_at", ", 'b', '2', 'Apple', 't'");
  // The components text is not JSON at all; the unit must still be listed, with an empty array in
  // place of components.
  unit("unit:z", ", name, components", ", 'Aioli', 'not a list'");
  unit("item:b:9", ", brand, catalog_item_id, name, on_hand_milli",
       ", 'b', '9', 'Basil', 4000");
  unit("item:a:5", ", brand, catalog_item_id", ", 'a', '5'");
  // This component is written with per in whole units instead of perMilli. It has to come back
  // converted: per 2 becomes perMilli 2000.
  unit("item:x:1", ", catalog_item_id, components, yield_milli, mode",
       ", '1', '[{\"unit\":\"item:b:9\",\"per\":2}]', 1000, 'stocked'");
  // Three lots with falling expiry dates. The earliest, January, is reversed and drops out, so
  // February from r2 wins over March from r1, although r2 carries a negative delta.
  movement("r1", "item:b:9", "receive", "t1", "expires_at = '2027-03-01'");
  movement("r2", "item:b:9", "receive", "t2", "expires_at = '2027-02-01', delta_milli = -5");
  movement("r3", "item:b:9", "receive", "t3", "expires_at = '2027-01-01', reversed = 1");
  order("o1", "open", "2026-01-01", "t");
  order("o2", "closed", "2026-01-01", "t");
  // Two pieces at 250 give Basil its 500 in the kitchen. The same line draws 2000 of the archived
  // Apple, which must still report 0.
  line("l1", "o1", "fired", 2, R"([{"unit":"item:b:9","perMilli":250},{"unit":"item:b:2","perMilli":1000}])");
  // Either of the next two lines would add 1000 to Basil if it counted: l2 is not fired yet, and
  // l3 is fired but belongs to a closed order.
  line("l2", "o1", "pending", 1, R"([{"unit":"item:b:9","perMilli":1000}])");
  line("l3", "o2", "fired", 1, R"([{"unit":"item:b:9","perMilli":1000}])");

  const auto units = stock_units(conn);
  ASSERT_TRUE(units);
  std::vector<std::string> ids;
  for (const auto& u : *units) ids.push_back(u.id);
  // Catalog units (no brand first), then custom ones, then the archived.
  EXPECT_EQ(ids, (std::vector<std::string>{"item:x:1", "item:a:5", "item:b:9", "unit:z", "item:b:2"}));
  const auto basil = records::to_json((*units)[2]);
  EXPECT_EQ(basil.at("onHandMilli"), 4000);
  EXPECT_EQ(basil.at("inKitchenMilli"), 500);    // the fired line of the open order only
  EXPECT_EQ(basil.at("nextExpiry"), "2027-02-01");  // the reversed January lot does not count
  EXPECT_EQ((*units)[4].in_kitchen_milli, 0);    // archived, though a fired line draws on it
  EXPECT_EQ(records::to_json((*units)[0]).at("components"),
            Json::parse(R"([{"unit":"item:b:9","perMilli":2000}])"));
  const auto aioli = records::to_json((*units)[3]);
  EXPECT_EQ(aioli.at("components"), Json::array());
  EXPECT_TRUE(aioli.at("onHandMilli").is_null());
  EXPECT_EQ(aioli.size(), 22u);  // every key, null or not
}

TEST_F(StockViews, MovementsNewestFirstWithinTheirLimit) {
  // Three rows share the time t1, so the order among them rests on a tie-break that puts the later
  // row first: m2, m1, m0. The next row, m9, has the highest id but an older time, and so comes
  // last.
  for (int i = 0; i < 3; ++i) movement(fmt::format("m{}", i), "u", "adjust", "t1");
  movement("m9", "u", "count", "t0");
  // The newest movement of all belongs to another unit and must not show up for u.
  movement("other", "v", "count", "t9");
  const auto ids = [&](std::int64_t limit) {
    std::vector<std::string> out;
    const auto rows = stock_movements(conn, "u", limit).value();
    for (const auto& m : rows) out.push_back(m.id);
    return out;
  };
  // A negative limit yields all four rows, while a limit of zero is raised to one and does not
  // give an empty list.
  EXPECT_EQ(ids(-1), (std::vector<std::string>{"m2", "m1", "m0", "m9"}));
  EXPECT_EQ(ids(2), (std::vector<std::string>{"m2", "m1"}));
  EXPECT_EQ(ids(0), (std::vector<std::string>{"m2"}));
  EXPECT_TRUE(stock_movements(conn, "nobody", 100)->empty());
}

TEST_F(StockViews, SalesAreCutAtAnInterveningMovementAndReservationsSumPerOrder) {
  const std::string a = R"([{"unit":"A","perMilli":1000}])";
  // The first group sums 1 + 2 pieces from o1 and 1 from o2, so 4000 over two orders. A sale at
  // the very time of the count belongs before it, and a written-off order counts even though its
  // line was never fired.
  order("o1", "closed", "2026-01-01", "2026-01-01T10:00:00Z");
  line("l1", "o1", "fired", 1, a);
  line("l2", "o1", "fired", 2, a);  // the same order: counted once
  order("o2", "written_off", "2026-01-01", "2026-01-01T12:00:00Z");  // exactly at the count
  line("l3", "o2", "pending", 1, a);
  movement("c1", "A", "count", "2026-01-01T12:00:00Z");
  // After the count only the four fired pieces of o3 remain: 4000 from one order. The voided line
  // and the voided order each carry nine pieces, so letting either in would change the total
  // plainly.
  order("o3", "closed", "2026-01-01", "2026-01-01T14:00:00Z");
  line("l4", "o3", "fired", 4, a);
  line("l5", "o3", "voided", 9, a);
  order("o4", "voided", "2026-01-01", "2026-01-01T15:00:00Z");
  line("l6", "o4", "fired", 9, a);
  // A unit whose id merely starts with A passes the text filter and draws nothing.
  order("o5", "closed", "2026-01-02", "2026-01-02T09:00:00Z");
  line("l7", "o5", "fired", 1, R"([{"unit":"AB","perMilli":1000}])");

  // Both groups fall on the same business date, so it is the count movement that splits them and
  // not the date. The later group comes first.
  const auto sales = stock_sales(conn, "A");
  ASSERT_TRUE(sales);
  Json got = Json::array();
  for (const auto& s : *sales) got.push_back(records::to_json(s));
  EXPECT_EQ(got, Json::parse(R"([
    {"businessDate":"2026-01-01","soldMilli":4000,"orderCount":1,
     "firstAt":"2026-01-01T14:00:00Z","lastAt":"2026-01-01T14:00:00Z"},
    {"businessDate":"2026-01-01","soldMilli":4000,"orderCount":2,
     "firstAt":"2026-01-01T10:00:00Z","lastAt":"2026-01-01T12:00:00Z"}])"));

  order("p1", "open", "2026-01-03", "2026-01-03T09:00:00Z");
  venue.exec("UPDATE orders SET order_number = 7 WHERE id = 'p1'");
  // Reservations include pending lines, unlike the in-kitchen figure of the unit list: 250 from q1
  // plus 2 × 100 from q2 make 450. The share of B in q2 is left out.
  line("q1", "p1", "fired", 1, R"([{"unit":"A","perMilli":250}])");
  line("q2", "p1", "pending", 2, R"([{"unit":"B","perMilli":5},{"unit":"A","perMilli":100}])");
  order("p2", "open", "2026-01-03", "2026-01-03T08:00:00Z");
  // A comped line holds nothing, so p2 has no reservation and does not appear, even with a zero.
  line("q3", "p2", "comped", 1, a);
  const auto held = stock_reservations(conn, "A");
  ASSERT_TRUE(held);
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ(records::to_json(held->at(0)),
            Json::parse(R"({"orderId":"p1","orderNumber":7,"orderNumberSuffix":null,
              "orderType":"dine_in","channel":"dine_in","tableId":null,
              "openedAt":"2026-01-03T09:00:00Z","heldMilli":450})"));
}

TEST_F(StockViews, TheConsumablesReportCountsSettledOrdersAndWhatTheyUsed) {
  // A and Z are both used by the settled line l1, but Z is archived and so is missing from the
  // stock part of the report.
  unit("A", ", on_hand_milli, reserved_milli", ", 900, 40");
  unit("Z", ", archived_at", ", 't'");
  order("o1", "closed", "2026-01-01", "t");
  venue.exec("UPDATE orders SET guest_count = 2 WHERE id = 'o1'");
  // Two pieces at 333 use 666 of A. With the weighed line l2 at 1.25 × 1000 = 1250, that makes the
  // soldMilli of 1916.
  line("l1", "o1", "fired", 2, R"([{"unit":"A","perMilli":333},{"unit":"Z","perMilli":5}])");
  venue.exec("UPDATE order_items SET to_go = 1 WHERE id = 'l1'");
  order("o2", "written_off", "2026-01-02", "t");
  venue.exec("UPDATE orders SET order_type = 'takeaway' WHERE id = 'o2'");
  line("l2", "o2", "pending", 1, R"([{"unit":"A","perMilli":1000}])");
  // A weighed line draws stock by its weight but counts as a single piece. It is to go because its
  // order is a takeaway, so toGoPieces is 2 from l1 plus 1 from here.
  venue.exec("UPDATE order_items SET measure = 'kg', qty_milli = 1250 WHERE id = 'l2'");
  // Comped lines add neither pieces nor stock use; these five would be easy to spot in the totals.
  line("l3", "o2", "comped", 5, R"([{"unit":"A","perMilli":1000}])");
  order("o3", "open", "2026-01-02", "t");
  line("l4", "o3", "fired", 1, R"([{"unit":"A","perMilli":1000}])");
  // This order lies before the range, so it is not among the two counted, yet it still sets
  // firstTradingDate.
  order("o0", "closed", "2025-12-01", "t");

  const auto view = supply_usage(conn, "2026-01-01", "2026-01-02");
  ASSERT_TRUE(view);
  EXPECT_EQ(records::to_json(*view), Json::parse(R"({
    "fromDate":"2026-01-01","toDate":"2026-01-02","firstTradingDate":"2025-12-01",
    "orders":2,"takeAwayOrders":1,"dineInOrders":1,"covers":2,"dineInWithoutCovers":0,
    "toGoPieces":3,"receiptsPrinted":0,
    "items":[{"brand":"main","catalogItemId":"c1","pieces":3,"toGoPieces":3}],
    "stock":[{"stockUnitId":"A","catalogItemId":null,"name":null,"unit":null,
              "onHandMilli":900,"reservedMilli":40,"soldMilli":1916}]})"));
}

TEST_F(StockViews, RecentDeliveriesOfCatalogGoods) {
  unit("item:b:1", ", brand, catalog_item_id", ", 'b', '1'");
  unit("item:b:2", ", brand, catalog_item_id", ", 'b', '2'");
  unit("unit:flour");
  // Every row here needs a receive_id, since that is what groups movements into a delivery;
  // further SET clauses are joined on behind a comma.
  const auto received = [&](const std::string& id, const std::string& unit, const std::string& receive,
                            const std::string& at, const std::string& more = "") {
    movement(id, unit, "receive", at, "receive_id = '" + receive + "'" + (more.empty() ? "" : ", " + more));
  };
  received("m1", "item:b:2", "d1", "t1");
  // Delivery d1 has two references. The later one, B-7, is reported, while receivedAt keeps the
  // earlier time t1.
  received("m2", "item:b:1", "d1", "t1", "reference = 'A-1'");
  received("m3", "item:b:2", "d1", "t2", "reference = 'B-7'");
  // A reversed row in a delivery that still has a live one: its item stays listed, but its
  // reference Z and its time t3 are ignored, leaving a null reference and t4.
  received("m4", "item:b:1", "d2", "t3", "reversed = 1, reference = 'Z'");
  received("m5", "item:b:2", "d2", "t4");
  // Two deliveries must stay out of the list: d3 holds only a custom unit with no catalog item,
  // and d4 has nothing but a reversed row.
  received("m6", "unit:flour", "d3", "t5");
  received("m7", "item:b:1", "d4", "t6", "reversed = 1");

  const auto listed = [&](std::int64_t limit) {
    Json out = Json::array();
    const auto rows = recent_deliveries(conn, limit).value();
    for (const auto& d : rows) out.push_back(records::to_json(d));
    return out;
  };
  EXPECT_EQ(listed(-1), Json::parse(R"([
    {"receiveId":"d2","reference":null,"receivedAt":"t4",
     "items":[{"brand":"b","itemId":"1"},{"brand":"b","itemId":"2"}]},
    {"receiveId":"d1","reference":"B-7","receivedAt":"t1",
     "items":[{"brand":"b","itemId":"2"},{"brand":"b","itemId":"1"}]}])"));
  // Zero is raised to one here as well, whereas -1 above returned both deliveries.
  EXPECT_EQ(listed(0).size(), 1u);
  EXPECT_EQ(listed(20).size(), 2u);
}

}  // namespace
}  // namespace corvanto::stock
