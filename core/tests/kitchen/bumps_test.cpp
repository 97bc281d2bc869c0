// Bumps: tickets and lines move forward only, the ticket's status follows its counted lines, and
// the first time a ticket reached a state is kept.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kitchen/kitchen_venue.hpp"

namespace bumps_test {

using kitchen_venue::Json;
using kitchen_venue::KitchenVenue;
using kitchen_venue::N;
using kitchen_venue::Rows;
using namespace std::chrono_literals;

struct Bumps : KitchenVenue {
  Bumps() {
    add({{.id = "l1"}, {.id = "l2"}, {.id = "l3"}});
    t = fire().at(0);
  }
  // The time the next command is handled at, one second after the last.
  std::string tick() {
    clock.advance(1s);
    return corvanto::util::rfc3339_millis(clock.now());
  }
  Json bump(const char* to) { return {{"ticketId", t}, {"to", to}}; }
  Json bump(const char* to, std::vector<std::string> lines) {
    return {{"ticketId", t}, {"to", to}, {"orderItemIds", lines}};
  }
  Json bump_item(const char* line, const char* to) {
    return {{"ticketId", t}, {"orderItemId", line}, {"to", to}};
  }
  std::string t;
};

TEST_F(Bumps, OnlyForwardStepsAreTaken) {
  struct Case {
    const char* at;  // the ticket's state before the bump
    const char* to;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"new", "served", nullptr},
      {"ready", "ready", "cannot bump ready \u2192 ready (forward transitions only)"},
      {"ready", "in_progress", "cannot bump ready \u2192 in_progress (forward transitions only)"},
      {"new", "new", "cannot bump new \u2192 new (forward transitions only)"},
      {"in_progress", "ready", nullptr},
  };
  for (const auto& c : cases) {
    exec(
        fmt::format("UPDATE kds_tickets SET status = '{0}'; UPDATE kds_ticket_items SET "
                    "kitchen_state = '{0}'",
                    c.at));
    const std::string label = fmt::format("{} to {}", c.at, c.to);
    if (c.refusal) {
      EXPECT_EQ(refused("ticket.bump", bump(c.to)), std::string("ILLEGAL_STATE ") + c.refusal)
          << label;
      EXPECT_EQ(refused("ticket.bump", bump(c.to, {"l2"})),
                std::string("ILLEGAL_STATE ") + c.refusal)
          << label;
      EXPECT_EQ(refused("ticket.bump_item", bump_item("l3", c.to)),
                std::string("ILLEGAL_STATE ") + c.refusal)
          << label;
    } else {
      EXPECT_EQ(done("ticket.bump", bump(c.to)).size(), 1u) << label;
    }
  }
  // A state that is none of the four is named as it is stored.
  exec(
      "UPDATE kds_tickets SET status = 'held'; UPDATE kds_ticket_items SET kitchen_state = "
      "'Ready'");
  EXPECT_EQ(refused("ticket.bump", bump("served")), "ILLEGAL_STATE ticket is held");
  EXPECT_EQ(refused("ticket.bump", bump("served", {"l1"})), "ILLEGAL_STATE item is Ready");
  EXPECT_EQ(refused("ticket.bump_item", bump_item("l1", "served")), "ILLEGAL_STATE item is Ready");
}

