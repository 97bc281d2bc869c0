// Discounts on a line or on the whole order: the amount rule, what is left to discount, the
// threshold counted with the discounts already taken, taking a discount back, and the refusals in
// their order.
#include <gtest/gtest.h>

#include "adjust/adjust_till.hpp"
#include "engine/lines/lines.hpp"

namespace discounts_test {

using adjust_till::AdjustTill;
using adjust_till::Line;
using corvanto::orders_till::approval;
using corvanto::orders_till::kMiaPin;
using corvanto::records::Json;
using Rows = corvanto::support::Rows;

// A complete discount.apply payload for one line. `value` is in minor units for the kind "amount"
// and in basis points for "percent", so 1000 means 10.00 or ten percent.
Json line_discount(const std::string& order_id, const std::string& line_id, const char* kind,
                   std::int64_t value) {
  return {{"orderId", order_id}, {"orderItemId", line_id}, {"kind", kind}, {"value", value},
          {"reason", "regular"}};
}

// Takes the payload by value, so the caller's copy stays without the approval.
Json with_approval(Json payload, Json given) {
  payload["approval"] = std::move(given);
  return payload;
}

// One line of `line` minor units with `before` already taken off it, then the discount.
struct AmountCase {
  // Last part of the test's name: unique in the table, letters, digits and underscores only.
  const char* name;
  friend void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }
  // Unit price and, at the default quantity, total of the line. One case makes it negative.
  std::int64_t line;
  std::int64_t before;  // 0: none
  const char* kind;
  // Minor units or basis points, depending on `kind`.
  std::int64_t value;
  const char* outcome;  // the amount, or the refusal
};

// Parameter only; the test body builds a till for each case.
class DiscountAmounts : public ::testing::TestWithParam<AmountCase> {};

// Both endings are compared as text: an accepted discount by the amount its event stores, a
// refused one by its message.
TEST_P(DiscountAmounts, NeverTakeMoreThanIsLeft) {
  const auto& c = GetParam();
  AdjustTill till;
  till.line({.id = "a", .unit = c.line});
  // Zero must be skipped and not sent: a discount value has to be positive, and the helper fails
  // the test on a refusal.
  if (c.before > 0) till.discount(c.before, "a");
  auto handled = till.send("discount.apply", line_discount(till.order, "a", c.kind, c.value));
  if (handled) {
    EXPECT_EQ(std::to_string(handled->events.at(0).payload["amountMinor"].get<std::int64_t>()),
              c.outcome);
  } else {
    EXPECT_EQ(corvanto::support::refusal_of(handled).message, c.outcome);
  }
}

// A percentage is taken of what is left, not of the full line: half of 1000 with 500 already off
// gives 250. Halves round up, so 100.5 becomes 101 and 100.4 becomes 100. One basis point of 10
// rounds to 0 and is still accepted. Taking exactly what is left is allowed. With nothing left,
// that is reported even when the percentage is over 10000 as well, and a negative line counts as
// nothing left.
INSTANTIATE_TEST_SUITE_P(
    Table, DiscountAmounts,
    ::testing::Values(
        AmountCase{"ten_percent_of_1005", 1005, 0, "percent", 1000, "101"},
        AmountCase{"ten_percent_of_1004", 1004, 0, "percent", 1000, "100"},
        AmountCase{"half_of_what_is_left", 1000, 500, "percent", 5000, "250"},
        AmountCase{"fixed_above_what_is_left", 1000, 500, "amount", 600, "discount 600 exceeds remaining value 500"},
        AmountCase{"fixed_equal_to_what_is_left", 1000, 500, "amount", 500, "500"},
        AmountCase{"all_of_it", 1000, 0, "percent", 10000, "1000"},
        AmountCase{"over_a_hundred_percent", 1000, 0, "percent", 10001, "percent discount exceeds 100%"},
        AmountCase{"nothing_left_comes_first", 1000, 1000, "percent", 10001, "nothing left to discount"},
        AmountCase{"nothing_left_fixed", 1000, 1000, "amount", 1, "nothing left to discount"},
        AmountCase{"one_basis_point_of_ten", 10, 0, "percent", 1, "0"},
        AmountCase{"negative_line", -500, 0, "amount", 1, "nothing left to discount"}),
    [](const auto& info) { return std::string(info.param.name); });

// A new till for each test, so the thresholds one test stores do not reach the next.
class Discounts : public ::testing::Test {
 protected:
  AdjustTill till;
};

