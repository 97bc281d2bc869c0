// The simple changes to a line: quantity, course, note and removal, and what each refuses.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/line_venue.hpp"

namespace change_test {

using line_venue::Json;
using line_venue::LineTill;
namespace support = corvanto::support;

// Drives the quantity, course, note and removal commands against one open order, checking the
// event payloads they store, the rows they leave and the refusal text they give. The members are
// initialised in order, once the base has started the engine and stored the menu: the order first,
// because both lines need its id, then a burger sold by the piece at 1000 and 1000 thousandths of
// apples at 1999. Commands go through the engine, while prices, statuses and discounts are also
// written straight into the tables. Each test builds its own fixture, but within a test an
// accepted command changes what later steps start from.
struct Changes : LineTill {
  std::string order = open_order();
  std::string burger = added_id(line(order, "burger", 1000));
  std::string apples = added_id(line(order, "apples", 1999, {{"qtyMilli", 1000}}));

  // Writes the row behind the engine's back, so no event is stored and nothing is repriced until a
  // later command reads the line. The assignments are spliced in as raw SQL, so text values must
  // arrive already quoted.
  void update_line(const std::string& id, const std::string& set) {
    exec("UPDATE order_items SET " + set + " WHERE id = " + support::lit(id));
  }
  // A NULL column comes back as the text "null", which keeps it apart from an empty string such as
  // a cleared note.
  std::string column(const std::string& id, const std::string& name) {
    return one("SELECT COALESCE(" + name + ", 'null') FROM order_items WHERE id = " +
               support::lit(id));
  }
};

TEST(ItemSetQty, RepricesTheLineFromItsUnitPriceAndModifiers) {
  Changes t;
  // A measured line at 1999 per unit of measure: 333 thousandths come to 665.667.
  Json measured = t.events_of("item.set_qty", {{"orderItemId", t.apples}, {"qty", 1}, {"qtyMilli", 333}}).at(0);
  // The whole payload is compared, so an unexpected extra key fails the test as well as a wrong
  // figure. The total is rounded to the nearest minor unit, 665.667 to 666.
  EXPECT_EQ(measured, Json::parse(R"({"orderItemId":")" + t.apples +
                                  R"(","qty":1,"qtyMilli":333,"lineTotalMinor":666})"));
  EXPECT_EQ(t.column(t.apples, "qty_milli"), "333");
  EXPECT_EQ(t.column(t.apples, "line_total_minor"), "666");

  // A piece line at 350 with modifiers adding 50: three of them come to 1200, no qtyMilli key.
  const std::string piece = t.added_id(LineTill::line(
      t.order, "burger", 1000,
      {{"modifiers", {Json{{"groupId", "extras"}, {"modifierId", "bacon"}, {"name", "Bacon"},
                           {"priceDeltaMinor", 250}}}}}));
  // The line is added at the menu's 1000 and 250 and only then rewritten to 350 and 50, so the
  // 1200 below, 3 × (350 + 50), can only come from the stored rows and not from the menu.
  t.update_line(piece, "unit_price_minor = 350");
  t.exec("UPDATE order_item_modifiers SET price_delta_minor = 50 WHERE order_item_id = " +
         support::lit(piece));
  // Sending qtyMilli for a piece line is allowed when it equals qty × 1000. The event leaves it
  // out, yet the row still records 3000.
  Json pieces = t.events_of("item.set_qty", {{"orderItemId", piece}, {"qty", 3}, {"qtyMilli", 3000}}).at(0);
  EXPECT_EQ(pieces, Json::parse(R"({"orderItemId":")" + piece +
                                R"(","qty":3,"lineTotalMinor":1200})"));
  EXPECT_EQ(t.column(piece, "qty"), "3");
  EXPECT_EQ(t.column(piece, "qty_milli"), "3000");

  // Under an exemption that removes VAT: 1200 at 20 % is 1000 net, 200 taken out.
  t.update_line(t.burger, "unit_price_minor = 1200, vat_bp = 0, vat_bp_natural = 2000");
  // This only sets the flag on the order; the line keeps its total until the quantity command
  // reprices it. The quantity stays at 1, so the drop from 1200 to 1000 is the exemption alone,
  // worked from the natural rate because vat_bp is already 0.
  t.exempt(t.order, true);
  Json exempt = t.events_of("item.set_qty", {{"orderItemId", t.burger}, {"qty", 1}}).at(0);
  EXPECT_EQ(exempt["lineTotalMinor"], 1000);
  EXPECT_EQ(exempt["vatRemovedMinor"], 200);
  EXPECT_EQ(t.column(t.burger, "vat_removed_minor"), "200");
}

