// Splitting a bill into checks: the shares of lines, per-guest and percentage charges, amount
// checks that must add up, the refusals with their exact texts, and undoing a split.
#include <gtest/gtest.h>

#include "splits/split_floor.hpp"
#include "support/refusal.hpp"

namespace bill_split_test {

using corvanto::records::Json;
using corvanto::split_floor::charge;
using corvanto::split_floor::SplitFloor;
using corvanto::support::refusal_of;
using corvanto::support::Rows;

// Sends split and unsplit commands for an order and checks the events, stored rows and refusal
// texts that come back. The tests build their check lists from two small JSON makers: checks that
// name lines and quantities, and checks that claim a sum. A fixture lays the order that most of
// the tests send them against, and its known total of 1950 is what their amounts are worked out
// from. An order that is already split refuses a second split, so a test has to send its refused
// splits before the one that succeeds, or undo the split in between.
Json line_check(std::vector<std::pair<std::string, int>> lines, std::optional<int> covers = {}) {
  Json c = {{"lines", Json::array()}};
  for (const auto& [id, qty] : lines) c["lines"].push_back({{"orderItemId", id}, {"qty", qty}});
  if (covers) c["covers"] = *covers;
  return c;
}

// Having no lines is what marks this as an amount check, and a split made of these has to add up
// to the order total exactly.
Json amount_check(std::int64_t amount) { return {{"amountMinor", amount}}; }

// Line A: 3 pieces for 1000; line B: 1 piece for 600 less a line discount of 100. Three guests
// at a per-guest charge of 100 and a 10 % service charge: 1500 + 300 + 150 = 1950.
struct Dinner : SplitFloor {
  Dinner() {
    // The percent charge is given in hundredths of a percent, so 1000 is 10 %. It is taken on the
    // discounted lines alone: 150 on 1500, not 180 on 1500 + 300.
    lay_order("o1", Json::array({charge("guest", "fixed_per_guest", 100),
                                 charge("service", "percent", 1000)}),
              3);
    lay_line("o1", "A", 3, 1000);
    lay_line("o1", "B", 1, 600);
    lay_discount("o1", "dB", "B", 100);
  }
  // Hands back the result of the command, refused or not, so a caller has to test it before
  // reading its events.
  auto split(Json checks) { return send("order.split", {{"orderId", "o1"}, {"checks", checks}}); }
};

TEST(BillSplit, LineChecksShareLinesThenPerGuestChargesByCoversThenTheRestByAmount) {
  Dinner d;
  ASSERT_EQ(d.total_of("o1"), 1950);
  auto split = d.split({line_check({{"A", 2}}, 2), line_check({{"B", 1}, {"A", 1}}, 1)});
  ASSERT_TRUE(split) << split.error().display();
  ASSERT_EQ(split->events.size(), 1u);
  const auto& p = split->events[0].payload;
  EXPECT_EQ(p["splitByStaffId"], "ana");
  EXPECT_EQ(p["checks"][0]["kind"], "line");
  EXPECT_NE(p["checks"][0]["checkId"], p["checks"][1]["checkId"]);
  // Line A's 1000 goes 2 : 1, giving 667 and 333, so the lines come to 667 and 833. Covers of 2
  // and 1 add 200 and 100, making 867 and 933. The service charge of 150 is then shared over those
  // sums, not over the lines alone: 72 and 77 with one unit left over, which the first check
  // takes, so 867 + 73 = 940 and 933 + 77 = 1010.
  EXPECT_EQ(d.rows("SELECT seq, kind, amount_minor, covers FROM checks ORDER BY seq"),
            (Rows{{"0", "line", "940", "2"}, {"1", "line", "1010", "1"}}));
  // Entries follow the order's lines, not the check's own listing.
  EXPECT_EQ(d.rows("SELECT c.seq, l.order_item_id, l.qty, l.amount_minor FROM check_lines l "
                   "JOIN checks c ON c.id = l.check_id ORDER BY c.seq, l.rowid"),
            (Rows{{"0", "A", "2", "667"}, {"1", "A", "1", "333"}, {"1", "B", "1", "500"}}));
}

TEST(BillSplit, PerGuestChargesFollowTheAmountsWhenAnyCheckLacksCovers) {
  Dinner d;
  // Lines 667 and 833; the remainder 450 goes 667 : 833 → 200 and 249, the unit left over to the
  // first check.
  auto split = d.split({line_check({{"A", 2}}, 2), line_check({{"A", 1}, {"B", 1}})});
  ASSERT_TRUE(split) << split.error().display();
  // With the unit left over, the first check pays 667 + 201 = 868 and the second 833 + 249 = 1082.
  // The first check's covers of 2 have no effect here, because the second gives none.
  EXPECT_EQ(d.rows("SELECT amount_minor FROM checks ORDER BY seq"), (Rows{{"868"}, {"1082"}}));
}

// 1000 over three equal claims is 333 each with 1 left over. The order has no charges, so the
// check amounts show the sharing of the line and nothing else.
TEST(BillSplit, EqualClaimsGiveTheExtraUnitToTheFirstCheck) {
  SplitFloor f;
  f.lay_order("o1");
  f.lay_line("o1", "A", 3, 1000);
  auto split = f.send("order.split",
                      {{"orderId", "o1"},
                       {"checks", {line_check({{"A", 1}}), line_check({{"A", 1}}),
                                   line_check({{"A", 1}})}}});
  ASSERT_TRUE(split) << split.error().display();
  EXPECT_EQ(f.rows("SELECT amount_minor FROM checks ORDER BY seq"),
            (Rows{{"334"}, {"333"}, {"333"}}));
}

TEST(BillSplit, RefusalsNameTheirReasonAndStoreNothing) {
  struct Case {
    const char* what;
    Json checks;
    const char* message;
  };
  // Most cases are right in all but one respect, so that the message can only come from the rule
  // named. The amounts 0 and 1950 do add up, and the claims 4 and -1 on line A do come to its 3
  // pieces. The "covers 0" case also mixes the two kinds of check, which fixes the order of the
  // rules: covers are looked at first.
  const std::vector<Case> cases = {
      {"one check", {amount_check(1950)}, "a split needs at least two checks"},
      {"covers 0", {line_check({{"A", 3}, {"B", 1}}, 0), amount_check(1)},
       "a check's covers must be positive"},
      {"mixed", {line_check({{"A", 3}, {"B", 1}}), amount_check(1)},
       "one order cannot mix line checks and amount checks"},
      {"line check with an amount",
       {line_check({{"A", 3}}), Json{{"lines", {{{"orderItemId", "B"}, {"qty", 1}}}}, {"amountMinor", 0}}},
       "a line check's amount is derived from its lines, never sent"},
      {"short of the total", {amount_check(600), amount_check(1349)},
       "the checks claim 1949 against an order total of 1950"},
      {"a zero check", {amount_check(0), amount_check(1950)},
       "every check must claim a positive amount"},
      {"an amount check without its amount", {amount_check(600), Json::object()},
       "an amount check has to say what it claims"},
      {"an unclaimed line", {line_check({{"A", 2}}), line_check({{"A", 1}})},
       "line B is 1 on the order and 0 on the checks"},
      {"a negative claim", {line_check({{"A", 4}, {"B", 1}}), line_check({{"A", -1}})},
       "a check cannot take none of a line"},
      {"a line listed twice by one check",
       {line_check({{"A", 1}, {"A", 1}, {"B", 1}}), line_check({{"A", 1}})},
       "a check lists line A twice"},
      {"a voided line", {line_check({{"A", 3}, {"B", 1}}), line_check({{"V", 1}})},
       "line V is not on this order, or is not owed by anybody"},
  };
  Dinner d;
  // Line V is laid and then voided, so the total stays at the 1950 that the amount cases count on,
  // while the last case still has an existing line to name.
  d.lay_line("o1", "V", 1, 400);
  d.lay({SplitFloor::event("item.voided", "o1",
                           {{"voidId", "v1"}, {"orderItemId", "V"}, {"amountMinor", 400}, {"reason", "wrong"},
                            {"wasFired", false}, {"voidedByStaffId", "mia"}})});
  ASSERT_EQ(d.one("SELECT status FROM order_items WHERE id = 'V'"), "voided");
  // The cases share one order, and the count of its events is compared after the last of them. A
  // case that did store a split would also make the later ones fail with a different refusal.
  const auto before = d.one("SELECT COUNT(*) FROM order_events");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto refusal = refusal_of(d.split(c.checks));
    EXPECT_EQ(refusal.message, c.message);
  }
  EXPECT_EQ(d.one("SELECT COUNT(*) FROM order_events"), before);
}

