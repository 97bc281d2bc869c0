// What the kitchen events write: tickets and their lines, the ticket status that follows the
// lines, recalls and reverts, calls on tickets and missed prints. The order and its lines are laid
// down directly, so these tests need no order arm.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "projection/arms_kitchen.hpp"
#include "support/live_log.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace kitchen_arms_test {
namespace support = corvanto::support;
using support::Json;
using support::Rows;

constexpr const char* N = "NULL";

struct KitchenArms : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  support::LiveLog log{conn};

  KitchenArms() { support::add_order(venue, "o1"); }

  void lines_of_order(std::initializer_list<const char*> ids) {
    for (const char* id : ids) support::add_line(venue, id, "o1");
  }
  void void_line(const std::string& id) {
    venue.exec("UPDATE order_items SET status = 'voided' WHERE id = '" + id + "'");
  }

  corvanto::records::Event fire(const std::string& ticket, std::vector<std::string> lines,
                                Json extra = Json::object()) {
    Json p = {{"ticketId", ticket},
              {"station", "grill"},
              {"orderItemIds", lines},
              {"firedByStaffId", "s1"}};
    p.update(extra);
    return log.add("ticket.fired", p, "o1");
  }
  corvanto::records::Event bump(const std::string& ticket, const char* to,
                                std::optional<std::vector<std::string>> lines = {}) {
    Json p = {{"ticketId", ticket}, {"to", to}, {"bumpedByStaffId", "kds"}};
    if (lines) p["orderItemIds"] = *lines;
    return log.add("ticket.bumped", p);
  }
  corvanto::records::Event bump_item(const std::string& ticket, const std::string& line,
                                     const char* to) {
    return log.add(
        "ticket.item_bumped",
        {{"ticketId", ticket}, {"orderItemId", line}, {"to", to}, {"bumpedByStaffId", "kds"}});
  }
  corvanto::records::Event revert(const std::string& ticket, const char* to,
                                  std::optional<std::string> line = {}) {
    Json p = {{"ticketId", ticket}, {"to", to}, {"revertedByStaffId", "kds"}};
    if (line) p["orderItemId"] = *line;
    return log.add("ticket.reverted", p);
  }

  // status, started_at, ready_at, served_at, recalled_at
  Rows ticket(const std::string& id) {
    return support::rows(conn,
                         "SELECT status, started_at, ready_at, served_at, recalled_at "
                         "FROM kds_tickets WHERE id = '" +
                             id + "'");
  }
  // order_item_id, kitchen_state, started_at, ready_at, served_at
  Rows lines(const std::string& ticket_id) {
    return support::rows(conn,
                         "SELECT order_item_id, kitchen_state, started_at, ready_at, "
                         "served_at FROM kds_ticket_items WHERE ticket_id = '" +
                             ticket_id + "' ORDER BY rowid");
  }
};

TEST_F(KitchenArms, FiringWritesTheTicketItsLinesAndTheirHoldsAndFiresPendingLines) {
  lines_of_order({"l1", "l2", "l3"});
  venue.exec("UPDATE order_items SET status = 'fired' WHERE id = 'l3'");  // already on a ticket
  // The first hold naming a line counts; a line without one waits for nothing.
  auto fired =
      fire("t1", {"l2", "l1", "l3"},
           {{"course", 2},
            {"holds",
             {{{"orderItemId", "l2"}, {"minutes", 7}}, {{"orderItemId", "l2"}, {"minutes", 9}}}}});
  EXPECT_EQ(support::rows(conn,
                          "SELECT id, order_id, station, status, course, fired_at, "
                          "started_at, ready_at, served_at, print_failed_at, recalled_at "
                          "FROM kds_tickets"),
            (Rows{{"t1", "o1", "grill", "new", "2", fired.created_at, N, N, N, N, N}}));
  EXPECT_EQ(support::rows(conn,
                          "SELECT order_item_id, kitchen_state, hold_minutes, started_at "
                          "FROM kds_ticket_items ORDER BY rowid"),
            (Rows{{"l2", "new", "7", N}, {"l1", "new", N, N}, {"l3", "new", N, N}}));
  EXPECT_EQ(support::rows(conn, "SELECT id, status, updated_at FROM order_items ORDER BY id"),
            (Rows{{"l1", "fired", fired.created_at},
                  {"l2", "fired", fired.created_at},
                  {"l3", "fired", "t"}}));

  fire("t2", {"l9"});  // a line with no order row still gets its ticket line
  EXPECT_EQ(support::one(conn, "SELECT course IS NULL FROM kds_tickets WHERE id = 't2'"), "1");
  EXPECT_EQ(lines("t2"), (Rows{{"l9", "new", N, N, N}}));
}

