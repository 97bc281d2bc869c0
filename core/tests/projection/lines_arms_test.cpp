// What the line events write: lines and their modifiers, voids, comps, discounts, line changes,
// and lines moving between orders.
#include <gtest/gtest.h>

#include "projection/rebuild.hpp"
#include "records/lines.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace lines_arms_test {

namespace support = corvanto::support;
namespace records = corvanto::records;
using records::Json;
using Rows = support::Rows;

constexpr const char* kLineColumns =
    "SELECT order_id, external_id, catalog_item_id, brand, name, name_i18n, qty, qty_milli, "
    "measure, price_basis, unit_price_minor, line_total_minor, daypart, course, seat, status, "
    "note, to_go, source, prep_area, vat_bp, vat_bp_natural, vat_removed_minor, "
    "stock_components, created_at, updated_at FROM order_items";

// An item.added payload with every required key; `extra` adds or replaces keys.
Json added(const std::string& id, Json extra = Json::object()) {
  Json p = {{"orderItemId", id}, {"catalogItemId", "soup"}, {"brand", "b"},
            {"name", "Soup"},    {"nameI18n", ""},         {"qty", 1},
            {"unitPriceMinor", 450}, {"lineTotalMinor", 450}, {"modifiers", Json::array()}};
  p.update(extra);
  return p;
}

Json modifier(const std::string& id, Json extra = Json::object()) {
  Json m = {{"id", id}, {"groupId", "g"}, {"modifierId", id + "-opt"}, {"name", "Extra " + id},
            {"priceDeltaMinor", 50}};
  m.update(extra);
  return m;
}

struct LineArms : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  support::LiveLog log{conn};

  LineArms() {
    for (const char* id : {"o1", "o2"})
      conn.exec(std::string("INSERT INTO orders (id, business_date, order_type, channel, brand, "
                            "status, opened_by_staff_id, opened_at, created_at, updated_at) "
                            "VALUES ('") +
                id + "', '2025-03-01', 'dine_in', 'dine_in', 'b', 'open', 's', 't0', 't0', 't0')");
  }

  Rows line(const std::string& id) {
    return support::rows(conn, std::string(kLineColumns) + " WHERE id = '" + id + "'");
  }
  std::string column(const std::string& col, const std::string& id) {
    return support::one(conn, "SELECT " + col + " FROM order_items WHERE id = '" + id + "'");
  }
  Rows modifiers_of(const std::string& line_id) {
    return support::rows(conn,
                         "SELECT id, modifier_group_id, modifier_id, name, price_delta_minor, "
                         "kind, stock_components, created_at FROM order_item_modifiers WHERE "
                         "order_item_id = '" + line_id + "' ORDER BY modifier_id");
  }
  std::string order_updated_at(const std::string& id) {
    return support::one(conn, "SELECT updated_at FROM orders WHERE id = '" + id + "'");
  }
  std::string error_of(const std::string& type, Json payload,
                       std::optional<std::string> order_id) {
    auto applied = log.store(log.next(type, std::move(payload), std::move(order_id)));
    return applied ? "ok" : applied.error().display();
  }
};

TEST_F(LineArms, AnAddedLineIsStoredWithItsModifiers) {
  auto e = log.add("item.added",
                   added("l1", {{"externalId", "ext-9"}, {"qty", 3}, {"priceBasis", 1},
                                {"daypart", "lunch"}, {"course", 2}, {"seat", 4}, {"note", "hot"},
                                {"toGo", true}, {"vatBp", 0}, {"vatBpNatural", 2000},
                                {"vatRemovedMinor", 225}, {"labelPriceMinor", 1},
                                {"externalRef", "t-1"}, {"lineTotalMinor", 1350},
                                {"stockComponents", {{{"unit", "item:b:soup"}, {"per", 2}}}},
                                {"modifiers", {modifier("m1"), modifier("m2", {{"kind", "remove"},
                                               {"stockComponents", {{{"unit", "u"}}}}})}}}),
                   "o1");
  EXPECT_EQ(line("l1"),
            (Rows{{"o1", "ext-9", "soup", "b", "Soup", "", "3", "3000", "NULL", "NULL", "450",
                   "1350", "lunch", "2", "4", "pending", "hot", "1", "NULL", "NULL", "0", "2000",
                   "225", R"([{"unit":"item:b:soup","perMilli":2000}])", e.created_at,
                   e.created_at}}));
  EXPECT_EQ(modifiers_of("l1"),
            (Rows{{"m1", "g", "m1-opt", "Extra m1", "50", "add", "NULL", e.created_at},
                  {"m2", "g", "m2-opt", "Extra m2", "50", "remove",
                   R"([{"unit":"u","perMilli":1000}])", e.created_at}}));
  EXPECT_EQ(order_updated_at("o1"), e.created_at);
}

