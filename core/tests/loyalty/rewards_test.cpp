// Rewards on orders: the discount a reward becomes, what it may not be, and the hold a page may
// not invent.
#include <gtest/gtest.h>

#include "customers/guests.hpp"
#include "queries/order_totals.hpp"
#include "support/refusal.hpp"

namespace loyalty_rewards_test {

using corvanto::guests::Guests;
using corvanto::records::Json;
using corvanto::support::lit;
using corvanto::support::refusal_of;

// One reward and the order it is tried on. The reward text is a bare piece of JSON, without
// braces, that the test splices into a programme. The discount is either an object of expected
// members or a string with the refusal, and its type decides which path the test takes.
struct RewardCase {
  const char* name;
  friend void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }
  const char* reward;  // the reward's members but id and name
  // The price of the whole line, not of one piece: 900 with 3 pieces means 300 each.
  long long line_total;
  long long pieces;
  long long available;
  Json discount;  // kind, value, amountMinor; or the refusal text
};

class Rewards : public ::testing::TestWithParam<RewardCase> {};

// Percent values are in hundredths of a percent: 1500 of 2000 is 300. A reward tied to items comes
// off one piece and becomes a fixed amount: 900 over 3 pieces gives 300, 15000 is held to that
// same 300, and an amount of 500 is held to 350, half of 700. A reward on the whole order keeps
// its kind. An amount of 1000 is cut to the order's 600, but a percent above 10000 is refused, not
// cut.
INSTANTIATE_TEST_SUITE_P(
    Loyalty, Rewards,
    ::testing::Values(
        RewardCase{"item_percent_one_piece",
                   R"("cost": 10, "kind": "percent", "value": 10000, "catalogItemIds": ["c1"])",
                   900, 3, 100, {{"kind", "amount"}, {"value", 300}, {"amountMinor", 300}}},
        RewardCase{"item_percent_capped",
                   R"("cost": 10, "kind": "percent", "value": 15000, "catalogItemIds": ["c1"])",
                   900, 3, 100, {{"kind", "amount"}, {"value", 300}, {"amountMinor", 300}}},
        RewardCase{"item_percent_rounds_half_up",
                   R"("cost": 10, "kind": "percent", "value": 3333, "catalogItemIds": ["c1"])",
                   1000, 1, 100, {{"kind", "amount"}, {"value", 333}, {"amountMinor", 333}}},
        RewardCase{"item_amount_one_piece",
                   R"("cost": 10, "kind": "amount", "value": 500, "catalogItemIds": ["c1"])",
                   700, 2, 100, {{"kind", "amount"}, {"value", 350}, {"amountMinor", 350}}},
        RewardCase{"item_not_on_order",
                   R"("cost": 10, "kind": "amount", "value": 500, "catalogItemIds": ["c9"])",
                   700, 2, 100, "None of the items Treat comes off is on this order."},
        RewardCase{"order_percent", R"("cost": 10, "kind": "percent", "value": 1500)", 2000, 1, 100,
                   {{"kind", "percent"}, {"value", 1500}, {"amountMinor", 300}}},
        RewardCase{"order_percent_over_all", R"("cost": 10, "kind": "percent", "value": 12000)", 2000,
                   1, 100, "percent discount exceeds 100%"},
        RewardCase{"order_amount_capped", R"("cost": 10, "kind": "amount", "value": 1000)", 600, 1,
                   100, {{"kind", "amount"}, {"value", 600}, {"amountMinor", 600}}},
        RewardCase{"too_few_units", R"("cost": 100, "kind": "amount", "value": 100)", 600, 1, 99,
                   "Treat costs 100 and the member has 99 to spend."},
        RewardCase{"not_set_up", R"("cost": 0, "kind": "amount", "value": 100)", 600, 1, 99,
                   "Treat is not set up: it needs a cost and a value."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Rewards, ARewardBecomesOneDiscountAndOneHold) {
  const auto& c = GetParam();
  Guests till;
  till.programs(Json::parse(std::string(R"([{"id": "p", "name": "Points", "unit": "points",
      "rewards": [{"id": "r", "name": "Treat", )") + c.reward + "}]}]"));
  const auto ann = till.customer("Ann");
  till.enrol(ann, "p");
  till.entry("e-1", ann, "p", c.available, "2024-01-01");
  const auto order = till.order_for(ann, c.line_total);
  // The quantity is set directly while the line's total stays as it was, so more pieces make each
  // one cheaper. The order has a single line, so no condition is needed.
  till.exec("UPDATE order_items SET qty = " + std::to_string(c.pieces));
  const Json payload = {{"orderId", order}, {"programId", "p"}, {"rewardId", "r"}};
  if (c.discount.is_string()) {
    EXPECT_EQ(till.rejected("loyalty.apply_reward", payload), c.discount.get<std::string>());
    // A refusal must leave no hold behind, or the member's units would be tied up by a reward that
    // is on no order.
    EXPECT_EQ(till.one("SELECT COUNT(*) FROM loyalty_holds"), "0");
    return;
  }
  const auto events = till.ok("loyalty.apply_reward", payload, "mia");
  // This has to stop the test on failure, since both events are indexed below.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, "discount.applied");
  EXPECT_EQ(events[1].type, "loyalty.reserved");
  const auto& d = events[0].payload;
  // The case's members are compared one by one, so the payload may carry others, such as the
  // reason and origin checked next.
  for (const auto& [key, value] : c.discount.items()) EXPECT_EQ(d.at(key), value) << key;
  EXPECT_EQ(d.at("reason"), "Treat");
  // Discount and hold name each other, so either can be found from the other when one of them
  // ends.
  EXPECT_EQ(d.at("origin").at("holdId"), events[1].payload.at("holdId"));
  EXPECT_EQ(events[1].payload.at("discountId"), d.at("discountId"));
  // A reward lowers the order total by exactly its amount.
  EXPECT_EQ(till.with_conn([&](SQLite::Database& conn) {
              return *corvanto::queries::order_total(conn, order);
            }),
            c.line_total - d.at("amountMinor").get<long long>());
}

// A hold the back office placed at this terminal's asking stands in for the member's units here;
// an id the page made up, one used already or one past its expiry stores nothing.
TEST(RewardHolds, OnlyAHoldThisTerminalPlacedSkipsTheBalance) {
  Guests till;
  till.programs(Json::parse(R"([{"id": "p", "name": "Points", "unit": "points",
      "rewards": [{"id": "r", "name": "Treat", "cost": 40, "kind": "amount", "value": 100}]}])"));
  // Both loyalty and customers are set to the back office here; the end of the test turns loyalty
  // back to local to show that a back-office hold is then refused.
  till.store("loyalty.source", "backoffice");
  till.store("customers.source", "backoffice");
  const auto ann = till.customer("Ann");
  till.enrol(ann, "p");
  const auto order = till.order_for(ann, 1000);
  const auto now = till.clock.now();
  // Both expiries are counted from the test's own clock. Moving it one minute later on passes the
  // 30 seconds of bo-old but not the ten minutes of bo-1.
  till.engine().feeds().note_placed_hold("bo-1", now + std::chrono::minutes(10));
  till.engine().feeds().note_placed_hold("bo-old", now + std::chrono::seconds(30));
  // Returns the outcome without judging it, since the same call has to serve refusals and the one
  // success.
  auto apply = [&](const char* hold) {
    return till.send("loyalty.apply_reward",
                     {{"orderId", order}, {"programId", "p"}, {"rewardId", "r"}, {"holdId", hold}}, "mia");
  };
  const auto before = till.event_count();
  struct Refused {
    const char* hold;
    corvanto::records::RejectionCode code;
    const char* message;
  };
  using corvanto::records::RejectionCode;
  // The two refusals differ in code as well as text: an unknown id is forbidden, while a blank one
  // is malformed and is reported as such, not as unknown.
  for (const auto& r : {Refused{"made-up", RejectionCode::Forbidden, "this hold was not placed by this terminal"},
                        Refused{"  ", RejectionCode::Invariant, "The hold id is blank or too long."}}) {
    const auto refused = refusal_of(apply(r.hold));
    EXPECT_EQ(refused.code, r.code) << r.hold;
    EXPECT_EQ(refused.message, r.message) << r.hold;
  }
  // Neither refusal may write to the log, so the count is taken before the first attempt.
  EXPECT_EQ(till.event_count(), before);
  // Ann has 0 units here; the back office holds them.
  const auto held = apply("bo-1");
  ASSERT_TRUE(held) << held.error().display();
  EXPECT_EQ(held->events.at(1).payload.at("backofficeHold"), true);
  // The hold is stored under the id the back office gave it, not a new one, and flagged. That is
  // what lets a second use of bo-1 be recognised.
  EXPECT_EQ(till.one("SELECT id || ' ' || backoffice_hold FROM loyalty_holds"), "bo-1 1");
  EXPECT_EQ(refusal_of(apply("bo-1")).message, "This hold was used already.");
  // A hold is the back office's only until it expires.
  till.clock.advance(std::chrono::minutes(1));
  // An expired hold gets the same answer as a made-up id.
  EXPECT_EQ(refusal_of(apply("bo-old")).message, "this hold was not placed by this terminal");
  till.store("loyalty.source", "local");
  // bo-1 has been used, yet the refusal is about sharing, so the source is checked before the hold
  // itself.
  EXPECT_EQ(refusal_of(apply("bo-1")).message, "A backoffice hold needs loyalty shared with the backoffice.");
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM loyalty_holds"), "1");
}

// The day's cap is the cost of the cheapest reward, 50 here. Ann has 1000 units, so her balance
// covers every request and each refusal comes from the cap.
TEST(RewardHolds, WhileSharedAMemberRedeemsTheCheapestRewardsCostADay) {
  Guests till;
  till.programs(Json::parse(R"([{"id": "p", "name": "Points", "unit": "points",
      "rewards": [{"id": "small", "name": "Small", "cost": 50, "kind": "amount", "value": 10},
                  {"id": "big", "name": "Big", "cost": 120, "kind": "amount", "value": 10}]}])"));
  till.store("loyalty.source", "backoffice");
  till.store("customers.source", "backoffice");
  const auto ann = till.customer("Ann");
  till.enrol(ann, "p");
  till.entry("e-1", ann, "p", 1000, "2024-01-01");
  const auto order = till.order_for(ann, 1000);
  auto apply = [&](const char* reward) {
    return till.send("loyalty.apply_reward",
                     {{"orderId", order}, {"programId", "p"}, {"rewardId", reward}}, "mia");
  };
  const auto first = apply("small");
  ASSERT_TRUE(first) << first.error().display();
  const std::string cap =
      "A member may redeem 50 a day at this venue while points are shared between venues; 50 is "
      "already spent today.";
  // A second Small would make 50 + 50 = 100 for the day, over the cap of 50.
  EXPECT_EQ(refusal_of(apply("small")).message, cap);
  // Big costs 120, more than the cap by itself, but the message still reports the same cap and the
  // 50 already spent.
  EXPECT_EQ(refusal_of(apply("big")).message, cap);
  // A released hold no longer counts against the day.
  till.ok("discount.remove", {{"discountId", first->events[0].payload.at("discountId")}}, "mia");
  // With the first hold released the day's total is back to 0, so another 50 fits exactly.
  EXPECT_TRUE(apply("small"));
  // Kept locally, there is no cap.
  till.store("loyalty.source", "local");
  // The second Small is still held, so 50 + 120 = 170 units are tied up at once, which the balance
  // of 1000 covers.
  EXPECT_TRUE(apply("big"));
}

}  // namespace loyalty_rewards_test
