// Comping and voiding a line: what the events record, the approval rules of each path, the
// refusals in their order, and that an order never ends up owing less than nothing through its
// order-level discounts.
#include <regex>

#include <gtest/gtest.h>

#include "adjust/adjust_till.hpp"

namespace comp_void_test {

using adjust_till::AdjustTill;
using adjust_till::Line;
using corvanto::orders_till::approval;
using corvanto::orders_till::kMiaPin;
using corvanto::records::Json;
using Rows = corvanto::support::Rows;

// True only for a JSON string that is wholly a lower-case version 7 UUID: regex_match must cover
// the entire text, the third group starts with 7 and the fourth with 8, 9, a or b. The type is
// tested first, so a null or a number gives false instead of throwing in get.
bool is_uuid_v7(const Json& id) {
  // Static, so the pattern is compiled once and not on each call.
  static const std::regex v7("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return id.is_string() && std::regex_match(id.get<std::string>(), v7);
}

Json with(Json base, const Json& more) {
  base.update(more);
  return base;
}

// Each TEST_F builds a new fixture, and with it a till with its own engine and open order, so no
// test sees the lines or settings of another.
class CompVoid : public ::testing::Test {
 protected:
  AdjustTill till;
};

// The comp event holds the line's stored total of 1000, not the 700 left after its discount. The
// order goes from 1400 to 700: line "a" and its 300 both leave. Were the discount still counted,
// 400 would remain.
TEST_F(CompVoid, ACompRecordsTheStoredTotalAndTakesTheLineAndItsDiscountsOutOfTheTotal) {
  // With the default quantity of 1000 milli a line's total equals its unit price, so 1000 and 700
  // are also the line totals.
  till.lines({{.id = "a", .unit = 1000}, {.id = "b", .unit = 700}});
  till.discount(300, "a");
  ASSERT_EQ(till.total(), "1400");
  Json comped = till.done("item.comp", {{"orderItemId", "a"}, {"reason", ""}});
  EXPECT_TRUE(is_uuid_v7(comped["compId"])) << comped;
  // The id is newly minted on each run. With it checked by shape and erased, the rest can be
  // compared as one whole object.
  comped.erase("compId");
  // Whole-object equality also fails on an extra field, so this proves that a comp without an
  // approval carries no approvedByStaffId.
  EXPECT_EQ(comped, Json::parse(R"({"orderItemId":"a","amountMinor":1000,"reason":"",
                                    "compedByStaffId":"ana"})"));
  EXPECT_EQ(till.total(), "700");
  EXPECT_EQ(till.rows("SELECT order_item_id, amount_minor, reason, staff_id, "
                      "approved_by_staff_id FROM comps"),
            (Rows{{"a", "1000", "", "ana", "NULL"}}));
  // A comped line is final for both commands. refused also checks that the event count did not
  // move, so a second comp cannot leave a second event behind.
  EXPECT_EQ(till.refused("item.comp", {{"orderItemId", "a"}, {"reason", "again"}}),
            "ILLEGAL_STATE item is comped");
  EXPECT_EQ(till.refused("item.void", {{"orderItemId", "a"}, {"reason", "x"}}),
            "ILLEGAL_STATE item is comped");
}

// The three lines differ in status, and only "fired" counts as seen by the kitchen. "no_kitchen"
// gives wasFired false, just as "pending" does.
TEST_F(CompVoid, AVoidRecordsWhetherTheKitchenHadTheLineAndMadeOnlyForAFiredOne) {
  till.lines({{.id = "p", .unit = 400}, {.id = "f", .unit = 900, .status = "fired"},
              {.id = "n", .unit = 250, .status = "no_kitchen"}});
  // `made` is sent as true for a line never fired: the command accepts the field, and the event
  // leaves it out.
  const Json pending = till.done("item.void", {{"orderItemId", "p"}, {"reason", "dropped"},
                                               {"made", true}});
  EXPECT_TRUE(is_uuid_v7(pending["voidId"])) << pending;
  EXPECT_EQ(pending["wasFired"], false);
  EXPECT_FALSE(pending.contains("made"));
  EXPECT_EQ(pending["amountMinor"], 400);
  EXPECT_EQ(pending["voidedByStaffId"], "ana");

  // Sent by mia because voiding a fired line asks for a right that ana lacks; see
  // "absent_lacking_right" in the FiredVoids table.
  const Json fired =
      till.done("item.void", {{"orderItemId", "f"}, {"reason", "cold"}, {"made", true}}, "mia");
  EXPECT_EQ(fired["wasFired"], true);
  EXPECT_EQ(fired["made"], true);

  const Json no_kitchen = till.done("item.void", {{"orderItemId", "n"}, {"reason", ""}});
  EXPECT_EQ(no_kitchen["wasFired"], false);
  // Sorted by line id, so the rows come as f, n, p and not in the order of the voids.
  EXPECT_EQ(till.rows("SELECT order_item_id, was_fired FROM voids ORDER BY order_item_id"),
            (Rows{{"f", "1"}, {"n", "0"}, {"p", "0"}}));
  // DISTINCT folds the three lines into one row, so a single "voided" proves that none kept its
  // old status.
  EXPECT_EQ(till.rows("SELECT DISTINCT status FROM order_items"), (Rows{{"voided"}}));
  EXPECT_EQ(till.refused("item.void", {{"orderItemId", "p"}, {"reason", "x"}}),
            "ILLEGAL_STATE item is voided");
  EXPECT_EQ(till.refused("item.comp", {{"orderItemId", "p"}, {"reason", "x"}}),
            "ILLEGAL_STATE item is voided");
}

// The order starts at 2000 with 500 already paid. Both lines then go, which leaves less owed than
// was taken, and neither command is refused for it.
TEST_F(CompVoid, PaymentsAlreadyTakenDoNotStopACompOrAVoid) {
  till.lines({{.id = "a"}, {.id = "b"}});
  // The tender is laid down as a row, so no payment command runs and the order stays open.
  till.tender(till.order, 500);
  EXPECT_EQ(till.done("item.comp", {{"orderItemId", "a"}, {"reason", "r"}})["orderItemId"], "a");
  EXPECT_EQ(till.done("item.void", {{"orderItemId", "b"}, {"reason", "r"}})["orderItemId"], "b");
}

// The order-level discounts must still fit the lines and charges left after the line goes.
TEST_F(CompVoid, ALineMayNotLeaveTheOrderBelowItsOrderDiscounts) {
  // The order comes to 1000 + 600 + 200 charge - 100 off "b" = 1700, so the order discount of 1500
  // fits at first. Without "a" only 600 - 100 + 200 = 700 is left, the figure in the refusal.
  till.lines({{.id = "a", .unit = 1000}, {.id = "b", .unit = 600}});
  till.add_charge(till.order, "svc", "fixed_per_order", false, 200);
  till.discount(100, "b");
  const std::string order_discount = till.discount(1500);
  const std::string refusal =
      "INVARIANT order discount of 1500 exceeds what the order's lines and charges would come to "
      "(700); remove the discount first";
  // Comp and void share this rule down to the wording, so one expected sentence serves both.
  EXPECT_EQ(till.refused("item.comp", {{"orderItemId", "a"}, {"reason", "r"}}), refusal);
  EXPECT_EQ(till.refused("item.void", {{"orderItemId", "a"}, {"reason", "r"}}), refusal);

  // The sentence tells the user to remove the discount first; this follows that advice and shows
  // that the void then goes through.
  till.done("discount.remove", {{"discountId", order_discount}});
  // 700 is the largest order discount that still lets "a" go: it equals what is left, and only a
  // larger one is refused. Afterwards it meets lines of 600 - 100 = 500, takes them to zero and no
  // further, and leaves the charge of 200.
  till.discount(700);
  till.done("item.void", {{"orderItemId", "a"}, {"reason", "r"}});
  // The lines come to no more than the order discount; the charge is still owed.
  EXPECT_EQ(till.total(), "200");
}

// Comps are guarded by their threshold only: the actor's own rights are never asked for.
struct ThresholdCase {
  // Becomes the last part of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  // GoogleTest finds this by argument lookup and prints the case by its name instead of dumping
  // the struct's contents.
  friend void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }
  const char* kind;
  const char* setting;  // null: absent
  // Unit price of the one line, which at the default quantity is also its total. It may be zero or
  // negative.
  std::int64_t total;
  const char* actor;
  // The approval to send with the command; empty leaves the field out of the payload altogether.
  std::optional<Json> given;
  const char* outcome;  // a refusal, or "approved by <id>" / "approved by none"
};

// Carries only the parameter. The till is built in the test body.
class ThresholdRules : public ::testing::TestWithParam<ThresholdCase> {};

// One body serves both commands: the kind picks the setting, and the result, accepted or refused,
// is turned into one text to compare with the expected outcome.
TEST_P(ThresholdRules, DecideWhetherASecondPersonSigns) {
  const auto& c = GetParam();
  AdjustTill till;
  const bool comp = std::string_view(c.kind) == "item.comp";
  const char* key = comp ? "approvals.compThresholdMinor" : "approvals.voidThresholdMinor";
  // A null setting is erased rather than stored as text, because an absent threshold and a
  // threshold of "0" act in opposite ways: the first asks nobody, the second asks even for a line
  // of zero.
  till.store_or_erase(key, c.setting ? std::optional<std::string_view>(c.setting) : std::nullopt);
  till.line({.id = "a", .unit = c.total});
  Json payload{{"orderItemId", "a"}, {"reason", "r"}};
  if (c.given) payload["approval"] = *c.given;
  // send is used instead of done or refused because a case may end either way, and each of those
  // two fails the test on the other ending.
  auto handled = till.send(c.kind, payload, c.actor);
  std::string got;
  if (handled) {
    const Json& p = handled->events.at(0).payload;
    // The field is missing when nobody approved, so the default turns that into the "none" of the
    // table.
    got = "approved by " + p.value("approvedByStaffId", std::string("none"));
  } else {
    const auto refusal = corvanto::support::refusal_of(handled);
    // The permission is added only when the refusal names one. A wrong PIN names none, so those
    // outcomes end without brackets.
    got = std::string(corvanto::records::wire(refusal.code)) + " " + refusal.message +
          (refusal.permission ? " [" + *refusal.permission + "]" : "");
  }
  EXPECT_EQ(got, c.outcome);
}

// An approval that passes: right PIN, and mia may approve both comps and voids. Both approval
// tables below use it.
const Json kByMia = approval("mia", kMiaPin);

// Approval is needed once the line total reaches the threshold: 1000 against 1000 asks, 999 does
// not, and -1 against -5 asks too. Text that is not a bare number, such as a quoted or blank-led
// 0, acts like an absent setting. An approval that is sent is checked even where none was needed,
// so a wrong PIN refuses a line of 10 with no threshold. Being mia does not help at the threshold;
// a second signature is still asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, ThresholdRules,
    ::testing::Values(
        ThresholdCase{"comp_zero_line_zero_threshold", "item.comp", "0", 0, "ana", {},
                      "APPROVAL_REQUIRED comping this item requires approval [order.comp]"},
        ThresholdCase{"comp_zero_line_no_threshold", "item.comp", nullptr, 0, "ana", {}, "approved by none"},
        ThresholdCase{"comp_at_threshold", "item.comp", "1000", 1000, "mia", {},
                      "APPROVAL_REQUIRED comping this item requires approval [order.comp]"},
        ThresholdCase{"comp_below_threshold", "item.comp", "1000", 999, "ana", {}, "approved by none"},
        ThresholdCase{"comp_negative_threshold", "item.comp", "-5", -1, "ana", {},
                      "APPROVAL_REQUIRED comping this item requires approval [order.comp]"},
        ThresholdCase{"comp_quoted_threshold", "item.comp", "\"0\"", 1000, "ana", {}, "approved by none"},
        ThresholdCase{"comp_blank_threshold", "item.comp", " 0", 1000, "ana", {}, "approved by none"},
        ThresholdCase{"comp_approved", "item.comp", "1000", 1000, "ana", kByMia, "approved by mia"},
        ThresholdCase{"comp_wrong_pin_below", "item.comp", nullptr, 10, "ana", approval("mia", "0000"),
                      "APPROVAL_REQUIRED approver's PIN invalid"},
        ThresholdCase{"comp_good_pin_below", "item.comp", nullptr, 10, "ana", kByMia, "approved by mia"},
        ThresholdCase{"comp_approver_lacks_right", "item.comp", "0", 10, "mia", approval("ana", "1111"),
                      "APPROVAL_REQUIRED approver may not approve this [order.comp]"},
        ThresholdCase{"void_pending_at_threshold", "item.void", "500", 500, "mia", {},
                      "APPROVAL_REQUIRED voiding this item requires approval [order.void]"},
        ThresholdCase{"void_pending_below", "item.void", "500", 499, "ana", {}, "approved by none"},
        ThresholdCase{"void_pending_wrong_pin", "item.void", nullptr, 10, "ana", approval("mia", "0000"),
                      "APPROVAL_REQUIRED approver's PIN invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line the kitchen has seen: the switch that always asks for a second person, else the actor's
// right (or an approval) and then the threshold.
struct FiredCase {
  // Names the test in the listing, under the same limits as in ThresholdCase.
  const char* name;
  friend void PrintTo(const FiredCase& c, std::ostream* os) { *os << c.name; }
  const char* always;     // "approvals.voidFiredAlways"; null: absent
  const char* threshold;  // "approvals.voidThresholdMinor"; null: absent
  // Status the line is laid down with; "pending" is there to show that the switch leaves unfired
  // lines alone.
  const char* status;
  const char* actor;
  std::optional<Json> given;
  // The approver's text or the refusal's message alone; code and permission are not compared here.
  const char* outcome;
};

class FiredVoids : public ::testing::TestWithParam<FiredCase> {};

// The line is always worth 800, so a threshold of "800" is just reached and one of "1000" is not.
TEST_P(FiredVoids, AskForTheRightSignature) {
  const auto& c = GetParam();
  AdjustTill till;
  // Stored only when the case gives a text, so null tests how the engine acts without the setting.
  if (c.always) till.store("approvals.voidFiredAlways", c.always);
  if (c.threshold) till.store("approvals.voidThresholdMinor", c.threshold);
  till.line({.id = "a", .unit = 800, .status = c.status});
  Json payload{{"orderItemId", "a"}, {"reason", "r"}};
  if (c.given) payload["approval"] = *c.given;
  auto handled = till.send("item.void", payload, c.actor);
  std::string got;
  if (handled)
    got = "approved by " + handled->events.at(0).payload.value("approvedByStaffId", std::string("none"));
  else
    got = corvanto::support::refusal_of(handled).message;
  EXPECT_EQ(got, c.outcome);
}

// The switch is on for "true" and also for "yes"; "false" and an absent setting leave it off.
// While on, it asks mia too, and a threshold of 100000, far above the line's 800, does not lift
// it. While off, mia's own right is enough below the threshold but not at it, and ana needs an
// approval at any amount. An approver without the right is turned down even though mia could have
// voided the line alone.
INSTANTIATE_TEST_SUITE_P(
    Table, FiredVoids,
    ::testing::Values(
        FiredCase{"always_manager_alone", "true", nullptr, "fired", "mia", {},
                  "voiding a fired item requires approval"},
        FiredCase{"always_any_text", "yes", nullptr, "fired", "mia", {},
                  "voiding a fired item requires approval"},
        FiredCase{"always_ignores_threshold", "true", "100000", "fired", "mia", {},
                  "voiding a fired item requires approval"},
        FiredCase{"always_approved", "true", nullptr, "fired", "mia", approval("max", "3333"),
                  "approved by max"},
        FiredCase{"always_pending_untouched", "true", nullptr, "pending", "ana", {}, "approved by none"},
        FiredCase{"false_holder_below", "false", "1000", "fired", "mia", {}, "approved by none"},
        FiredCase{"false_lacking_right", "false", "1000", "fired", "ana", {},
                  "voiding a fired item requires approval"},
        FiredCase{"absent_lacking_right", nullptr, nullptr, "fired", "ana", {},
                  "voiding a fired item requires approval"},
        FiredCase{"absent_holder_at_threshold", nullptr, "800", "fired", "mia", {},
                  "voiding a fired item requires approval"},
        FiredCase{"absent_approved_at_threshold", nullptr, "800", "fired", "ana", kByMia,
                  "approved by mia"},
        FiredCase{"absent_approver_lacking_right", nullptr, nullptr, "fired", "mia",
                  approval("ana", "1111"), "approver may not approve this"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusals before any approval, in their order. Lines: "p" pending on the till's order,
// "s" a share of a split bill, "c" on a closed order.
struct RefusalCase {
  // Names the test. The discounts tests have a RefusalCase with other fields; the separate
  // namespaces keep the two types apart.
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  const char* kind;
  // Sent exactly as written, with nothing filled in, so a case can also leave out a required
  // field.
  Json payload;
  // Code and message together, in the form that refused returns.
  const char* refusal;
};

class CompVoidRefusals : public ::testing::TestWithParam<RefusalCase> {};

// All cases run against the same set of orders and lines, and refused also checks that none of
// them stored an event.
TEST_P(CompVoidRefusals, RefuseWithTheirOwnSentence) {
  const auto& c = GetParam();
  AdjustTill till;
  // Thresholds of zero make every line here need an approval, and none is sent. A case that gets
  // another sentence therefore shows that its check runs before the approval check.
  till.store("approvals.compThresholdMinor", "0");
  till.store("approvals.voidThresholdMinor", "0");
  corvanto::support::add_order(till, "closed", "pos", "closed");
  till.lines({{.id = "p"}, {.id = "s", .source = "share"}, {.id = "c", .order_id = "closed"}});
  EXPECT_EQ(till.refused(c.kind, c.payload), c.refusal);
}

// `made` is a field of item.void only, so a comp that sends it is refused while its payload is
// read. A reason must be present but may be empty. The last two cases are otherwise valid, and
// prove that the thresholds set in the test do apply to the others.
INSTANTIATE_TEST_SUITE_P(
    Table, CompVoidRefusals,
    ::testing::Values(
        RefusalCase{"comp_unknown_key", "item.comp", {{"orderItemId", "p"}, {"reason", ""}, {"made", true}},
                    "INVARIANT invalid item.comp payload: unknown field `made`, expected one of `orderItemId`, `reason`, `approval`"},
        RefusalCase{"void_no_reason", "item.void", {{"orderItemId", "p"}},
                    "INVARIANT invalid item.void payload: missing field `reason`"},
        RefusalCase{"comp_unknown_line", "item.comp", {{"orderItemId", "x"}, {"reason", ""}},
                    "NOT_FOUND order item x not found"},
        RefusalCase{"void_unknown_line", "item.void", {{"orderItemId", "x"}, {"reason", ""}},
                    "NOT_FOUND order item x not found"},
        RefusalCase{"comp_closed_order", "item.comp", {{"orderItemId", "c"}, {"reason", ""}},
                    "ILLEGAL_STATE order is closed"},
        RefusalCase{"void_closed_order", "item.void", {{"orderItemId", "c"}, {"reason", ""}},
                    "ILLEGAL_STATE order is closed"},
        RefusalCase{"comp_share", "item.comp", {{"orderItemId", "s"}, {"reason", ""}},
                    "ILLEGAL_STATE this line is a share of a split bill \u2014 undo the split to change it"},
        RefusalCase{"void_share", "item.void", {{"orderItemId", "s"}, {"reason", ""}},
                    "ILLEGAL_STATE this line is a share of a split bill \u2014 undo the split to change it"},
        RefusalCase{"comp_needs_approval", "item.comp", {{"orderItemId", "p"}, {"reason", ""}},
                    "APPROVAL_REQUIRED comping this item requires approval"},
        RefusalCase{"void_needs_approval", "item.void", {{"orderItemId", "p"}, {"reason", ""}},
                    "APPROVAL_REQUIRED voiding this item requires approval"}),
    [](const auto& info) { return std::string(info.param.name); });

// The platform priced these baskets: neither a line of theirs nor a discount on them changes here.
TEST_F(CompVoid, APlatformBasketKeepsItsLinesAndDiscounts) {
  // The order is added with "online" in the place where the closed order of the refusal tests has
  // "pos".
  corvanto::support::add_order(till, "web", "online");
  till.line({.id = "w", .order_id = "web"});
  // Written as a row, so the order has a discount to take back without discount.apply having to
  // accept one.
  till.exec("INSERT INTO discounts (id, order_id, kind, value, amount_minor, reason, staff_id, "
            "created_at) VALUES ('dw', 'web', 'amount', 100, 100, '', 'ana', 't')");
  // The first element spells out its pair type so that the list's type can be deduced; the other
  // two convert to it. All three are sent by mia, who holds the rights for a comp and a void, so a
  // missing right cannot be the cause.
  for (auto [kind, payload] : {std::pair<const char*, Json>{"item.comp", {{"orderItemId", "w"}, {"reason", ""}}},
                               {"item.void", {{"orderItemId", "w"}, {"reason", ""}}},
                               {"discount.remove", {{"discountId", "dw"}}}}) {
    const auto refusal = corvanto::support::refusal_of(till.send(kind, payload, "mia"));
    EXPECT_EQ(refusal.message, "the platform priced this order; its basket is not changed here") << kind;
    // The reason is checked beside the message because it is a typed value that code can branch
    // on, whatever the wording.
    EXPECT_EQ(refusal.reason, corvanto::records::RefusalReason::PlatformBasket) << kind;
  }
  // send does not check what was stored, as refused would, so the row is read back. It is the only
  // discount in this till, and it is still active.
  EXPECT_EQ(till.rows("SELECT removed FROM discounts"), (Rows{{"0"}}));
}

}  // namespace comp_void_test