TEST_F(LineArms, AnAddedLinesStatusQuantityAndBasis) {
  struct Case {
    const char* id;
    Json extra;
    const char* status;
    const char* qty_milli;
    const char* price_basis;
  };
  const Case cases[] = {
      {"plain", Json::object(), "pending", "1000", "NULL"},
      {"outside", {{"source", "intake"}}, "no_kitchen", "1000", "NULL"},
      {"routed", {{"source", "intake"}, {"prepArea", "grill"}}, "pending", "1000", "NULL"},
      {"nokitchen", {{"noKitchen", true}, {"prepArea", "grill"}}, "no_kitchen", "1000", "NULL"},
      {"weighed", {{"qtyMilli", 450}, {"measure", "kg"}, {"priceBasis", 100}}, "pending", "450",
       "100"},
  };
  for (const Case& c : cases) {
    log.add("item.added", added(c.id, c.extra), "o1");
    EXPECT_EQ(column("status", c.id), c.status) << c.id;
    EXPECT_EQ(column("qty_milli", c.id), c.qty_milli) << c.id;
    EXPECT_EQ(column("price_basis", c.id), c.price_basis) << c.id;
    EXPECT_EQ(column("vat_removed_minor", c.id), "0") << c.id;
    EXPECT_EQ(column("stock_components", c.id), "NULL") << c.id;
  }
}

TEST_F(LineArms, RefusedEventsWriteNothing) {
  EXPECT_EQ(error_of("item.added", added("l1"), std::nullopt),
            "item.added (epoch 1, seq 1) has no orderId");
  EXPECT_EQ(error_of("item.removed",
                     {{"orderItemId", "l1"}, {"name", "n"}, {"qty", 1}, {"amountMinor", 1},
                      {"removedByStaffId", "s"}},
                     std::nullopt),
            "item.removed (epoch 1, seq 2) has no orderId");
  EXPECT_EQ(error_of("item.added", Json{{"orderItemId", "l1"}}, std::nullopt),
            "bad payload for item.added (epoch 1, seq 3): missing field `catalogItemId`");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM order_items"), "0");

  // A repeated line or modifier id is a database error, and the event's writes are rolled back.
  log.add("item.added", added("l1", {{"modifiers", {modifier("m1")}}}), "o1");
  EXPECT_TRUE(error_of("item.added", added("l2", {{"modifiers", {modifier("m1")}}}), "o1")
                  .starts_with("db: UNIQUE constraint failed"));
  EXPECT_EQ(line("l2"), Rows{});
}

