// Receiving and accepting platform orders as the intake service submits them: each order once,
// hostile documents refused, and the accepted local order carrying exactly what the platform
// charged, lines stamped as at the till and fired to their stations.
#include <string>

#include <gtest/gtest.h>

#include "platform_venue.hpp"

namespace platform_intake_test {

using platform_venue::Json;
using platform_venue::platform_document;
using platform_venue::platform_line;
using platform_venue::PlatformVenue;

// The table goes through one venue, so what is stored at the end shows which documents were taken.
// The second half submits one more order several times.
TEST(PlatformReceive, RefusesWhatCannotBeBookedAndTakesEachOrderOnce) {
  PlatformVenue venue;
  const auto one = Json::array({platform_line("l1", 1, 500)});
  struct Case {
    const char* name;
    Json document;
    const char* outcome;
  };
  // Two hundred arrays around an empty one. It sits under a key of a line, so the limit on depth
  // has to apply to the whole document and not just to the fields that are read.
  Json deep = Json::array();
  for (int i = 0; i < 200; ++i) deep = Json::array({deep});
  // Expected outcomes are complete messages, so rewording one means changing it here. Limits are
  // tested from both sides, as with 9999 and 10000 pieces. In q4 the first line is over the
  // ceiling and the second is zero, and the answer is about the zero: that rule is applied to the
  // lines before the ceiling is. Currencies are compared after trimming and without regard to
  // case. The line of q12 comes to 2 × 4503599627370496 = 2^53, which is taken here and refused
  // when the order is accepted.
  const Case cases[] = {
      {"9999 pieces", platform_document("q1", Json::array({platform_line("l", 9999, 1)}), 9999),
       "accepted"},
      {"10000 pieces", platform_document("q2", Json::array({platform_line("l", 10000, 1)}), 1),
       "INVARIANT item qty may not exceed 9999"},
      {"no items", platform_document("q3", Json::array(), 0),
       "INVARIANT external order needs items and a non-negative total"},
      {"a zero line before a huge one",
       platform_document("q4", Json::array({platform_line("a", 10000, 1), platform_line("b", 0, 1)}), 1),
       "INVARIANT item qty must be positive, prices non-negative"},
      {"another currency", platform_document("q5", one, 500, {{"currency", " usd "}}),
       "INVARIANT order is priced in USD; this venue's books are in EUR"},
      {"the venue's currency in other letters", platform_document("q6", one, 500, {{"currency", " eur"}}),
       "accepted"},
      {"a note of 4001 characters",
       platform_document("q7", one, 500, {{"customerNote", std::string(4001, 'n')}}),
       "INVARIANT external_order.receive: `customerNote` is over 4000 characters"},
      {"a quantity written 5.0",
       platform_document("q8", Json::array({platform_line("l", 1, 500, {{"qty", 5.0}})}), 500),
       "INVARIANT invalid external_order.receive payload: invalid type: floating point `5.0`, "
       "expected i64"},
      {"a total with a fraction", platform_document("q9", one, 500, {{"totalMinor", 12.5}}),
       "INVARIANT external_order.receive: `totalMinor` is too large to be money (or is not a "
       "whole number)"},
      {"deep nesting in a line", platform_document("q10", Json::array({platform_line("l", 1, 5, {{"x", deep}})}), 5),
       "INVARIANT invalid external_order.receive payload: recursion limit exceeded"},
      {"a line of 2^53 in all", platform_document("q12", Json::array({platform_line("l", 2, 4503599627370496)}), 1),
       "accepted"},
      {"an empty id", platform_document("", one, 500), "INVARIANT a platform order needs its id"},
      {"a blank id", platform_document(" \t", one, 500), "INVARIANT a platform order needs its id"},
      {"a NUL id", platform_document(std::string(1, '\0'), one, 500),
       "INVARIANT a platform order needs its id"},
      {"an id with a control character", platform_document("q\x1b" "13", one, 500),
       "INVARIANT a platform order needs its id"},
      {"an id with a C1 control", platform_document("q\xc2\x85" "13", one, 500),
       "INVARIANT a platform order needs its id"},
      {"a line without a brand in an order without one",
       [&] {
         // Removes the order's brand, so that neither the order nor its line names one.
         auto doc = platform_document("q11", one, 500);
         doc.erase("brand");
         return doc;
       }(),
       "INVARIANT every line needs a brand when the order carries none"},
  };
  // EXPECT and not ASSERT, so one wrong outcome does not hide the cases after it.
  for (const auto& c : cases) EXPECT_EQ(PlatformVenue::outcome(venue.receive(c.document)), c.outcome) << c.name;
  // A refused document leaves nothing behind.
  EXPECT_EQ(venue.one("SELECT group_concat(id, ',') FROM (SELECT id FROM external_orders ORDER BY id)"),
            "q1,q12,q6");
  // Every amount stays below 2^53: a line that comes to it is never booked.
  EXPECT_EQ(PlatformVenue::outcome(venue.accept("q12")), "INVARIANT line total is too large to be money");

  // The same order again: under a new id refused, under its own id the first events.
  auto doc = platform_document("o1", one, 500);
  // A key no record has, put into a line to see whether the stored payload keeps it.
  doc["items"][0]["unknownToUs"] = Json::array();
  auto first = venue.receive(doc);
  ASSERT_TRUE(first);
  // The command's own id and the order's id are checked separately. A new command id makes this a
  // fresh request, which the order already stored turns down.
  EXPECT_EQ(PlatformVenue::outcome(venue.intake("another-id", "external_order.receive", doc)),
            "ILLEGAL_STATE external order already received");
  // Repeating the command is no error: it succeeds, is marked as a duplicate and returns the first
  // events without making new ones.
  auto again = venue.receive(doc);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, corvanto::engine::Handled::Kind::Duplicate);
  EXPECT_EQ(again->events, first->events);
  // Stored as sent, keys the record does not know included.
  EXPECT_EQ(venue.one("SELECT json_extract(payload, '$.items[0].unknownToUs') FROM external_orders WHERE id = 'o1'"), "[]");
  // After three submissions the history still has its single pending entry, stamped with the time
  // of the first event.
  EXPECT_EQ(venue.one("SELECT status || ' ' || state_history FROM external_orders WHERE id = 'o1'"),
            "pending [{\"state\":\"pending\",\"at\":\"" + first->events.at(0).created_at + "\"}]");
}