TEST(ItemSetQty, SettlesTheQuantityForTheWayTheLineIsSold) {
  struct Case {
    const char* name;
    bool measured;
    Json payload;
    std::string outcome;  // "accepted" or the refusal
  };
  // Pieces run from 1 to 9999, and the measured limit is the same figure in thousandths, 9999 ×
  // 1000, which the last refusal passes by one. The cases share one fixture, so the burger stays
  // at 9999 pieces after the first row and the refusals follow from the payload, not from the
  // quantity before it.
  const std::vector<Case> cases = {
      {"9999 pieces", false, {{"qty", 9999}}, "accepted"},
      {"10000 pieces", false, {{"qty", 10000}}, "INVARIANT qty may not exceed 9999 on one line"},
      {"no pieces", false, {{"qty", 0}}, "INVARIANT qty must be positive"},
      {"thousandths that are not the pieces", false, {{"qty", 3}, {"qtyMilli", 2500}},
       "INVARIANT this item is sold by the piece: qtyMilli must be qty \u00d7 1000"},
      {"a measure in two", true, {{"qty", 2}, {"qtyMilli", 450}},
       "INVARIANT a measured line is one line: qty must be 1 and qtyMilli the amount"},
      {"a measure without its amount", true, {{"qty", 1}},
       "INVARIANT this item is sold by a measure: qtyMilli is required"},
      {"too much of a measure", true, {{"qty", 1}, {"qtyMilli", 9'999'001}},
       "INVARIANT qtyMilli may not exceed 9999000 on one line"},
      {"a measure", true, {{"qty", 1}, {"qtyMilli", 450}}, "accepted"},
  };
  Changes t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json payload = c.payload;
    // The line id is filled in here because the table is built before the fixture exists.
    payload["orderItemId"] = c.measured ? t.apples : t.burger;
    // The helper returns "accepted" for a command that goes through, so one comparison serves both
    // outcomes.
    EXPECT_EQ(t.refused("item.set_qty", payload), c.outcome);
  }
}

TEST(ItemChanges, RefuseALineThatIsGoneOrNoLongerTheTills) {
  Changes t;
  const std::string closed_order = t.open_order();
  const std::string on_closed = t.added_id(LineTill::line(closed_order, "burger", 1000));
  t.exec("UPDATE orders SET status = 'closed' WHERE id = " + support::lit(closed_order));
  const std::string share = t.added_id(LineTill::line(t.order, "burger", 1000));
  // The share is also marked fired, so the answer expected for it below shows that the split-bill
  // check comes before the status check.
  t.update_line(share, "source = 'share', status = 'fired'");
  const std::string fired = t.added_id(LineTill::line(t.order, "burger", 1000));
  t.set_status(fired, "fired");
  const std::string comped = t.added_id(LineTill::line(t.order, "burger", 1000));
  t.set_status(comped, "comped");

  struct Kind {
    const char* kind;
    // Holds the fields a command is sent besides the line id, which is added for each target.
    Json extra;
    const char* unseen;  // after "item is <status>, "
  };
  const std::vector<Kind> kinds = {
      {"item.set_qty", {{"qty", 2}}, "qty is editable until the kitchen sees the line"},
      {"item.set_course", {{"course", 2}}, "its course is fixed once the kitchen sees it"},
      {"item.note", {{"note", "x"}}, "notes are editable until the kitchen sees the line"},
      {"item.remove", Json::object(),
       "only a line the kitchen has not seen can be removed; void it instead"},
      {"item.set_modifiers", Json::object(),
       "only a line the kitchen has not seen can be changed; void it and re-add it instead"},
      {"item.split", {{"qty", 1}}, "only a line the kitchen has not seen can be split"},
  };
  // Counted after the setup, whose own commands store events. The 30 refusals below, six commands
  // on five lines, must leave the count where it was.
  const auto before = t.event_count();
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    auto on = [&](const std::string& id) {
      Json payload = k.extra;
      payload["orderItemId"] = id;
      return t.refused(k.kind, payload);
    };
    EXPECT_EQ(on("zz"), "NOT_FOUND order item zz not found");
    EXPECT_EQ(on(on_closed), "ILLEGAL_STATE order is closed");
    EXPECT_EQ(on(share),
              "ILLEGAL_STATE this line is a share of a split bill \u2014 undo the split to change it");
    EXPECT_EQ(on(fired), std::string("ILLEGAL_STATE item is fired, ") + k.unseen);
    EXPECT_EQ(on(comped), std::string("ILLEGAL_STATE item is comped, ") + k.unseen);
  }
  EXPECT_EQ(t.event_count(), before);
}