TEST_F(LineArms, ChangesToALine) {
  log.add("item.added",
          added("l1", {{"qty", 2}, {"note", "hot"}, {"course", 1}, {"vatRemovedMinor", 40},
                       {"modifiers", {modifier("m1")}}}),
          "o1");

  // Quantity: thousandths follow the pieces; the removed VAT stays unless the event names it.
  auto q = log.add("item.qty_changed",
                   {{"orderItemId", "l1"}, {"qty", 3}, {"lineTotalMinor", 1500}});
  EXPECT_EQ(column("qty || ',' || qty_milli || ',' || line_total_minor || ',' || vat_removed_minor"
                   " || ',' || updated_at", "l1"),
            "3,3000,1500,40," + q.created_at);
  log.add("item.qty_changed", {{"orderItemId", "l1"}, {"qty", 1}, {"qtyMilli", 750},
                               {"lineTotalMinor", 400}, {"vatRemovedMinor", 12}});
  EXPECT_EQ(column("qty || ',' || qty_milli || ',' || vat_removed_minor", "l1"), "1,750,12");

  // Modifiers are replaced as a set; to_go and the removed VAT stay when the event leaves them out.
  auto m = log.add("item.modifiers_changed",
                   {{"orderItemId", "l1"},
                    {"modifiers", {modifier("m2", {{"stockComponents", {{{"unit", "b"}}}}})}},
                    {"lineTotalMinor", 500}});
  EXPECT_EQ(modifiers_of("l1"), (Rows{{"m2", "g", "m2-opt", "Extra m2", "50", "add",
                                       R"([{"unit":"b","perMilli":1000}])", m.created_at}}));
  EXPECT_EQ(column("line_total_minor || ',' || vat_removed_minor || ',' || to_go", "l1"),
            "500,12,0");
  log.add("item.modifiers_changed", {{"orderItemId", "l1"}, {"modifiers", Json::array()},
                                     {"lineTotalMinor", 450}, {"vatRemovedMinor", 0},
                                     {"toGo", true}});
  EXPECT_EQ(modifiers_of("l1"), Rows{});
  EXPECT_EQ(column("line_total_minor || ',' || vat_removed_minor || ',' || to_go", "l1"),
            "450,0,1");

  // A cleared course is NULL; an empty note stays an empty text.
  log.add("item.course_set", {{"orderItemId", "l1"}, {"course", 3}});
  EXPECT_EQ(column("course", "l1"), "3");
  log.add("item.course_set", {{"orderItemId", "l1"}});
  EXPECT_EQ(column("course", "l1"), "NULL");
  auto n = log.add("item.note_changed", {{"orderItemId", "l1"}, {"note", ""}});
  EXPECT_EQ(column("quote(note) || ',' || updated_at", "l1"), "''," + n.created_at);

  // None of these touches the order.
  EXPECT_EQ(order_updated_at("o1"), "2025-03-01T10:00:01.000Z");
}

TEST_F(LineArms, ARemovedLineTakesItsModifiersAndDiscountsWithIt) {
  log.add("item.added", added("l1", {{"modifiers", {modifier("m1")}}}), "o1");
  log.add("item.added", added("l2", {{"modifiers", {modifier("m2")}}}), "o1");
  const auto discount = [](const char* id, const char* line) {
    Json d = {{"discountId", id}, {"kind", "amount"}, {"value", 10}, {"amountMinor", 10},
              {"reason", "r"}, {"appliedByStaffId", "s"}};
    if (line) d["orderItemId"] = line;
    return d;
  };
  log.add("discount.applied", discount("d1", "l1"), "o1");
  log.add("discount.applied", discount("d2", "l1"), "o1");
  log.add("discount.removed", {{"discountId", "d2"}});
  log.add("discount.applied", discount("d3", nullptr), "o1");

  auto e = log.add("item.removed", {{"orderItemId", "l1"}, {"name", "Soup"}, {"qty", 1},
                                    {"amountMinor", 450}, {"removedByStaffId", "s"}},
                   "o1");
  EXPECT_EQ(support::rows(conn, "SELECT id FROM order_items"), (Rows{{"l2"}}));
  EXPECT_EQ(support::rows(conn, "SELECT id FROM order_item_modifiers"), (Rows{{"m2"}}));
  EXPECT_EQ(support::rows(conn, "SELECT id FROM discounts"), (Rows{{"d3"}}));
  EXPECT_EQ(order_updated_at("o1"), e.created_at);
}

