// Lines from an outside ticket: pricing without the catalog (with and without a VAT exemption),
// the once-per-order reference, the age gate, and all lines or none.
#include <gtest/gtest.h>

#include "engine/lines/lines.hpp"
#include "orders/till.hpp"

namespace external_items_test {

using corvanto::orders_till::Till;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::support::refusal_of;

// Fields in `more` are added to the line or replace the basic ones. The name is built from the sku
// as given, blanks included, so " cola " yields "Item  cola " with two inner spaces and one
// trailing.
Json ticket_line(const std::string& sku, long long qty, long long price, Json more = Json::object()) {
  Json line = {{"sku", sku}, {"name", "Item " + sku}, {"qty", qty}, {"unitPriceMinor", price}};
  line.update(more);
  return line;
}

// Builds a payload that is valid by default; `more` then overrides header fields such as orderId
// or src, or adds a reference.
Json ticket(const std::string& order_id, Json items, Json more = Json::object()) {
  Json t = {{"orderId", order_id}, {"src", "shop"}, {"source", "webshop"}, {"brand", "main"},
            {"items", std::move(items)}};
  // A header written as {} in the refusal table is a null Json, not an empty object, and update()
  // accepts only objects.
  if (more.is_object()) t.update(more);
  return t;
}

// Kept apart from the gtest classes so that both the plain fixture and the parameterised test can
// use it. The engine has to be started before an order can be opened.
struct TicketTill {
  TicketTill() {
    till.start_engine();
    order = till.open();
  }
  // The stored "item.added" payloads of the command, in order.
  std::vector<Json> added(const Json& payload) {
    // A refused command records a failure and returns an empty list, so callers assert the size
    // before they index into it.
    auto handled = till.send("order.add_external_items", payload);
    if (!handled) {
      ADD_FAILURE() << handled.error().display();
      return {};
    }
    std::vector<Json> out;
    for (const auto& event : handled->events) {
      EXPECT_EQ(event.type, "item.added");
      EXPECT_EQ(event.order_id, payload["orderId"].get<std::string>());
      out.push_back(event.payload);
    }
    return out;
  }
  // Counts the stored events before and after the command, so each refusal checked through here
  // also proves that no line of the ticket was stored, not even one ahead of the faulty line.
  corvanto::records::Rejection refused(const Json& payload) {
    const auto before = till.event_count();
    auto refusal = refusal_of(till.send("order.add_external_items", payload));
    EXPECT_EQ(till.event_count(), before) << "a refused ticket stores nothing";
    return refusal;
  }

