// The rush mark on an order, calls raised on tickets, and missed kitchen prints.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kitchen/kitchen_venue.hpp"

namespace calls_test {

using kitchen_venue::Json;
using kitchen_venue::KitchenVenue;
using kitchen_venue::N;
using kitchen_venue::Rows;

// Each test gets its own venue with one ticket holding lines a, b and c, already fired, so no call
// or missed print carries over from another test.
struct Calls : KitchenVenue {
  Calls() {
    add({{.id = "a"}, {.id = "b"}, {.id = "c"}});
    t = fire().at(0);
  }
  // Calls are listed by the time they were raised: each is raised a second after the last.
  std::vector<corvanto::records::Event> raise(Json payload) {
    // The clock moves before the command, not after. Two calls raised in the same instant would be
    // sorted by id in standing(), and the expected order could not be written down.
    clock.advance(std::chrono::seconds(1));
    return done("ticket.flag", std::move(payload));
  }
  // The id of the call raised.
  std::string flag(Json lines, const char* reason = "where is it") {
    auto events = raise({{"ticketId", t}, {"orderItemIds", lines}, {"reason", reason}});
    // No event gives an empty id instead of an index past the end, so a caller can test the result
    // with empty().
    return events.empty() ? "" : events[0].payload["flagId"].get<std::string>();
  }
  // The standing calls: id, lines, in the order they were raised.
  Rows standing() {
    // The lines come back as the stored JSON text, so an expected row must match it to the
    // character, order of ids included.
    return rows("SELECT id, order_item_ids FROM ticket_flags ORDER BY raised_at, id");
  }
  std::string t;
};

// ---------------------------------------------------------------------------------------------
// Rush

TEST_F(KitchenVenue, ARushNeedsSomethingInTheKitchenButComesOffWithout) {
  // The permission comes first, even for an order that does not exist.
  EXPECT_EQ(refused("order.set_rush", {{"orderId", "nope"}, {"rush", true}}, "ghost"),
            "FORBIDDEN this account may not order.write");
  // The same missing order sent without naming an account gets past the permission check, and the
  // lookup answers.
  EXPECT_EQ(refused("order.set_rush", {{"orderId", "nope"}, {"rush", true}}),
            "NOT_FOUND order nope not found");
  // The order exists now but nothing has been fired. Taking the mark off fails for another reason,
  // as that path asks only whether the order is a rush.
  EXPECT_EQ(refused("order.set_rush", {{"orderId", "o1"}, {"rush", true}}),
            "ILLEGAL_STATE nothing of this order is in the kitchen");
  EXPECT_EQ(refused("order.set_rush", {{"orderId", "o1"}, {"rush", false}}),
            "ILLEGAL_STATE the order is not a rush");

  add({.id = "l1"});
  const auto t = fire().at(0);
  // A closed order with a ticket still in the kitchen may be rushed.
  exec("UPDATE orders SET status = 'closed'");
  auto events = done("order.set_rush", {{"orderId", "o1"}, {"rush", true}});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "order.rush_set");
  EXPECT_EQ(events[0].order_id, "o1");
  EXPECT_EQ(events[0].payload, (Json{{"rush", true}, {"setByStaffId", "s1"}}));
  // The order keeps the event's own instant, so the row and the event agree to the millisecond.
  EXPECT_EQ(one("SELECT rush_at FROM orders WHERE id = 'o1'"), events[0].created_at);
  // A repeated mark is refused, not quietly accepted.
  EXPECT_EQ(refused("order.set_rush", {{"orderId", "o1"}, {"rush", true}}),
            "ILLEGAL_STATE the order is already a rush");

  // Everything served: no new rush, but the standing one comes off.
  done("ticket.bump", {{"ticketId", t}, {"to", "served"}});
  done("order.set_rush", {{"orderId", "o1"}, {"rush", false}});
  EXPECT_EQ(one("SELECT rush_at FROM orders WHERE id = 'o1'"), N);
  EXPECT_EQ(refused("order.set_rush", {{"orderId", "o1"}, {"rush", true}}),
            "ILLEGAL_STATE nothing of this order is in the kitchen");