TEST_F(LineArms, VoidsAndComps) {
  for (const char* id : {"l1", "l2", "l3"}) log.add("item.added", added(id), "o1");
  auto v = log.add("item.voided", {{"voidId", "v1"}, {"orderItemId", "l1"}, {"amountMinor", 450},
                                   {"reason", "spilt"}, {"wasFired", true}, {"made", true},
                                   {"voidedByStaffId", "ana"}, {"approvedByStaffId", "mgr"}});
  log.add("item.voided", {{"voidId", "v2"}, {"orderItemId", "l2"}, {"amountMinor", 450},
                          {"reason", ""}, {"wasFired", false}, {"voidedByStaffId", "ana"}});
  auto c = log.add("item.comped", {{"compId", "c1"}, {"orderItemId", "l3"}, {"amountMinor", 450},
                                   {"reason", "birthday"}, {"compedByStaffId", "ana"}});
  // A void or comp of a line that is not there still records the act.
  log.add("item.comped", {{"compId", "c2"}, {"orderItemId", "gone"}, {"amountMinor", 1},
                          {"reason", "r"}, {"compedByStaffId", "ana"}, {"approvedByStaffId", "m"}});

  EXPECT_EQ(support::rows(conn, "SELECT id, status FROM order_items ORDER BY id"),
            (Rows{{"l1", "voided"}, {"l2", "voided"}, {"l3", "comped"}}));
  EXPECT_EQ(column("updated_at", "l1"), v.created_at);
  EXPECT_EQ(support::rows(conn, "SELECT * FROM voids ORDER BY id"),
            (Rows{{"v1", "l1", "450", "spilt", "ana", "mgr", "order.void", "1", v.created_at},
                  {"v2", "l2", "450", "", "ana", "NULL", "NULL", "0",
                   "2025-03-01T10:00:05.000Z"}}));
  EXPECT_EQ(support::rows(conn, "SELECT * FROM comps ORDER BY id"),
            (Rows{{"c1", "l3", "450", "birthday", "ana", "NULL", "NULL", c.created_at},
                  {"c2", "gone", "1", "r", "ana", "m", "order.comp", "2025-03-01T10:00:07.000Z"}}));
}

TEST_F(LineArms, Discounts) {
  auto staff = log.add("discount.applied",
                       {{"discountId", "d1"}, {"kind", "percent"}, {"value", 1250},
                        {"amountMinor", 125}, {"reason", "regular"}, {"appliedByStaffId", "ana"}},
                       "o1");
  // The origin's keys arrive in byte order and are stored in their declared order.
  auto reward = log.add("discount.applied",
                        {{"discountId", "d2"}, {"orderItemId", "l1"},
                         {"kind", {{"amount", nullptr}}},
                         {"value", 300}, {"amountMinor", 300}, {"reason", "Free coffee"},
                         {"appliedByStaffId", "ana"}, {"approvedByStaffId", "mgr"},
                         {"origin", {{"kind", "loyalty"}, {"programId", "p1"}, {"rewardId", "r1"},
                                     {"holdId", "h1"}, {"fifth", 5}}}},
                        "o1");
  EXPECT_EQ(error_of("discount.applied", {{"discountId", "d3"}, {"kind", "amount"}, {"value", 1},
                                          {"amountMinor", 1}, {"reason", "r"},
                                          {"appliedByStaffId", "s"}},
                     std::nullopt),
            "discount.applied (epoch 1, seq 3) has no orderId");
  log.add("discount.removed", {{"discountId", "d1"}});
  log.add("discount.removed", {{"discountId", "d1"}});

  EXPECT_EQ(support::rows(conn, "SELECT id, order_id, order_item_id, kind, value, amount_minor, "
                                "reason, staff_id, approved_by_staff_id, approved_permission, "
                                "removed, created_at, origin FROM discounts ORDER BY id"),
            (Rows{{"d1", "o1", "NULL", "percent", "1250", "125", "regular", "ana", "NULL", "NULL",
                   "1", staff.created_at, "NULL"},
                  {"d2", "o1", "l1", "amount", "300", "300", "Free coffee", "ana", "mgr",
                   "order.discount", "0", reward.created_at,
                   R"({"kind":"loyalty","programId":"p1","rewardId":"r1","holdId":"h1"})"}}));
  // The order row is left alone.
  EXPECT_EQ(order_updated_at("o1"), "t0");
}