TEST_F(Discounts, AnOrderDiscountIsTakenFromTheTotalWithItsChargesNetOfDiscountsTaken) {
  // "v" keeps the default price of 1000. It is voided, so it must not show up in any sum below.
  till.lines({{.id = "a", .unit = 1000}, {.id = "b", .unit = 500}, {.id = "v", .status = "voided"}});
  till.add_charge(till.order, "svc", "fixed_per_order", false, 300);
  till.discount(200, "a");
  // Without an orderItemId the discount applies to the whole order.
  const Json applied = till.done(
      "discount.apply",
      {{"orderId", till.order}, {"kind", "percent"}, {"value", 5000}, {"reason", "staff meal"}});
  EXPECT_EQ(applied["amountMinor"], 800);  // half of 1000 + 500 − 200 + 300
  // Fields that do not apply are left out of the event, not stored as null.
  EXPECT_FALSE(applied.contains("orderItemId"));
  EXPECT_FALSE(applied.contains("origin"));
  EXPECT_FALSE(applied.contains("approvedByStaffId"));
  EXPECT_EQ(applied["appliedByStaffId"], "ana");
  EXPECT_EQ(applied["kind"], "percent");
  EXPECT_EQ(applied["value"], 5000);
  EXPECT_EQ(applied["reason"], "staff meal");
  EXPECT_EQ(till.total(), "800");
  // One more than the 800 still owed. The limit for a new order discount is the order's present
  // total, with the first order discount already taken off.
  EXPECT_EQ(till.refused("discount.apply", {{"orderId", till.order}, {"kind", "amount"},
                                            {"value", 801}, {"reason", ""}}),
            "INVARIANT discount 801 exceeds remaining value 800");
}

// Five facts are set up with different amounts, so that a wrong sum shows which discount was
// counted by mistake.
TEST_F(Discounts, TheSumsCountOnlyActiveDiscountsThatStillCount) {
  till.lines({{.id = "a", .unit = 1000}, {.id = "b", .unit = 1000}, {.id = "c", .unit = 1000}});
  till.discount(100, "a");
  till.discount(200, "b");
  // The id is kept because this discount is taken back below; its 400 must then be missing from
  // both the line's sum and the order's.
  const std::string gone = till.discount(400, "a");
  till.discount(50);
  till.done("discount.remove", {{"discountId", gone}});
  // The comp comes after the discount on "b", so the row with 200 still exists and is active, but
  // its line no longer counts.
  till.done("item.comp", {{"orderItemId", "b"}, {"reason", ""}});
  till.with_conn([&](SQLite::Database& conn) {
    namespace lines = corvanto::engine::lines;
    EXPECT_EQ(lines::item_discounts(conn, "a"), 100);
    EXPECT_EQ(lines::item_discounts(conn, "b"), 200);  // a comped line keeps its own
    EXPECT_EQ(lines::item_discounts(conn, "c"), 0);
    // 100 on "a" plus 50 on the order itself. The 200 on the comped "b" and the removed 400 are
    // left out.
    EXPECT_EQ(lines::order_discounts(conn, till.order), 150);
  });
}

