// Earning at close, valued net of every discount, scaled by the member's tier, once per order and
// programme; reversals following the refunded share cumulatively; and the reward cost a refund
// gives back with the money.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "config/loyalty.hpp"
#include "customers/guests.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "projection/rebuild.hpp"
#include "support/rows.hpp"

namespace loyalty_earning_test {

using corvanto::guests::Guests;
using corvanto::records::Json;
using corvanto::support::lit;

// The result is dereferenced without a check, so the text passed in must be a programme the reader
// accepts.
corvanto::config::LoyaltyProgram program_of(const char* json) {
  return *corvanto::config::readable_program(Json::parse(json));
}

// The matches are copied in their original order, so the result outlives the list it came from;
// callers pass temporaries.
std::vector<corvanto::records::Event> of_type(const std::vector<corvanto::records::Event>& events,
                                              const std::string& type) {
  std::vector<corvanto::records::Event> out;
  for (const auto& e : events)
    if (e.type == type) out.push_back(e);
  return out;
}

// Ann exists but is in no programme yet. A test that closes orders stores its programmes first and
// then enrols her; the rule cases below hand a programme straight to the calculation.
class Earning : public ::testing::Test {
 protected:
  Earning() { ann = till.customer("Ann"); }
  // Lines of 3000 (one piece) and 1200 (two pieces, 200 off the line), then 1000 off the order:
  // the lines net 3000 and 1000, the order 3000.
  std::string discounted_order() {
    const auto order = till.order_for(ann, 3000);
    // The id ends in "-z" so that later updates can tell this line from the one order_for() made.
    till.line(order, order + "-z", 1200);
    till.exec("UPDATE order_items SET qty = 2 WHERE id = " + lit(order + "-z"));
    till.ok("discount.apply", {{"orderId", order}, {"orderItemId", order + "-z"}, {"kind", "amount"},
                               {"value", 200}, {"reason", ""}}, "mia");
    // The 1000 is shared over nets of 3000 and 1000, so 750 falls on the first line and 250 on the
    // second. They are paid 2250 and 750, the figures the rule cases are built on.
    till.ok("discount.apply",
            {{"orderId", order}, {"kind", "amount"}, {"value", 1000}, {"reason", ""}}, "mia");
    return order;
  }
  Guests till;
  std::string ann;
};

struct RuleCase {
  // The name also becomes part of the test's name, where googletest takes only letters, digits and
  // underscores, and it must be unique among the cases.
  const char* name;
  // Found by googletest when it prints a parameter; without it a failure would show the struct's
  // raw bytes.
  friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
  const char* rule;
  long long units;
  // Null stands for a rule that earns nothing and so leaves no stamp.
  Json stamp;
  const char* program = "";  // the programme's own members after its rules
};

class Rules : public Earning, public ::testing::WithParamInterface<RuleCase> {};

// By amount, 3000 ÷ 100 gives 30, and 3000 ÷ 1001 rounds down to 2. By quantity, pieces count by
// the share of them that was paid: 1000 × 2250 ÷ 3000 = 750 and 2000 × 750 ÷ 1200 = 1250, together
// 2000 thousandths, which at 2 units per 1000 earn 4. With the gift card excluded, 2250 ÷ 100
// gives 22.
INSTANTIATE_TEST_SUITE_P(
    Earning, Rules,
    ::testing::Values(
        RuleCase{"amount", R"({"trigger": "amount", "perMinor": 100, "units": 1})", 30,
                 {{"perMinor", 100}, {"units", 1}, {"baseMinor", 3000}}},
        RuleCase{"quantity", R"({"trigger": "quantity", "perMilli": 1000, "units": 2})", 4,
                 {{"trigger", "quantity"}, {"perMinor", 0}, {"perMilli", 1000}, {"units", 2},
                  {"baseMinor", 3000}, {"baseMilli", 2000}}},
        RuleCase{"amount_rounds_down", R"({"trigger": "amount", "perMinor": 1001, "units": 1})", 2,
                 {{"perMinor", 1001}, {"units", 1}, {"baseMinor", 3000}}},
        RuleCase{"excluded_item", R"({"trigger": "amount", "perMinor": 1, "units": 1,
                                      "catalogItemIds": ["other"]})", 0, nullptr},
        // The programme's exclusions (a gift card here, the 1000 line, 750 of it paid) stop
        // earning under every rule, one naming the item included.
        RuleCase{"programme_excludes_an_item", R"({"trigger": "amount", "perMinor": 100, "units": 1})", 22,
                 {{"perMinor", 100}, {"units", 1}, {"baseMinor", 2250}},
                 R"(, "exclusions": {"catalogItemIds": ["gift-card"]})"},
        RuleCase{"programme_exclusion_beats_the_rule", R"({"trigger": "quantity", "perMilli": 1000, "units": 1,
                                      "catalogItemIds": ["gift-card"]})", 0, nullptr,
                 R"(, "exclusions": {"catalogItemIds": ["gift-card"]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Rules, LinesAreValuedNetOfEveryDiscount) {
  const auto order = discounted_order();
  // The two lines get different items here, so a case can exclude the gift card and leave the soup
  // earning.
  till.exec("UPDATE order_items SET catalog_item_id = CASE WHEN id = " + lit(order + "-z") +
            " THEN 'gift-card' ELSE 'soup' END WHERE order_id = " + lit(order));
  // The case's own members are pasted in after the earn list, which is why a non-empty one begins
  // with a comma.
  const auto program = program_of((std::string(R"({"id": "p", "name": "P", "unit": "points", "earn": [)") +
                                   GetParam().rule + "]" + GetParam().program + "}")
                                      .c_str());
  // The calculation is called directly, without a payment or a close, so no entry is written and
  // the order stays as it was.
  const auto earned = till.with_conn([&](SQLite::Database& c) {
    return *corvanto::loyalty::earn(c, order, ann, "2026-03-14", program);
  });
  EXPECT_EQ(earned.units, GetParam().units);
  if (GetParam().stamp.is_null()) {
    EXPECT_TRUE(earned.stamps.empty());
  } else {
    // A programme with one rule leaves one stamp, which records both the rule's terms and the base
    // it was applied to.
    ASSERT_EQ(earned.stamps.size(), 1u);
    EXPECT_EQ(corvanto::records::to_json(earned.stamps[0]), GetParam().stamp);
  }
}

