// Tiers, expiry and the calendar they count in: which tier a measure reaches, where a window
// starts, which units are old and unspent (first in, first out), what a sweep drafts, and the
// notice of what expires next month.
#include <gtest/gtest.h>

#include "config/loyalty.hpp"
#include "customers/guests.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "util/calendar_date.hpp"

namespace loyalty_tiers_test {

using corvanto::guests::Guests;
using corvanto::records::Json;
using corvanto::support::lit;
namespace loyalty = corvanto::loyalty;

// A date that does not exist, one without its leading zeros, and a result past the year 9999 all
// give nullopt rather than a nearby date. Years below 1000 keep their four digits, which dates
// compared as text depend on.
TEST(Calendar, MonthsKeepTheDayOrTakeTheLastOfAShorterMonth) {
  struct Case {
    const char* date;
    long long months;
    std::optional<std::string> got;
  } cases[] = {{"2024-01-31", 1, "2024-02-29"}, {"2023-01-31", 1, "2023-02-28"},
               {"2024-03-31", -1, "2024-02-29"}, {"2024-02-29", 12, "2025-02-28"},
               {"2024-02-30", 1, std::nullopt},  {"2024-1-01", 1, std::nullopt},
               {"0999-12-05", 1, "1000-01-05"},  {"0010-10-09", -1, "0010-09-09"},
               {"9999-12-01", 1, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(loyalty::add_months(c.date, c.months), c.got) << c.date;
  EXPECT_EQ(loyalty::next_day("2024-02-29"), "2024-03-01");
  EXPECT_EQ(loyalty::next_day("2024-12-31"), "2025-01-01");
  EXPECT_EQ(loyalty::next_day("0009-09-19"), "0009-09-20");
  // The difference is signed, and 2024-02-29 lies between the two dates, hence 2 and not 1.
  EXPECT_EQ(corvanto::util::days_between("2024-02-28", "2024-03-01"), 2);
  EXPECT_EQ(corvanto::util::days_between("2024-03-01", "2024-02-28"), -2);
  // The cutoff is the day after the date that many months back: 2024-06-15 less 3 months is
  // 2024-03-15, so 2024-03-16. Units dated before the cutoff are old; those dated on it are not.
  EXPECT_EQ(loyalty::expiry_cutoff("2024-06-15", 3), "2024-03-16");
  // 2025-02-28 less 12 months is 2024-02-28, and the next day is the leap day.
  EXPECT_EQ(loyalty::expiry_cutoff("2025-02-28", 12), "2024-02-29");
}

// Ann exists but belongs to no programme; each test that needs one stores its programmes before
// enrolling her.
class Tiers : public ::testing::Test {
 protected:
  Tiers() { ann = till.customer("Ann"); }
  Guests till;
  std::string ann;
};

TEST_F(Tiers, TheGreatestThresholdReachedWinsTheLaterOnATie) {
  const auto program = *corvanto::config::readable_program(Json::parse(R"({"id": "p", "name": "P",
      "unit": "points", "tierWindowMonths": 1, "tiers": [
      {"id": "a", "name": "A", "threshold": 100}, {"id": "b", "name": "B", "threshold": 100},
      {"id": "c", "name": "C", "threshold": 200}]})"));
  // The same decoded programme is stored in the till and handed to tier_change below, so the two
  // cannot differ.
  till.programs(Json::array({corvanto::records::to_json(program)}));
  till.enrol(ann, "p");
  till.clock.set("2024-03-31T12:00:00Z");
  // The window opens on 2024-03-01: the unit of 2024-02-29 does not count.
  till.entry("e-0", ann, "p", 500, "2024-02-29");
  till.entry("e-1", ann, "p", 60, "2024-03-01");
  // The extra units are counted on top of the ledger without being written to it, as for an
  // earning still being drafted.
  auto change = [&](long long extra) {
    return till.in_context([&](corvanto::engine::Context& ctx) {
      return *corvanto::engine::loyalty::tier_change(ctx, ann, program, extra, std::nullopt, "earn");
    });
  };
  auto b = change(90);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->tier_id, "b");
  // The 60 in the ledger and the 90 extra. 150 reaches a and b, both at 100, where the later one
  // wins, and falls short of c at 200.
  EXPECT_EQ(b->measure, 150);
  EXPECT_EQ(b->business_date, "2024-03-31");
  EXPECT_EQ(change(0), std::nullopt);  // 60 reaches no tier and none is stored
  // tier_change reports a change but does not store it, so the tier is set by hand before asking
  // what happens once she has it.
  till.exec("UPDATE loyalty_members SET tier_id = 'b'");
  EXPECT_EQ(change(90), std::nullopt);
  // Without the extra units 60 reaches no tier while b is stored, so there is a change, and its
  // tier is null.
  auto out = change(0);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->tier_id, std::nullopt);
}

TEST_F(Tiers, OldUnitsExpireFirstInFirstOutAndARewardHeldProtectsWhatItHolds) {
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points", "expiryMonths": 1,
      "rewards": [{"id": "r", "name": "R", "cost": 40, "kind": "amount", "value": 10}]}])"));
  till.enrol(ann, "p");
  till.entry("e-1", ann, "p", 100, "2024-01-10");
  till.entry("e-2", ann, "p", -30, "2024-02-01", std::nullopt, "reversed");
  till.entry("e-3", ann, "p", 50, "2024-03-05");
  auto expirable = [&] {
    return till.with_conn(
        [&](SQLite::Database& c) { return *loyalty::expirable(c, ann, "p", "2024-03-01"); });
  };
  // What was taken off counts against the oldest units first: 100 - 30 = 70. The 50 of 2024-03-05
  // are not before the cutoff and stay out.
  EXPECT_EQ(expirable(), 70);
  const auto order = till.order_for(ann, 1000);
  till.ok("loyalty.apply_reward", {{"orderId", order}, {"programId", "p"}, {"rewardId", "r"}}, "mia");
  // The reward being held sets its cost of 40 aside, although nothing has been redeemed yet: 70 -
  // 40 = 30.
  EXPECT_EQ(expirable(), 30);

  // The sweep on 2024-03-31 (cutoff 2024-03-01) takes the 30; a second one that day nothing.
  till.clock.set("2024-03-31T12:00:00Z");
  auto swept = till.ok("loyalty.sweep", Json::object(), "ana");
  ASSERT_EQ(swept.size(), 1u);
  EXPECT_EQ(swept[0].type, "loyalty.expired");
  EXPECT_EQ(swept[0].payload.at("units"), -30);
  EXPECT_EQ(swept[0].payload.at("earnedBefore"), "2024-03-01");
  // The expiry is itself a negative entry, so the second sweep finds 100 - 30 - 30 - 40 = 0 old
  // units left.
  EXPECT_TRUE(till.ok("loyalty.sweep", Json::object(), "ana").empty());
  EXPECT_EQ(till.one("SELECT reason || business_date FROM loyalty_entries WHERE kind = 'expired'"),
            "expiry2024-03-31");
  // While shared with the back office, nothing expires here.
  till.store("loyalty.source", "backoffice");
  till.store("customers.source", "backoffice");
  // By this date the 50 units of March are old as well, the cutoff being 2024-05-31. A sweep here
  // would have something to take, so the empty result comes from the two sources set above.
  till.clock.set("2024-06-30T12:00:00Z");
  EXPECT_TRUE(till.ok("loyalty.sweep", Json::object(), "ana").empty());
}