// ---------------------------------------------------------------------------------------------
// Lines moving between orders.

Json transferred(const std::string& line, std::int64_t qty, std::int64_t total,
                 Json extra = Json::object()) {
  Json p = {{"orderItemId", line},      {"toOrderId", "o2"},      {"qty", qty},
            {"lineTotalMinor", total}, {"status", "pending"},    {"remainingQty", 0},
            {"remainingTotalMinor", 0}, {"transferredByStaffId", "ana"}};
  p.update(extra);
  return p;
}

TEST_F(LineArms, AWholeLineMovesWithItsModifiersAndKeepsItsStatus) {
  log.add("item.added", added("l1", {{"qty", 2}, {"lineTotalMinor", 900},
                                     {"modifiers", {modifier("m1")}}}),
          "o1");
  log.add("discount.applied", {{"discountId", "d1"}, {"orderItemId", "l1"}, {"kind", "amount"},
                               {"value", 5}, {"amountMinor", 5}, {"reason", "r"},
                               {"appliedByStaffId", "s"}},
          "o1");
  auto e = log.add("item.transferred", transferred("l1", 2, 880, {{"status", "fired"}}), "o1");
  EXPECT_EQ(column("order_id || ',' || qty || ',' || line_total_minor || ',' || status || ',' || "
                   "updated_at", "l1"),
            "o2,2,880,pending," + e.created_at);
  EXPECT_EQ(modifiers_of("l1").size(), 1u);
  EXPECT_EQ(support::one(conn, "SELECT order_id FROM discounts"), "o1");
}

// The folded line goes with its modifiers, and the target stays whole: its thousandths follow its
// pieces.
TEST_F(LineArms, AMergedLineFoldsIntoTheTargetLine) {
  log.add("item.added",
          added("l1", {{"qty", 2}, {"lineTotalMinor", 900}, {"modifiers", {modifier("m1")}}}),
          "o1");
  log.add("item.added",
          added("l2", {{"qty", 1}, {"lineTotalMinor", 450}, {"modifiers", {modifier("m2")}}}),
          "o2");
  auto e = log.add("item.transferred",
                   transferred("l1", 2, 900, {{"mergeIntoOrderItemId", "l2"},
                                              {"newOrderItemId", "ignored"}}),
                   "o1");
  EXPECT_EQ(line("l1"), Rows{});
  EXPECT_EQ(line("ignored"), Rows{});
  EXPECT_EQ(column("order_id || ',' || qty || ',' || qty_milli || ',' || line_total_minor || "
                   "',' || updated_at", "l2"),
            "o2,3,3000,1350," + e.created_at);
  EXPECT_EQ(support::rows(conn, "SELECT order_item_id, id FROM order_item_modifiers"),
            (Rows{{"l2", "m2"}}));
}