TEST_F(Earning, TheTierScalesWhatAMemberEarnsAndAnOrderEarnsOnce) {
  // A threshold of 0 fits any balance, and 15000 basis points multiply what is earned by 1.5.
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
      "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
      "tiers": [{"id": "silver", "name": "Silver", "threshold": 0, "multiplierBp": 15000}]}])"));
  till.enrol(ann, "p");
  // Set by hand, because the tier has to be in place before the order closes.
  till.exec("UPDATE loyalty_members SET tier_id = 'silver'");
  const auto order = discounted_order();
  const auto earned = of_type(till.pay(order, 3000), "loyalty.earned");
  ASSERT_EQ(earned.size(), 1u);
  // The order nets 3000, which earns 30, and 30 × 1.5 = 45.
  EXPECT_EQ(earned[0].payload.at("units"), 45);
  EXPECT_EQ(earned[0].payload.at("tierId"), "silver");
  EXPECT_EQ(earned[0].payload.at("multiplierBp"), 15000);
  EXPECT_EQ(earned[0].order_id, order);
  // Units and kind are read as one string, so a single query shows both the sum and that it was
  // booked as earned.
  EXPECT_EQ(till.one("SELECT SUM(units) || kind FROM loyalty_entries"), "45earned");
  // The close has already earned on this order, so claiming it for the same member finds nothing
  // more to give.
  EXPECT_EQ(till.rejected("loyalty.claim", {{"orderId", order}, {"customerId", ann}}),
            "Nothing to earn: not a member, already earned, or nothing on it earns.");
}