// The same commands that a fired line refuses go through here one after another on a single can of
// cola. Removal has to come last, since the row is gone afterwards.
TEST(ItemChanges, AcceptALineThatNeverGoesToTheKitchen) {
  Changes t;
  const std::string cola = t.added_id(LineTill::line(t.order, "cola", 300));
  EXPECT_EQ(t.events_of("item.set_qty", {{"orderItemId", cola}, {"qty", 2}}).at(0)["lineTotalMinor"], 600);
  EXPECT_EQ(t.refused("item.set_course", {{"orderItemId", cola}, {"course", 1}}), "accepted");
  EXPECT_EQ(t.refused("item.note", {{"orderItemId", cola}, {"note", "cold"}}), "accepted");
  EXPECT_EQ(t.refused("item.remove", {{"orderItemId", cola}}), "accepted");
}

TEST(ItemSetCourse, MovesTheLineBetweenCourses) {
  Changes t;
  // The range is checked before the line is looked for.
  for (int course : {0, 21})
    EXPECT_EQ(t.refused("item.set_course", {{"orderItemId", "zz"}, {"course", course}}),
              "INVARIANT a course is a number from 1 to 20");
  // The burger was added without a course, so asking for null changes nothing and is refused, just
  // as repeating course 20 is below.
  EXPECT_EQ(t.refused("item.set_course", {{"orderItemId", t.burger}, {"course", nullptr}}),
            "ILLEGAL_STATE the line is already in that course");
  EXPECT_EQ(t.events_of("item.set_course", {{"orderItemId", t.burger}, {"course", 20}}).at(0),
            Json::parse(R"({"orderItemId":")" + t.burger + R"(","course":20})"));
  EXPECT_EQ(t.refused("item.set_course", {{"orderItemId", t.burger}, {"course", 20}}),
            "ILLEGAL_STATE the line is already in that course");
  // Leaving every course is written as null.
  EXPECT_EQ(t.events_of("item.set_course", {{"orderItemId", t.burger}}).at(0),
            Json::parse(R"({"orderItemId":")" + t.burger + R"(","course":null})"));
  // Here "null" is the helper's text for a NULL column, so the course is really cleared and not
  // set to 0.
  EXPECT_EQ(t.column(t.burger, "course"), "null");
}

TEST(ItemNote, RecordsTheNoteAsSent) {
  Changes t;
  // Surrounding spaces are kept, and sending the same note twice stores a second event, unlike a
  // repeated course. The empty note is stored as an empty string, not as NULL.
  for (const char* note : {" well done ", " well done ", ""}) {
    EXPECT_EQ(t.events_of("item.note", {{"orderItemId", t.burger}, {"note", note}}).at(0)["note"], note);
    EXPECT_EQ(t.column(t.burger, "note"), note);
  }
}