  // A voided order is refused before its rush state is looked at.
  exec("UPDATE orders SET status = 'voided', rush_at = 'x'");
  // Three refusals could apply here: the order is voided, its filled rush_at makes it a rush
  // already, and its ticket is served. The message shows that the void is judged first.
  EXPECT_EQ(refused("order.set_rush", {{"orderId", "o1"}, {"rush", true}}),
            "ILLEGAL_STATE order o1 is voided");
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST_F(Calls, ANewCallSupersedesTheCallsItOverlaps) {
  // These two calls share no line, so both stand side by side.
  const auto ab = flag({"a", "b"});
  const auto c = flag({"c"});
  EXPECT_EQ(standing(), (Rows{{ab, R"(["a","b"])"}, {c, R"(["c"])"}}));

  // Sharing line b replaces the first call; line a is left without one.
  auto events = raise({{"ticketId", t}, {"orderItemIds", {"b"}}, {"reason", "b?"}});
  // One event tells the whole change: the replaced call is named under supersedes, with no second
  // event for taking it down.
  ASSERT_EQ(events.size(), 1u);
  const auto b = events[0].payload["flagId"].get<std::string>();
  EXPECT_EQ(events[0].payload, (Json{{"flagId", b},
                                     {"ticketId", t},
                                     {"orderItemIds", {"b"}},
                                     {"reason", "b?"},
                                     {"flaggedByStaffId", "s1"},
                                     {"supersedes", {ab}}}));
  // The replaced call is gone from the table, not marked. What is left is in raising order, c
  // before b.
  EXPECT_EQ(standing(), (Rows{{c, R"(["c"])"}, {b, R"(["b"])"}}));

  // A whole-ticket call stands alone, and the next call replaces it.
  events = raise({{"ticketId", t}, {"orderItemIds", nullptr}, {"reason", "  all  "}});
  ASSERT_EQ(events.size(), 1u);
  const auto all = events[0].payload["flagId"].get<std::string>();
  // Null lines mean the whole ticket, and the event then has no orderItemIds key. The reason is
  // trimmed, and the superseded ids must come in the order they were raised, since JSON arrays
  // compare by position.
  EXPECT_EQ(events[0].payload, (Json{{"flagId", all},
                                     {"ticketId", t},
                                     {"reason", "all"},
                                     {"flaggedByStaffId", "s1"},
                                     {"supersedes", {c, b}}}));
  // A whole-ticket call overlaps any line, so a call for line a alone is enough to replace it.
  const auto a = flag({"a"});
  EXPECT_EQ(standing(), (Rows{{a, R"(["a"])"}}));
  // Nothing superseded: no key.
  events = raise({{"ticketId", t}, {"orderItemIds", {"c"}}, {"reason", "c"}});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].payload.contains("supersedes"));
}

TEST_F(Calls, ACallNeedsAReasonAndItsLinesOnTheTicket) {
  // The ideographic space U+3000 counts as blank too, so trimming that knew only ASCII spaces
  // would let this reason through.
  EXPECT_EQ(
      refused("ticket.flag", {{"ticketId", t}, {"reason", " \t\u3000"}, {"orderItemIds", nullptr}}),
      "INVARIANT a reason is required");
  // An empty list is not the same as null: null calls about the whole ticket, an empty list names
  // nothing and is refused.
  EXPECT_EQ(
      refused("ticket.flag", {{"ticketId", t}, {"orderItemIds", Json::array()}, {"reason", "x"}}),
      "INVARIANT no dishes to call about");
  // Line a is on the ticket, but one stray id refuses the whole call.
  EXPECT_EQ(
      refused("ticket.flag", {{"ticketId", t}, {"orderItemIds", {"a", "z"}}, {"reason", "x"}}),
      "NOT_FOUND item z is not on ticket " + t);
  EXPECT_EQ(
      refused("ticket.flag", {{"ticketId", "nope"}, {"orderItemIds", nullptr}, {"reason", "x"}}),
      "NOT_FOUND ticket nope not found");
  EXPECT_TRUE(standing().empty());
  // A served ticket can still be called about.
  done("ticket.bump", {{"ticketId", t}, {"to", "served"}});
  EXPECT_FALSE(flag({"a"}).empty());
}