// A discount on the whole order is shared over the lines in their ids' order: on a tie the line
// first by id takes the odd unit, whatever order the order's index gives its lines in.
TEST_F(Earning, AnOrdersDiscountIsSharedOverItsLinesInTheirIdsOrder) {
  const auto order = till.order_for(ann, 1000);
  // Added second, yet its id sorts before the "-line" of the first, so the order of insertion and
  // the order of ids disagree.
  till.line(order, order + "-a", 3000);
  // Each line's item is set to its own id, since the valued lines carry the item and the test has
  // to tell which line is which.
  till.exec("UPDATE order_items SET catalog_item_id = id WHERE order_id = " + lit(order));
  // The exact shares of 2 over 3000 and 1000 are 1.5 and 0.5. Rounded down they give 1 and 0, and
  // the unit left over is a tie between equal halves.
  till.ok("discount.apply", {{"orderId", order}, {"kind", "amount"}, {"value", 2}, {"reason", ""}},
          "mia");
  const auto lines = till.with_conn(
      [&](SQLite::Database& c) { return *corvanto::loyalty::valued_lines(c, order); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].catalog_item_id, order + "-a");
  // The line first by id takes the spare unit, so it bears the whole 2 and the other is paid in
  // full.
  EXPECT_EQ(lines[0].paid, 2998);
  EXPECT_EQ(lines[1].catalog_item_id, order + "-line");
  EXPECT_EQ(lines[1].paid, 1000);
}

// A close earns on what the lines were paid net of every discount, a discount charge's share
// included, and never on a charge: with one live or without, removed or not.
TEST_F(Earning, ACloseEarnsOnTheItemsNetAndNeverOnACharge) {
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
      "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}]}])"));
  till.enrol(ann, "p");
  // The total is what the customer pays, the units what the items alone earn. A service charge
  // lifts the total to 4000 but still earns 30. The discount charge takes 10% of 3000, giving 2700
  // and 27. With both live the total is 2700 + 1000 = 3700: the percentage does not touch the
  // service charge, and the units stay 27.
  struct Case {
    const char* name;
    bool service, service_removed, discount;
    long long total, units;
  } cases[] = {{"service charge", true, false, false, 4000, 30},
               {"discount charge", false, false, true, 2700, 27},
               {"removed service charge and a discount", true, true, true, 2700, 27},
               {"service charge and a discount", true, false, true, 3700, 27}};
  for (const auto& c : cases) {
    // A new order for each case, since an order earns once.
    const auto order = till.order_for(ann, 3000);
    // Charges are written straight to the table, so a case can place one already removed. A fixed
    // charge uses the amount and a percentage one the basis points; the other is passed as 0.
    auto charge = [&](const char* id, const char* kind, const char* basis, long long amount,
                      long long percent_bp, bool removed) {
      till.exec("INSERT INTO order_charges (order_id, charge_id, label, kind, basis, percent_bp, "
                "amount_config_minor, removed, created_at) VALUES (" +
                lit(order) + ", " + lit(id) + ", 'X', " + lit(kind) + ", " + lit(basis) + ", " +
                std::to_string(percent_bp) + ", " + std::to_string(amount) + ", " +
                (removed ? "1" : "0") + ", 't')");
    };
    if (c.service) charge("svc", "charge", "fixed_per_order", 1000, 0, c.service_removed);
    if (c.discount) charge("off", "discount", "percent", 0, 1000, false);
    // The payment is exactly the expected total, so a wrongly computed total would also show here:
    // earning waits for the order to close.
    const auto earned = of_type(till.pay(order, c.total), "loyalty.earned");
    ASSERT_EQ(earned.size(), 1u) << c.name;
    EXPECT_EQ(earned[0].payload.at("units"), c.units) << c.name;
  }
}

TEST_F(Earning, NoCreditPassesTheLargestWholeNumberAPageHolds) {
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
      "earn": [{"trigger": "amount", "perMinor": 1, "units": 1}]}])"));
  till.enrol(ann, "p");
  // The ledger starts 10 short of the largest balance allowed.
  till.entry("e-big", ann, "p", corvanto::loyalty::kMaxUnits - 10, "2024-01-01");
  const auto order = till.order_for(ann, 500);
  const auto earned = of_type(till.pay(order, 500), "loyalty.earned");
  ASSERT_EQ(earned.size(), 1u);
  // At one unit per minor unit the order would earn 500; the credit is cut to the 10 that still
  // fit.
  EXPECT_EQ(earned[0].payload.at("units"), 10);
}

