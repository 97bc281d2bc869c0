// Loyalty on paper: a receipt's lines as of the order's close, and a business day's totals per
// programme.
#include <gtest/gtest.h>

#include "customers/guests.hpp"
#include "queries/loyalty/loyalty_reads.hpp"

namespace loyalty_paper_test {

using corvanto::guests::Guests;
using corvanto::loyalty_reads::CloseLoyaltyRow;
using corvanto::loyalty_reads::LoyaltyReceiptRow;
using corvanto::records::Json;

// Every test on this fixture starts with an open order of 4100 that carries the 100-unit Cake
// reward, leaving 4000 to pay. Ann is in two programmes, and Stamps has no earn rule, which shows
// how a programme without movement is printed.
class Paper : public ::testing::Test {
 protected:
  Paper() {
    till.programs(Json::parse(R"([
      {"id": "p", "name": "Points", "unit": "points", "unitLabel": "pts",
       "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
       "rewards": [{"id": "r", "name": "Cake", "cost": 100, "kind": "amount", "value": 100}]},
      {"id": "q", "name": "Stamps", "unit": "stamps"}])"));
    ann = till.customer("Ann");
    till.enrol(ann, "p");
    till.enrol(ann, "q");
    till.entry("e-0", ann, "p", 200, "2024-01-01");
    order = till.order_for(ann, 4100);
    till.ok("loyalty.apply_reward", {{"orderId", order}, {"programId", "p"}, {"rewardId", "r"}}, "mia");
  }
  // Leaving the customer out asks for the order's own customer, which is how the tests here use
  // it.
  std::vector<LoyaltyReceiptRow> receipt(std::optional<std::string> customer = std::nullopt) {
    return till.with_conn([&](SQLite::Database& c) {
      return *corvanto::loyalty_reads::receipt_rows(c, order, customer);
    });
  }
  std::vector<CloseLoyaltyRow> day() {
    const auto date = till.today();
    return till.with_conn(
        [&](SQLite::Database& c) { return *corvanto::loyalty_reads::close_rows(c, date); });
  }
  Guests till;
  std::string ann, order;
};

TEST_F(Paper, AReceiptShowsTheOrderAsItClosed) {
  EXPECT_TRUE(receipt().empty());  // still open
  till.pay(order, 4000);
  // Points earn 1 per 100 paid, so 4000 gives 40. The 200 at the start, less 100 redeemed, plus 40
  // makes 140. Stamps still gets a line of zeros because Ann is a member.
  const std::vector<LoyaltyReceiptRow> closed = {
      {"p", "Points", corvanto::config::LoyaltyUnit::points, "pts", 40, 100, 140},
      {"q", "Stamps", corvanto::config::LoyaltyUnit::stamps, std::nullopt, 0, 0, 0}};
  EXPECT_EQ(receipt(), closed);
  // A refund after the close changes the ledger, not the receipt printed again.
  till.clock.advance(std::chrono::seconds(5));
  // The clock moves on first so that the refund is later than the close. The receipt is cut off at
  // the close, and with both at the same instant the cut could not be told from no cut at all.
  till.ok("refund.apply", {{"originalTenderId", till.tender_of(order)}, {"amountMinor", 4000},
                           {"reason", ""}}, "mia");
  EXPECT_EQ(receipt(), closed);
  till.store("loyalty.enabled", "false");
  // Switching loyalty off also empties the receipt of an order that closed while it was on.
  EXPECT_TRUE(receipt().empty());
}

TEST_F(Paper, TheDayCountsIssuedRedeemedReversedAdjustedAndRewardMoney) {
  till.pay(order, 4000);
  till.ok("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", 5}, {"reason", "x"}}, "mia");
  till.ok("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", -8}, {"reason", "y"}}, "mia");
  // 1000 of the 4000 paid is a quarter, so a quarter of the 40 earned units, 10, is reversed.
  till.ok("refund.apply", {{"originalTenderId", till.tender_of(order)}, {"amountMinor", 1000},
                           {"reason", ""}}, "mia");
  // The refund gives back a quarter of the reward's cost (25) as an adjustment of its own.
  EXPECT_EQ(day(), (std::vector<CloseLoyaltyRow>{{"p", "Points", 40, 100, 10, 0, 22, 100}}));
}

TEST(Adjustments, WhatIsFreeToSpendBoundsWhatMayBeTakenAway) {
  Guests till;
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points"}])"));
  const auto ann = till.customer("Ann");
  // These two calls fix the order of the checks: Ann is not enrolled and the units are zero, yet
  // the blank reason is reported first, and then the missing membership.
  EXPECT_EQ(till.rejected("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", 0}, {"reason", " "}}),
            "Give a reason.");
  EXPECT_EQ(till.rejected("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", 0}, {"reason", "x"}}),
            "That customer is not a member of this program.");
  till.enrol(ann, "p");
  till.entry("e-1", ann, "p", 20, "2024-01-01");
  EXPECT_EQ(till.rejected("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", -21}, {"reason", "x"}}),
            "The member has 20 to spend; taking 21 would leave less than none.");
  // Taking exactly what is there is allowed; the bound is a result below zero, so -20 passes where
  // -21 did not.
  auto done = till.ok("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", -20}, {"reason", " fix "}}, "mia");
  EXPECT_EQ(done.at(0).payload.at("reason"), "fix");
  till.entry("e-2", ann, "p", -100, "2024-01-02", std::nullopt, "reversed");
  // The rule looks at the result, not the direction: -100 + 50 is still below zero, so even an
  // addition is refused. The message prints the units with their sign turned, hence "taking -50".
  EXPECT_EQ(till.rejected("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", 50}, {"reason", "x"}}),
            "The member has -100 to spend; taking -50 would leave less than none.");
  // An addition that brings the balance back to exactly zero goes through.
  till.ok("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", 100}, {"reason", "x"}}, "mia");
  till.entry("e-3", ann, "p", 9007199254740991 - 5, "2024-01-03");
  // The balance was 0 before the large entry, so these 5 units reach 9007199254740991 exactly,
  // which is still accepted. One more is refused.
  till.ok("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", 5}, {"reason", "x"}}, "mia");
  EXPECT_EQ(till.rejected("loyalty.adjust", {{"customerId", ann}, {"programId", "p"}, {"units", 1}, {"reason", "x"}}),
            "That is more than a member's balance can hold.");
}

}  // namespace loyalty_paper_test