TEST_F(KitchenArms, FiringRefusesWhatCannotBeATicket) {
  lines_of_order({"l1"});
  Json payload = {
      {"ticketId", "t1"}, {"station", "grill"}, {"orderItemIds", {"l1"}}, {"firedByStaffId", "s1"}};
  auto no_order = log.next("ticket.fired", payload);
  auto missing = log.store(no_order);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(),
            fmt::format("ticket.fired (epoch 1, seq {}) has no orderId", no_order.seq));

  Json twice = payload;
  twice["orderItemIds"] = {"l1", "l1"};
  auto failed = log.store(log.next("ticket.fired", twice, std::string("o1")));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with("db: UNIQUE constraint failed"))
      << failed.error().display();

  auto bad =
      log.next("ticket.fired", {{"ticketId", "t1"}, {"station", "grill"}}, std::string("o1"));
  auto undecoded = log.store(bad);
  ASSERT_FALSE(undecoded);
  EXPECT_EQ(undecoded.error().display(),
            fmt::format("bad payload for ticket.fired (epoch 1, seq {}): missing field "
                        "`orderItemIds`",
                        bad.seq));

  // Nothing of the failed events stayed behind.
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM kds_tickets"), "0");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM kds_ticket_items"), "0");
  EXPECT_EQ(support::one(conn, "SELECT status FROM order_items WHERE id = 'l1'"), "pending");
}

// The ticket status from the states of its lines; a voided line, a line without an order row and a
// state text that is no state do not count.
TEST_F(KitchenArms, TicketStatusFollowsItsCountedLines) {
  struct Case {
    std::vector<const char*> states;  // one line each; "voided:" marks a voided order line
    const char* status;               // the ticket's status after deriving
    const char* stamped;              // the column stamped with the instant, or none
  };
  const Case cases[] = {
      {{"new", "new"}, "new", nullptr},
      {{"new", "ready"}, "in_progress", "started_at"},
      {{"new", "served"}, "in_progress", "started_at"},
      {{"in_progress", "ready"}, "in_progress", "started_at"},
      {{"ready", "served"}, "ready", "ready_at"},
      {{"ready", "ready"}, "ready", "ready_at"},
      {{"served", "served"}, "served", "served_at"},
      {{"served", "voided:new"}, "served", "served_at"},
      {{"cooking", "ready"}, "ready", "ready_at"},
      {{"ghost:new", "ready"}, "ready", "ready_at"},
      // Nothing counts: the ticket keeps the status it had.
      {{"voided:ready"}, "held", nullptr},
      {{"cooking"}, "held", nullptr},
  };
  const std::string at = "2025-03-01T11:00:00.000Z";
  int n = 0;
  for (const auto& c : cases) {
    const std::string ticket_id = "t" + std::to_string(++n);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < c.states.size(); ++i)
      ids.push_back(ticket_id + "-l" + std::to_string(i));
    for (const auto& id : ids) support::add_line(venue, id, "o1");
    fire(ticket_id, ids);
    venue.exec("UPDATE kds_tickets SET status = 'held' WHERE id = '" + ticket_id + "'");
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::string state = c.states[i];
      if (state.starts_with("voided:")) {
        void_line(ids[i]);
        state = state.substr(7);
      } else if (state.starts_with("ghost:")) {
        venue.exec("DELETE FROM order_items WHERE id = '" + ids[i] + "'");
        state = state.substr(6);
      }
      venue.exec("UPDATE kds_ticket_items SET kitchen_state = '" + state +
                 "' WHERE order_item_id = '" + ids[i] + "'");
    }
    ASSERT_TRUE(corvanto::projection::derive_ticket_status(conn, ticket_id, at));
    Rows expected{{c.status, N, N, N, N}};
    if (c.stamped) {
      const std::string column = c.stamped;
      expected[0][column == "started_at" ? 1 : column == "ready_at" ? 2 : 3] = at;
    }
    EXPECT_EQ(ticket(ticket_id), expected) << ticket_id;
  }

  // A column already stamped keeps the first time; columns of other states are left alone.
  venue.exec("UPDATE kds_tickets SET ready_at = 'first' WHERE id = 't5'");
  ASSERT_TRUE(corvanto::projection::derive_ticket_status(conn, "t5", "later"));
  EXPECT_EQ(ticket("t5"), (Rows{{"ready", N, "first", N, N}}));
}

