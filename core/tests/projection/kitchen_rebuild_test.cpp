// A rebuild keeps a just-fired ticket in memory while whole-ticket bumps follow it and writes it
// out when anything else comes: every way out of that must leave the rows live application left.
#include <gtest/gtest.h>

#include <string>

#include "projection/rebuild.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace kitchen_rebuild_test {

namespace support = corvanto::support;
using corvanto::records::Json;

Json line(const std::string& id) {
  return {{"orderItemId", id},   {"catalogItemId", "dish"}, {"brand", "main"},
          {"name", "Dish"},      {"nameI18n", ""},          {"qty", 1},
          {"unitPriceMinor", 500}, {"lineTotalMinor", 500},   {"vatBp", 1000},
          {"modifiers", Json::array()}};
}

Json fired(const std::string& ticket, Json lines, Json extra = Json::object()) {
  Json p = {{"ticketId", ticket}, {"station", "grill"}, {"orderItemIds", std::move(lines)},
            {"firedByStaffId", "ana"}};
  p.update(extra);
  return p;
}

Json bump(const std::string& ticket, const std::string& to, Json extra = Json::object()) {
  Json p = {{"ticketId", ticket}, {"to", to}, {"bumpedByStaffId", "kds"}};
  p.update(extra);
  return p;
}

TEST(KitchenRebuild, TicketsHeldThroughTheirBumpsEndAsLiveApplicationLeftThem) {
  support::Venue venue;
  support::LiveLog log(venue.conn());
  log.add("order.opened",
          {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"},
           {"openedByStaffId", "ana"}},
          "o1");
  for (const char* id : {"a1", "a2", "a3", "a4", "a5", "a6"}) log.add("item.added", line(id), "o1");

  // Straight to "ready", skipping "in_progress", then served; a hold on one line.
  log.add("ticket.fired", fired("t1", {"a1", "a2"}, {{"holds", {{{"orderItemId", "a2"}, {"minutes", 4}}}}}),
          "o1");
  log.add("ticket.bumped", bump("t1", "ready"), "o1");
  log.add("ticket.bumped", bump("t1", "served"), "o1");
  // A bump to "new", one forward, one to where the ticket already stands, then a bump of another
  // ticket while this one is held.
  log.add("ticket.fired", fired("t2", {"a3"}), "o1");
  log.add("ticket.bumped", bump("t2", "new"), "o1");
  log.add("ticket.bumped", bump("t2", "in_progress"), "o1");
  log.add("ticket.bumped", bump("t2", "in_progress"), "o1");
  log.add("ticket.bumped", bump("t1", "ready"), "o1");
  // A line already fired on t1 goes on a second ticket with a new one; named lines move.
  log.add("ticket.fired", fired("t3", {"a1", "a4"}), "o1");
  log.add("ticket.bumped", bump("t3", "ready"), "o1");
  log.add("ticket.fired", fired("t4", {"a5"}), "o1");
  log.add("ticket.bumped", bump("t4", "ready", {{"orderItemIds", {"a5"}}}), "o1");
  log.add("ticket.bumped", bump("t4", "served"), "o1");
  // A line voided while its ticket is held is left out of the next bump.
  log.add("ticket.fired", fired("t5", {"a6"}), "o1");
  log.add("ticket.bumped", bump("t5", "in_progress"), "o1");
  log.add("item.voided",
          {{"voidId", "v1"}, {"orderItemId", "a6"}, {"amountMinor", 500}, {"reason", "dropped"},
           {"wasFired", true}, {"voidedByStaffId", "ana"}, {"approvedByStaffId", "mgr"}},
          "o1");
  log.add("ticket.bumped", bump("t5", "ready"), "o1");
  // The log ends with a ticket held.
  log.add("item.added", line("a7"), "o1");
  log.add("ticket.fired", fired("t7", {"a7"}), "o1");
  log.add("ticket.bumped", bump("t7", "in_progress"), "o1");
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the log went wrong before the rebuild";

  const auto live = support::projected_rows(venue.conn());
  auto report = corvanto::projection::rebuild(venue.conn());
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->skipped, 0u);
  EXPECT_EQ(support::projected_rows(venue.conn()), live);
  EXPECT_EQ(support::one(venue.conn(), "SELECT count(*) FROM kds_ticket_items"), "8");
}

}  // namespace kitchen_rebuild_test