// A partial move leaves two whole lines: each with its own pieces and thousandths, the copy
// carrying everything that prices, taxes, routes and reserves the line, and the removed VAT
// shared by pieces so that the parts add up to what the line had.
TEST_F(LineArms, APartialMoveLeavesTwoWholeLines) {
  log.add("item.added",
          added("l1", {{"qty", 5}, {"lineTotalMinor", 2250}, {"note", "no salt"},
                       {"prepArea", "grill"}, {"source", "intake"}, {"externalId", "x"},
                       {"nameI18n", R"({"en":"Soup"})"}, {"daypart", "lunch"}, {"course", 2},
                       {"seat", 1}, {"toGo", true}, {"vatBp", 0}, {"vatBpNatural", 1200},
                       {"vatRemovedMinor", 271},
                       {"stockComponents", {{{"unit", "item:b:soup"}, {"perMilli", 250}}}},
                       {"modifiers",
                        {modifier("m1"), modifier("m2", {{"kind", "remove"}})}}}),
          "o1");
  auto e = log.add("item.transferred",
                   transferred("l1", 2, 900, {{"newOrderItemId", "l9"}, {"remainingQty", 3},
                                              {"remainingTotalMinor", 1350},
                                              {"status", "fired"}}),
                   "o1");
  const auto created = support::one(conn, "SELECT created_at FROM order_items WHERE id = 'l1'");
  EXPECT_EQ(line("l1"),
            (Rows{{"o1", "x", "soup", "b", "Soup", R"({"en":"Soup"})", "3", "3000", "NULL",
                   "NULL", "450", "1350", "lunch", "2", "1", "pending", "no salt", "1", "intake",
                   "grill", "0", "1200", "163", R"([{"unit":"item:b:soup","perMilli":250}])",
                   created, e.created_at}}));
  // 271 × 2 / 5 = 108.4: the moved part takes 108, the line keeps 163.
  EXPECT_EQ(line("l9"),
            (Rows{{"o2", "NULL", "soup", "b", "Soup", R"({"en":"Soup"})", "2", "2000", "NULL",
                   "NULL", "450", "900", "lunch", "2", "1", "fired", "no salt", "1", "NULL",
                   "grill", "0", "1200", "108", R"([{"unit":"item:b:soup","perMilli":250}])",
                   e.created_at, e.created_at}}));

  const auto copies = modifiers_of("l9");
  ASSERT_EQ(copies.size(), 2u);
  auto originals = modifiers_of("l1");
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i][0], records::copied_modifier_id("l9", originals[i][0]));
    // Everything else, the creation time included, is the original's.
    originals[i][0] = copies[i][0];
    EXPECT_EQ(copies[i], originals[i]);
  }
}

TEST_F(LineArms, TheRemovedVatIsSharedWithoutLosingAUnit) {
  struct Case {
    std::int64_t vat, moved, staying, moved_part;
  };
  const Case cases[] = {{271, 2, 3, 108}, {5, 1, 1, 3}, {1, 1, 2, 0}, {0, 2, 2, 0},
                        {999, 3, 1, 749}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string from = "f" + std::to_string(n), to = "t" + std::to_string(n++);
    log.add("item.added",
            added(from, {{"qty", c.moved + c.staying}, {"vatRemovedMinor", c.vat}}), "o1");
    log.add("item.transferred",
            transferred(from, c.moved, 1, {{"newOrderItemId", to}, {"remainingQty", c.staying},
                                           {"remainingTotalMinor", 1}}),
            "o1");
    const auto moved = std::stoll(column("vat_removed_minor", to));
    const auto kept = std::stoll(column("vat_removed_minor", from));
    EXPECT_EQ(moved, c.moved_part) << c.vat << " over " << c.moved << "+" << c.staying;
    EXPECT_EQ(moved + kept, c.vat);
  }
}

TEST_F(LineArms, AShareLineStandsForPartOfAnotherOrdersBill) {
  auto e = log.add("item.share_added", {{"orderItemId", "s1"}, {"brand", "b"},
                                        {"name", "Share of #12"}, {"amountMinor", 700},
                                        {"vatBp", 2000}},
                   "o2");
  log.add("item.share_added",
          {{"orderItemId", "s2"}, {"brand", ""}, {"name", "Share of the bill"},
           {"amountMinor", 50}},
          "o2");
  EXPECT_EQ(line("s1"),
            (Rows{{"o2", "NULL", "share", "b", "Share of #12", "NULL", "1", "NULL", "NULL", "NULL",
                   "700", "700", "NULL", "NULL", "NULL", "no_kitchen", "NULL", "0", "share", "NULL",
                   "2000", "NULL", "0", "NULL", e.created_at, e.created_at}}));
  EXPECT_EQ(column("vat_bp", "s2"), "NULL");
  EXPECT_EQ(order_updated_at("o2"), "t0");
}

// ---------------------------------------------------------------------------------------------

