// Voiding a whole order: the events in line order, "no_kitchen" lines left alone, the split-bill
// and money-on-the-order refusals, and who may let a void through.
#include <gtest/gtest.h>

#include "orderlife/order_rows.hpp"

namespace order_void_test {

using corvanto::orderlife_rows::line_row;
using corvanto::orderlife_rows::order_row;
using corvanto::orderlife_rows::refund_row;
using corvanto::orderlife_rows::tender_row;
using corvanto::orders_till::approval;
using corvanto::orders_till::kMiaPin;
using corvanto::orders_till::Till;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::support::refusal_of;

// Starts the engine before any rows exist; the tests then lay their rows down and go through
// till.send.
struct VoidTill : Till {
  VoidTill() { start_engine(); }
  // Keys in `more` replace the defaults as well as adding to them, so {"reason", ""} overrides
  // "guest left", and a key the command does not know is passed on for the refusal tests.
  Json void_of(const std::string& order_id, Json more = Json::object()) {
    Json payload = {{"orderId", order_id}, {"reason", "guest left"}};
    payload.update(more);
    return payload;
  }
};

struct OrderVoid : ::testing::Test {
  VoidTill till;
};

// The rows go in out of order on purpose. By creation time l-a and l-b tie at 11:00:01 and l-fired
// follows at 11:00:02; the tie is settled by id, since l-b was inserted before l-a yet comes after
// it. l-drink is the oldest line but gets no event, and neither do the lines already voided or
// comped.
TEST_F(OrderVoid, LinesAreVoidedInCreationOrderAndTheOrderLast) {
  order_row(till, "o1", "open", "2026-03-14");
  line_row(till, "l-fired", "o1", "fired", 700, "2026-03-14T11:00:02.000Z");
  line_row(till, "l-b", "o1", "pending", 300, "2026-03-14T11:00:01.000Z");
  line_row(till, "l-a", "o1", "pending", 200, "2026-03-14T11:00:01.000Z");
  line_row(till, "l-drink", "o1", "no_kitchen", 400, "2026-03-14T11:00:00.000Z");
  line_row(till, "l-gone", "o1", "voided", 900);
  line_row(till, "l-free", "o1", "comped", 900);

  auto handled = till.send("order.void", till.void_of("o1", {{"made", true}}), "mia");
  ASSERT_TRUE(handled) << handled.error().display();
  std::vector<std::string> seen;
  for (const auto& event : handled->events) {
    EXPECT_EQ(event.order_id, "o1");
    // An order.voided event has no orderItemId, so the default "" leaves its entry with a trailing
    // space, as in the expected list.
    seen.push_back(event.type + " " + event.payload.value("orderItemId", ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"item.voided l-a", "item.voided l-b",
                                            "item.voided l-fired", "order.voided "}));
  // A copy, because voidId is taken out before the comparison: its value is not known beforehand,
  // so its presence is checked and the remaining fields must match exactly.
  Json fired = handled->events[2].payload;
  EXPECT_TRUE(fired.contains("voidId"));
  fired.erase("voidId");
  EXPECT_EQ(fired, (Json{{"amountMinor", 700}, {"made", true}, {"orderItemId", "l-fired"},
                         {"reason", "guest left"}, {"voidedByStaffId", "mia"}, {"wasFired", true}}));
  EXPECT_FALSE(handled->events[0].payload.contains("made")) << "made counts only for a fired line";
  EXPECT_EQ(handled->events[0].payload["wasFired"], false);
  // The whole-payload comparison also shows that the order event carries neither `made` nor an
  // amount, although `made` was sent.
  EXPECT_EQ(handled->events[3].payload,
            (Json{{"reason", "guest left"}, {"voidedByStaffId", "mia"}}));

  // The stored rows must agree with the events: the order and its three live lines are voided,
  // while l-drink, l-free and l-gone keep the status they were given.
  EXPECT_EQ(till.one("SELECT status FROM orders WHERE id = 'o1'"), "voided");
  EXPECT_EQ(till.one("SELECT group_concat(id || ':' || status, ' ') FROM "
                     "(SELECT id, status FROM order_items ORDER BY id)"),
            "l-a:voided l-b:voided l-drink:no_kitchen l-fired:voided l-free:comped l-gone:voided");
}

// A null `made` is accepted and counts as not given: even the fired line, the one kind that can
// carry it, has no such key in its event.
TEST_F(OrderVoid, WithoutMadeNoLineSaysMadeAndAnEmptyOrderGivesOneEvent) {
  order_row(till, "o1", "open", "2026-03-14");
  line_row(till, "l-fired", "o1", "fired", 700);
  auto handled = till.send("order.void", till.void_of("o1", {{"made", nullptr}}), "mia");
  ASSERT_TRUE(handled) << handled.error().display();
  EXPECT_FALSE(handled->events.at(0).payload.contains("made"));

  // With nothing but a no_kitchen line there is no line to void, so the order event stands alone.
  // The empty reason is accepted and kept as it is; a write-off, by contrast, refuses a blank one.
  order_row(till, "o2", "open", "2026-03-14");
  line_row(till, "l-nk", "o2", "no_kitchen", 400);
  auto only_order = till.send("order.void", till.void_of("o2", {{"reason", ""}}), "mia");
  ASSERT_TRUE(only_order) << only_order.error().display();
  ASSERT_EQ(only_order->events.size(), 1u);
  EXPECT_EQ(only_order->events[0].type, "order.voided");
  EXPECT_EQ(only_order->events[0].payload["reason"], "");
}

// The child is itself "open", so its refusal comes from the parent's status, which the handler has
// to look up through parent_order_id. The parent is refused for its own status, with a different
// message.
TEST_F(OrderVoid, APartOfASplitBillIsNotVoided) {
  order_row(till, "parent", "split", "2026-03-14");
  order_row(till, "child", "open", "2026-03-14", "parent");
  auto part = refusal_of(till.send("order.void", till.void_of("child"), "mia"));
  EXPECT_EQ(part.code, RejectionCode::IllegalState);
  EXPECT_EQ(part.message, "this is one part of a split bill \u2014 undo the split instead of voiding a part");
  EXPECT_EQ(refusal_of(till.send("order.void", till.void_of("parent"), "mia")).message,
            "order parent is split");
  // Once the parent is no longer split, its former part is an order like any other.
  till.exec("UPDATE orders SET status = 'closed' WHERE id = 'parent'");
  EXPECT_TRUE(till.send("order.void", till.void_of("child"), "mia"));
}

// What counts is the money still held, not whether tenders exist. The tender holds 1000 - 10 + 4 =
// 994; the first refund leaves 494, which still blocks the void, and the second takes 490 + 4 =
// 494 and brings it to 0.
TEST_F(OrderVoid, MoneyOnTheOrderIsRefundedFirst) {
  const std::string refund_first =
      "this order has payments on it \u2014 refund them before voiding the order";
  order_row(till, "o1", "open", "2026-03-14");
  line_row(till, "l1", "o1", "pending", 994);
  // 994 owed, paid in cash as 1000 with 10 back and the rounding of -4.
  tender_row(till, "t1", "o1", "cash", 1000, 10, -4);
  auto paid = refusal_of(till.send("order.void", till.void_of("o1"), "mia"));
  EXPECT_EQ(paid.code, RejectionCode::IllegalState);
  EXPECT_EQ(paid.message, refund_first);
  refund_row(till, "r1", "t1", 500);
  EXPECT_EQ(refusal_of(till.send("order.void", till.void_of("o1"), "mia")).message, refund_first);
  // The rest goes back as 490 under cash rounding (+4 on the 494 asked): nothing is left.
  refund_row(till, "r2", "t1", 490, -4);
  auto voided = till.send("order.void", till.void_of("o1"), "mia");
  ASSERT_TRUE(voided) << voided.error().display();
  // The void leaves the tender row in place as the record of the payment.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM tenders WHERE order_id = 'o1'"), "1");
}

// One case of the approval rules: who voids, under which settings, and what should come of it. An
// empty fired_always or threshold leaves that setting unstored, so the case runs on the till's own
// default.
struct VoidGate {
  // Becomes part of the generated test name, so it must be unique within the table and contain no
  // spaces or punctuation other than underscores.
  const char* name;
  // Lets GoogleTest print the case by name instead of dumping the bytes of the struct.
  friend void PrintTo(const VoidGate& c, std::ostream* os) { *os << c.name; }
  const char* actor;
  std::optional<const char*> fired_always;
  std::optional<const char*> threshold;
  bool with_fired_line;
  bool with_approval;  // Mia's
  std::optional<const char*> refused;  // APPROVAL_REQUIRED message; none: voided
};

class OrderVoidGates : public ::testing::TestWithParam<VoidGate> {};

// Lines: pending 600 and no_kitchen 400 (1000 at stake), plus a fired 500 where asked.
TEST_P(OrderVoidGates, LetThroughOrAskForApproval) {
  const auto& c = GetParam();
  VoidTill till;
  if (c.fired_always) till.store("approvals.voidFiredAlways", *c.fired_always);
  if (c.threshold) till.store("approvals.voidThresholdMinor", *c.threshold);
  order_row(till, "o1", "open", "2026-03-14");
  line_row(till, "l1", "o1", "pending", 600);
  line_row(till, "l2", "o1", "no_kitchen", 400);
  if (c.with_fired_line) line_row(till, "l3", "o1", "fired", 500);
  Json more = Json::object();
  // The approver max differs from both actors in the table, ana and mia, so approvedByStaffId
  // cannot be mistaken for voidedByStaffId in the checks below.
  if (c.with_approval) more["approval"] = approval("max", "3333");
  auto handled = till.send("order.void", till.void_of("o1", more), c.actor);
  if (c.refused) {
    auto refusal = refusal_of(handled);
    EXPECT_EQ(refusal.code, RejectionCode::ApprovalRequired);
    EXPECT_EQ(refusal.message, *c.refused);
    // A refused void must leave the order as it was. The early return matters too: a refused
    // result has no events to read.
    EXPECT_EQ(till.one("SELECT status FROM orders WHERE id = 'o1'"), "open");
    return;
  }
  ASSERT_TRUE(handled) << handled.error().display();
  // The order event comes last, after any line events, hence back().
  const Json& order_voided = handled->events.back().payload;
  EXPECT_EQ(order_voided["voidedByStaffId"], c.actor);
  if (c.with_approval)
    EXPECT_EQ(order_voided["approvedByStaffId"], "max");
  else
    EXPECT_FALSE(order_voided.contains("approvedByStaffId"));
  // The approval is recorded on the line events as well as on the order event, and without one the
  // key is absent from them all.
  for (const auto& event : handled->events)
    EXPECT_EQ(event.payload.contains("approvedByStaffId"), c.with_approval);
}

// The same message covers a missing permission, a fired line under voidFiredAlways and a reached
// threshold, so the message alone does not tell which rule stopped the void.
constexpr const char* kAsk = "voiding an order requires approval";

// With no settings ana needs an approval and mia does not, even with a fired line. voidFiredAlways
// asks mia too, but only if a line is fired; the text "yes" switches it on as "true" does. The
// threshold is inclusive and counts the no_kitchen line although that line is not voided: 600 +
// 400 = 1000 meets "1000" but not "1001".
INSTANTIATE_TEST_SUITE_P(
    Table, OrderVoidGates,
    ::testing::Values(
        VoidGate{"waiter_alone", "ana", {}, {}, false, false, kAsk},
        VoidGate{"waiter_approved", "ana", {}, {}, false, true, {}},
        VoidGate{"manager_alone", "mia", {}, {}, true, false, {}},
        VoidGate{"fired_always_fired_line", "mia", "true", {}, true, false, kAsk},
        VoidGate{"fired_always_any_text", "mia", "\"yes\"", {}, true, false, kAsk},
        VoidGate{"fired_always_approved", "mia", "true", "0", true, true, {}},
        VoidGate{"fired_always_false", "mia", "false", {}, true, false, {}},
        VoidGate{"fired_always_no_fired_line", "mia", "true", {}, false, false, {}},
        // A guarded order skips the threshold, even one a manager's void would reach.
        VoidGate{"fired_always_skips_threshold", "ana", "true", "0", true, true, {}},
        VoidGate{"threshold_reached_with_no_kitchen", "mia", {}, "1000", false, false, kAsk},
        VoidGate{"threshold_not_reached", "mia", {}, "1001", false, false, {}},
        VoidGate{"threshold_approved", "mia", {}, "1000", false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A threshold of 0 would stop any other void, so the kiosk getting through shows that it is
// exempt. The exact payload also shows that no approver is recorded for it.
TEST_F(OrderVoid, TheKioskVoidsItsOwnOrderWithoutApprovalOrThreshold) {
  till.store("approvals.voidThresholdMinor", "0");
  till.store("kiosk.enabled", "true");
  // Opened through the till under the kiosk's own id, not laid down with order_row, which would
  // name 'ana' as the opener.
  const std::string order = till.open("kiosk");
  auto handled = till.send("order.void", till.void_of(order, {{"reason", "kiosk_abandoned"}}), "kiosk");
  ASSERT_TRUE(handled) << handled.error().display();
  EXPECT_EQ(handled->events.back().payload,
            (Json{{"reason", "kiosk_abandoned"}, {"voidedByStaffId", "kiosk"}}));

  // Everyone else meets the threshold of 0 even on an empty order.
  const std::string empty = till.open();
  // An empty order has 0 at stake, and 0 already reaches a threshold of 0, so even mia is asked.
  EXPECT_EQ(refusal_of(till.send("order.void", till.void_of(empty), "mia")).message, kAsk);
  // The refusal above left the order open, so the same order can now be voided with mia's
  // approval.
  EXPECT_TRUE(till.send("order.void",
                        till.void_of(empty, {{"approval", approval("mia", kMiaPin)}}), "max"));
}

TEST_F(OrderVoid, PayloadRefusals) {
  order_row(till, "o1", "closed", "2026-03-14");
  EXPECT_EQ(refusal_of(till.send("order.void", till.void_of("o9"), "mia")).message, "order o9 not found");
  EXPECT_EQ(refusal_of(till.send("order.void", till.void_of("o1"), "mia")).message, "order o1 is closed");
  // Order o1 is closed, yet the refusal is about the field: the payload's shape is checked before
  // the order's state.
  auto extra = refusal_of(till.send("order.void", till.void_of("o1", {{"why", 1}}), "mia"));
  EXPECT_EQ(extra.code, RejectionCode::Invariant);
  EXPECT_NE(extra.message.find("unknown field `why`"), std::string::npos) << extra.message;
}

}  // namespace order_void_test