// The threshold is compared with the new discount and those already taken at the same place; the
// actor's own rights are never asked for.
TEST_F(Discounts, TheThresholdCountsTheDiscountsAlreadyTaken) {
  // Far below the line prices of 5000, so the threshold is what refuses here, never the value left
  // to discount.
  till.store("approvals.discountThresholdMinor", "1000");
  till.lines({{.id = "a", .unit = 5000}, {.id = "b", .unit = 5000}});
  // Sends an amount discount on a line or, when no line is given, on the order. `extra` defaults
  // to a null Json, which is skipped because update takes only an object.
  const auto apply = [&](std::optional<std::string> line, std::int64_t value, Json extra = {}) {
    Json payload{{"orderId", till.order}, {"kind", "amount"}, {"value", value}, {"reason", ""}};
    if (line) payload["orderItemId"] = *line;
    if (!extra.is_null()) payload.update(extra);
    return till.send("discount.apply", payload);
  };
  // Code, message and permission in one text. A refusal without a permission would show empty
  // brackets.
  const auto refusal_text = [](const auto& result) {
    const auto r = corvanto::support::refusal_of(result);
    return std::string(corvanto::records::wire(r.code)) + " " + r.message + " [" +
           r.permission.value_or("") + "]";
  };
  // 999 stays one below the threshold and is stored, so it counts towards the next discount on
  // "a".
  EXPECT_TRUE(apply("a", 999));
  // 999 + 1 reaches 1000. The new discount alone is below the threshold, so the sentence mentions
  // the ones already taken.
  EXPECT_EQ(refusal_text(apply("a", 1)),
            "APPROVAL_REQUIRED applying this discount on top of the ones already taken off this "
            "line requires approval [order.discount]");
  // 1000 reaches the threshold by itself, hence the shorter sentence. The 999 on "a" plays no
  // part, since each line is counted on its own.
  EXPECT_EQ(refusal_text(apply("b", 1000)),
            "APPROVAL_REQUIRED applying this discount requires approval [order.discount]");
  auto approved = apply("b", 1000, {{"approval", approval("mia", kMiaPin)}});
  // ASSERT and not EXPECT, because the next line reads the result and must not run after a
  // refusal.
  ASSERT_TRUE(approved) << approved.error().display();
  EXPECT_EQ(approved->events.at(0).payload["approvedByStaffId"], "mia");
  // The row keeps both who approved and which permission the approval was for.
  EXPECT_EQ(till.rows("SELECT approved_by_staff_id, approved_permission FROM discounts "
                      "WHERE order_item_id = 'b'"),
            (Rows{{"mia", "order.discount"}}));
  // On the order: 999 + 1000 already taken off its lines count towards it.
  EXPECT_EQ(refusal_text(apply(std::nullopt, 1)),
            "APPROVAL_REQUIRED applying this discount on top of the ones already taken off this "
            "order requires approval [order.discount]");
  // Again large enough alone, so the short sentence is used although 1999 is already off the
  // order's lines.
  EXPECT_EQ(refusal_text(apply(std::nullopt, 1500)),
            "APPROVAL_REQUIRED applying this discount requires approval [order.discount]");
}

// The discount of 10 needs no approval here, yet one that is sent must hold: the same payload is
// refused with a wrong PIN and accepted with the right one, and the approver is then recorded.
TEST_F(Discounts, AGivenApprovalIsVerifiedWithoutAThreshold) {
  till.line({.id = "a"});
  EXPECT_EQ(till.refused("discount.apply", with_approval(line_discount(till.order, "a", "amount", 10),
                                                         approval("mia", "0000"))),
            "APPROVAL_REQUIRED approver's PIN invalid");
  EXPECT_EQ(till.done("discount.apply", with_approval(line_discount(till.order, "a", "amount", 10),
                                                      approval("mia", kMiaPin)))["approvedByStaffId"],
            "mia");
}

// The lines come to 1500 and the order discount takes 1200, which leaves 300 for line discounts.
// 301 would leave 1199 and is refused, though "a" alone has 1000 to give; 300 leaves exactly 1200
// and brings the total to zero.
TEST_F(Discounts, ALineDiscountMayNotLeaveTheOrderBelowItsOrderDiscounts) {
  till.lines({{.id = "a", .unit = 1000}, {.id = "b", .unit = 500}});
  till.discount(1200);
  EXPECT_EQ(till.refused("discount.apply", line_discount(till.order, "a", "amount", 301)),
            "INVARIANT order discount of 1200 exceeds what the order's lines and charges would "
            "come to (1199); remove the discount first");
  till.done("discount.apply", line_discount(till.order, "a", "amount", 300));
  EXPECT_EQ(till.total(), "0");
}

