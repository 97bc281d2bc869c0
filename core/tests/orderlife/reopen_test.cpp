// Reopening a closed order: only on its own business date by the venue's clock and zone, never
// after goods came back, under the write-off permission or an approval.
#include <gtest/gtest.h>

#include "orderlife/order_rows.hpp"

namespace reopen_test {

using corvanto::orderlife_rows::line_row;
using corvanto::orderlife_rows::order_row;
using corvanto::orders_till::approval;
using corvanto::orders_till::kMiaPin;
using corvanto::orders_till::Till;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::support::refusal_of;

// Builds the command payload; keys in `more` override the defaults, which is how a test sends an
// empty reason, an approval or an unknown field.
Json reopen(const std::string& order_id, Json more = Json::object()) {
  Json payload = {{"orderId", order_id}, {"reason", "wrong card"}};
  payload.update(more);
  return payload;
}

// A moment on the clock set against an order's business date. `now` is in UTC, while order_date is
// a date as the venue counts it.
struct BusinessDay {
  const char* name;
  friend void PrintTo(const BusinessDay& c, std::ostream* os) { *os << c.name; }
  const char* now;
  const char* order_date;
  // False covers past and future dates alike; both are refused with the same message.
  bool reopens;
};

class ReopenBusinessDay : public ::testing::TestWithParam<BusinessDay> {};

// Berlin is an hour ahead of UTC in March; the day rolls over at 06:00 there.
TEST_P(ReopenBusinessDay, IsTheVenuesBusinessDateNow) {
  const auto& c = GetParam();
  // No engine is started here: till.run is enough for these cases, and its result is checked
  // directly.
  Till till;
  till.store("venue.timezone", "Europe/Berlin");
  till.store("businessDate.rolloverHour", "6");
  order_row(till, "o1", "closed", c.order_date);
  // The business date is worked out from this clock, so it has to be set before the command runs.
  till.clock.set(c.now);
  auto result = till.run("order.reopen", reopen("o1"), "mia");
  if (c.reopens) {
    EXPECT_TRUE(result) << result.error().display();
    return;
  }
  auto refusal = refusal_of(result);
  EXPECT_EQ(refusal.code, RejectionCode::IllegalState);
  EXPECT_EQ(refusal.message, "order belongs to a previous business date");
}

// In Berlin time 01:00Z is 02:00 and 04:59:59.999Z is 05:59:59.999, both before 06:00, so the
// business date is still 3 March. 06:00Z is 07:00 and already belongs to the 4th. In the last case
// today is the 3rd and the order is dated the 4th: the dates must be equal, so an order from
// "tomorrow" stays closed too.
INSTANTIATE_TEST_SUITE_P(
    Table, ReopenBusinessDay,
    ::testing::Values(
        BusinessDay{"same_evening", "2025-03-03T20:00:00Z", "2025-03-03", true},
        BusinessDay{"two_at_night_next_day", "2025-03-04T01:00:00Z", "2025-03-03", true},
        BusinessDay{"just_before_rollover", "2025-03-04T04:59:59.999Z", "2025-03-03", true},
        // 05:30 UTC is still before 06:00 in UTC, but 06:30 in Berlin.
        BusinessDay{"after_rollover_in_the_venues_zone", "2025-03-04T05:30:00Z", "2025-03-03", false},
        BusinessDay{"seven_next_morning", "2025-03-04T06:00:00Z", "2025-03-03", false},
        BusinessDay{"dated_after_today", "2025-03-03T20:00:00Z", "2025-03-04", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one order through a refusal, an approved reopening and a manager's reopening, checking
// the stored rows as well as the events.
TEST(Reopen, TheOrderOpensAgainAndItsClosingIsCleared) {
  Till till;
  till.clock.set("2026-03-14T12:00:00Z");
  order_row(till, "o1", "closed", "2026-03-14");
  line_row(till, "l1", "o1", "fired", 900);
  // Gives the line a stamped cost, as a closed sale would have, so that its removal can be seen
  // afterwards.
  till.exec("UPDATE order_items SET cost_minor = 120, cost_stamped = 1");
  till.start_engine();
  // Lacking the permission, ana is asked for an approval; the order stays closed, which is why the
  // same command with mia's approval can succeed next.
  auto asked = refusal_of(till.send("order.reopen", reopen("o1"), "ana"));
  EXPECT_EQ(asked.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(asked.message, "reopening a closed order requires approval");

  auto handled = till.send("order.reopen", reopen("o1", {{"approval", approval("mia", kMiaPin)}}), "ana");
  ASSERT_TRUE(handled) << handled.error().display();
  // Nobody earned loyalty units on the order: the reopening is all there is.
  ASSERT_EQ(handled->events.size(), 1u);
  EXPECT_EQ(handled->events[0].type, "order.reopened");
  EXPECT_EQ(handled->events[0].order_id, "o1");
  // The two staff ids are kept apart: ana reopened the order, mia approved it.
  EXPECT_EQ(handled->events[0].payload,
            (Json{{"approvedByStaffId", "mia"}, {"reason", "wrong card"}, {"reopenedByStaffId", "ana"}}));
  // COALESCE turns NULL into '-', so "open - -" means that the 't-closed' and 'ana' written by
  // order_row are gone.
  EXPECT_EQ(till.one("SELECT status || ' ' || COALESCE(closed_at, '-') || ' ' || "
                     "COALESCE(closed_by_staff_id, '-') FROM orders WHERE id = 'o1'"),
            "open - -");
  // The cost stamp is undone, with cost_minor NULL and cost_stamped 0, but the line stays fired:
  // reopening does not touch its kitchen status.
  EXPECT_EQ(till.one("SELECT status || ' ' || COALESCE(cost_minor, '-') || ' ' || cost_stamped "
                     "FROM order_items WHERE id = 'l1'"),
            "fired - 0");

  // A manager needs no approval, and none is recorded.
  till.exec("UPDATE orders SET status = 'closed' WHERE id = 'o1'");
  // Only the status was put back to closed; closed_at is still NULL from the first reopening. The
  // command goes by the status, and it accepts an empty reason.
  auto by_manager = till.send("order.reopen", reopen("o1", {{"reason", ""}}), "mia");
  ASSERT_TRUE(by_manager) << by_manager.error().display();
  EXPECT_EQ(by_manager->events.at(0).payload, (Json{{"reason", ""}, {"reopenedByStaffId", "mia"}}));
}

TEST(Reopen, Refusals) {
  Till till;
  till.clock.set("2026-03-14T12:00:00Z");
  // One order for each status that must not reopen, with the status in its id so that the loop
  // below can find it. The date matches the clock, so the date rule is not what refuses them.
  for (const char* status : {"open", "voided", "written_off", "split"})
    order_row(till, std::string("o-") + status, status, "2026-03-14");
  order_row(till, "o-returned", "closed", "2026-03-14");
  // Closed and dated today, this order could be reopened were it not for the returns row.
  till.exec("INSERT INTO returns (id, order_id, business_date, sale_business_date, reason, "
            "staff_id, created_at) VALUES ('ret1', 'o-returned', '2026-03-14', '2026-03-14', "
            "'cold', 'mia', 't')");

  for (const char* status : {"open", "voided", "written_off", "split"}) {
    // Sent as mia, who may reopen without approval, so the refusal comes from the status.
    auto refusal = refusal_of(till.run("order.reopen", reopen(std::string("o-") + status), "mia"));
    EXPECT_EQ(refusal.code, RejectionCode::IllegalState);
    EXPECT_EQ(refusal.message, std::string("order is ") + status + ", only closed orders reopen");
  }
  auto unknown = refusal_of(till.run("order.reopen", reopen("o9"), "mia"));
  EXPECT_EQ(unknown.code, RejectionCode::NotFound);
  EXPECT_EQ(unknown.message, "order o9 not found");
  // The returned goods are checked before anyone's right to reopen.
  for (const char* actor : {"ana", "mia"}) {
    // For ana the code tells the order of checks: if her permission were looked at first, she
    // would get ApprovalRequired instead of IllegalState.
    auto returned = refusal_of(till.run("order.reopen", reopen("o-returned"), actor));
    EXPECT_EQ(returned.code, RejectionCode::IllegalState);
    EXPECT_EQ(returned.message, "goods were returned from this order \u2014 it cannot be reopened");
  }
  // Order o-open could not be reopened anyway, so naming the unknown field shows that the payload
  // is checked before the status.
  auto extra = refusal_of(till.run("order.reopen", reopen("o-open", {{"x", 1}}), "mia"));
  EXPECT_NE(extra.message.find("unknown field `x`"), std::string::npos) << extra.message;
}

}  // namespace reopen_test