TEST_F(KitchenArms, BumpsMoveLinesAndTheTicketFollows) {
  lines_of_order({"l1", "l2", "l3"});
  fire("t1", {"l1", "l2", "l3"});

  // Two of three ready: the ticket is started, not ready.
  auto first = bump("t1", "ready", std::vector<std::string>{"l1", "l2"});
  EXPECT_EQ(ticket("t1"), (Rows{{"in_progress", first.created_at, N, N, N}}));
  EXPECT_EQ(lines("t1"), (Rows{{"l1", "ready", N, first.created_at, N},
                               {"l2", "ready", N, first.created_at, N},
                               {"l3", "new", N, N, N}}));

  // The third one makes it ready; started_at keeps its first value.
  auto third = bump_item("t1", "l3", "ready");
  EXPECT_EQ(ticket("t1"), (Rows{{"ready", first.created_at, third.created_at, N, N}}));

  // A bump to "new" writes nothing, not even a status.
  venue.exec("UPDATE kds_tickets SET status = 'held' WHERE id = 't1'");
  bump("t1", "new");
  bump_item("t1", "l1", "new");
  EXPECT_EQ(ticket("t1")[0][0], "held");
  EXPECT_EQ(lines("t1")[0], (std::vector<std::string>{"l1", "ready", N, first.created_at, N}));
  // A line not on the ticket moves nothing, but the status is derived again.
  bump_item("t1", "elsewhere", "served");
  EXPECT_EQ(ticket("t1"), (Rows{{"ready", first.created_at, third.created_at, N, N}}));

  // A whole-ticket bump passes a voided line by, and the voided line does not hold it back.
  void_line("l2");
  auto served = bump("t1", "served");
  EXPECT_EQ(ticket("t1"),
            (Rows{{"served", first.created_at, third.created_at, served.created_at, N}}));
  EXPECT_EQ(lines("t1"), (Rows{{"l1", "served", N, first.created_at, served.created_at},
                               {"l2", "ready", N, first.created_at, N},
                               {"l3", "served", N, third.created_at, served.created_at}}));

  // A named voided line moves all the same; a bump overwrites the line's column.
  auto again = bump("t1", "served", std::vector<std::string>{"l2", "l1"});
  EXPECT_EQ(lines("t1")[0][4], again.created_at);
  EXPECT_EQ(lines("t1")[1][1], "served");
  // An empty list moves nothing but the ticket's status is still derived.
  venue.exec("UPDATE kds_tickets SET status = 'new' WHERE id = 't1'");
  bump("t1", "ready", std::vector<std::string>{});
  EXPECT_EQ(ticket("t1")[0][0], "served");
}

