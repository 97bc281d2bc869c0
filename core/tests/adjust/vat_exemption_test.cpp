// Making an order VAT exempt and taking it back: the restamped lines, the refusals in their order,
// and what a kitchen screen sees of the exemption.
#include <gtest/gtest.h>

#include "adjust/adjust_till.hpp"
#include "engine/reference/screens.hpp"

namespace vat_exemption_test {

using adjust_till::AdjustTill;
using adjust_till::Line;
using corvanto::orders_till::approval;
using corvanto::orders_till::kMiaPin;
using corvanto::records::Json;
using Rows = corvanto::support::Rows;

// The smallest payload that passes the shape check. Tests that need an approval, a verification or
// a faulty text lay it over this one using with().
Json exempt(const std::string& order_id, bool removes_vat = true) {
  return {{"orderId", order_id}, {"basis", "diplomatic"}, {"reference", "D-1"},
          {"removesVat", removes_vat}};
}

// Keys in `more` replace those of the same name in `base` and new ones are added. The base is
// taken by value, so a shared constant such as kMine is never altered.
Json with(Json base, const Json& more) {
  base.update(more);
  return base;
}

// One live line, exempted at its own rate or the headline rate of 20 %.
struct RestampCase {
  const char* name;
  friend void PrintTo(const RestampCase& c, std::ostream* os) { *os << c.name; }
  Line line;
  // Price change of a modifier attached to the line. When it is set, the line's given total
  // already includes it, as in 900 + 170 = 1070.
  std::optional<std::int64_t> modifier_delta;
  const char* headline;  // "venue.vatRateBp"; null: absent
  std::int64_t total;
  // The VAT taken out, so that total + removed gives the line's total before the exemption. It is
  // negative for a line with a negative price.
  std::int64_t removed;
};

class ExemptRestamp : public ::testing::TestWithParam<RestampCase> {};

TEST_P(ExemptRestamp, TakesTheVatOutOfEachLine) {
  const auto& c = GetParam();
  AdjustTill till;
  // A null headline erases the setting instead of leaving whatever the till starts with, so
  // "absent" is really tested.
  till.store_or_erase("venue.vatRateBp", c.headline ? std::optional<std::string_view>(c.headline)
                                                    : std::nullopt);
  Line line = c.line;
  line.id = "l1";
  till.line(line);
  if (c.modifier_delta) till.modifier("l1", *c.modifier_delta);
  const Json applied = till.done("order.apply_vat_exemption", exempt(till.order), "mia");
  Json expected{{"orderItemId", "l1"}, {"vatBp", 0}, {"lineTotalMinor", c.total},
                {"vatRemovedMinor", c.removed}};
  // The natural rate is reported only when the line had a rate of its own, and a rate of 0 counts
  // as one. A line priced by the headline rate has nothing to remember, so the key must be
  // missing.
  if (c.line.vat_bp) expected["vatBpNatural"] = *c.line.vat_bp;
  EXPECT_EQ(applied["restampedLines"], Json::array({expected}));
  // The stored row must agree with the reported event, otherwise the order and its history would
  // show different money.
  EXPECT_EQ(till.rows("SELECT line_total_minor, vat_removed_minor FROM order_items"),
            (Rows{{std::to_string(c.total), std::to_string(c.removed)}}));
}

// VAT comes out of the unit price, which is rounded before the quantity is applied. Three at 1000
// with 20 % give 1000 / 1.2 = 833, times 3 = 2499, and 501 is removed; stripping the total of 3000
// directly would give 2500. The measured line gives 2083 x 0.375 = 781 out of 938. A given total
// that differs from the unit price times the quantity is stripped itself: 950 / 1.2 = 792, not
// 833. A headline that is absent, not a whole number or below one removes nothing, and a line's
// own zero rate wins over the headline.
INSTANTIATE_TEST_SUITE_P(
    Table, ExemptRestamp,
    ::testing::Values(
        RestampCase{"three_at_twenty", {.unit = 1000, .qty_milli = 3000, .vat_bp = 2000}, {}, nullptr, 2499, 501},
        RestampCase{"measured", {.unit = 2500, .qty_milli = 375, .total = 938, .vat_bp = 2000}, {}, nullptr, 781, 157},
        RestampCase{"seven_percent", {.unit = 1070, .vat_bp = 700}, {}, nullptr, 1000, 70},
        RestampCase{"negative", {.unit = -1000, .vat_bp = 2000}, {}, nullptr, -833, -167},
        RestampCase{"one_minor_unit", {.unit = 1, .vat_bp = 2000}, {}, nullptr, 1, 0},
        RestampCase{"five_minor_units", {.unit = 5, .vat_bp = 2000}, {}, nullptr, 4, 1},
        RestampCase{"minus_five", {.unit = -5, .vat_bp = 2000}, {}, nullptr, -4, -1},
        RestampCase{"with_modifier", {.unit = 900, .total = 1070, .vat_bp = 700}, 170, nullptr, 1000, 70},
        RestampCase{"price_basis", {.unit = 1000, .qty_milli = 3000, .total = 1500, .vat_bp = 2000, .price_basis = 2}, {}, nullptr, 1250, 250},
        RestampCase{"given_total", {.unit = 1000, .total = 950, .vat_bp = 2000}, {}, nullptr, 792, 158},
        RestampCase{"own_zero_rate", {.unit = 1000, .vat_bp = 0}, {}, "2000", 1000, 0},
        RestampCase{"headline_rate", {.unit = 1000, .qty_milli = 3000}, {}, "2000", 2499, 501},
        RestampCase{"no_headline", {.unit = 1000}, {}, nullptr, 1000, 0},
        RestampCase{"headline_not_whole", {.unit = 1000}, {}, "20.5", 1000, 0},
        RestampCase{"headline_below_one", {.unit = 1000}, {}, "0", 1000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class VatExemption : public ::testing::Test {
 protected:
  AdjustTill till;
};

// A full round trip over four kinds of line. The ids are deliberately out of alphabetical order,
// so the expected lists show that lines are restamped in the order they were added and not by id.
TEST_F(VatExemption, RestampsLiveLinesInOrderAndRemovalRestoresThem) {
  // Comped and fired lines count as live and are restamped, while the voided one is skipped. Line
  // "c" has no rate, and no headline rate is set here either.
  till.lines({{.id = "b", .unit = 1000, .qty_milli = 3000, .vat_bp = 2000},
              {.id = "a", .unit = 1070, .status = "comped", .vat_bp = 700},
              {.id = "v", .unit = 500, .status = "voided", .vat_bp = 2000},
              {.id = "c", .unit = 1200, .status = "fired"}});
  // The actor "ana" lacks the right and succeeds through mia's approval, which is why the event
  // names both. The blanks around the texts, including a no-break space, must be gone from the
  // result.
  const Json applied = till.done(
      "order.apply_vat_exemption",
      with(exempt(till.order), {{"basis", "  diplomatic\u00a0"}, {"reference", " D-1 "},
                                {"verification", {{"outcome", "by_hand"}}},
                                {"approval", approval("mia", kMiaPin)}}));
  // Line "c" still gets a rate of 0 although no VAT could be removed from it. It carries no
  // vatBpNatural, because there was no rate to keep.
  EXPECT_EQ(applied, Json::parse(R"({"basis":"diplomatic","reference":"D-1","removesVat":true,
      "verification":{"outcome":"by_hand"},"appliedByStaffId":"ana","approvedByStaffId":"mia",
      "restampedLines":[
        {"orderItemId":"b","vatBp":0,"vatBpNatural":2000,"lineTotalMinor":2499,"vatRemovedMinor":501},
        {"orderItemId":"a","vatBp":0,"vatBpNatural":700,"lineTotalMinor":1000,"vatRemovedMinor":70},
        {"orderItemId":"c","vatBp":0,"lineTotalMinor":1200,"vatRemovedMinor":0}]})"));
  EXPECT_EQ(till.rows("SELECT vat_exemption_basis, vat_exemption_reference, "
                      "vat_exemption_removes_vat, vat_exemption_verification FROM orders"),
            (Rows{{"diplomatic", "D-1", "1", R"({"outcome":"by_hand"})"}}));

  // Removal needs no prices from the caller. It adds the removed VAT back to each line, 2499 + 501
  // = 3000 and 1000 + 70 = 1070, and puts the kept rate back in place.
  const Json removed = till.done("order.remove_vat_exemption", {{"orderId", till.order}}, "mia");
  // Line "c" is listed by its id alone: it had no rate to return to and no VAT to add back.
  EXPECT_EQ(removed, Json::parse(R"({"removedByStaffId":"mia","restampedLines":[
        {"orderItemId":"b","vatBp":2000,"lineTotalMinor":3000,"vatRemovedMinor":0},
        {"orderItemId":"a","vatBp":700,"lineTotalMinor":1070,"vatRemovedMinor":0},
        {"orderItemId":"c"}]})"));
  // Every row is back to its state before the exemption, with the natural rate cleared again. The
  // voided line "v" has kept its rate and total throughout.
  EXPECT_EQ(till.rows("SELECT id, status, vat_bp, vat_bp_natural, line_total_minor, "
                      "vat_removed_minor FROM order_items ORDER BY created_at"),
            (Rows{{"b", "pending", "2000", "NULL", "3000", "0"},
                  {"a", "comped", "700", "NULL", "1070", "0"},
                  {"v", "voided", "2000", "NULL", "500", "0"},
                  {"c", "fired", "NULL", "NULL", "1200", "0"}}));
  EXPECT_EQ(till.rows("SELECT vat_exemption_basis, vat_exemption_removes_vat FROM orders"),
            (Rows{{"NULL", "0"}}));
}

// With removesVat false the lines keep their totals and only the rates drop to 0. The discount of
// 1000 on line "a" would exceed that line without VAT, 833, yet it does not block the exemption
// because the line does not shrink.
TEST_F(VatExemption, KeepingPricesOnlyZeroesTheRatesAndChecksNoDiscount) {
  till.lines({{.id = "a", .unit = 1000, .vat_bp = 2000}, {.id = "b", .unit = 400}});
  till.exec("INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, "
            "reason, staff_id, created_at) VALUES ('d1', '" + till.order +
            "', 'a', 'amount', 1000, 1000, '', 'ana', 't')");
  const Json applied = till.done("order.apply_vat_exemption", exempt(till.order, false), "mia");
  // The entries have no lineTotalMinor or vatRemovedMinor at all, which tells a reader of the
  // event that the money is unchanged. Removal below likewise reports only the rates.
  EXPECT_EQ(applied["restampedLines"], Json::parse(R"([
      {"orderItemId":"a","vatBp":0,"vatBpNatural":2000},{"orderItemId":"b","vatBp":0}])"));
  EXPECT_EQ(till.rows("SELECT vat_bp, vat_bp_natural, line_total_minor FROM order_items "
                      "ORDER BY created_at"),
            (Rows{{"0", "2000", "1000"}, {"0", "NULL", "400"}}));
  const Json removed = till.done("order.remove_vat_exemption", {{"orderId", till.order}}, "mia");
  EXPECT_EQ(removed["restampedLines"],
            Json::parse(R"([{"orderItemId":"a","vatBp":2000},{"orderItemId":"b"}])"));
}

TEST_F(VatExemption, ALineDiscountMayNotExceedTheLineWithoutVat) {
  till.line({.id = "a", .unit = 1000, .qty_milli = 3000, .vat_bp = 2000});
  // Rows go straight into the table so that the test can set an amount and the removed flag
  // freely. An amount discount has the same figure as its value and its amount_minor.
  const auto discount = [&](const std::string& id, std::int64_t amount, int removed) {
    till.exec(fmt::format("INSERT INTO discounts (id, order_id, order_item_id, kind, value, "
                          "amount_minor, reason, staff_id, removed, created_at) VALUES ('{}', "
                          "'{}', 'a', 'amount', {}, {}, '', 'ana', {}, 't')",
                          id, till.order, amount, amount, removed));
  };
  // A discount that was taken back is ignored, even though its 5000 is more than the line ever
  // cost.
  discount("gone", 5000, 1);
  // 2600 fits the line with VAT, 3000, but not the line without it, 2499. Applying the exemption
  // would leave a negative line, so it is refused.
  discount("d1", 2600, 0);
  EXPECT_EQ(till.refused("order.apply_vat_exemption", exempt(till.order), "mia"),
            "INVARIANT a line discount of 2600 exceeds the line without VAT (2499); remove the "
            "discount first");
  // A discount equal to the line without VAT is still allowed. The limit is exceeded only from
  // 2500 upwards.
  till.exec("UPDATE discounts SET amount_minor = 2499 WHERE id = 'd1'");
  EXPECT_EQ(till.done("order.apply_vat_exemption", exempt(till.order), "mia")["restampedLines"][0]
                ["lineTotalMinor"],
            2499);
}

// A voided line is not restamped, and the event then omits restampedLines instead of carrying an
// empty list. approvedByStaffId is missing too, since mia acts on her own right and names no
// approver.
TEST_F(VatExemption, AnOrderWithoutLiveLinesStillBecomesExempt) {
  till.line({.id = "v", .status = "voided", .vat_bp = 2000});
  const Json applied = till.done("order.apply_vat_exemption", exempt(till.order), "mia");
  EXPECT_FALSE(applied.contains("restampedLines"));
  EXPECT_FALSE(applied.contains("approvedByStaffId"));
}

// An exemption that came with the customer sits in its own flag, customer_vat_exempt, and blocks a
// second one just like an exemption applied by staff. The same removal command clears it.
TEST_F(VatExemption, TheCustomersExemptionIsTakenBackHereWithoutChangingTotals) {
  till.line({.id = "a", .unit = 1000, .vat_bp = 0, .vat_bp_natural = 2000});
  till.exec("UPDATE orders SET customer_vat_exempt = 1");
  EXPECT_EQ(till.refused("order.apply_vat_exemption", exempt(till.order), "mia"),
            "ILLEGAL_STATE this order is already VAT exempt \u2014 remove the exemption first");
  const Json removed = till.done("order.remove_vat_exemption", {{"orderId", till.order}}, "mia");
  // The line holds no removed VAT, so only its rate goes back from 0 to 2000 and its total stays
  // 1000. The entry therefore has no lineTotalMinor.
  EXPECT_EQ(removed["restampedLines"], Json::parse(R"([{"orderItemId":"a","vatBp":2000}])"));
  EXPECT_EQ(till.rows("SELECT customer_vat_exempt FROM orders"), (Rows{{"0"}}));
  EXPECT_EQ(till.rows("SELECT vat_bp, line_total_minor FROM order_items"), (Rows{{"2000", "1000"}}));
}

TEST_F(VatExemption, KitchenScreensAndDisplaysSeeNoDocuments) {
  auto handled = till.send(
      "order.apply_vat_exemption",
      with(exempt(till.order), {{"verification", {{"outcome", "verified"}, {"source", "vies"}}}}),
      "mia");
  ASSERT_TRUE(handled) << handled.error().display();
  for (const char* role : {"kds", "display"}) {
    // Each role gets its own copy, because withhold_event changes the event in place. With a
    // shared event the second role would pass on what the first had already taken out.
    auto event = handled->events.at(0);
    corvanto::engine::screens::withhold_event(role, event);
    EXPECT_EQ(event.type, "order.vat_exemption_applied") << role;
    // The reference stays as a key with a blank value while the verification is dropped entirely.
    // The legal ground remains visible to both roles.
    EXPECT_EQ(event.payload["reference"], "") << role;
    EXPECT_FALSE(event.payload.contains("verification")) << role;
    EXPECT_EQ(event.payload["basis"], "diplomatic") << role;
  }
}

// The refusals in the order they are checked. Orders: the till's (with one line), "closed",
// "tendered" (a payment taken), "checked" (split into checks), "parent" and its "child", and
// "exempt" (exempt by staff, with a payment taken).
struct RefusalCase {
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  const char* kind;
  Json payload;
  const char* actor;
  const char* refusal;
  // Set only for refusals that name the missing right. A wrong PIN is refused with the same code
  // but without a permission, so null here is also checked.
  const char* permission = nullptr;
};

class ExemptionRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Every case gets a fresh till with the full set of orders, so a case can pick the order that
// meets its condition by id.
TEST_P(ExemptionRefusals, RefuseWithTheirOwnSentence) {
  const auto& c = GetParam();
  AdjustTill till;
  for (const char* id : {"tendered", "checked", "parent", "child", "exempt"})
    corvanto::support::add_order(till, id);
  corvanto::support::add_order(till, "closed", "pos", "closed");
  // Both ends of this link count as split: "child" through its own column and "parent" because
  // another order points to it.
  till.exec("UPDATE orders SET parent_order_id = 'parent' WHERE id = 'child'");
  till.exec("UPDATE orders SET vat_exemption_basis = 'x', vat_exemption_removes_vat = 1 "
            "WHERE id = 'exempt'");
  // The mere existence of a check row marks the order as split; its amount of 0 does not matter.
  till.exec("INSERT INTO checks (id, order_id, kind, amount_minor, seq, created_at) "
            "VALUES ('k1', 'checked', 'items', 0, 1, 't')");
  till.tender("tendered", 100);
  till.tender("exempt", 100);
  // The unit price is so large that restamping the line is refused. The cases with a bad basis,
  // reference or outcome use this same order and still get their own message, so the texts are
  // checked before any line is priced.
  till.line({.id = "a", .unit = std::numeric_limits<std::int64_t>::max() / 2,
             .total = 1, .vat_bp = 2000});
  Json payload = c.payload;
  // "mine" stands for the till's own order, whose id the table cannot know. Other ids, including
  // "nowhere", are sent as written, and a payload without an orderId would simply not match.
  if (payload.value("orderId", "") == "mine") payload["orderId"] = till.order;
  const auto refusal = corvanto::support::refusal_of(till.send(c.kind, payload, c.actor));
  EXPECT_EQ(std::string(corvanto::records::wire(refusal.code)) + " " + refusal.message, c.refusal);
  EXPECT_EQ(refusal.permission,
            c.permission ? std::optional<std::string>(c.permission) : std::nullopt);
}

constexpr const char* kApply = "order.apply_vat_exemption";
constexpr const char* kRemove = "order.remove_vat_exemption";
const Json kMine = exempt("mine");

// Several cases meet two conditions at once to pin the order of the checks. "ana" and the wrong
// PIN are refused on an order that does not exist, so rights come before the lookup. "exempt" also
// has a payment but reports the exemption first, and "tendered" reports on removal that it is not
// exempt before its payment is considered. An approval that is sent is checked even when the actor
// holds the right, hence the refusals of the wrong PIN and of mia approving herself. Unlike the
// basis, the outcome is matched exactly, without trimming or folding case.
INSTANTIATE_TEST_SUITE_P(
    Table, ExemptionRefusals,
    ::testing::Values(
        RefusalCase{"apply_no_removes_vat", kApply, {{"orderId", "mine"}, {"basis", "b"}, {"reference", "r"}}, "mia",
                    "INVARIANT invalid order.apply_vat_exemption payload: missing field `removesVat`"},
        RefusalCase{"apply_unknown_key", kApply, with(kMine, {{"note", "x"}}), "mia",
                    "INVARIANT invalid order.apply_vat_exemption payload: unknown field `note`, expected one of `orderId`, `basis`, `reference`, `removesVat`, `verification`, `approval`"},
        RefusalCase{"apply_without_right", kApply, exempt("nowhere"), "ana",
                    "APPROVAL_REQUIRED selling without VAT requires approval", "order.vat_exempt"},
        RefusalCase{"apply_wrong_pin", kApply, with(exempt("nowhere"), {{"approval", approval("max", "0000")}}), "mia",
                    "APPROVAL_REQUIRED approver's PIN invalid"},
        RefusalCase{"apply_unknown_order", kApply, exempt("nowhere"), "mia", "NOT_FOUND order nowhere not found"},
        RefusalCase{"apply_closed", kApply, exempt("closed"), "mia", "ILLEGAL_STATE order closed is closed"},
        RefusalCase{"basis_blank", kApply, with(kMine, {{"basis", " \u2003 "}}), "mia",
                    "INVARIANT an exemption needs its legal ground"},
        RefusalCase{"basis_65_chars", kApply, with(kMine, {{"basis", std::string(65, 'x')}}), "mia",
                    "INVARIANT an exemption needs its legal ground"},
        RefusalCase{"reference_blank", kApply, with(kMine, {{"reference", "  "}}), "mia",
                    "INVARIANT an exemption needs the reference the buyer gave"},
        RefusalCase{"reference_501_chars", kApply, with(kMine, {{"reference", std::string(501, 'r')}}), "mia",
                    "INVARIANT the reference may be at most 500 characters"},
        RefusalCase{"outcome_case", kApply, with(kMine, {{"verification", {{"outcome", "Verified"}}}}), "mia",
                    "INVARIANT unknown verification outcome Verified"},
        RefusalCase{"outcome_space", kApply, with(kMine, {{"verification", {{"outcome", "verified "}}}}), "mia",
                    "INVARIANT unknown verification outcome verified "},
        RefusalCase{"already_exempt", kApply, exempt("exempt"), "mia",
                    "ILLEGAL_STATE this order is already VAT exempt \u2014 remove the exemption first"},
        RefusalCase{"has_checks", kApply, exempt("checked"), "mia",
                    "ILLEGAL_STATE a split order cannot be made VAT exempt \u2014 undo the split first"},
        RefusalCase{"is_parent", kApply, exempt("parent"), "mia",
                    "ILLEGAL_STATE a split order cannot be made VAT exempt \u2014 undo the split first"},
        RefusalCase{"is_child", kApply, exempt("child"), "mia",
                    "ILLEGAL_STATE a split order cannot be made VAT exempt \u2014 undo the split first"},
        RefusalCase{"apply_tendered", kApply, exempt("tendered"), "mia",
                    "ILLEGAL_STATE a payment has been taken \u2014 the order's VAT can no longer change"},
        RefusalCase{"line_too_large", kApply, kMine, "mia", "INVARIANT line total is too large to be money"},
        RefusalCase{"remove_without_right", kRemove, {{"orderId", "nowhere"}}, "ana",
                    "APPROVAL_REQUIRED taking back a VAT exemption requires approval", "order.vat_exempt"},
        RefusalCase{"remove_own_approval", kRemove, {{"orderId", "exempt"}, {"approval", approval("mia", kMiaPin)}}, "mia",
                    "APPROVAL_REQUIRED an approval needs a second person", "order.vat_exempt"},
        RefusalCase{"remove_unknown_order", kRemove, {{"orderId", "nowhere"}}, "mia", "NOT_FOUND order nowhere not found"},
        RefusalCase{"remove_closed", kRemove, {{"orderId", "closed"}}, "mia", "ILLEGAL_STATE order closed is closed"},
        RefusalCase{"remove_not_exempt", kRemove, {{"orderId", "tendered"}}, "mia", "INVARIANT this order is not VAT exempt"},
        RefusalCase{"remove_tendered", kRemove, {{"orderId", "exempt"}}, "mia",
                    "ILLEGAL_STATE a payment has been taken \u2014 the order's VAT can no longer change"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both texts sit exactly at their limits, 64 and 500 characters; one more of either is refused in
// the table above.
TEST_F(VatExemption, EdgesOfTheTextsPassTrimmedAndCountedInCharacters) {
  // 64 letters of two bytes each, with blanks around them; a 500-character reference.
  std::string basis;
  // The result is 128 bytes long, so a limit counted in bytes would refuse it. With the blanks it
  // is 66 characters, so trimming must also come before counting.
  for (int i = 0; i < 64; ++i) basis += "\u00e9";
  const Json applied = till.done(
      "order.apply_vat_exemption",
      with(exempt(till.order), {{"basis", " " + basis + " "}, {"reference", std::string(500, 'r')}}),
      "mia");
  EXPECT_EQ(applied["basis"], basis);
  EXPECT_EQ(applied["reference"].get<std::string>().size(), 500u);
}

// An approval that is not needed is still recorded: the event names max as approver and mia as the
// one who applied it.
TEST_F(VatExemption, AnActorWithTheRightMayStillNameAnApprover) {
  const Json applied = till.done(
      "order.apply_vat_exemption",
      with(exempt(till.order), {{"approval", approval("max", "3333")}}), "mia");
  EXPECT_EQ(applied["approvedByStaffId"], "max");
  EXPECT_EQ(applied["appliedByStaffId"], "mia");
}

}  // namespace vat_exemption_test