TEST_F(Calls, ACallTakenDownIsGoneForGood) {
  const auto first = flag({"a"});
  // Same line as the first call, so the first is superseded here and never cleared by hand.
  const auto second = flag({"a"});
  const auto third = flag({"b"});
  // A superseded call gets the same answer as one already cleared.
  EXPECT_EQ(refused("ticket.flag_clear", {{"flagId", first}}),
            "ILLEGAL_STATE that call is no longer raised");
  auto events = done("ticket.flag_clear", {{"flagId", second}});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].order_id, "o1");
  // The command named only the call; the ticket in the event comes from the call's record.
  EXPECT_EQ(events[0].payload,
            (Json{{"flagId", second}, {"ticketId", t}, {"clearedByStaffId", "s1"}}));
  EXPECT_EQ(refused("ticket.flag_clear", {{"flagId", second}}),
            "ILLEGAL_STATE that call is no longer raised");
  // Clearing the second call does not bring back the first, and the call on line b is untouched.
  EXPECT_EQ(standing(), (Rows{{third, R"(["b"])"}}));
}

// ---------------------------------------------------------------------------------------------
// Missed prints

TEST_F(Calls, EachMissedPrintIsRecordedOnceAndRecoveredOnce) {
  Json failure{{"ticketId", t}, {"printed", false}, {"printer", "  Pass printer  "}};
  EXPECT_EQ(refused("ticket.report_print", {{"ticketId", t}, {"printed", true}}),
            "ILLEGAL_STATE no missed print stands for this ticket");

  auto events = done("ticket.report_print", failure);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "ticket.print_failed");
  EXPECT_EQ(events[0].payload, (Json{{"ticketId", t}, {"printer", "Pass printer"}}));
  EXPECT_EQ(rows("SELECT print_failed_at, print_failed_printer FROM kds_tickets"),
            (Rows{{events[0].created_at, "Pass printer"}}));
  // The second report is refused, so the recorded time stays that of the first failure.
  EXPECT_EQ(refused("ticket.report_print", failure),
            "ILLEGAL_STATE this ticket's missed print is already recorded");

  struct Recovery {
    bool printed;
    bool handled;
    Json event;
  };
  // Either flag set to true ends the failure. The handled key is written only when nothing was
  // printed: with both true, the print wins and the event has just the ticket.
  const Recovery recoveries[] = {
      {true, true, {{"ticketId", t}}},
      {false, true, {{"ticketId", t}, {"handled", true}}},
      {true, false, {{"ticketId", t}}},
  };
  // Failure, recovery, failure: a ticket goes round the cycle again.
  for (const auto& r : recoveries) {
    events = done("ticket.report_print",
                  {{"ticketId", t}, {"printed", r.printed}, {"handled", r.handled}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "ticket.print_recovered");
    EXPECT_EQ(events[0].payload, r.event);
    EXPECT_EQ(rows("SELECT print_failed_at, print_failed_printer FROM kds_tickets"),
              (Rows{{N, N}}));
    // This failure is what the next row recovers from; after the last row one still stands.
    EXPECT_EQ(done("ticket.report_print", {{"ticketId", t}, {"printed", false}}).size(), 1u);
  }
  // The printed field has no default, so leaving it out is an invalid payload even while a failure
  // stands.
  EXPECT_EQ(refused("ticket.report_print", {{"ticketId", t}}),
            "INVARIANT invalid ticket.report_print payload: missing field `printed`");
}

TEST_F(Calls, APrinterNameIsTrimmedAndCutToAHundredCharacters) {
  // Each of these letters takes two bytes in UTF-8, so the name is 300 bytes long and 100
  // characters of it are 200 bytes. A cut by bytes would keep only 50 letters.
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "\u00e9";
  // A blank name and a null one both count as no printer. In the last row the leading space goes
  // before the cut; cutting first would leave 99 letters.
  const struct {
    Json printer;
    Json recorded;  // null: no printer key
  } cases[] = {
      {"   ", nullptr},
      {nullptr, nullptr},
      {std::string(150, 'p'), std::string(100, 'p')},
      {" " + accented, accented.substr(0, 200)},
  };
  for (const auto& c : cases) {
    auto events =
        done("ticket.report_print", {{"ticketId", t}, {"printed", false}, {"printer", c.printer}});
    ASSERT_EQ(events.size(), 1u);
    Json expected{{"ticketId", t}};
    if (!c.recorded.is_null()) expected["printer"] = c.recorded;
    EXPECT_EQ(events[0].payload, expected);
    // The failure must be recovered before the next row, or its report would be refused as already
    // recorded.
    done("ticket.report_print", {{"ticketId", t}, {"printed", true}});
  }
}

}  // namespace calls_test