  Till till;
  std::string order;
};

struct OutsideTicket : ::testing::Test, TicketTill {};

TEST_F(OutsideTicket, LinesArePricedFromTheTicketWithoutTheCatalog) {
  // Blanks around sku, src, source, brand, reference and prepArea are there to be trimmed, while
  // the note must keep its own. The "extra" fields are unknown to the command and must not reach
  // the stored payload.
  auto lines = added(ticket(order,
                            {ticket_line(" cola ", 3, 500, {{"note", " no ice "}, {"prepArea", " bar "}}),
                             ticket_line("B2", 1, 250, {{"nameI18n", R"({"de":"Brot"})"}, {"vatBp", 700},
                                                        {"prepArea", "  "}, {"extra", 1}})},
                            {{"src", " shop "}, {"source", " webshop "}, {"brand", " main "},
                             {"reference", " T-1 "}, {"extra", true}}));
  ASSERT_EQ(lines.size(), 2u);
  Json first = lines[0];
  // The line's id has no fixed value to compare with, so it is taken out before the whole payload
  // is checked. The exact comparison also catches a field that should not be there.
  first.erase("orderItemId");
  // The total is 3 x 500 = 1500. The catalog id is put together from the trimmed src and sku, and
  // with no nameI18n on the ticket the trimmed name is stored as the English one.
  EXPECT_EQ(first, (Json{{"brand", "main"}, {"catalogItemId", "ext:shop:cola"}, {"externalRef", "T-1"},
                         {"lineTotalMinor", 1500}, {"modifiers", Json::array()}, {"name", "Item  cola"},
                         {"nameI18n", R"({"en":"Item  cola"})"}, {"note", " no ice "}, {"prepArea", "bar"},
                         {"qty", 3}, {"source", "webshop"}, {"toGo", false}, {"unitPriceMinor", 500}}))
      << first.dump();
  EXPECT_EQ(lines[1]["catalogItemId"], "ext:shop:B2");
  EXPECT_EQ(lines[1]["nameI18n"], R"({"de":"Brot"})");
  EXPECT_EQ(lines[1]["vatBp"], 700);
  // A prepArea of blanks only is left out altogether rather than stored as an empty string.
  EXPECT_FALSE(lines[1].contains("prepArea"));
  EXPECT_FALSE(lines[1].contains("vatRemovedMinor"));
  // A take-away order takes its outside lines away too.
  auto take_away = till.send("order.open", {{"orderType", "take_away"}, {"channel", "takeaway"},
                                            {"brand", "main"}});
  ASSERT_TRUE(take_away) << take_away.error().display();
  // The first event of the open command carries the new order's id.
  auto to_go = added(ticket(*take_away->events.at(0).order_id, {ticket_line("A", 1, 100)}));
  ASSERT_EQ(to_go.size(), 1u);
  EXPECT_EQ(to_go[0]["toGo"], true);
  // Projected as lines of the order, in ticket order.
  EXPECT_EQ(till.rows("SELECT catalog_item_id, qty, line_total_minor, source FROM order_items "
                      "WHERE order_id = '" + order + "' ORDER BY created_at, id").size(), 2u);
}

TEST_F(OutsideTicket, AnExemptOrderZeroRatesTheLinesAndTakesVatOutOnlyWhenTheExemptionSaysSo) {
  till.exec("UPDATE orders SET vat_exemption_basis = 'diplomatic', vat_exemption_removes_vat = 1 "
            "WHERE id = '" + order + "'");
  // The gross line is 2 x 1180 = 2360. At 1800 basis points the VAT inside it is 2360 x 1800 /
  // 11800 = 360, which leaves 2000.
  auto removed = added(ticket(order, {ticket_line("W", 2, 1180, {{"vatBp", 1800}})}));
  ASSERT_EQ(removed.size(), 1u);
  // The unit price stays gross, so on such a line the total is no longer quantity times unit
  // price; vatRemovedMinor makes up the difference.
  EXPECT_EQ(removed[0]["unitPriceMinor"], 1180);
  EXPECT_EQ(removed[0]["lineTotalMinor"], 2000);
  EXPECT_EQ(removed[0]["vatRemovedMinor"], 360);
  EXPECT_EQ(removed[0]["vatBp"], 0);
  // The line is taxed at 0, and the rate it would normally have is kept beside it.
  EXPECT_EQ(removed[0]["vatBpNatural"], 1800);

  // The customer's exemption zero-rates the line but leaves its price whole.
  till.exec("UPDATE orders SET vat_exemption_basis = NULL, vat_exemption_removes_vat = 0, "
            "customer_vat_exempt = 1 WHERE id = '" + order + "'");
  // The same line again, now with nothing taken out: 2 x 1180 = 2360. The tickets here carry no
  // reference, so the order accepts the second one.
  auto kept = added(ticket(order, {ticket_line("W", 2, 1180, {{"vatBp", 1800}})}));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["lineTotalMinor"], 2360);
  EXPECT_FALSE(kept[0].contains("vatRemovedMinor"));
  EXPECT_EQ(kept[0]["vatBp"], 0);
  EXPECT_EQ(kept[0]["vatBpNatural"], 1800);
}