// The ticket takes the lowest state among its lines that count, not the state it was bumped to:
// only when a line moved is that the same.
TEST_F(KitchenArms, AWholeTicketBumpLeavesTheTicketAtItsLowestCountedLine) {
  lines_of_order({"l1", "l2", "l3"});
  fire("t1", {"l1", "l2", "l3"});
  auto served = bump("t1", "served", std::vector<std::string>{"l1"});
  venue.exec("UPDATE kds_ticket_items SET kitchen_state = 'unknown' WHERE order_item_id = 'l3'");

  // l2 moves and l1 is further on: "ready", the state bumped to.
  auto ready = bump("t1", "ready");
  EXPECT_EQ(ticket("t1"), (Rows{{"ready", served.created_at, ready.created_at, N, N}}));
  EXPECT_EQ(lines("t1"), (Rows{{"l1", "served", N, N, served.created_at},
                               {"l2", "ready", N, ready.created_at, N},
                               {"l3", "unknown", N, N, N}}));

  // Nothing moves: l2 is voided, l1 is past "ready" and l3 is in no state. The ticket is
  // "served", its lowest counted line, though it was bumped to "ready".
  void_line("l2");
  venue.exec("UPDATE kds_tickets SET status = 'new', ready_at = NULL WHERE id = 't1'");
  auto again = bump("t1", "ready");
  EXPECT_EQ(ticket("t1"), (Rows{{"served", served.created_at, N, again.created_at, N}}));
}

TEST_F(KitchenArms, RecallBringsServedLinesBackToReady) {
  lines_of_order({"l1", "l2", "l3"});
  fire("t1", {"l1", "l2", "l3"});
  auto ready = bump("t1", "ready");
  void_line("l3");
  bump("t1", "served", std::vector<std::string>{"l1", "l3"});
  bump_item("t1", "l2", "served");
  ASSERT_EQ(ticket("t1")[0][0], "served");

  auto recalled = log.add("ticket.recalled", {{"ticketId", "t1"}, {"recalledByStaffId", "s1"}});
  EXPECT_EQ(ticket("t1"), (Rows{{"ready", N, ready.created_at, N, recalled.created_at}}));
  // The voided line comes back too.
  EXPECT_EQ(lines("t1"), (Rows{{"l1", "ready", N, ready.created_at, N},
                               {"l2", "ready", N, ready.created_at, N},
                               {"l3", "ready", N, ready.created_at, N}}));

  // Served again: a fresh served_at.
  auto again = bump("t1", "served");
  EXPECT_EQ(ticket("t1"),
            (Rows{{"served", N, ready.created_at, again.created_at, recalled.created_at}}));
}

TEST_F(KitchenArms, RevertsGoOneStepBack) {
  lines_of_order({"l1", "l2", "l3"});
  fire("t1", {"l1", "l2", "l3"});
  auto started = bump("t1", "in_progress");
  auto ready = bump("t1", "ready");

  // One line back: its ready_at is emptied and the ticket is derived again; the ticket's own
  // ready_at stays.
  revert("t1", "in_progress", "l1");
  EXPECT_EQ(lines("t1")[0],
            (std::vector<std::string>{"l1", "in_progress", started.created_at, N, N}));
  EXPECT_EQ(ticket("t1"), (Rows{{"in_progress", started.created_at, ready.created_at, N, N}}));

  // The whole ticket back to "in_progress": set outright, not derived, even with a line behind
  // it; every counted line goes with it, a voided one stays.
  venue.exec(
      "UPDATE kds_ticket_items SET kitchen_state = 'new', started_at = NULL "
      "WHERE order_item_id = 'l2'");
  void_line("l3");
  revert("t1", "in_progress");
  EXPECT_EQ(ticket("t1"), (Rows{{"in_progress", started.created_at, N, N, N}}));
  EXPECT_EQ(lines("t1"), (Rows{{"l1", "in_progress", started.created_at, N, N},
                               {"l2", "in_progress", N, N, N},
                               {"l3", "ready", started.created_at, ready.created_at, N}}));

  // Back to "new" empties started_at; back to "served" writes nothing.
  revert("t1", "new");
  EXPECT_EQ(ticket("t1"), (Rows{{"new", N, N, N, N}}));
  EXPECT_EQ(lines("t1")[0], (std::vector<std::string>{"l1", "new", N, N, N}));
  venue.exec("UPDATE kds_ticket_items SET served_at = 'x' WHERE order_item_id = 'l1'");
  revert("t1", "served", "l1");
  revert("t1", "served");
  EXPECT_EQ(ticket("t1"), (Rows{{"new", N, N, N, N}}));
  EXPECT_EQ(lines("t1")[0], (std::vector<std::string>{"l1", "new", N, N, "x"}));

  // A served line back to "ready" empties its served_at, and the ticket is derived from it.
  bump("t1", "served");
  auto back = revert("t1", "ready", "l2");
  EXPECT_EQ(lines("t1")[1][1], "ready");
  EXPECT_EQ(lines("t1")[1][4], N);
  EXPECT_EQ(ticket("t1")[0][0], "ready");
  EXPECT_EQ(ticket("t1")[0][2], back.created_at);
}