// A modifier's price can be meant per line or per piece, and the document's total tells which. For
// two pieces at 500 with an extra of 100, per line gives 1000 + 100 = 1100 and per piece 2 × 600 =
// 1200. With the other line of 300 these make 1400 and 1500. When the total fits neither, as with
// 9999, the price is read per piece.
TEST(PlatformAccept, ModifierPricesAreReadTheWayThatAddsUpToTheCharge) {
  struct Case {
    std::int64_t total;
    const char* lines;  // the line totals, in document order
  };
  const Case cases[] = {{1400, "1100 300"}, {1500, "1200 300"}, {9999, "1200 300"}};
  for (const auto& c : cases) {
    // A new venue for each total, because the order id o1 is used again and a second receipt would
    // be refused.
    PlatformVenue venue;
    const auto lines = Json::array(
        {platform_line("l1", 2, 500,
                       {{"modifiers", Json::array({Json{{"name", "extra"}, {"priceDeltaMinor", 100}}})}}),
         platform_line("l2", 1, 300)});
    // Gives back the id of the local order, by which the lines are then found.
    const auto local = venue.accepted(platform_document("o1", lines, c.total));
    EXPECT_EQ(venue.one("SELECT group_concat(line_total_minor, ' ') FROM (SELECT line_total_minor "
                        "FROM order_items WHERE order_id = '" + local + "' ORDER BY external_id)"),
              c.lines)
        << c.total;
    // For 9999 the lines come to 1500, so there is no sum to compare with the charge.
    if (c.total != 9999) {  // the charge is what the lines come to when one reading fits
      EXPECT_EQ(venue.one("SELECT SUM(line_total_minor) FROM order_items WHERE order_id = '" + local + "'"),
                std::to_string(c.total));
    }
  }
}

