// What sales do to the shelf: open orders reserve, a settled order takes its stock off and a
// reopened one puts it back, a made line voided becomes waste, a return restocks.
#include <gtest/gtest.h>

#include "projection/stock_sales.hpp"
#include "support/live_log.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace corvanto::stock {
namespace {

// Orders, lines and unit rows are written straight to the database, then the stock functions run
// on the same connection and the rows are read back as text. Reservations are recomputed from the
// lines, while on-hand figures move by signed amounts. A close or reopen therefore takes three
// steps in order: change the order's status, call deplete_order, then refresh the units it
// returned. The comp test instead sends an event through the log and expects the refresh to come
// with it.
struct SaleSide : ::testing::Test {
  support::Venue venue;
  // Bound from venue, so it has to be declared after it: members are initialised in declaration
  // order.
  SQLite::Database& conn = venue.conn();

  void SetUp() override {
    for (const char* unit : {"A", "B", "C"})
      venue.exec(fmt::format("INSERT INTO stock_units (id, on_hand_milli, reserved_milli) "
                             "VALUES ('{}', 10000, 0)", unit));
    // NULL means never counted, which is different from zero: amounts taken off or put back must
    // leave it NULL.
    venue.exec("UPDATE stock_units SET on_hand_milli = NULL WHERE id = 'C'");
  }
  void line(const char* id, const char* order, const char* status, int qty,
            const char* components) {
    support::add_line(venue, id, order);
    // The components are what one piece draws, so a qty of 2 at 250 holds 500. The row must exist
    // before this update, or the update would silently match nothing.
    venue.exec(fmt::format("UPDATE order_items SET status = '{}', qty = {}, stock_components = "
                           "'{}' WHERE id = '{}'",
                           status, qty, components, id));
  }
  std::string figures(const char* unit) {
    // Without the COALESCE a NULL on-hand figure would turn the whole concatenated string into
    // NULL.
    return venue.one(fmt::format(
        "SELECT COALESCE(on_hand_milli, 'NULL') || '/' || reserved_milli FROM stock_units "
        "WHERE id = '{}'", unit));
  }
  // The reservation invariant: every unit reserves its total over live lines of open orders.
  void expect_reservations_match_open_orders() {
    // Recomputes the figures and compares them with the caller's snapshot: if nothing moved, the
    // stored reservations were already right. Fill reserved_before_check just before calling.
    ASSERT_TRUE(refresh_reservations(conn, Units{"A", "B", "C"}, "check"));
    const auto refreshed = venue.rows("SELECT id, reserved_milli FROM stock_units ORDER BY id");
    EXPECT_EQ(refreshed, reserved_before_check);
  }
  support::Rows reserved_before_check;
};

TEST_F(SaleSide, ClosingTakesTheOrdersStockOffAndReopeningPutsItBack) {
  support::add_order(venue, "o1");
  support::add_order(venue, "o2");
  line("l1", "o1", "fired", 2, R"([{"unit":"A","perMilli":250}])");
  line("l2", "o1", "pending", 3, R"([{"unit":"B","perMilli":333},{"unit":"C","perMilli":1000}])");
  line("l3", "o1", "voided", 5, R"([{"unit":"A","perMilli":1000}])");
  line("l4", "o2", "pending", 1, R"([{"unit":"A","perMilli":100}])");

  auto units = units_of_order(conn, "o1");
  ASSERT_TRUE(units);
  EXPECT_EQ(*units, (Units{"A", "B", "C"}));  // a voided line's units included
  ASSERT_TRUE(refresh_reservations(conn, *units, "t1"));
  EXPECT_EQ(figures("A"), "10000/600");  // l1 500 + l4 100; the voided line reserves nothing
  EXPECT_EQ(figures("B"), "10000/999");
  EXPECT_EQ(figures("C"), "NULL/3000");

  // The status has to change before the refresh, because only lines of open orders reserve. With
  // o1 closed, A keeps just the 100 of l4.
  venue.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
  // The sign gives the direction: -1 takes 2 x 250 off A, leaving 9500, and the voided l3 takes
  // nothing. Reopening passes +1 to reverse exactly that.
  auto touched = deplete_order(conn, "o1", -1, "t2");
  ASSERT_TRUE(touched);
  ASSERT_TRUE(refresh_reservations(conn, *touched, "t2"));
  EXPECT_EQ(figures("A"), "9500/100");  // reserved only by the other open order
  EXPECT_EQ(figures("B"), "9001/0");
  EXPECT_EQ(figures("C"), "NULL/0");    // never counted: stays unknown

  venue.exec("UPDATE orders SET status = 'open' WHERE id = 'o1'");
  touched = deplete_order(conn, "o1", +1, "t3");
  ASSERT_TRUE(touched);
  ASSERT_TRUE(refresh_reservations(conn, *touched, "t3"));
  EXPECT_EQ(figures("A"), "10000/600");

  reserved_before_check = venue.rows("SELECT id, reserved_milli FROM stock_units ORDER BY id");
  expect_reservations_match_open_orders();
}

TEST_F(SaleSide, ARefreshWritesOnlyTheUnitsItIsGiven) {
  support::add_order(venue, "o1");
  line("l1", "o1", "pending", 1, R"([{"unit":"A","perMilli":1000},{"unit":"B","perMilli":1000}])");
  // The line also holds 1000 of B, but B is not in the set, so its stored figure stays at 0.
  ASSERT_TRUE(refresh_reservations(conn, Units{"A"}, "t"));
  EXPECT_EQ(figures("A"), "10000/1000");
  EXPECT_EQ(figures("B"), "10000/0");
  // A unit no line names is set to nothing.
  venue.exec("UPDATE stock_units SET reserved_milli = 77 WHERE id = 'C'");
  ASSERT_TRUE(refresh_reservations(conn, Units{"C"}, "t"));
  EXPECT_EQ(figures("C"), "NULL/0");
}

TEST_F(SaleSide, AVoidedMadeLineIsWasteReferencedByItsOrder) {
  support::add_order(venue, "o1");
  venue.exec("UPDATE orders SET order_number = 42, order_number_suffix = 2 WHERE id = 'o1'");
  // No stock_units row exists for "ghost", so it gets no movement, and the other two units are
  // still booked.
  line("l1", "o1", "voided", 2,
       R"([{"unit":"B","perMilli":500},{"unit":"ghost","perMilli":1},{"unit":"A","perMilli":250}])");
  ASSERT_TRUE(apply_void_made(conn, "v1", "l1", "dropped", "ana", "t"));
  EXPECT_EQ(figures("A"), "9500/0");
  EXPECT_EQ(figures("B"), "9000/0");
  // The movement id joins the void id and the unit, and the reference joins order number 42 and
  // suffix 2 as "#42-2".
  EXPECT_EQ(venue.rows("SELECT id, kind, delta_milli, reason, note, reference, staff_id FROM "
                       "stock_movements ORDER BY id"),
            (support::Rows{{"v1:A", "void", "-500", "waste", "dropped", "#42-2", "ana"},
                           {"v1:B", "void", "-1000", "waste", "dropped", "#42-2", "ana"}}));
  // Once per void and unit.
  ASSERT_TRUE(apply_void_made(conn, "v1", "l1", "dropped", "ana", "t"));
  EXPECT_EQ(venue.one("SELECT count(*) FROM stock_movements"), "2");
  // An unknown line is accepted as success and books nothing.
  ASSERT_TRUE(apply_void_made(conn, "v2", "missing-line", "x", "ana", "t"));
  EXPECT_EQ(venue.one("SELECT count(*) FROM stock_movements"), "2");
}

TEST_F(SaleSide, AReturnPutsItsRestockedEntriesBack) {
  support::add_order(venue, "o1", "pos", "closed");
  venue.exec("UPDATE orders SET order_number = 17 WHERE id = 'o1'");
  line("l1", "o1", "fired", 2, R"([{"unit":"A","perMilli":1000}])");
  records::ReturnAppliedPayload returned;
  returned.return_id = "r1";
  returned.reason = "faulty";
  returned.returned_by_staff_id = "ana";
  returned.sale_business_date = "2024-05-01";
  // The amounts put back come from these entries, not from the line's components: A rises by 1000,
  // although the line holds 2 x 1000.
  returned.lines.push_back({"l1", 1000, true, {{"m1", "A", 1000}, {"m2", "nowhere", 5}}});
  ASSERT_TRUE(apply_return(conn, "o1", returned, "2024-05-02", "t"));
  EXPECT_EQ(figures("A"), "11000/0");
  // Unlike a made void, a return records a movement even for a unit with no stock row, and its
  // reference is the bare order number without "#".
  EXPECT_EQ(venue.rows("SELECT id, stock_unit_id, kind, delta_milli, reference, note FROM "
                       "stock_movements ORDER BY id"),
            (support::Rows{{"m1", "A", "return", "1000", "17", "faulty"},
                           {"m2", "nowhere", "return", "5", "17", "faulty"}}));
}

TEST_F(SaleSide, ACompReleasesItsLineAtOnce) {
  support::add_order(venue, "o1");
  line("l1", "o1", "fired", 2, R"([{"unit":"A","perMilli":250}])");
  // Brings the reservation up to 2 x 250 first, so that the drop to 0 can only come from the comp.
  ASSERT_TRUE(refresh_reservations(conn, Units{"A"}, "t"));
  EXPECT_EQ(figures("A"), "10000/500");
  support::LiveLog log{conn};
  log.add("item.comped", {{"compId", "k1"}, {"orderItemId", "l1"}, {"amountMinor", 500},
                          {"reason", "cold"}, {"compedByStaffId", "ana"}},
          "o1");
  EXPECT_EQ(figures("A"), "10000/0");
}

TEST_F(SaleSide, InKitchenCountsFiredLinesOfOpenOrdersOnly) {
  support::add_order(venue, "o1");
  support::add_order(venue, "o2", "pos", "closed");
  line("l1", "o1", "fired", 3, R"([{"unit":"A","perMilli":333}])");
  line("l2", "o1", "pending", 3, R"([{"unit":"A","perMilli":1000}])");
  line("l3", "o2", "fired", 3, R"([{"unit":"B","perMilli":1000}])");
  auto held = in_kitchen(conn);
  ASSERT_TRUE(held);
  // Only l1 counts, 3 x 333 = 999. The pending l2 would add 3000, and B is absent from the map
  // rather than present with zero, since its order is closed.
  EXPECT_EQ(*held, (std::map<std::string, std::int64_t>{{"A", 999}}));
}

}  // namespace
}  // namespace corvanto::stock