class Reversals : public Earning {
 protected:
  // An order of 4000 that earned 45, paid by card; the tender's id.
  std::string earned_45(std::string& order) {
    // The multiplier of 1.125 turns the 40 units of a 4000 order into 45, a number that does not
    // divide evenly into quarters, so the rounding of partial refunds becomes visible.
    till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
        "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
        "tiers": [{"id": "t", "name": "T", "threshold": 0, "multiplierBp": 11250}]}])"));
    till.enrol(ann, "p");
    till.exec("UPDATE loyalty_members SET tier_id = 't'");
    // The order's id goes back through the parameter and the tender's id is returned, as refunds
    // name the tender and the other checks the order.
    order = till.order_for(ann, 4000);
    EXPECT_EQ(of_type(till.pay(order, 4000), "loyalty.earned").at(0).payload.at("units"), 45);
    return till.tender_of(order);
  }
  // The type chooses which effect of the refund to read: earned units taken back, or reward units
  // given back. No such event reads as 0, and more than one is a failure.
  long long refunded(const std::string& tender, long long amount, const std::string& type) {
    auto events = of_type(till.ok("refund.apply", {{"originalTenderId", tender},
                                                   {"amountMinor", amount}, {"reason", ""}}, "mia"),
                          type);
    if (events.empty()) return 0;
    EXPECT_EQ(events.size(), 1u);
    return events[0].payload.at("units").get<long long>();
  }
};

TEST_F(Reversals, RefundsTakeBackTheRefundedShareCumulatively) {
  std::string order;
  const auto tender = earned_45(order);
  // Each refund takes the share due on all money returned so far, less what was already taken.
  // After 1000 that is 45 ÷ 4 = 11.25, so 11; after 2000 it is 22.5, so 22 - 11 = 11; after 4000
  // it is 45 - 22 = 23. Rounding each refund on its own would take 11, 11 and 22 and leave one
  // unit behind.
  EXPECT_EQ(refunded(tender, 1000, "loyalty.reversed"), -11);
  EXPECT_EQ(refunded(tender, 1000, "loyalty.reversed"), -11);
  EXPECT_EQ(refunded(tender, 2000, "loyalty.reversed"), -23);
  EXPECT_EQ(till.one("SELECT SUM(units) FROM loyalty_entries"), "0");
  EXPECT_EQ(till.one("SELECT cause FROM loyalty_entries WHERE kind = 'reversed' LIMIT 1"), "refund");
}

TEST_F(Reversals, AReopenedOrderGivesBackWhatIsLeftAndEarnsAfreshWhenClosedAgain) {
  std::string order;
  const auto tender = earned_45(order);
  EXPECT_EQ(refunded(tender, 1000, "loyalty.reversed"), -11);
  auto reopened = of_type(till.ok("order.reopen", {{"orderId", order}, {"reason", ""}}, "mia"),
                          "loyalty.reversed");
  ASSERT_EQ(reopened.size(), 1u);
  // The refund took 11 of the 45, so reopening takes the 34 that remain and not the full credit
  // again.
  EXPECT_EQ(reopened[0].payload.at("units"), -34);
  EXPECT_EQ(reopened[0].payload.at("cause"), "reopened");
  // Only the refunded 1000 is owed again. The new close still earns on the whole 4000, because the
  // earlier credit has been fully reversed.
  const auto again = of_type(till.pay(order, 1000), "loyalty.earned");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].payload.at("units"), 45);
}