// Every line kind in one log: a second database fed the same events, and a rebuild of the first,
// end with the same rows, the ids of copied modifiers included.
TEST(LineLog, ReplaysToTheSameRowsEverywhere) {
  const auto store_day = [](support::LiveLog& log) {
    log.add("item.added", added("l1", {{"qty", 4}, {"lineTotalMinor", 1800},
                                       {"vatRemovedMinor", 9},
                                       {"modifiers", {modifier("m1"), modifier("m2")}}}),
            "o1");
    log.add("item.added", added("l2"), "o1");
    log.add("item.added", added("l3", {{"qty", 2}}), "o1");
    log.add("item.qty_changed", {{"orderItemId", "l2"}, {"qty", 2}, {"lineTotalMinor", 900}});
    log.add("item.modifiers_changed",
            {{"orderItemId", "l2"}, {"modifiers", {modifier("m3")}}, {"lineTotalMinor", 1000}});
    log.add("item.course_set", {{"orderItemId", "l2"}, {"course", 2}});
    log.add("item.note_changed", {{"orderItemId", "l2"}, {"note", "well done"}});
    log.add("discount.applied", {{"discountId", "d1"}, {"orderItemId", "l2"}, {"kind", "amount"},
                                 {"value", 100}, {"amountMinor", 100}, {"reason", "r"},
                                 {"appliedByStaffId", "s"}},
            "o1");
    log.add("discount.removed", {{"discountId", "d1"}});
    log.add("item.comped", {{"compId", "c1"}, {"orderItemId", "l3"}, {"amountMinor", 900},
                            {"reason", "r"}, {"compedByStaffId", "s"}});
    log.add("item.transferred",
            transferred("l1", 1, 450, {{"newOrderItemId", "l4"}, {"remainingQty", 3},
                                       {"remainingTotalMinor", 1350}}),
            "o1");
    log.add("item.transferred", transferred("l2", 2, 1000), "o1");
    log.add("item.share_added", {{"orderItemId", "s1"}, {"brand", "b"}, {"name", "Share of #1"},
                                 {"amountMinor", 300}},
            "o2");
    log.add("item.added", added("l5"), "o2");
    log.add("item.transferred", transferred("l5", 1, 450, {{"mergeIntoOrderItemId", "l4"}}), "o2");
    log.add("item.voided", {{"voidId", "v1"}, {"orderItemId", "l3"}, {"amountMinor", 900},
                            {"reason", "r"}, {"wasFired", false}, {"voidedByStaffId", "s"}});
    log.add("item.removed", {{"orderItemId", "l2"}, {"name", "Soup"}, {"qty", 2},
                             {"amountMinor", 1000}, {"removedByStaffId", "s"}},
            "o2");
  };
  const auto snapshot = [](SQLite::Database& conn) {
    Rows all;
    for (const char* sql : {"SELECT * FROM order_items ORDER BY id",
                            "SELECT * FROM order_item_modifiers ORDER BY id",
                            "SELECT * FROM discounts ORDER BY id",
                            "SELECT * FROM voids ORDER BY id",
                            "SELECT * FROM comps ORDER BY id"}) {
      all.push_back({sql});
      for (auto& row : support::rows(conn, sql)) all.push_back(std::move(row));
    }
    return all;
  };

  support::Venue master, replica;
  support::LiveLog master_log(master.conn()), replica_log(replica.conn());
  store_day(master_log);
  store_day(replica_log);
  const auto live = snapshot(master.conn());
  EXPECT_EQ(snapshot(replica.conn()), live);
  // l1 keeps m1 and m2, l4 has their copies, m3 went with l2.
  EXPECT_EQ(support::rows(master.conn(),
                          "SELECT order_item_id, modifier_id FROM order_item_modifiers "
                          "ORDER BY order_item_id, modifier_id"),
            (Rows{{"l1", "m1-opt"}, {"l1", "m2-opt"}, {"l4", "m1-opt"}, {"l4", "m2-opt"}}));

  auto report = corvanto::projection::rebuild(master.conn());
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->skipped, 0u);
  EXPECT_EQ(snapshot(master.conn()), live);
}

}  // namespace lines_arms_test