TEST(BillSplit, CustomersOnChecksAreNamedUnlessArchivedOrExempt) {
  Dinner d;
  d.exec("INSERT INTO customers (id, kind, display_name, vat_treatment, archived, created_at, "
         "updated_at) VALUES ('kim', 'individual', 'Kim', 'standard', 0, 't', 't'), "
         "('old', 'individual', 'Old', 'standard', 1, 't', 't'), "
         "('dip', 'company', 'Embassy', 'exempt', 0, 't', 't')");
  // The check is taken by value, so the customer is added to a copy.
  auto with = [](Json check, const char* customer) {
    check["customerId"] = customer;
    return check;
  };
  // The amounts in these splits add up to 1950, which leaves the customer as the only ground for
  // refusal. The bad customer sits on the first check here and on the second in the next split, so
  // both positions are looked at.
  EXPECT_EQ(refusal_of(d.split({with(amount_check(950), "old"), amount_check(1000)})).message,
            "that customer is archived");
  EXPECT_EQ(refusal_of(d.split({amount_check(950), with(amount_check(1000), "dip")})).message,
            "a VAT-exempt customer cannot be put on one check of a split order");
  // This comes last because it succeeds and leaves the order split. One customer may stand on both
  // checks.
  ASSERT_TRUE(d.split({with(amount_check(950), "kim"), with(amount_check(1000), "kim")}));
  EXPECT_EQ(d.rows("SELECT kind, customer_id, customer_display_name FROM checks ORDER BY seq"),
            (Rows{{"amount", "kim", "Kim"}, {"amount", "kim", "Kim"}}));
}