TEST_F(Reversals, ARefundGivesBackTheSameShareOfTheRewardsTheOrderRedeemed) {
  // The programme has no earn rules, so a refund here can move nothing but the cost of the reward.
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
      "rewards": [{"id": "r", "name": "Cake", "cost": 50, "kind": "amount", "value": 100}]}])"));
  till.enrol(ann, "p");
  till.entry("e-1", ann, "p", 120, "2024-01-01");
  const auto order = till.order_for(ann, 2100);
  till.ok("loyalty.apply_reward", {{"orderId", order}, {"programId", "p"}, {"rewardId", "r"}}, "mia");
  // The reward takes 100 off 2100. The close redeems it, and the 2000 paid is what the refund
  // shares are measured against.
  till.pay(order, 2000);
  const auto tender = till.tender_of(order);
  // A quarter of the money brings back a quarter of the 50 points: 12.5, rounded down to 12.
  EXPECT_EQ(refunded(tender, 500, "loyalty.adjusted"), 12);
  auto last = of_type(till.ok("refund.apply", {{"originalTenderId", tender}, {"amountMinor", 1500},
                                               {"reason", ""}}, "mia"),
                      "loyalty.adjusted");
  ASSERT_EQ(last.size(), 1u);
  // With all 2000 returned the whole 50 is due, and 50 - 12 = 38. What the first refund lost to
  // rounding is made up by the last.
  EXPECT_EQ(last[0].payload.at("units"), 38);
  EXPECT_EQ(last[0].payload.at("staffId"), "mia");
  EXPECT_EQ(last[0].order_id, order);
  // Falls back to the id, so the expected reason is right for an order without a number too.
  const auto number = till.one("SELECT COALESCE(order_number, id) FROM orders WHERE id = " + lit(order));
  EXPECT_EQ(last[0].payload.at("reason"), "returned with the refund of order " + number);
  // All of it is back; a further refund gives nothing more.
  const auto more = till.in_context([&](corvanto::engine::Context& ctx) {
    return *corvanto::engine::loyalty::reverse_for_refund(ctx, order, 100, "refund");
  });
  EXPECT_TRUE(more.empty());
  // The opening 120 plus the 12 and 38 given back. The 50 spent on the reward does not lower this
  // sum.
  EXPECT_EQ(till.one("SELECT SUM(units) FROM loyalty_entries"), "170");
}

}  // namespace loyalty_earning_test

namespace loyalty_earning_test {

TEST_F(Earning, AClosedOrderWithoutACustomerIsClaimedWithinTheWindow) {
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
      "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}]}])"));
  till.enrol(ann, "p");
  // Made without a customer, which is what leaves it open to a claim after the close.
  const auto order = till.order_of(1500);
  // A claim before payment is refused and changes nothing, so the same order can be claimed once
  // it has closed.
  EXPECT_EQ(till.rejected("loyalty.claim", {{"orderId", order}, {"customerId", ann}}),
            "Only a closed order is claimed; this one is open.");
  till.pay(order, 1500);
  auto claimed = till.ok("loyalty.claim", {{"orderId", order}, {"customerId", ann}}, "mia");
  ASSERT_EQ(claimed.size(), 1u);
  // 1500 ÷ 100, the same as a close with Ann on the order would have earned.
  EXPECT_EQ(claimed[0].payload.at("units"), 15);
  EXPECT_EQ(claimed[0].payload.at("claimedByStaffId"), "mia");
  EXPECT_EQ(till.rejected("loyalty.claim", {{"orderId", order}, {"customerId", ann}}),
            "Nothing to earn: not a member, already earned, or nothing on it earns.");

  const auto bea = till.customer("Bea");
  // Bea is in no programme, but her being on the order is enough to keep others from claiming it.
  const auto theirs = till.order_for(bea, 800);
  till.pay(theirs, 800);
  EXPECT_EQ(till.rejected("loyalty.claim", {{"orderId", theirs}, {"customerId", ann}}),
            "This order was someone else's.");
  // A day later only a window of at least one day lets it through.
  const auto late = till.order_of(900);
  till.pay(late, 900);
  // The order is aged by moving its business day back in the table, not by waiting for the till's
  // clock.
  till.exec("UPDATE orders SET business_date = date(business_date, '-1 day') WHERE id = " + lit(late));
  EXPECT_EQ(till.rejected("loyalty.claim", {{"orderId", late}, {"customerId", ann}}),
            "That order is too old to claim.");
  // The setting is stored with spaces round the number, so this also shows that the reader accepts
  // them. With a window of one day, the claim just refused goes through.
  till.store("loyalty.claimWindowDays", " 1 ");
  EXPECT_EQ(till.ok("loyalty.claim", {{"orderId", late}, {"customerId", ann}}, "mia").size(), 1u);
}

