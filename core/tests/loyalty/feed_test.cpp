// The loyalty feed to the back office: the member and ledger kinds it hands out, whatever else the
// log holds, in log order across epochs after an exclusive cursor, within its limit.
#include <gtest/gtest.h>

#include "support/venue.hpp"

namespace loyalty_feed_test {

using corvanto::support::lit;
using corvanto::support::running_engine;
using corvanto::support::Venue;
using Kinds = std::vector<std::string>;

// Inserts straight into order_events without running a command, so the log can hold kinds and
// epochs in whatever order a test wants. The event id is built from both numbers, e-1-3 for epoch
// 1 and seq 3, so rows with different positions get different ids.
void logged(Venue& venue, std::int64_t epoch, std::int64_t seq, const std::string& type) {
  venue.exec("INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
             "actor_staff_id, device_id, payload, created_at) VALUES (" +
             std::to_string(epoch) + ", " + std::to_string(seq) + ", " + lit("e-" + std::to_string(epoch) + "-" + std::to_string(seq)) +
             ", 'c', '2026-01-01', " + lit(type) + ", 1, NULL, 'system', 'master', '{}', '2026-01-01T10:00:00Z')");
}

// Flattens each event to text such as "1/3 loyalty.earned", so one comparison checks position,
// kind and order together. A failed read fails the expectation and then counts as an empty page,
// so the loop has something to walk.
Kinds page(Venue& venue, std::int64_t epoch, std::int64_t seq, std::int64_t limit) {
  Kinds kinds;
  auto events = venue.engine().feeds().loyalty_outbox(epoch, seq, limit);
  EXPECT_TRUE(events) << events.error().display();
  for (const auto& e : events.value_or(std::vector<corvanto::records::Event>{}))
    kinds.push_back(std::to_string(e.epoch) + "/" + std::to_string(e.seq) + " " + e.type);
  return kinds;
}

TEST(LoyaltyFeed, TheMemberAndLedgerKindsInLogOrderAfterTheCursor) {
  Venue venue(running_engine);
  // Laid out of order: the page follows the log's order, epoch first.
  const std::vector<std::tuple<int, int, std::string>> rows = {
      {2, 1, "loyalty.expired"},        {1, 1, "loyalty.member_enrolled"}, {1, 2, "loyalty.reserved"},
      {1, 3, "loyalty.earned"},         {1, 4, "loyalty.member_synced"},   {1, 5, "loyalty.member_code_set"},
      {1, 6, "order.closed"},           {1, 7, "loyalty.reversed"},        {1, 8, "loyalty.adjusted"},
      {1, 9, "loyalty.member_left"},    {1, 10, "loyalty.entry_synced"},   {1, 11, "customer.created"},
  };
  for (const auto& [epoch, seq, type] : rows) logged(venue, epoch, seq, type);
  // Seven of the twelve rows come out. 1/2, 1/4, 1/6, 1/10 and 1/11 stay behind, so a loyalty
  // prefix alone does not qualify a kind: reserved and the two synced kinds carry it too.
  const Kinds all = {"1/1 loyalty.member_enrolled", "1/3 loyalty.earned",      "1/5 loyalty.member_code_set",
                     "1/7 loyalty.reversed",        "1/8 loyalty.adjusted",    "1/9 loyalty.member_left",
                     "2/1 loyalty.expired"};
  EXPECT_EQ(page(venue, 0, 0, 100), all);
  // A limit of zero means no events, not no limit.
  EXPECT_EQ(page(venue, 0, 0, 0), Kinds{});
  // The limit counts events handed out, not log rows passed over: three gives 1/1, 1/3 and 1/5,
  // although 1/2 and 1/4 lie between them.
  EXPECT_EQ(page(venue, 0, 0, 3), Kinds(all.begin(), all.begin() + 3));
  EXPECT_EQ(page(venue, 1, 1, 100), Kinds(all.begin() + 1, all.end()));
  // The cursor may rest on a row the feed leaves out: after 1/2 the next is still 1/3, the same
  // page as after 1/1.
  EXPECT_EQ(page(venue, 1, 2, 100), Kinds(all.begin() + 1, all.end()));
  // Epoch is compared before seq, so 2/1 comes after 1/9 although its seq is smaller.
  EXPECT_EQ(page(venue, 1, 9, 100), Kinds{"2/1 loyalty.expired"});
  EXPECT_EQ(page(venue, 2, 1, 100), Kinds{});
}

}  // namespace loyalty_feed_test
