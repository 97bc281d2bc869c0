// The ledger and the hold state: a reward's cost leaves what is available while its order is
// open, leaves the balance only when the order closes, and comes back when the discount comes
// off or the order is voided. Membership and card codes.
#include <gtest/gtest.h>

#include "customers/guests.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "queries/loyalty/loyalty_reads.hpp"
#include "records/codec.hpp"

namespace loyalty_ledger_test {

using corvanto::guests::Guests;
using corvanto::records::Json;
namespace loyalty = corvanto::loyalty;

// There is no earn rule here, so closing an order moves the balance by the reward's 50 alone and
// the sums in these tests stay simple.
const Json kPoints = Json::parse(R"({"id": "p", "name": "Points", "unit": "points",
  "rewards": [{"id": "coffee", "name": "Coffee", "cost": 50, "kind": "amount", "value": 100}]})");

// Each test starts with Ann enrolled in the programme and one entry of 120 units. The programme
// has to be stored and the customer created before the enrolment, which names both.
class Ledger : public ::testing::Test {
 protected:
  Ledger() {
    till.programs(Json::array({kPoints}));
    ann = till.customer("Ann");
    till.enrol(ann, "p");
    till.entry("e-1", ann, "p", 120, "2024-01-01");
  }
  // The pair is the balance first and what is available second; the two differ by the cost of
  // rewards still held.
  loyalty::Balance balance() {
    return till.with_conn([&](SQLite::Database& c) { return *loyalty::balance(c, ann, "p"); });
  }
  // The tests rely on the order of these rows: the hold of the latest reward is at index 0 and the
  // older entry follows it.
  std::vector<corvanto::records::LoyaltyLedgerRow> ledger() {
    return till.with_conn([&](SQLite::Database& c) { return *loyalty::ledger(c, ann, "p"); });
  }
  // An open order of 1000 for Ann carrying the coffee; the discount's id.
  std::string rewarded(std::string& order) {
    // The order's id goes back through the parameter and the discount's id is the return value,
    // since the tests need both to end the hold in different ways.
    order = till.order_for(ann, 1000);
    auto events = till.ok("loyalty.apply_reward",
                          {{"orderId", order}, {"programId", "p"}, {"rewardId", "coffee"}}, "mia");
    // One command yields two events, the discount and then the hold, which is why the discount's
    // id is read from the first.
    EXPECT_EQ(events.size(), 2u);
    return events.at(0).payload.at("discountId").get<std::string>();
  }
  Guests till;
  std::string ann;
};

TEST_F(Ledger, AHeldRewardLowersOnlyWhatIsAvailable) {
  std::string order;
  rewarded(order);
  // 120 earned less the 50 held leaves 70 to spend, while the balance keeps the full 120.
  EXPECT_EQ(balance(), (loyalty::Balance{120, 70}));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  // The hold is listed as a ledger line of its own, with the cost negated and the reward's name as
  // its reason, although nothing has left the balance yet.
  EXPECT_EQ(rows[0].kind, "held");
  EXPECT_EQ(rows[0].units, -50);
  EXPECT_EQ(rows[0].reason, "Coffee");
  EXPECT_EQ(rows[0].order_id, order);
  // The plain entry's JSON has to leave these keys out altogether; a key holding null would still
  // count as contained.
  const Json line = corvanto::records::to_json(rows[1]);
  EXPECT_FALSE(line.contains("cause"));
  EXPECT_FALSE(line.contains("originVenue"));
}

// The name does two jobs: it selects the branch in the test body and becomes part of the test's
// name, so it is limited to letters, digits and underscores. A name that matches no branch would
// leave the reward held.
struct End {
  const char* name;
  friend void PrintTo(const End& c, std::ostream* os) { *os << c.name; }
  loyalty::Balance after;
  const char* state;
};

// Ledger already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class HoldEnds : public Ledger, public ::testing::WithParamInterface<End> {};