// The total an order discount is measured against keeps the fixed charges whatever the
// discounts, so the order's discounts together are held to its lines and fixed charges.
TEST_F(Discounts, OrderDiscountsTogetherNeverExceedTheLinesAndFixedCharges) {
  // Line and charge make 1500, the room that the order's discounts share.
  till.line({.id = "a", .unit = 1000});
  till.add_charge(till.order, "cover", "fixed_per_order", false, 500);
  const auto order_discount = [&](const char* kind, std::int64_t value) {
    return Json{{"orderId", till.order}, {"kind", kind}, {"value", value}, {"reason", ""}};
  };
  // This sentence speaks of discounts together. The one about a single order discount exceeding
  // what is left belongs to changes on a line or charge.
  const auto over = [](std::int64_t discounts) {
    return "INVARIANT order discounts of " + std::to_string(discounts) +
           " would exceed what the order's lines and charges come to (1500)";
  };
  // The whole 1500 is accepted, but it only takes the line's 1000 to zero. The fixed charge of 500
  // stays owed, as the next check shows.
  EXPECT_EQ(till.done("discount.apply", order_discount("amount", 1500))["amountMinor"], 1500);
  ASSERT_EQ(till.total(), "500");
  // 500 is no more than the total of 500, so the remaining-value check alone would let it pass.
  // The sum of 1500 + 500 = 2000 against 1500 is what refuses it.
  EXPECT_EQ(till.refused("discount.apply", order_discount("amount", 500)), over(2000));
  // All of the 500 still owed is again 500, so a percentage runs into the same sum.
  EXPECT_EQ(till.refused("discount.apply", order_discount("percent", 10000)), over(2000));
  EXPECT_EQ(till.refused("discount.apply", order_discount("amount", 1)), over(1501));
  EXPECT_EQ(till.total(), "500");

  // A line discount takes its share of the same room.
  till.exec("UPDATE discounts SET removed = 1");
  till.discount(300, "a");
  // With 300 off the line, 1200 of the 1500 is left, and an order discount may take all of it.
  EXPECT_EQ(till.done("discount.apply", order_discount("amount", 1200))["amountMinor"], 1200);
  EXPECT_EQ(till.refused("discount.apply", order_discount("amount", 1)),
            "INVARIANT order discounts of 1201 would exceed what the order's lines and charges "
            "come to (1200)");
}

TEST_F(Discounts, StrikingAFixedChargeTheOrderDiscountTakesFromIsRefused) {
  till.line({.id = "a", .unit = 1000});
  till.add_charge(till.order, "cover", "fixed_per_order", false, 500);
  till.add_charge(till.order, "guests", "fixed_per_guest", false, 100);
  till.add_charge(till.order, "service", "percent", false, 0, 1000);
  // Set directly on the row, before the discount is applied, so that the guest charge counts twice
  // when the discount is measured.
  till.exec("UPDATE orders SET guest_count = 2");
  till.discount(1600);  // of 1000 + 500 + 2 × 100
  const auto strike = [&](const char* charge) {
    return Json{{"orderId", till.order}, {"chargeId", charge}, {"reason", "x"}};
  };
  // Only the figure left after the strike changes from case to case.
  const auto below = [](std::int64_t lines_and_charges) {
    return "INVARIANT order discount of 1600 exceeds what the order's lines and charges would "
           "come to (" + std::to_string(lines_and_charges) + "); remove the discount first";
  };
  // 1700 - 500 = 1200, below the discount of 1600.
  EXPECT_EQ(till.refused("order.remove_charge", strike("cover")), below(1200));
  // 1700 - 2 × 100 = 1500, so the guest charge is counted with the number of guests and not once.
  EXPECT_EQ(till.refused("order.remove_charge", strike("guests")), below(1500));
  // A percent charge is no part of what the discount takes from.
  till.done("order.remove_charge", strike("service"));
  // Lowered on the row to exactly what is left without the guest charge, 1000 + 500, so the same
  // strike that was refused above now passes at the limit.
  till.exec("UPDATE discounts SET amount_minor = 1500");
  till.done("order.remove_charge", strike("guests"));
}

TEST_F(Discounts, TakingADiscountBackRestoresTheTotalAndNeedsNoRight) {
  till.lines({{.id = "a", .unit = 1000}, {.id = "v", .unit = 1000}});
  // Both discounts are applied while their lines are still pending; a voided line would refuse
  // one.
  const std::string on_line = till.discount(300, "a");
  const std::string on_voided = till.discount(100, "v");
  // Gives the discount an origin, so the removal below covers one that did not come from a plain
  // command.
  till.exec("UPDATE discounts SET origin = '{\"kind\":\"loyalty\"}' WHERE id = '" + on_line + "'");
  till.done("item.void", {{"orderItemId", "v"}, {"reason", ""}});
  // Only "a" less its 300 counts; the voided line has gone together with its own discount.
  ASSERT_EQ(till.total(), "700");
  auto removed = till.send("discount.remove", {{"discountId", on_line}});
  ASSERT_TRUE(removed) << removed.error().display();
  // The payload names just the discount, so the order is found from the stored row and set on the
  // event itself.
  EXPECT_EQ(removed->events.at(0).order_id, till.order);
  EXPECT_EQ(removed->events.at(0).payload, Json({{"discountId", on_line}}));
  EXPECT_EQ(till.total(), "1000");
  // A discount on a voided line can still be taken back, although it no longer affects the total.
  EXPECT_TRUE(till.send("discount.remove", {{"discountId", on_voided}}));
  // Removing is not repeatable: the row stays, marked as removed, and a second try is refused.
  EXPECT_EQ(till.refused("discount.remove", {{"discountId", on_line}}),
            "ILLEGAL_STATE discount already removed");
  EXPECT_EQ(till.refused("discount.remove", {{"discountId", "nope"}}),
            "NOT_FOUND discount nope not found");
  // The id is unknown as well, but the extra field is reported, so the payload's shape is checked
  // before the discount is looked up.
  EXPECT_EQ(till.refused("discount.remove", {{"discountId", "nope"}, {"orderId", till.order}}),
            "INVARIANT invalid discount.remove payload: unknown field `orderId`, expected `discountId`");
}