TEST(ItemRemove, RecordsWhatWasTakenOffAtItsStoredTotal) {
  Changes t;
  t.update_line(t.apples, "line_total_minor = 1234");  // no longer what the price gives
  // The discount of 100 does not reduce the amount recorded on removal, which stays at the stored
  // 1234. Its row must disappear together with the line.
  t.discount_line(t.order, t.apples, 100);
  Json measured = t.events_of("item.remove", {{"orderItemId", t.apples}}).at(0);
  EXPECT_EQ(measured, Json::parse(R"({"orderItemId":")" + t.apples +
                                  R"(","name":"apples","qty":1,"qtyMilli":1000,"measure":"kg",)"
                                  R"("amountMinor":1234,"removedByStaffId":"ana"})"));
  EXPECT_EQ(t.one("SELECT COUNT(*) FROM order_items WHERE id = " + support::lit(t.apples)), "0");
  EXPECT_EQ(t.one("SELECT COUNT(*) FROM discounts WHERE order_item_id = " + support::lit(t.apples)), "0");
  EXPECT_EQ(t.refused("item.remove", {{"orderItemId", t.apples}}),
            "NOT_FOUND order item " + t.apples + " not found");

  // The two keys that describe a measure are left out for a line sold by the piece, so a reader of
  // this event has to check for them.
  Json piece = t.events_of("item.remove", {{"orderItemId", t.burger}}).at(0);
  EXPECT_FALSE(piece.contains("qtyMilli"));
  EXPECT_FALSE(piece.contains("measure"));
  EXPECT_EQ(piece["amountMinor"], 1000);
}

TEST(ItemChanges, KeepDiscountsWithinWhatTheyDiscount) {
  Changes t;
  t.events_of("item.set_qty", {{"orderItemId", t.burger}, {"qty", 3}});
  t.discount_line(t.order, t.burger, 2000);
  // Three burgers come to 3000, which covers the discount of 2000, but one comes to 1000 and does
  // not.
  EXPECT_EQ(t.refused("item.set_qty", {{"orderItemId", t.burger}, {"qty", 1}}),
            "INVARIANT line discount of 2000 exceeds the changed line total 1000; remove the "
            "discount first");
  // Two burgers come to exactly 2000. A discount equal to the line total is still allowed; only a
  // larger one is refused.
  EXPECT_EQ(t.refused("item.set_qty", {{"orderItemId", t.burger}, {"qty", 2}}), "accepted");

  // With the line discount taken off, an order discount of 2500 on lines of 2000 + 1999: a cut
  // that keeps the lines above it passes, one that takes them below is refused, and so is
  // removing the apples.
  t.exec("UPDATE discounts SET removed = 1");
  t.discount_line(t.order, std::nullopt, 2500);
  // 600 thousandths at 1999 come to 1199, so the lines make 2000 + 1199 = 3199, still above 2500.
  EXPECT_EQ(t.refused("item.set_qty", {{"orderItemId", t.apples}, {"qty", 1}, {"qtyMilli", 600}}),
            "accepted");
  auto below = [](long long figure) {
    return "INVARIANT order discount of 2500 exceeds what the order's lines and charges would "
           "come to (" + std::to_string(figure) + "); remove the discount first";
  };
  // 100 thousandths come to 199.9, rounded to 200, and 2200 is below 2500. The refusal leaves the
  // line at 600 thousandths for the steps that follow.
  EXPECT_EQ(t.refused("item.set_qty", {{"orderItemId", t.apples}, {"qty", 1}, {"qtyMilli", 100}}),
            below(2000 + 200));
  EXPECT_EQ(t.refused("item.remove", {{"orderItemId", t.apples}}), below(2000));
  EXPECT_EQ(t.refused("item.set_qty", {{"orderItemId", t.apples}, {"qty", 1}, {"qtyMilli", 9000}}),
            "accepted");
}

}  // namespace change_test