TEST_F(Bumps, TheTicketFollowsItsLinesAndKeepsTheFirstTimeItGotThere) {
  const auto first = tick();
  auto events = done("ticket.bump", bump("ready", {"l1", "l2", "l1"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "ticket.bumped");
  EXPECT_EQ(events[0].order_id, "o1");
  // The list is carried as sent, repeats included.
  EXPECT_EQ(events[0].payload, (Json{{"ticketId", t},
                                     {"to", "ready"},
                                     {"bumpedByStaffId", "s1"},
                                     {"orderItemIds", {"l1", "l2", "l1"}}}));
  EXPECT_EQ(ticket(t), (Rows{{"in_progress", first, N, N}}));

  const auto third = tick();
  events = done("ticket.bump_item", bump_item("l3", "ready"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(
      events[0].payload,
      (Json{{"ticketId", t}, {"orderItemId", "l3"}, {"to", "ready"}, {"bumpedByStaffId", "s1"}}));
  EXPECT_EQ(ticket(t), (Rows{{"ready", first, third, N}}));

  // One line on to served leaves the ticket ready, and its ready_at where it was.
  tick();
  done("ticket.bump_item", bump_item("l1", "served"));
  EXPECT_EQ(ticket(t), (Rows{{"ready", first, third, N}}));

  // A whole-ticket bump has no list in its event.
  const auto served = tick();
  events = done("ticket.bump", bump("served"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].payload.contains("orderItemIds"));
  EXPECT_EQ(ticket(t), (Rows{{"served", first, third, served}}));
}

// A whole-ticket bump moves only the lines still short of its target; a line already there or
// further keeps its state and its times, and a voided line is passed by.
TEST_F(Bumps, AWholeTicketBumpLeavesLinesAtOrPastItsTargetAlone) {
  const auto started = tick();
  done("ticket.bump_item", bump_item("l1", "in_progress"));
  const auto l1_served = tick();
  done("ticket.bump_item", bump_item("l1", "served"));
  done("ticket.bump_item", bump_item("l3", "in_progress"));
  exec("UPDATE order_items SET status = 'voided' WHERE id = 'l2'");
  ASSERT_EQ(ticket(t)[0][0], "in_progress");

  const auto ready = tick();
  done("ticket.bump", bump("ready"));
  EXPECT_EQ(ticket_lines(t), (Rows{{"l1", "served", started, N, l1_served},
                                   {"l2", "new", N, N, N},
                                   {"l3", "ready", l1_served, ready, N}}));
  EXPECT_EQ(ticket(t), (Rows{{"ready", started, ready, N}}));
}

TEST_F(Bumps, NamedLinesMustAllBeOnTheTicketAndMayBeVoided) {
  EXPECT_EQ(refused("ticket.bump", bump("ready", {})), "INVARIANT no dishes to bump");
  add({.id = "other"});
  const auto other = fire().at(0);
  // The first line could move, the second is elsewhere: nothing moves.
  EXPECT_EQ(refused("ticket.bump", bump("ready", {"l1", "other"})),
            "NOT_FOUND item other is not on ticket " + t);
  EXPECT_EQ(ticket_lines(t)[0][1], "new");
  EXPECT_EQ(refused("ticket.bump", {{"ticketId", "nope"}, {"to", "ready"}}),
            "NOT_FOUND ticket nope not found");
  EXPECT_EQ(
      refused("ticket.bump_item", {{"ticketId", "nope"}, {"orderItemId", "l1"}, {"to", "ready"}}),
      "NOT_FOUND item l1 is not on ticket nope");
  EXPECT_EQ(
      refused("ticket.bump_item", {{"ticketId", other}, {"orderItemId", "l1"}, {"to", "ready"}}),
      "NOT_FOUND item l1 is not on ticket " + other);

  // A voided line: named in a ticket bump it moves; bumped alone it is refused, but only once
  // its state would allow the step.
  exec("UPDATE order_items SET status = 'voided' WHERE id = 'l2'");
  EXPECT_EQ(done("ticket.bump", bump("served", {"l2"})).size(), 1u);
  EXPECT_EQ(refused("ticket.bump_item", bump_item("l2", "served")),
            "ILLEGAL_STATE cannot bump served \u2192 served (forward transitions only)");
  exec("UPDATE kds_ticket_items SET kitchen_state = 'ready' WHERE order_item_id = 'l2'");
  EXPECT_EQ(refused("ticket.bump_item", bump_item("l2", "served")),
            "ILLEGAL_STATE that line was voided");

  // The order's own status plays no part.
  exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
  EXPECT_EQ(done("ticket.bump_item", bump_item("l1", "ready")).size(), 1u);
}

}  // namespace bumps_test