TEST_F(Tiers, TheNoticeNamesWhatANextMonthsSweepWouldTakeAndWhen) {
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points", "expiryMonths": 12},
                               {"id": "q", "name": "Q", "unit": "points"}])"));
  till.enrol(ann, "p");
  till.enrol(ann, "q");
  till.entry("e-1", ann, "p", 100, "2024-01-15");
  auto notices = [&] {
    return till.with_conn(
        [&](SQLite::Database& c) { return *loyalty::expiry_notices(c, ann, "2024-12-20"); });
  };
  // An entry of 2024-01-15 first falls before the cutoff on 2025-01-15, when the cutoff is
  // 2024-01-16. Programme "q" has no expiryMonths and gives no notice.
  EXPECT_EQ(notices(), (std::vector<corvanto::records::LoyaltyExpiryNotice>{{"p", 100, "2025-01-15"}}));
  till.exec("DELETE FROM loyalty_entries");
  till.entry("e-1", ann, "p", 60, "2024-01-15");
  till.entry("e-2", ann, "p", 40, "2024-06-01");
  till.entry("e-3", ann, "p", -50, "2024-07-01", std::nullopt, "adjusted");
  // The 50 taken off come out of the oldest 60 and leave 10 to expire in January. The 40 of June
  // are not old by then, so the notice does not count them.
  EXPECT_EQ(notices(), (std::vector<corvanto::records::LoyaltyExpiryNotice>{{"p", 10, "2025-01-15"}}));
}

TEST_F(Tiers, TheTierDiscountFollowsTheCustomerOntoAndOffAnOrder) {
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
      "tiers": [{"id": "gold", "name": "Gold", "threshold": 0, "discountBp": 15000}]}])"));
  till.enrol(ann, "p");
  // The tier is written straight to the member; having the customer on the order is then enough to
  // bring the discount.
  till.exec("UPDATE loyalty_members SET tier_id = 'gold'");
  const auto order = till.order_for(ann, 1000);
  // The configured 15000 basis points are held to 10000, the whole price.
  EXPECT_EQ(till.rows("SELECT label, percent_bp, removed FROM order_charges WHERE charge_id = "
                      "'loyalty_tier'"),
            (corvanto::support::Rows{{"Gold", "10000", "0"}}));
  // Clearing the customer sets the discount to 0 in the same command. The charge's row is kept and
  // marked removed, not deleted.
  auto cleared = till.ok("order.clear_customer", {{"orderId", order}});
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[1].type, "order.tier_discount_set");
  EXPECT_EQ(cleared[1].payload.at("percentBp"), 0);
  EXPECT_EQ(till.one("SELECT removed FROM order_charges WHERE charge_id = 'loyalty_tier'"), "1");
}

}  // namespace loyalty_tiers_test