TEST_F(OutsideTicket, AReferenceIsTakenOncePerOrderWhileItsLinesRemain) {
  // Sent with blanks and repeated without them, so the guard has to compare trimmed references.
  ASSERT_EQ(added(ticket(order, {ticket_line("A", 1, 100)}, {{"reference", " T-7 "}})).size(), 1u);
  auto again = refused(ticket(order, {ticket_line("A", 1, 100)}, {{"reference", "T-7"}}));
  EXPECT_EQ(again.code, RejectionCode::Invariant);
  EXPECT_EQ(again.message, "ticket T-7 is already on this order");

  // Another order, no reference, or a blank one: no guard.
  const std::string other = till.open();
  EXPECT_EQ(added(ticket(other, {ticket_line("A", 1, 100)}, {{"reference", "T-7"}})).size(), 1u);
  EXPECT_EQ(added(ticket(order, {ticket_line("A", 1, 100)})).size(), 1u);
  EXPECT_EQ(added(ticket(order, {ticket_line("A", 1, 100)}, {{"reference", "  "}})).size(), 1u);
  // Only the last two tickets count: the one without a reference and the one with a blank
  // reference, which is stored as none. The lines on both orders that came with T-7 carry it in
  // their payload.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM order_events WHERE type = 'item.added' AND "
                     "json_extract(payload, '$.externalRef') IS NULL"), "2");

  // Once its lines have left the order the ticket may come again.
  till.exec("DELETE FROM order_items WHERE order_id = '" + order +
            "' AND id IN (SELECT json_extract(payload, '$.orderItemId') FROM order_events "
            "WHERE json_extract(payload, '$.externalRef') = 'T-7')");
  // The delete above removed the lines but left their events in the log, so the guard must look at
  // the lines still on the order and not at past events alone.
  EXPECT_EQ(added(ticket(order, {ticket_line("A", 1, 100)}, {{"reference", "T-7"}})).size(), 1u);
}

TEST_F(OutsideTicket, TheReferenceLookUpUsesItsIndex) {
  std::string plan;
  // Explains the engine's own SQL constant instead of a copy. SQLite uses an index on an
  // expression only when the query writes that expression the same way, so a small rewording of
  // either one could lose the index.
  for (const auto& row : till.rows(std::string("EXPLAIN QUERY PLAN ") +
                                   corvanto::engine::lines::ticket_reference_lines_sql))
    for (const auto& cell : row) plan += cell + "\n";
  // Both terms must appear: the order id and the indexed expression, which SQLite prints as
  // <expr>. Matching on the order id alone would not pass.
  EXPECT_NE(plan.find("idx_order_events_external_ref (order_id=? AND <expr>=?)"), std::string::npos)
      << plan;
}

TEST_F(OutsideTicket, TheLargestMinimumAgeMustBeVerified) {
  // One ticket with limits of 16 and 18 and a line with none; the largest, 18, decides for all
  // three lines.
  const Json ages = {ticket_line("beer", 1, 400, {{"minimumAge", 16}}),
                     ticket_line("gin", 1, 900, {{"minimumAge", 18}}), ticket_line("nuts", 1, 200)};
  auto unverified = refused(ticket(order, ages));
  EXPECT_EQ(unverified.message, "this ticket needs an age check for 18+");
  // A check for 16 is accepted by itself but does not cover the 18 that the ticket needs.
  ASSERT_TRUE(till.send("order.verify_age", {{"orderId", order}, {"minimumAge", 16}, {"method", "id"}}));
  EXPECT_EQ(refused(ticket(order, ages)).message, "this ticket needs an age check for 18+");
  ASSERT_TRUE(till.send("order.verify_age", {{"orderId", order}, {"minimumAge", 18}, {"method", "id"}}));
  EXPECT_EQ(added(ticket(order, ages)).size(), 3u);

  // A new order is needed here because the first one is already verified for 18 and would let the
  // line through anyway. A minimum age of 0 asks for no check.
  const std::string fresh = till.open();
  EXPECT_EQ(added(ticket(fresh, {ticket_line("tea", 1, 300, {{"minimumAge", 0}})})).size(), 1u);
}

// One row of the refusal table: the ticket's lines, the header fields laid over the default
// ticket, and the exact code and message expected.
struct TicketRefusal {
  const char* name;
  // gtest finds this by argument-dependent lookup and prints the row's name in its messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const TicketRefusal& c, std::ostream* os) { *os << c.name; }
  Json items;
  Json header;
  RejectionCode code;
  const char* message;
};

class OutsideTicketRefusals : public ::testing::TestWithParam<TicketRefusal> {};

