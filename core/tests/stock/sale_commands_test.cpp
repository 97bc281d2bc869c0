// Stock through the order commands of the running engine: after every order event each unit
// reserves exactly what live lines of open orders hold of it, a settled order takes its stock
// off and a reopened one puts it back, a made line voided is waste, and a rebuild of the log
// gives the same stock rows.
#include <gtest/gtest.h>

#include "lines/line_venue.hpp"
#include "projection/rebuild.hpp"
#include "queries/order_totals.hpp"

namespace sale_commands_test {

using corvanto::records::Json;
using corvanto::support::Rows;
using line_venue::menu_item;

class StockSales : public ::testing::Test {
 protected:
  void SetUp() override {
    till.store("inventory.enabled", "true");
    till.store("inventory.recipes", "true");
    ok("register.open", {{"openingFloatMinor", 0}});
    for (const char* item : {"mix", "salt", "cheddar"})
      ok("inventory.track", {{"brand", "main"}, {"catalogItemId", item}}, "mia");
    ok("inventory.count", {{"lines", {{{"stockUnitId", kMix}, {"qtyMilli", 10000}},
                                      {{"stockUnitId", kCheddar}, {"qtyMilli", 5000}}}}},
       "mia");
    sauce = ok("inventory.track", {{"name", "Sauce"}}, "mia").at(0).payload.at("stockUnitId");
    ok("inventory.update_unit",
       {{"stockUnitId", sauce}, {"mode", "expanded"}, {"yieldMilli", 2000},
        {"components", {{{"unit", kMix}, {"perMilli", 500}}, {{"unit", kCheddar}, {"perMilli", 30}}}}},
       "mia");
    const Json items = Json::array(
        {menu_item("fries", 400, {{"stockComponents", {{{"unit", kMix}, {"perMilli", 100}},
                                                       {{"unit", kSalt}, {"perMilli", 5}}}}}),
         menu_item("stew", 900, {{"stockComponents", {{{"unit", sauce}, {"perMilli", 100}},
                                                      {{"unit", kSalt}, {"perMilli", 2}}}}}),
         menu_item("bread", 200),
         // Drawing on stock only through its cheese.
         menu_item("toast", 900,
                   {{"modifications",
                     {Json{{"slug", "extras"},
                           {"type", "choose-many"},
                           {"options", {Json{{"slug", "cheese"},
                                             {"priceDeltaMinor", 0},
                                             {"stockComponents",
                                              {Json{{"unit", kCheddar}, {"perMilli", 30}}}}}}}}}}})});
    corvanto::support::store_menu(
        till, "main",
        corvanto::support::brand_menu("main", Json::array({Json{{"id", "mains"}, {"items", items}}})));
  }