namespace loyalty_tiers_test {

TEST_F(Tiers, EarningIntoATierMovesTheGroupAndTheOtherOpenOrdersDiscount) {
  till.programs(Json::parse(R"([{"id": "p", "name": "P", "unit": "points",
      "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
      "tiers": [{"id": "gold", "name": "Gold", "threshold": 10, "discountBp": 500,
                 "groupId": "gold"}]}])"));
  till.enrol(ann, "p");
  // Opened before the payment and left open, so it is the order whose discount has to follow when
  // the tier changes.
  const auto other = till.order_for(ann, 700);
  const auto order = till.order_for(ann, 1000);
  std::vector<std::string> types;
  // 1000 at one unit per 100 earns 10 units, just the threshold. The move to the tier's group
  // comes before the tier change, and the discount follows for the order still open; the order
  // just paid gets none.
  for (const auto& e : till.pay(order, 1000)) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<std::string>{"tender.applied", "order.closed", "loyalty.earned",
                                             "customer.updated", "loyalty.tier_changed",
                                             "order.tier_discount_set"}));
  EXPECT_EQ(till.one("SELECT group_id FROM customers"), "gold");
  EXPECT_EQ(till.one("SELECT tier_id FROM loyalty_members"), "gold");
  EXPECT_EQ(till.rows("SELECT order_id, percent_bp FROM order_charges WHERE charge_id = "
                      "'loyalty_tier' AND removed = 0"),
            (corvanto::support::Rows{{other, "500"}}));
  // Leaving the programme takes the discount off the open order.
  auto left = till.ok("loyalty.leave", {{"customerId", ann}, {"programId", "p"}, {"reason", "x"}}, "mia");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].type, "order.tier_discount_set");
  EXPECT_EQ(left[1].order_id, other);
  EXPECT_EQ(left[1].payload.at("percentBp"), 0);
}

// A visits measure counts the days with a closed or written-off order of the guest from the
// window's first day on, each day once, the visit being made counted among them.
TEST_F(Tiers, AVisitsMeasureCountsEachDayOfTheGuestsClosedOrdersOnce) {
  const auto program = *corvanto::config::readable_program(Json::parse(R"({"id": "v", "name": "V",
      "unit": "visits", "tierMeasure": "visits"})"));
  // Her closed order of 2024-03-06 must not count towards Ann's days.
  const auto bea = till.customer("Bea");
  struct Order {
    const char *day, *status, *customer;
  };
  int n = 0;
  // Ann's days from 2024-03-01 on are the 1st, 3rd and 7th: three, although six of her orders fall
  // on them. Open and voided orders do not make a visit.
  for (const auto& o : std::initializer_list<Order>{
           {"2024-02-29", "closed", "ann"},     // before the window
           {"2024-03-01", "closed", "ann"},     // its first day
           {"2024-03-01", "closed", "ann"},
           {"2024-03-01", "written_off", "ann"},
           {"2024-03-03", "written_off", "ann"},
           {"2024-03-04", "open", "ann"},
           {"2024-03-05", "voided", "ann"},
           {"2024-03-06", "closed", "bea"},
           {"2024-03-07", "closed", "ann"},
           {"2024-03-07", "written_off", "ann"}})
    till.exec("INSERT INTO orders (id, business_date, order_type, channel, brand, status, "
              "opened_by_staff_id, opened_at, customer_id, created_at, updated_at) VALUES ('v-" +
              std::to_string(++n) + "', '" + o.day + "', 'dine_in', 'dine_in', 'main', '" +
              o.status + "', 'mia', 't', " + lit(std::string(o.customer) == "ann" ? ann : bea) +
              ", 't', 't')");
  // A visit adds a day only if that day is in the window and not yet counted. 2024-03-07 leaves 3
  // and 2024-03-08 makes 4; so does 2024-03-04, where she has just an open order; 2024-02-29 is
  // before the window.
  struct Case {
    std::optional<std::string> visit;
    long long measure;
  } cases[] = {{std::nullopt, 3}, {"2024-03-07", 3}, {"2024-03-08", 4}, {"2024-03-04", 4},
               {"2024-02-29", 3}, {"2024-03-01", 3}};
  for (const auto& c : cases)
    EXPECT_EQ(till.with_conn([&](SQLite::Database& conn) {
                // The window's first day is passed in here, so the programme needs no
                // tierWindowMonths of its own.
                return *loyalty::tier_measure(conn, ann, program, "2024-03-01", c.visit);
              }),
              c.measure)
        << c.visit.value_or("no visit");
}

}  // namespace loyalty_tiers_test
