// Sending an order to the kitchen: which pending lines go, which station and ticket each lands
// on, and which quicker dishes wait for the slowest one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kitchen/kitchen_venue.hpp"
#include "util/log.hpp"

namespace send_test {

using kitchen_venue::Json;
using kitchen_venue::Kitchen;
using kitchen_venue::KitchenVenue;
using kitchen_venue::Line;
using kitchen_venue::Rows;

// A ticket's payload without its fresh id, to compare whole.
Json without_id(const corvanto::records::Event& fired) {
  // These checks are non-fatal, so a ticket of the wrong type or order is reported and its payload
  // still goes back to be compared.
  EXPECT_EQ(fired.type, "ticket.fired");
  EXPECT_EQ(fired.order_id, "o1");
  // A copy, because the id is erased below while callers may still need it: the first test
  // compares the ids of two events after passing both through here.
  Json payload = fired.payload;
  EXPECT_TRUE(payload["ticketId"].is_string());
  payload.erase("ticketId");
  return payload;
}

// The expected payload of a fired ticket. An absent course or an absent list of holds leaves its
// key out altogether, so comparing whole payloads also proves that the engine wrote no null
// `course` and no empty `holds`.
Json fired_ticket(const char* station, std::optional<int> course, std::vector<std::string> lines,
                  Json holds = nullptr) {
  // "s1" is the actor `send` falls back to, and `done` names no other, so every ticket fired
  // through `done` carries it.
  Json out{{"station", station}, {"orderItemIds", lines}, {"firedByStaffId", "s1"}};
  if (course) out["course"] = *course;
  if (!holds.is_null()) out["holds"] = holds;
  return out;
}

// `minutes` is how long the line waits before it is started: the longest prep time in the send
// less its own.
Json hold(const char* line, int minutes) { return {{"orderItemId", line}, {"minutes", minutes}}; }

// Two stations; the cold section goes to B, everything else to the first station, A.
void set_up_stations(Kitchen& k) {
  // The only rule matches the cold section, so the grill items fall through to the first station
  // in the list. Swapping A and B in the list would move them.
  k.store("stations", R"([{"id": "A"}, {"id": "B"}])");
  k.store("routing", R"([{"match": {"sectionId": "cold"}, "stationId": "B"}])");
  k.menu({{"steak", "grill", 12},
          {"risotto", "grill", 8},
          {"salad", "cold", 5},
          {"bread", "grill", std::nullopt}});
}

// Follows one order through two sends: first course 1 alone, split over two stations, then
// whatever is still pending.
TEST_F(KitchenVenue, ASendGroupsByStationAndCourseAndHoldsTheQuickerDishes) {
  set_up_stations(*this);
  store("stations.itemTiming", "true");
  // `add` stamps each line one second after the last, so the order written here is the order in
  // which lines appear on the tickets.
  add({{.id = "L1", .item = "steak", .course = 1},
       {.id = "L2", .item = "risotto", .course = 1},
       {.id = "L3", .item = "salad", .course = 1},
       {.id = "L4", .item = "bread", .course = 2}});

  auto events = done("order.send", {{"orderId", "o1"}, {"courses", {1}}});
  // Fatal, since the events are indexed right after.
  ASSERT_EQ(events.size(), 2u);
  // The 12-minute steak sets the pace for both stations.
  EXPECT_EQ(without_id(events[0]),
            fired_ticket("A", 1, {"L1", "L2"}, Json::array({hold("L2", 4)})));
  // The pace is taken over the whole send and not per ticket. The salad is alone at B, yet waits
  // 12 - 5 = 7 minutes for the steak at A, just as the risotto waits 12 - 8 = 4.
  EXPECT_EQ(without_id(events[1]), fired_ticket("B", 1, {"L3"}, Json::array({hold("L3", 7)})));
  // `without_id` dropped the ids, so nothing above would notice two tickets sharing one.
  EXPECT_NE(events[0].payload["ticketId"], events[1].payload["ticketId"]);

  EXPECT_EQ(rows("SELECT id, status FROM order_items ORDER BY id"),
            (Rows{{"L1", "fired"}, {"L2", "fired"}, {"L3", "fired"}, {"L4", "pending"}}));
  // The steak is the slowest line and waits for nothing, which the row keeps as NULL and not as 0.
  EXPECT_EQ(rows("SELECT order_item_id, hold_minutes FROM kds_ticket_items ORDER BY rowid"),
            (Rows{{"L1", "NULL"}, {"L2", "4"}, {"L3", "7"}}));

  // The course left behind goes out with the next send, on a ticket of its own.
  events = done("order.send", {{"orderId", "o1"}});
  ASSERT_EQ(events.size(), 1u);
  // Item timing is still on, but the bread has no prep time, so the ticket carries no `holds` key.
  EXPECT_EQ(without_id(events[0]), fired_ticket("A", 2, {"L4"}));
}

// Runs the same six lines under different stored texts of the switch. Only the first text gives
// holds; the lines themselves and their single ticket stay the same in every case.
TEST(KitchenSend, HoldsNeedTheSwitchStoredExactlyAndPrepMinutesTheCatalogKeeps) {
  struct Case {
    // The setting's raw text as stored; none means the key is not stored at all.
    std::optional<const char*> timing;
    bool holds;
  };
  // The text is compared as it stands. A JSON string, a leading space or capitals all leave the
  // holds off, even where a lenient parser would read the value as true.
  const Case cases[] = {{"true", true},
                        {R"("true")", false},
                        {" true", false},
                        {"TRUE", false},
                        {std::nullopt, false}};
  for (const auto& c : cases) {
    // A new venue for each case, so that neither the fired lines nor the stored switch carry over
    // into the next one.
    Kitchen k;
    k.store("stations", R"([{"id": "A"}])");
    // 601 minutes is no prep time at all; 5 is the longest that counts.
    k.menu({{"slow", "s", 601},
            {"five", "s", 5},
            {"also5", "s", 5},
            {"three", "s", 3},
            {"plain", "s", std::nullopt}});
    if (c.timing) k.store("stations.itemTiming", *c.timing);
    // With 601 ignored the pace is 5 minutes. "b" and "c" would wait 5 - 5 = 0 and get no entry,
    // "d" waits 5 - 3 = 2, and "a", "e" and "f" have no usable prep time, so they go out without a
    // hold.
    k.add({{.id = "a", .item = "slow"},
           {.id = "b", .item = "five"},
           {.id = "c", .item = "also5"},
           {.id = "d", .item = "three"},
           {.id = "e", .item = "plain"},
           {.id = "f", .item = "not-on-the-menu"}});
    auto events = k.done("order.send", {{"orderId", "o1"}});
    ASSERT_EQ(events.size(), 1u);
    const Json expected = c.holds ? fired_ticket("A", std::nullopt, {"a", "b", "c", "d", "e", "f"},
                                                 Json::array({hold("d", 2)}))
                                  : fired_ticket("A", std::nullopt, {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(without_id(events[0]), expected) << c.timing.value_or("(absent)");
  }
}

// Covers how `courses` and `withUncoursed` pick lines together. Tickets come out in the order of
// their first line, and lines of one course share a ticket even when other lines were rung between
// them.
TEST(KitchenSend, CoursesChooseTheLinesAndATicketNeverMixesThem) {
  struct Case {
    const char* name;
    Json payload;
    // An empty list stands for the refusal, so the loop needs no separate flag.
    std::vector<Json> tickets;  // or none: refused
  };
  // The lines are rung c1, u, c2, c1b. Without `courses` everything pending goes, even with
  // `withUncoursed` false, and c1b joins c1's ticket ahead of u. An empty `courses` array is
  // different from a missing one: it selects no course, so only `withUncoursed` can add a line.
  const Case cases[] = {
      {"every line",
       {{"orderId", "o1"}, {"withUncoursed", false}},
       {fired_ticket("kitchen", 1, {"c1", "c1b"}), fired_ticket("kitchen", std::nullopt, {"u"}),
        fired_ticket("kitchen", 2, {"c2"})}},
      {"named course", {{"orderId", "o1"}, {"courses", {2}}}, {fired_ticket("kitchen", 2, {"c2"})}},
      {"with the uncoursed",
       {{"orderId", "o1"}, {"courses", {2}}, {"withUncoursed", true}},
       {fired_ticket("kitchen", std::nullopt, {"u"}), fired_ticket("kitchen", 2, {"c2"})}},
      {"no course, uncoursed",
       {{"orderId", "o1"}, {"courses", Json::array()}, {"withUncoursed", true}},
       {fired_ticket("kitchen", std::nullopt, {"u"})}},
      {"no course", {{"orderId", "o1"}, {"courses", Json::array()}}, {}},
      {"missing course", {{"orderId", "o1"}, {"courses", {3}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kitchen k;  // no stations, no rules: everything goes to "kitchen"
    k.add({{.id = "c1", .course = 1},
           {.id = "u"},
           {.id = "c2", .course = 2},
           {.id = "c1b", .course = 1}});
    if (c.tickets.empty()) {
      EXPECT_EQ(k.refused("order.send", c.payload), "INVARIANT no pending line in those courses");
      // The venue's order and lines are laid down as rows, not as events, so the count is still
      // zero unless the refused send recorded something.
      EXPECT_EQ(k.event_count(), 0);
      continue;
    }
    auto events = k.done("order.send", c.payload);
    // Fatal, so that the loop below cannot index past the expected tickets.
    ASSERT_EQ(events.size(), c.tickets.size());
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(without_id(events[i]), c.tickets[i]);
  }
}

// Sending again is harmless when no course is named: the command succeeds with no events. Naming a
// course is a claim that it has something to send, so the same state is then a refusal.
TEST_F(KitchenVenue, NothingLeftToSendRecordsNothingUnlessCoursesWereNamed) {
  add({.id = "l1", .course = 1});
  ASSERT_EQ(fire().size(), 1u);
  // Taken after the firing, so the check further down covers the empty send and the refused one
  // together.
  const auto stored = event_count();
  EXPECT_TRUE(done("order.send", {{"orderId", "o1"}}).empty());
  EXPECT_EQ(refused("order.send", {{"orderId", "o1"}, {"courses", {1}}}),
            "INVARIANT no pending line in those courses");
  EXPECT_EQ(event_count(), stored);

  corvanto::support::add_order(*this, "o2", "pos", "closed");
  EXPECT_EQ(refused("order.send", {{"orderId", "o2"}}), "ILLEGAL_STATE order o2 is closed");
  EXPECT_EQ(refused("order.send", {{"orderId", "o9"}}), "NOT_FOUND order o9 not found");
  // The whole payload is refused for one unknown key, and the message lists the keys that are
  // accepted.
  EXPECT_EQ(refused("order.send", {{"orderId", "o1"}, {"rush", true}}),
            "INVARIANT invalid order.send payload: unknown field `rush`, expected one of "
            "`orderId`, `courses`, `withUncoursed`");
}

// Fired and voided lines stay behind, as do pending lines of another order.
TEST_F(KitchenVenue, OnlyThisOrdersPendingLinesGoInTheOrderTheyWereRung) {
  corvanto::support::add_order(*this, "o2");
  // Rung in this order; their ids sort the other way.
  add({{.id = "z-first"},
       {.id = "m-fired", .status = "fired"},
       {.id = "k-voided", .status = "voided"},
       {.id = "other-order", .order_id = "o2"},
       {.id = "a-second"}});
  auto events = done("order.send", {{"orderId", "o1"}});
  ASSERT_EQ(events.size(), 1u);
  // Sorting by id would put "a-second" first, so this order can only come from when the lines were
  // rung.
  EXPECT_EQ(without_id(events[0]), fired_ticket("kitchen", std::nullopt, {"z-first", "a-second"}));
  EXPECT_EQ(one("SELECT status FROM order_items WHERE id = 'other-order'"), "pending");
}

// A line with a source needs a prep area to be sent. "unplaced" has none and is skipped without
// failing the send, while "own" has no source and goes to the default "kitchen".
TEST_F(KitchenVenue, OutsideLinesGoOnlyWhereTheirPrepAreaSays) {
  add({{.id = "own"},
       {.id = "unplaced", .source = "platform"},
       {.id = "placed", .prep_area = "bar", .source = "platform"}});
  auto events = done("order.send", {{"orderId", "o1"}});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(without_id(events[0]), fired_ticket("kitchen", std::nullopt, {"own"}));
  // No station is configured, so the prep area is taken as it is.
  EXPECT_EQ(without_id(events[1]), fired_ticket("bar", std::nullopt, {"placed"}));
  // The skipped line keeps its status, so it is not marked as fired without being on a ticket.
  EXPECT_EQ(one("SELECT status FROM order_items WHERE id = 'unplaced'"), "pending");
}

// With stations configured, a prep area counts only if it equals a station id exactly. Otherwise
// the line is routed as if it had none: by a matching rule, or else to the first station.
TEST_F(KitchenVenue, APrepAreaNamingNoConfiguredStationIsRoutedWithAWarning) {
  store("stations", R"([{"id": "grill"}, {"id": "pass"}, {"id": "bar"}])");
  store("routing", R"([{"match": {"catalogItemId": "soup"}, "stationId": "pass"}])");
  // "Bar" differs from "bar" only in case and still does not match. "ruled" keeps the default item
  // "soup", which the routing rule sends to "pass"; the fries match no rule and fall back to
  // "grill".
  add({{.id = "known", .item = "fries", .prep_area = "bar"},
       {.id = "unknown", .item = "fries", .prep_area = "Bar"},
       {.id = "ruled", .prep_area = "terrace"}});
  // Must be in place before the send, since the warnings are logged while the lines are routed.
  corvanto::util::LogCapture capture;
  auto events = done("order.send", {{"orderId", "o1"}});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(without_id(events[0]), fired_ticket("bar", std::nullopt, {"known"}));
  EXPECT_EQ(without_id(events[1]), fired_ticket("grill", std::nullopt, {"unknown"}));
  EXPECT_EQ(without_id(events[2]), fired_ticket("pass", std::nullopt, {"ruled"}));
  // The list is compared whole, so it also shows that "known" was placed without a warning.
  EXPECT_EQ(
      capture.messages("corvanto_pos_core::config"),
      (std::vector<std::string>{
          R"(prep area "Bar" of item main/fries names no configured station; routed to grill)",
          R"(prep area "terrace" of item main/soup names no configured station; routed to pass)"}));
}

}  // namespace send_test