// Closing is the one end here that costs the units, 120 - 50 = 70. The other three give back all
// 120, and in each case the two figures meet again because nothing is held any more.
INSTANTIATE_TEST_SUITE_P(Rewards, HoldEnds,
                         ::testing::Values(End{"closed", {70, 70}, "redeemed"},
                                           End{"discount_removed", {120, 120}, "released"},
                                           End{"voided", {120, 120}, "released"},
                                           End{"line_taken_off", {120, 120}, "released"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HoldEnds, TheCostLeavesTheBalanceOnlyAtClose) {
  std::string order;
  const auto discount = rewarded(order);
  const std::string end = GetParam().name;
  // 900 is the order's 1000 less the coffee's 100, so this payment covers the order in full and
  // closes it.
  if (end == "closed") till.pay(order, 900);
  if (end == "discount_removed") till.ok("discount.remove", {{"discountId", discount}}, "mia");
  if (end == "voided") till.ok("order.void", {{"orderId", order}, {"reason", ""}}, "mia");
  // The discount's row goes without any command for the reward, so the hold's state has to follow
  // from the discount being gone, not from a removal event.
  if (end == "line_taken_off") till.exec("DELETE FROM discounts");
  EXPECT_EQ(balance(), GetParam().after);
  EXPECT_EQ(ledger().at(0).kind, GetParam().state);
}

TEST_F(Ledger, NothingClampsABalanceThatMoneyGoingBackMadeNegative) {
  std::string order;
  rewarded(order);
  till.pay(order, 900);
  // The close took the balance to 70, and taking back 90 leaves -20. Both figures have to show the
  // debt; a floor at zero would hide it.
  till.entry("e-2", ann, "p", -90, "2024-01-02", order, "reversed");
  EXPECT_EQ(balance(), (loyalty::Balance{-20, -20}));
}

TEST_F(Ledger, ACardCodeIsStoredTrimmedAndFoundExactly) {
  const auto bea = till.customer("Bea");
  till.enrol(bea, "p", " X1 ");
  EXPECT_EQ(till.one("SELECT code FROM loyalty_members WHERE customer_id = " +
                     corvanto::support::lit(bea)),
            "X1");
  auto scan = [&](const std::string& code) {
    return till.with_conn(
        [&](SQLite::Database& c) { return *corvanto::loyalty_reads::member_for_scan(c, code); });
  };
  // The scanned text is trimmed like the stored code, so a scanner's trailing newline does no
  // harm.
  EXPECT_EQ(scan(" X1\n"), (std::pair<std::string, std::string>{bea, "p"}));
  // Case counts: x1 is not X1.
  EXPECT_EQ(scan("x1"), std::nullopt);
  // Blank input finds nobody, although Ann is a member without a code.
  EXPECT_EQ(scan("  "), std::nullopt);
  EXPECT_EQ(till.rejected("loyalty.set_code", {{"customerId", ann}, {"programId", "p"}, {"code", "X1"}}),
            "That code already belongs to another member.");
  // Setting one's own code again is no conflict.
  till.ok("loyalty.set_code", {{"customerId", bea}, {"programId", "p"}, {"code", "X1"}}, "mia");
  till.store("loyalty.enabled", "false");
  // With loyalty switched off a scan finds no member, even though the code is still stored.
  EXPECT_EQ(scan("X1"), std::nullopt);
}

TEST_F(Ledger, LeavingForfeitsAPositiveBalanceButNotWhileARewardIsHeld) {
  std::string order;
  const auto discount = rewarded(order);
  // The reward is still held at this point, so this also fixes the order of the checks: a blank
  // reason is refused before the hold is looked at.
  EXPECT_EQ(till.rejected("loyalty.leave", {{"customerId", ann}, {"programId", "p"}, {"reason", " "}}),
            "Give a reason.");
  EXPECT_EQ(till.rejected("loyalty.leave", {{"customerId", ann}, {"programId", "p"}, {"reason", "moved"}}),
            "A reward from this program is on an open order \u2014 close or remove it first.");
  // Taking the discount off releases the hold, which both unblocks leaving and brings the
  // available units back to 120.
  till.ok("discount.remove", {{"discountId", discount}}, "mia");
  auto left = till.ok("loyalty.leave", {{"customerId", ann}, {"programId", "p"}, {"reason", " moved "}}, "mia");
  // The whole 120 is forfeited, and the event carries the reason trimmed.
  EXPECT_EQ(left.at(0).payload.at("forfeited"), 120);
  EXPECT_EQ(left.at(0).payload.at("reason"), "moved");
  EXPECT_EQ(balance(), (loyalty::Balance{0, 0}));
  EXPECT_EQ(till.rejected("loyalty.set_code", {{"customerId", ann}, {"programId", "p"}, {"code", "Z"}}),
            "That customer is not a member of this program.");
  // Back again: a fresh membership, the ledger kept.
  till.enrol(ann, "p", "Z");
  // The forfeit stays in the ledger, 120 - 120 = 0, so leaving and enrolling again does not bring
  // the old units back.
  EXPECT_EQ(balance(), (loyalty::Balance{0, 0}));
  EXPECT_EQ(till.rejected("loyalty.enrol", {{"customerId", ann}, {"programId", "p"}, {"consentMethod", "x"}}),
            "Ann is already a member of Points.");
}

}  // namespace loyalty_ledger_test