// A member of a points programme with tiers and a visits programme, closing orders over three
// days: what each close takes and earns, and the tiers it leaves, close by close. Earlier days'
// closes are moved back once made, with what they earned.
TEST_F(Earning, AMemberOfTwoProgrammesClosesIntoTheirTiersDayByDay) {
  till.programs(Json::parse(R"([
      {"id": "p", "name": "Points", "unit": "points",
       "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
       "tiers": [{"id": "silver", "name": "Silver", "threshold": 50, "multiplierBp": 12000},
                 {"id": "gold", "name": "Gold", "threshold": 100, "multiplierBp": 15000,
                  "discountBp": 500}]},
      {"id": "v", "name": "Visits", "unit": "visits", "tierMeasure": "visits",
       "earn": [{"trigger": "visit", "units": 1}],
       "tiers": [{"id": "regular", "name": "Regular", "threshold": 2}]}])"));
  till.enrol(ann, "p");
  till.enrol(ann, "v");
  // The tiers listed are those held after the close, while a close earns at the tier held before
  // it. The third reaches Silver with 60 points but earns a plain 20; the fourth is the first to
  // earn 20 × 1.2 = 24. An empty string means no tier.
  struct Close {
    int days_ago;
    long long total, points, visits;
    const char *points_tier, *visits_tier;
  } closes[] = {
      {2, 2000, 20, 1, "", ""},
      {1, 2000, 20, 1, "", "regular"},          // two days visited
      {0, 2000, 20, 1, "silver", "regular"},    // 60 points
      {0, 2000, 24, 0, "silver", "regular"},    // Silver's 1.2; one visit a day
      {0, 2000, 24, 0, "gold", "regular"},      // 108 points
      {0, 1900, 28, 0, "gold", "regular"},      // Gold's 5% off, then 19 × 1.5
  };
  int n = 0;
  for (const auto& c : closes) {
    const std::string what = "close " + std::to_string(++n);
    // Each order is worth 2000. The last costs 1900 because Ann is Gold by then and the tier's 5%
    // comes off when she is put on the order.
    const auto order = till.order_for(ann, 2000);
    const auto events = till.pay(order, c.total);
    const auto closed = of_type(events, "order.closed");
    ASSERT_EQ(closed.size(), 1u) << what;
    EXPECT_EQ(closed[0].payload.at("totalMinor"), c.total) << what;
    long long points = 0, visits = 0;
    for (const auto& e : of_type(events, "loyalty.earned"))
      (e.payload.at("programId") == "p" ? points : visits) += e.payload.at("units").get<long long>();
    EXPECT_EQ(points, c.points) << what;
    EXPECT_EQ(visits, c.visits) << what;
    EXPECT_EQ(till.one("SELECT COALESCE(tier_id, '') FROM loyalty_members WHERE program_id = 'p'"),
              c.points_tier) << what;
    EXPECT_EQ(till.one("SELECT COALESCE(tier_id, '') FROM loyalty_members WHERE program_id = 'v'"),
              c.visits_tier) << what;
    // Orders of the current day need no moving, and nothing follows this step for them.
    if (c.days_ago == 0) continue;
    const std::string back = "date(business_date, '-" + std::to_string(c.days_ago) + " day')";
    // The order and what it earned move together, and before the next close, which must see them
    // as an earlier day's: visits are counted by day, one for each.
    till.exec("UPDATE orders SET business_date = " + back + " WHERE id = " + lit(order));
    till.exec("UPDATE loyalty_entries SET business_date = " + back + " WHERE order_id = " + lit(order));
  }
  // 20 + 20 + 20 + 24 + 24 + 28 = 136, where the last is 19 × 1.5 = 28.5 rounded down.
  EXPECT_EQ(till.one("SELECT SUM(units) FROM loyalty_entries WHERE program_id = 'p'"), "136");
  // Six closes on three different days make three visits.
  EXPECT_EQ(till.one("SELECT SUM(units) FROM loyalty_entries WHERE program_id = 'v'"), "3");
}