  std::vector<corvanto::records::Event> ok(const std::string& kind, Json payload,
                                           const std::string& actor = "ana") {
    auto handled = till.send(kind, std::move(payload), actor);
    if (!handled) throw std::runtime_error(kind + " refused: " + handled.error().display());
    return handled->events;
  }
  std::string add(const std::string& order, const std::string& item, int qty) {
    auto payload = line_venue::LineTill::line(order, item, item == "fries" ? 400 : item == "bread" ? 200 : 900);
    payload["qty"] = qty;
    return ok("item.add", payload).at(0).payload.at("orderItemId");
  }
  void pay_and_close(const std::string& order) {
    const auto due = till.with_conn([&](SQLite::Database& conn) {
      return corvanto::queries::order_total(conn, order).value();
    });
    // A tender that settles the order closes it in the same command.
    for (const auto& event : ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", due}}))
      if (event.type == "order.closed") return;
    ok("order.close", {{"orderId", order}});
  }
  std::string on_hand(const std::string& unit) {
    return till.one("SELECT COALESCE(on_hand_milli, 'NULL') FROM stock_units WHERE id = '" + unit + "'");
  }
  // Each unit's reservation beside its total over live lines of open orders (a bill split into
  // child orders counting as open while a child is), worked out here from the stamped components
  // alone.
  void expect_reservations_follow(const std::string& after) {
    const auto rows = till.rows(
        "SELECT u.id, u.reserved_milli, COALESCE((SELECT SUM((json_extract(c.value, '$.perMilli') "
        "* s.amount_milli + 500) / 1000) FROM order_item_stock s "
        "JOIN order_items i ON i.id = s.order_item_id JOIN orders o ON o.id = i.order_id, "
        "json_each(s.components) c WHERE (o.status = 'open' OR (o.status = 'split' AND "
        "(SELECT COUNT(*) FROM orders k WHERE k.parent_order_id = o.id AND k.status = 'open') > 0)) "
        "AND i.status IN ('pending', 'fired', 'no_kitchen') "
        "AND json_extract(c.value, '$.unit') = u.id), 0) FROM stock_units u ORDER BY u.id");
    for (const auto& row : rows) EXPECT_EQ(row[1], row[2]) << row[0] << " after " << after;
  }
  Rows stock_rows() {
    return till.rows(
        "SELECT * FROM stock_units ORDER BY id");
  }
  Rows movement_rows() { return till.rows("SELECT * FROM stock_movements ORDER BY id"); }

  static constexpr const char* kMix = "item:main:mix";
  static constexpr const char* kSalt = "item:main:salt";
  static constexpr const char* kCheddar = "item:main:cheddar";
  line_venue::LineTill till;
  std::string sauce;
};

TEST_F(StockSales, ReservationsFollowEveryOrderEventAndSettlingMovesTheShelf) {
  const auto o1 = till.open_order();
  const auto l1 = add(o1, "fries", 2);
  // Through the expanded sauce: 100 of it is 25 of mix and 1.5, taken as 2, of cheddar.
  const auto l2 = add(o1, "stew", 1);
  EXPECT_EQ(till.one("SELECT stock_components FROM order_items WHERE id = '" + l2 + "'"),
            R"([{"unit":"item:main:mix","perMilli":25},{"unit":"item:main:cheddar","perMilli":2},)"
            R"({"unit":"item:main:salt","perMilli":2}])");
  expect_reservations_follow("adding to o1");
  const auto o2 = till.open_order();
  const auto l3 = add(o2, "fries", 1);
  const auto l4 = add(o2, "stew", 3);
  expect_reservations_follow("adding to o2");
  EXPECT_EQ(till.one("SELECT reserved_milli FROM stock_units WHERE id = 'item:main:mix'"),
            "400");  // 200 + 25 + 100 + 75
  ok("item.set_qty", {{"orderItemId", l4}, {"qty", 2}});
  expect_reservations_follow("a quantity change");
  ok("order.send", {{"orderId", o1}});
  expect_reservations_follow("sending");

  // A made line voided: released and booked as waste, referenced by its order's number.
  ok("item.void", {{"orderItemId", l2}, {"reason", "dropped"}, {"made", true}}, "mia");
  expect_reservations_follow("a made void");
  EXPECT_EQ(on_hand(kMix), "9975");
  EXPECT_EQ(on_hand(kSalt), "NULL");  // never counted: unknown, yet its waste is recorded
  EXPECT_EQ(till.rows("SELECT stock_unit_id, delta_milli, reason, note, reference = '#' || "
                      "(SELECT order_number FROM orders WHERE id = '" + o1 + "') FROM stock_movements "
                      "WHERE kind = 'void' ORDER BY stock_unit_id"),
            (Rows{{kCheddar, "-2", "waste", "dropped", "1"},
                  {kMix, "-25", "waste", "dropped", "1"},
                  {kSalt, "-2", "waste", "dropped", "1"}}));
  ok("item.comp", {{"orderItemId", l3}, {"reason", ""}}, "mia");
  expect_reservations_follow("a comp");

  pay_and_close(o1);
  expect_reservations_follow("closing");
  EXPECT_EQ(on_hand(kMix), "9775");  // the two fries
  EXPECT_EQ(till.one("SELECT reserved_milli FROM stock_units WHERE id = 'item:main:mix'"), "50");
  ok("order.reopen", {{"orderId", o1}, {"reason", ""}}, "mia");
  expect_reservations_follow("reopening");
  EXPECT_EQ(on_hand(kMix), "9975");
  EXPECT_EQ(on_hand(kSalt), "NULL");

  ok("order.write_off", {{"orderId", o2}, {"reason", "walked out"}}, "mia");
  expect_reservations_follow("a write-off");
  EXPECT_EQ(on_hand(kMix), "9925");     // two stews; the comped fries stay on the shelf
  EXPECT_EQ(on_hand(kCheddar), "4994");  // 2 of the first stew wasted, 4 of these two

  const auto o3 = till.open_order();
  add(o3, "fries", 5);
  add(o3, "bread", 1);
  ok("item.add", line_venue::LineTill::line(
                     o3, "toast", 900,
                     {{"qty", 2},
                      {"modifiers", {{{"groupId", "extras"}, {"modifierId", "cheese"},
                                      {"name", "cheese"}, {"priceDeltaMinor", 0}}}}}));
  expect_reservations_follow("a third order");
  EXPECT_EQ(till.one("SELECT reserved_milli FROM stock_units WHERE id = 'item:main:cheddar'"), "60");
  ok("order.void", {{"orderId", o3}, {"reason", "mistake"}}, "mia");
  expect_reservations_follow("voiding an order");
  EXPECT_EQ(on_hand(kMix), "9925");

  // The expanded sauce is never reserved itself.
  EXPECT_EQ(till.one("SELECT reserved_milli || '/' || COALESCE(on_hand_milli, 'NULL') "
                     "FROM stock_units WHERE id = '" + sauce + "'"),
            "0/NULL");

  const auto units = stock_rows();
  const auto movements = movement_rows();
  auto report = till.with_conn([](SQLite::Database& conn) { return corvanto::projection::rebuild(conn); });
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(stock_rows(), units);
  EXPECT_EQ(movement_rows(), movements);
}

// A bill split into child orders by shares is consumed when its last child settles: the parent's
// lines leave the shelf then and hold nothing more, and a booking seated at it completes. Undone
// before that, the parent is an open order again. The reservations are recounted at every step.
TEST_F(StockSales, ABillSplitIntoChildOrdersSettlesItsStockWithItsLastChild) {
  till.store("reservations.enabled", "true");
  const auto split = [&](const std::string& order) {
    std::vector<std::string> children;
    for (const auto& event : ok("order.split_orders",
                                {{"orderId", order},
                                 {"children", Json::array({{{"amountMinor", 500}}, {{"amountMinor", 300}}})}}))
      if (event.type == "order.opened") children.push_back(*event.order_id);
    return children;
  };
  const auto reserved = [&] {
    return till.one("SELECT reserved_milli FROM stock_units WHERE id = '" + std::string(kMix) + "'");
  };

  const auto order = till.open_order();
  add(order, "fries", 2);
  const auto booking = ok("reservation.create", {{"fields", {{"partyName", "Novak"},
                                                             {"startsAt", "2026-03-20T19:00"},
                                                             {"durationMin", 90}}}},
                          "mia").at(0).payload.at("reservationId").get<std::string>();
  ok("reservation.seat", {{"reservationId", booking}, {"orderId", order}}, "mia");
  const auto children = split(order);
  ASSERT_EQ(children.size(), 2u);
  expect_reservations_follow("the split");
  EXPECT_EQ(reserved(), "200");
  pay_and_close(children[0]);
  expect_reservations_follow("the first child's close");
  EXPECT_EQ(on_hand(kMix), "10000");
  pay_and_close(children[1]);
  expect_reservations_follow("the last child's close");
  EXPECT_EQ(on_hand(kMix), "9800");
  EXPECT_EQ(reserved(), "0");
  EXPECT_EQ(till.one("SELECT status FROM reservations WHERE id = '" + booking + "'"), "completed");
  // A child reopened puts the parent's stock back until it settles again.
  ok("order.reopen", {{"orderId", children[1]}, {"reason", ""}}, "mia");
  expect_reservations_follow("a child reopened");
  EXPECT_EQ(on_hand(kMix), "10000");
  ok("order.close", {{"orderId", children[1]}});
  EXPECT_EQ(on_hand(kMix), "9800");

  // Undone before the children settle: the parent holds its lines as an open order again.
  const auto again = till.open_order();
  add(again, "fries", 2);
  split(again);
  expect_reservations_follow("a second split");
  ok("order.unsplit_orders", {{"orderId", again}});
  expect_reservations_follow("the split undone");
  EXPECT_EQ(reserved(), "200");
  pay_and_close(again);
  expect_reservations_follow("the parent's own close");
  EXPECT_EQ(on_hand(kMix), "9600");
  EXPECT_EQ(reserved(), "0");

  const auto units = stock_rows();
  const auto bookings = till.rows("SELECT * FROM reservations");
  auto report = till.with_conn([](SQLite::Database& conn) { return corvanto::projection::rebuild(conn); });
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(stock_rows(), units);
  EXPECT_EQ(till.rows("SELECT * FROM reservations"), bookings);
}

// Whatever door moves it, no figure leaves the exact range: a count is what was counted and what
// the kitchen holds, and a sale takes its stock off at the close. A command that would take a
// figure past 2^53 either way is refused and changes nothing.
TEST_F(StockSales, NoDoorTakesAFigurePastTheExactRange) {
  constexpr std::int64_t kTop = (std::int64_t{1} << 53) - 1;
  const std::string range = "Invariant: stock quantity exceeds the supported range";
  const auto refusal = [&](const std::string& kind, Json payload) {
    auto handled = till.send(kind, std::move(payload), "mia");
    return handled ? std::string("applied") : handled.error().display();
  };
  const auto count = [&](std::int64_t qty) {
    return refusal("inventory.count", {{"lines", {{{"stockUnitId", kMix}, {"qtyMilli", qty}}}}});
  };
  const auto fired = till.open_order();
  add(fired, "fries", 3);  // 300 of mix, in the kitchen once sent
  ok("order.send", {{"orderId", fired}});
  const auto log = till.one("SELECT COUNT(*) FROM order_events");
  EXPECT_EQ(count(kTop), range);
  EXPECT_EQ(count(kTop - 299), range);
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM order_events"), log);
  EXPECT_EQ(count(kTop - 300), "applied");
  EXPECT_EQ(on_hand(kMix), std::to_string(kTop));

  EXPECT_EQ(count(0), "applied");
  EXPECT_EQ(refusal("inventory.adjust", {{"stockUnitId", kMix}, {"deltaMilli", -kTop}, {"reason", "breakage"}}),
            "applied");
  pay_and_close(fired);
  EXPECT_EQ(on_hand(kMix), std::to_string(-kTop));
  const auto more = till.open_order();
  add(more, "fries", 1);
  const auto due = till.with_conn([&](SQLite::Database& conn) {
    return corvanto::queries::order_total(conn, more).value();
  });
  EXPECT_EQ(refusal("tender.apply", {{"orderId", more}, {"method", "card"}, {"amountMinor", due}}),
            range);
  EXPECT_EQ(till.one("SELECT status FROM orders WHERE id = '" + more + "'"), "open");
  EXPECT_EQ(on_hand(kMix), std::to_string(-kTop));
  const auto stock = stock_rows();
  till.with_conn([](SQLite::Database& conn) { ASSERT_TRUE(corvanto::projection::rebuild(conn)); });
  EXPECT_EQ(stock_rows(), stock);
}

// A unit already outside the range (stored before the range was kept) holds up no command that
// leaves its row as it is; one that changes its row is refused.
TEST_F(StockSales, AUnitAlreadyOutsideHoldsUpOnlyWhatChangesIt) {
  const std::string range = "Invariant: stock quantity exceeds the supported range";
  till.exec(std::string("UPDATE stock_units SET on_hand_milli = 9007199254740999 WHERE id = '") +
            kSalt + "'");
  const auto adjust = [&](const std::string& unit) {
    auto handled = till.send("inventory.adjust",
                             {{"stockUnitId", unit}, {"deltaMilli", -5}, {"reason", "breakage"}}, "mia");
    return handled ? std::string("applied") : handled.error().display();
  };
  EXPECT_EQ(adjust(kMix), "applied");
  const auto bread = till.open_order();
  add(bread, "bread", 2);
  EXPECT_NO_THROW(pay_and_close(bread)) << "a sale drawing on no stock";
  EXPECT_EQ(adjust(kSalt), range);
  const auto fries = till.open_order();
  auto reserving = till.send("item.add", line_venue::LineTill::line(fries, "fries", 400), "ana");
  ASSERT_FALSE(reserving) << "a line reserving salt changes its row";
  EXPECT_EQ(reserving.error().display(), range);
  EXPECT_EQ(on_hand(kSalt), "9007199254740999");
}

}  // namespace sale_commands_test
