// A tender after the business day rolled over, and a tip added in a later register session: the
// same-day rules read the day the tender was taken, and a cash tip is drawer cash of the session
// that took it in.
#include <gtest/gtest.h>

#include "projection/rebuild.hpp"
#include "register/cashier.hpp"

namespace later_day_test {

using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::register_cashier::Cashier;
using corvanto::support::lit;
using corvanto::support::refusal_of;

struct AfterMidnight {
  const char* name;
  friend void PrintTo(const AfterMidnight& c, std::ostream* os) { *os << c.name; }
  const char* kind;
  Json payload;  // the tender's id is added as "tenderId" or "originalTenderId"
  const char* actor;
};

class TakenAfterTheRollOver : public ::testing::TestWithParam<AfterMidnight> {};

// The order was opened the day before: its tender row keeps that day, yet the tender was taken
// today, so today's tip and refund rules let it be changed today, and only today.
TEST_P(TakenAfterTheRollOver, IsChangedOnTheDayItWasTaken) {
  const auto& c = GetParam();
  Cashier till;
  till.open_register();
  const auto order = till.order_of(1000);
  const auto sale_day = till.one("SELECT business_date FROM orders WHERE id = " + lit(order));
  till.clock.advance(std::chrono::hours(24));
  auto paid = till.ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 1000}});
  const auto tender = paid.at(0).payload.at("tenderId").get<std::string>();
  ASSERT_EQ(till.one("SELECT business_date FROM tenders WHERE id = " + lit(tender)), sale_day);

  Json payload = c.payload;
  payload[c.kind == std::string("refund.apply") ? "originalTenderId" : "tenderId"] = tender;
  auto handled = till.send(c.kind, payload, c.actor);
  EXPECT_TRUE(handled) << handled.error().display();

  till.clock.advance(std::chrono::hours(24));
  auto refusal = refusal_of(till.send(c.kind, payload, c.actor));
  EXPECT_EQ(refusal.code, RejectionCode::IllegalState);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakenAfterTheRollOver,
    ::testing::Values(AfterMidnight{"tip_added", "tender.add_tip", {{"amountMinor", 50}}, "ana"},
                      AfterMidnight{"tip_set", "tender.set_tip", {{"amountMinor", 80}}, "ana"},
                      AfterMidnight{"refund",
                                    "refund.apply",
                                    {{"amountMinor", 100}, {"reason", ""}},
                                    "mia"}),
    [](const auto& info) { return std::string(info.param.name); });

// The drawer of the first session was counted without the tip; the tip's cash is in the second.
TEST(TipsInALaterSession, CountInTheDrawerThatTookThemIn) {
  Cashier till;
  till.open_register(0, "mia");
  const auto order = till.order_of(1000);
  auto paid = till.ok("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", 1000}});
  const auto tender = paid.at(0).payload.at("tenderId").get<std::string>();
  auto first = till.ok("register.close", {{"countedMinor", 1000}}, "mia");
  EXPECT_EQ(first.at(0).payload.at("expectedMinor"), 1000);

  const auto second = till.open_register(0, "mia");
  till.ok("tender.add_tip", {{"tenderId", tender}, {"amountMinor", 200}});
  till.ok("tender.set_tip", {{"tenderId", tender}, {"amountMinor", 150}, {"reason", "typo"}}, "mia");
  EXPECT_EQ(till.one("SELECT tip_minor FROM tenders WHERE id = " + lit(tender)), "150");

  auto closed = till.ok("register.close", {{"countedMinor", 150}}, "mia");
  EXPECT_EQ(closed.at(0).payload.at("sessionId"), second);
  EXPECT_EQ(closed.at(0).payload.at("expectedMinor"), 150);
  EXPECT_EQ(closed.at(0).payload.at("overShortMinor"), 0);

  // The line was laid down by hand, so only what the payment events wrote is compared.
  const std::string booked =
      "SELECT t.id, t.tip_minor, t.session_id, tt.session_id, tt.amount_minor FROM tenders t "
      "JOIN tender_tips tt ON tt.tender_id = t.id ORDER BY tt.created_at, tt.amount_minor";
  const auto live = till.rows(booked);
  EXPECT_EQ(live.size(), 2u);
  till.with_conn([](SQLite::Database& conn) {
    auto report = corvanto::projection::rebuild(conn);
    ASSERT_TRUE(report) << report.error().display();
  });
  EXPECT_EQ(till.rows(booked), live);
}

}  // namespace later_day_test