// The day sums are read tables like the ledger they add up: a rebuild from the log lays both
// down again as the commands left them.
TEST_F(Earning, ARebuildLaysTheLedgerAndItsDaySumsDownAgain) {
  till.programs(Json::parse(R"([{"id": "p", "name": "Points", "unit": "points",
      "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}]}])"));
  const auto bea = till.customer("Bea");
  till.enrol(ann, "p");
  till.enrol(bea, "p");
  // Ann's day is built from three entries: 40 earned here, 10 taken back by the refund of a
  // quarter, and 20 from the second order.
  const auto order = till.order_for(ann, 4000);
  till.pay(order, 4000);
  till.ok("refund.apply", {{"originalTenderId", till.tender_of(order)}, {"amountMinor", 1000},
                           {"reason", ""}}, "mia");
  till.pay(till.order_for(ann, 2000), 2000);
  till.ok("loyalty.adjust", {{"customerId", bea}, {"programId", "p"}, {"units", 5}, {"reason", "x"}},
          "mia");
  const auto sums = "SELECT group_concat(units || '/' || tier_units || '/' || entries, ' ') FROM "
                    "(SELECT * FROM loyalty_day_units ORDER BY units)";
  // Sorted by units, Bea comes first. Her 5 units were given by hand and count for spending but
  // not towards a tier, hence 5/0. Ann's 40 - 10 + 20 = 50 count for both.
  EXPECT_EQ(till.one(sums), "5/0/1 50/50/3");
  // The till's lines are laid down without events, so only the loyalty tables are compared.
  const auto loyalty_rows = [&] {
    // The rows of each table are sorted by their first three columns, so a rebuild that writes
    // them in another sequence still compares equal.
    std::vector<corvanto::support::Rows> all;
    for (const char* table : {"loyalty_members", "loyalty_entries", "loyalty_day_units"})
      all.push_back(till.with_conn([&](SQLite::Database& conn) {
        return corvanto::support::rows(conn, std::string("SELECT * FROM ") + table + " ORDER BY 1, 2, 3");
      }));
    return all;
  };
  // Read before the rebuild, which replaces the rows it is compared with.
  const auto live = loyalty_rows();
  till.with_conn([&](SQLite::Database& conn) {
    auto rebuilt = corvanto::projection::rebuild(conn);
    // A failed ASSERT inside a lambda leaves the lambda and not the test, so the comparison below
    // still runs.
    ASSERT_TRUE(rebuilt) << rebuilt.error().display();
  });
  EXPECT_EQ(loyalty_rows(), live);
}

// A close keeps its statements prepared from one command to the next: one whose plan hangs on a
// bound value (a bound order status weighed against a partial index) is prepared again at every
// binding, which costs more than the read itself.
TEST_F(Earning, AMembersClosesPrepareNoStatementAgain) {
  till.programs(Json::parse(R"([
      {"id": "p", "name": "Points", "unit": "points",
       "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
       "tiers": [{"id": "silver", "name": "Silver", "threshold": 100, "multiplierBp": 12000}]},
      {"id": "v", "name": "Visits", "unit": "visits", "tierMeasure": "visits",
       "earn": [{"trigger": "visit", "units": 1}],
       "tiers": [{"id": "regular", "name": "Regular", "threshold": 3}]}])"));
  till.enrol(ann, "p");
  till.enrol(ann, "v");
  // Several closes are needed: a statement has to be bound again with new values before it can
  // show up as prepared again.
  for (int n = 0; n < 3; ++n) till.pay(till.order_for(ann, 2000), 2000);
  // Three closes of 20 points and one visit, as all fall on one day. Silver at 100 is not reached,
  // so no multiplier joins in.
  EXPECT_EQ(till.one("SELECT SUM(units) FROM loyalty_entries"), "61");
  const auto prepared_again = till.with_conn([](SQLite::Database& conn) {
    std::vector<std::string> texts;
    // SQLite lists the statements still open on the connection, so those kept between commands are
    // found here, and finalized ones are not. The last argument of 0 reads the counter without
    // resetting it.
    for (sqlite3_stmt* s = sqlite3_next_stmt(conn.getHandle(), nullptr); s;
         s = sqlite3_next_stmt(conn.getHandle(), s))
      if (sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0) > 0) texts.push_back(sqlite3_sql(s));
    return texts;
  });
  // The texts are compared, not their number, so a failure names the statements at fault.
  EXPECT_EQ(prepared_again, std::vector<std::string>{});
}

}  // namespace loyalty_earning_test