// Part payment is enough to refuse: 500 of 1950 has been taken, and the checks still claim the
// whole total.
TEST(BillSplit, APaymentAlreadyTakenIsNeverStranded) {
  Dinner d;
  d.lay_tender("o1", "t1", 500);
  EXPECT_EQ(refusal_of(d.split({amount_check(950), amount_check(1000)})).message,
            "money has already been taken against this order — splitting it now would strand "
            "that payment");
}

TEST(BillUnsplit, TakesTheChecksAwayUntilOneIsPaid) {
  Dinner d;
  // Sent at four points below, with a different state of the order behind it: never split, split
  // and unpaid, already undone, and split with a check paid.
  auto unsplit = [&] { return d.send("order.unsplit", {{"orderId", "o1"}}); };
  EXPECT_EQ(refusal_of(unsplit()).message, "this order is not split");
  ASSERT_TRUE(d.split({amount_check(600), amount_check(1350)}));
  EXPECT_EQ(refusal_of(d.split({amount_check(600), amount_check(1350)})).message,
            "this order is already split");
  auto undone = unsplit();
  ASSERT_TRUE(undone) << undone.error().display();
  // Compares the whole payload, so an added field would fail here too.
  EXPECT_EQ(undone->events.at(0).payload, (Json{{"unsplitByStaffId", "ana"}}));
  EXPECT_EQ(d.one("SELECT COUNT(*) FROM checks"), "0");
  EXPECT_EQ(d.one("SELECT COUNT(*) FROM check_lines"), "0");
  EXPECT_EQ(refusal_of(unsplit()).message, "this order is not split");

  // Splitting again, this time by lines, shows that the undo left the order free to be split in
  // either way.
  ASSERT_TRUE(d.split({line_check({{"A", 3}}), line_check({{"B", 1}})}));
  // Check numbers start at 0, so this is the second check, the one that takes line B.
  const auto check = d.one("SELECT id FROM checks WHERE seq = 1");
  // A single unit counts as paid. The check owes 650, made up of 500 for line B and 150 of the 450
  // in charges, yet a tender of 1 already blocks the undo.
  d.lay_tender("o1", "t1", 1, check);
  EXPECT_EQ(refusal_of(unsplit()).message,
            "a check has already been paid — undoing the split would need a refund");
  EXPECT_EQ(d.one("SELECT COUNT(*) FROM checks"), "2");
}

}  // namespace bill_split_test