TEST_F(Discounts, ADiscountOfAClosedOrderStays) {
  till.line({.id = "a"});
  const std::string id = till.discount(100);
  // Closed directly on the row, after the discount was applied, since a closed order would not
  // have taken it.
  till.exec("UPDATE orders SET status = 'closed'");
  EXPECT_EQ(till.refused("discount.remove", {{"discountId", id}}),
            "ILLEGAL_STATE order " + till.order + " is closed");
}

// The refusals in their order. Lines: "p" pending on the till's order, "v" voided, "s" a share of
// a split bill, "x" on the open order "other", "c" on the closed order "closed"; "bare" has none.
struct RefusalCase {
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  // Only the fields that differ from the valid payload built in the test.
  Json payload;
  const char* refusal;
};

class DiscountRefusals : public ::testing::TestWithParam<RefusalCase> {};

// The base is a valid discount of 100 on the whole order, so each refusal comes from what the case
// puts over it.
TEST_P(DiscountRefusals, RefuseWithTheirOwnSentence) {
  const auto& c = GetParam();
  AdjustTill till;
  corvanto::support::add_order(till, "other");
  corvanto::support::add_order(till, "bare");
  corvanto::support::add_order(till, "closed", "pos", "closed");
  till.lines({{.id = "p"}, {.id = "v", .status = "voided"}, {.id = "s", .source = "share"},
              {.id = "x", .order_id = "other"}, {.id = "c", .order_id = "closed"}});
  Json payload{{"orderId", till.order}, {"kind", "amount"}, {"value", 100}, {"reason", ""}};
  // update replaces or adds fields but cannot drop one, so this table has no case for a missing
  // field.
  payload.update(c.payload);
  EXPECT_EQ(till.refused("discount.apply", payload), c.refusal);
}

// Two cases break two rules to fix the order. With a value of 0 and an unknown line, the value is
// reported. A line of the closed order, sent under the till's own order, is refused for being
// closed and not for belonging elsewhere. A closed order named in the payload is refused with its
// id in the sentence; one reached through the line is refused without it. The order "bare" totals
// zero, so nothing is left to discount.
INSTANTIATE_TEST_SUITE_P(
    Table, DiscountRefusals,
    ::testing::Values(
        RefusalCase{"unknown_kind", {{"kind", "fixed"}},
                    "INVARIANT invalid discount.apply payload: unknown variant `fixed`, expected `percent` or `amount`"},
        RefusalCase{"unknown_order", {{"orderId", "nowhere"}}, "NOT_FOUND order nowhere not found"},
        RefusalCase{"closed_order", {{"orderId", "closed"}, {"orderItemId", "c"}}, "ILLEGAL_STATE order closed is closed"},
        RefusalCase{"zero_before_line", {{"value", 0}, {"orderItemId", "nope"}}, "INVARIANT discount value must be positive"},
        RefusalCase{"negative", {{"value", -5}, {"kind", "percent"}}, "INVARIANT discount value must be positive"},
        RefusalCase{"unknown_line", {{"orderItemId", "nope"}}, "NOT_FOUND order item nope not found"},
        RefusalCase{"share_line", {{"orderItemId", "s"}},
                    "ILLEGAL_STATE this line is a share of a split bill \u2014 undo the split to change it"},
        RefusalCase{"line_of_closed_order", {{"orderItemId", "c"}}, "ILLEGAL_STATE order is closed"},
        RefusalCase{"other_order", {{"orderItemId", "x"}}, "INVARIANT item belongs to a different order"},
        RefusalCase{"voided_line", {{"orderItemId", "v"}}, "ILLEGAL_STATE item is voided"},
        RefusalCase{"empty_order_total", {{"orderId", "bare"}}, "INVARIANT nothing left to discount"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace discounts_test