TEST(PlatformAccept, OpensAnOrdinaryLocalOrderAndFiresItsLinesByStation) {
  PlatformVenue venue;
  // Two stations and one rule: the section "hot" goes to B. Lines that match no rule and still
  // need a kitchen end up at A, as the tickets below show.
  venue.store("stations", R"([{"id":"A"},{"id":"B"}])");
  venue.store("routing", R"([{"match":{"sectionId":"hot"},"stationId":"B"}])");
  // The flour is 250000 thousandths of a gram, which is 250 g or 250 thousandths of a kilo. At
  // 1000 for that quantity the kilo costs 4000. The four lines come to 500 + 900 + 1000 + 2 × 20 =
  // 2440, the total sent with the document.
  const auto lines = Json::array(
      {platform_line("l1", 1, 500, {{"catalogItemId", "soup"}}),
       platform_line("l2", 1, 900, {{"catalogItemId", "grill"}}),
       platform_line("l3", 1, 1000,
                     {{"catalogItemId", "flour"},
                      {"measure", Json{{"quantityMilli", 250000}, {"unit", "g"}}}}),
       platform_line("l4", 2, 20, {{"catalogItemId", "bag"}})});
  ASSERT_TRUE(venue.receive(platform_document("o1", lines, 2440)));
  auto accepted = venue.accept("o1", 15);
  ASSERT_TRUE(accepted) << accepted.error().display();
  // The order of events is part of what is checked: the acceptance, then the local order, its four
  // lines, and last one ticket for each of the two stations.
  EXPECT_EQ(PlatformVenue::kinds(accepted),
            (std::vector<std::string>{"external_order.accepted", "order.opened", "item.added",
                                      "item.added", "item.added", "item.added", "ticket.fired",
                                      "ticket.fired"}));
  // The acceptance event carries the id of the local order it opened, so the id doesn't have to be
  // looked up.
  const std::string local = *accepted->events.at(0).order_id;
  // In SQL, joining text with NULL gives NULL, so the missing order number is replaced by 'none'
  // to keep the row readable.
  EXPECT_EQ(venue.one("SELECT tab_name || '|' || source || '|' || external_ref || '|' || "
                      "COALESCE(order_number, 'none') || '|' || status FROM orders WHERE id = '" + local + "'"),
            "wolt #A12|platform|o1|none|open");
  // The kilo line: one piece of 250 thousandths at the price per kilo the platform charged.
  EXPECT_EQ(venue.one("SELECT qty || ' ' || qty_milli || ' ' || measure || ' ' || unit_price_minor "
                      "|| ' ' || line_total_minor FROM order_items WHERE external_id = 'l3'"),
            "1 250 kg 4000 1000");
  // The bag is on the order and is charged, but has a status of its own because no station
  // prepares it.
  EXPECT_EQ(venue.one("SELECT status FROM order_items WHERE external_id = 'l4'"), "no_kitchen");
  // Station A gets the first and third line, B the second; the bag goes nowhere.
  EXPECT_EQ(venue.one("SELECT group_concat(s, ' ') FROM (SELECT t.station || ':' || "
                      "oi.external_id AS s FROM kds_ticket_items ti JOIN kds_tickets t ON t.id = "
                      "ti.ticket_id JOIN order_items oi ON oi.id = ti.order_item_id "
                      "ORDER BY t.station, oi.external_id)"),
            "A:l1 A:l3 B:l2");
  // The external order is updated along with the local one: it points to it and keeps the 15
  // minutes given on acceptance.
  EXPECT_EQ(venue.one("SELECT status || ' ' || local_order_id || ' ' || prep_time_minutes FROM "
                      "external_orders WHERE id = 'o1'"),
            "accepted " + local + " 15");
  EXPECT_EQ(PlatformVenue::outcome(venue.accept("o1", 15)), "accepted");  // the replay
  // Under a new command id the acceptance is judged by the order's state and refused, so a second
  // local order can't be opened.
  EXPECT_EQ(PlatformVenue::outcome(venue.intake("again", "external_order.accept", {{"externalOrderId", "o1"}})),
            "ILLEGAL_STATE external order is accepted");
}

// The platform "direct" gives the source "online", where the wolt order above gave "platform".
TEST(PlatformAccept, ADirectOrderIsOpenedAsOnline) {
  PlatformVenue venue;
  const auto local = venue.accepted(platform_document(
      "o1", Json::array({platform_line("l1", 1, 500)}), 500, {{"platform", "direct"}}));
  EXPECT_EQ(venue.one("SELECT source FROM orders WHERE id = '" + local + "'"), "online");
}

TEST(PlatformAccept, ADishIsStampedWithTheStockItsRecipeDrawsAsAtTheTill) {
  PlatformVenue venue;
  const auto local = venue.accepted(platform_document(
      "o1", Json::array({platform_line("l1", 1, 500, {{"catalogItemId", "soup"}}),
                         platform_line("l2", 1, 500)}),
      1000));
  // The same dish is rung up at the till in the same venue, and its stamp serves as the expected
  // value. The two ways of ordering are thereby held to each other and not to a written-out
  // recipe.
  const auto till_order = venue.open();
  ASSERT_TRUE(venue.send("item.add", {{"orderId", till_order}, {"catalogItemId", "soup"},
                                      {"brand", "main"}, {"qty", 1}, {"unitPriceMinor", 500}}));
  const auto till = venue.one("SELECT stock_components FROM order_items WHERE order_id = '" + till_order + "'");
  // Guards the comparison after it: if neither line had been stamped, two empty values would be
  // equal and prove nothing.
  EXPECT_NE(till.find("unit:onion"), std::string::npos) << till;
  EXPECT_EQ(venue.one("SELECT stock_components FROM order_items WHERE external_id = 'l1'"), till);
  // The second line has no catalogue item and so no recipe. Both a NULL and an empty list pass.
  EXPECT_EQ(venue.one("SELECT COALESCE(stock_components, '[]') FROM order_items WHERE external_id = 'l2'"),
            "[]");
}

}  // namespace platform_intake_test