TEST_F(KitchenArms, CallsAreRaisedSupersededAndCleared) {
  auto flags = [&] {
    return support::rows(conn,
                         "SELECT id, ticket_id, reason, order_item_ids, raised_at, "
                         "raised_by_staff_id FROM ticket_flags ORDER BY id");
  };
  auto f1 = log.add("ticket.flagged", {{"flagId", "f1"},
                                       {"ticketId", "t1"},
                                       {"orderItemIds", {"l1", "l2"}},
                                       {"reason", "no onions"},
                                       {"flaggedByStaffId", "s1"}});
  auto f2 = log.add("ticket.flagged", {{"flagId", "f2"},
                                       {"ticketId", "t1"},
                                       {"orderItemIds", Json::array()},
                                       {"reason", "odd"},
                                       {"flaggedByStaffId", "kds"}});
  EXPECT_EQ(flags(), (Rows{{"f1", "t1", "no onions", R"(["l1","l2"])", f1.created_at, "s1"},
                           {"f2", "t1", "odd", "[]", f2.created_at, "kds"}}));

  // A whole-ticket call replaces the ones it supersedes; an id already gone is passed over.
  auto f3 = log.add("ticket.flagged", {{"flagId", "f3"},
                                       {"ticketId", "t1"},
                                       {"reason", "rush"},
                                       {"flaggedByStaffId", "s2"},
                                       {"supersedes", {"f1", "f0"}}});
  EXPECT_EQ(flags(), (Rows{{"f2", "t1", "odd", "[]", f2.created_at, "kds"},
                           {"f3", "t1", "rush", N, f3.created_at, "s2"}}));

  // Clearing twice: the second changes nothing.
  for (int i = 0; i < 2; ++i)
    log.add("ticket.flag_cleared",
            {{"flagId", "f2"}, {"ticketId", "t1"}, {"clearedByStaffId", "s1"}});
  EXPECT_EQ(flags(), (Rows{{"f3", "t1", "rush", N, f3.created_at, "s2"}}));
}

TEST_F(KitchenArms, AMissedPrintStandsUntilRecovered) {
  lines_of_order({"l1"});
  fire("t1", {"l1"});
  auto miss = [&] {
    return support::rows(conn, "SELECT print_failed_at, print_failed_printer FROM kds_tickets");
  };
  auto failed = log.add("ticket.print_failed", {{"ticketId", "t1"}, {"printer", "pass"}});
  EXPECT_EQ(miss(), (Rows{{failed.created_at, "pass"}}));
  log.add("ticket.print_recovered", {{"ticketId", "t1"}, {"handled", true}});
  EXPECT_EQ(miss(), (Rows{{N, N}}));
  auto again = log.add("ticket.print_failed", {{"ticketId", "t1"}});
  EXPECT_EQ(miss(), (Rows{{again.created_at, N}}));
  // A ticket with no row changes nothing.
  log.add("ticket.print_failed", {{"ticketId", "t9"}, {"printer", "bar"}});
  log.add("ticket.print_recovered", {{"ticketId", "t9"}});
  EXPECT_EQ(miss(), (Rows{{again.created_at, N}}));
}

}  // namespace kitchen_arms_test