// The whole ticket is refused at the first failing check, in the order: order, header, emptiness,
// reference, age, then the lines one by one.
TEST_P(OutsideTicketRefusals, RefuseTheWholeTicket) {
  const auto& c = GetParam();
  // This suite does not inherit the till, so each row builds a new one and cannot be affected by
  // the row before it.
  TicketTill fixture_like;
  auto& till = fixture_like.till;
  // Puts the reference DUP on the order first, for the row that repeats it. The other rows send no
  // reference and so pass that check.
  ASSERT_TRUE(till.send("order.add_external_items",
                        ticket(fixture_like.order, {ticket_line("A", 1, 100)}, {{"reference", "DUP"}})));
  Json payload = ticket(fixture_like.order, c.items, c.header);
  // Only the closed_order row names this order. It is added before refused() takes its event
  // count, so that setting it up cannot disturb the comparison.
  if (payload["orderId"] == "closed") {
    corvanto::support::add_order(till, "closed", "pos", "closed");
  }
  auto refusal = fixture_like.refused(payload);
  EXPECT_EQ(refusal.code, c.code);
  EXPECT_EQ(refusal.message, c.message);
}

// Used to push totals out of range. 9999 x kHuge is about 9.0e19, beyond a signed 64-bit integer,
// whose maximum is about 9.22e18. 1000 x kHuge is about 9.007e18 and still fits, but two such
// lines together do not.
const long long kHuge = 9007199254740991LL;  // the largest amount a payload may carry

// Some rows carry two faults to pin the order of the checks: blank_brand also has no items, and
// duplicate_before_age_and_lines also has an unverified age and a quantity of 0. When a check is
// moved, these rows show it by their message. qty_zero sends " S1 " and expects "S1", so messages
// quote the trimmed sku. The row names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OutsideTicketRefusals,
    ::testing::Values(
        TicketRefusal{"unknown_order", {ticket_line("A", 1, 1)}, {{"orderId", "nope"}},
                      RejectionCode::NotFound, "order nope not found"},
        TicketRefusal{"closed_order", {ticket_line("A", 1, 1)}, {{"orderId", "closed"}},
                      RejectionCode::IllegalState, "order closed is closed"},
        TicketRefusal{"blank_src", {ticket_line("A", 1, 1)}, {{"src", "   "}}, RejectionCode::Invariant,
                      "src, source and brand are required"},
        TicketRefusal{"blank_brand", Json::array(), {{"brand", "\t"}}, RejectionCode::Invariant,
                      "src, source and brand are required"},
        TicketRefusal{"no_items", Json::array(), {}, RejectionCode::Invariant,
                      "a ticket with no items adds nothing"},
        TicketRefusal{"duplicate_before_age_and_lines",
                      {ticket_line("A", 0, 1, {{"minimumAge", 18}})}, {{"reference", " DUP "}},
                      RejectionCode::Invariant, "ticket DUP is already on this order"},
        TicketRefusal{"age_before_lines", {ticket_line("A", 0, 1, {{"minimumAge", 21}})}, {},
                      RejectionCode::Invariant, "this ticket needs an age check for 21+"},
        TicketRefusal{"blank_name_on_the_second_of_three",
                      {ticket_line("A", 1, 1), ticket_line("B", 1, 1, {{"name", " "}}), ticket_line("C", 1, 1)},
                      {}, RejectionCode::Invariant, "every line needs a sku and a name"},
        TicketRefusal{"blank_sku", {ticket_line(" ", 1, 1)}, {}, RejectionCode::Invariant,
                      "every line needs a sku and a name"},
        TicketRefusal{"qty_zero", {ticket_line(" S1 ", 0, 1)}, {}, RejectionCode::Invariant,
                      "S1: qty must be positive"},
        TicketRefusal{"qty_over_limit", {ticket_line("S1", 10000, 1)}, {}, RejectionCode::Invariant,
                      "qty may not exceed 9999 on one line"},
        TicketRefusal{"negative_price", {ticket_line("S1", 1, -1)}, {}, RejectionCode::Invariant,
                      "S1: price must be non-negative"},
        TicketRefusal{"line_overflow", {ticket_line("S1", 9999, kHuge)}, {}, RejectionCode::Invariant,
                      "line total is too large to be money"},
        TicketRefusal{"ticket_overflow",
                      {ticket_line("S1", 1000, kHuge), ticket_line("S2", 1000, kHuge)}, {},
                      RejectionCode::Invariant, "line total is too large to be money"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace external_items_test
