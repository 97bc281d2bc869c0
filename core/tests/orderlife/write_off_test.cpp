// Writing off an order: what is outstanding after card and cash payments (with change and
// rounding) and refunds, the reason, the permission or approval, and the refusals.
#include <gtest/gtest.h>

#include "engine/orders/orders.hpp"
#include "orderlife/order_rows.hpp"

namespace write_off_test {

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

// The reason is a required argument because the tests vary it; `more` adds an approval or an
// unknown field.
Json write_off(const std::string& order_id, const std::string& reason, Json more = Json::object()) {
  Json payload = {{"orderId", order_id}, {"reason", reason}};
  payload.update(more);
  return payload;
}

// Does not start the engine, so a test that uses till.send must call start_engine itself, while
// till.run works without it.
struct WriteOffTill : Till {
  // An open order "o1" of 2500: a live line of 2500 beside a voided and a comped one.
  WriteOffTill() {
    order_row(*this, "o1", "open", "2026-03-14");
    line_row(*this, "l1", "o1", "pending", 2500);
    // The voided 800 and the comped 300 must stay out of the total: if they were counted, an
    // unpaid order would owe 3600 instead of 2500.
    line_row(*this, "l2", "o1", "voided", 800);
    line_row(*this, "l3", "o1", "comped", 300);
  }
};

// Of the 2500 owed, 1000 was paid by card, so 1500 is written off. The padded reason must come
// back trimmed.
TEST(WriteOff, TheOutstandingAmountIsWrittenOffAndTheOrderEnds) {
  WriteOffTill till;
  tender_row(till, "t1", "o1", "card", 1000);
  till.start_engine();
  auto handled = till.send("order.write_off", write_off("o1", "  walked out \t"), "mia");
  ASSERT_TRUE(handled) << handled.error().display();
  ASSERT_EQ(handled->events.size(), 1u);
  const auto& event = handled->events[0];
  EXPECT_EQ(event.type, "order.written_off");
  EXPECT_EQ(event.order_id, "o1");
  Json payload = event.payload;
  // The id is not known beforehand, so it is kept here and later matched against the write_offs
  // row, which ties the event to what was stored.
  const std::string write_off_id = payload["writeOffId"];
  payload.erase("writeOffId");
  EXPECT_EQ(payload, (Json{{"amountMinor", 1500}, {"reason", "walked out"},
                           {"writtenOffByStaffId", "mia"}}));
  // order_row had put 'ana' as the closer, so reading mia here shows that the write-off replaced
  // her.
  EXPECT_EQ(till.one("SELECT status || ' ' || closed_by_staff_id FROM orders WHERE id = 'o1'"),
            "written_off mia");
  EXPECT_EQ(till.one("SELECT id || ' ' || amount_minor FROM write_offs WHERE order_id = 'o1'"),
            write_off_id + " 1500");
}

// One way of paying the 2500 order from WriteOffTill, with the amount that counts as paid and the
// amount left to write off.
struct Outstanding {
  const char* name;
  friend void PrintTo(const Outstanding& c, std::ostream* os) { *os << c.name; }
  // A plain function pointer, so the lambdas in the table cannot capture anything; each works on
  // the till it is handed.
  void (*pay)(Till&);
  long long paid;         // what `engine::orders::order_paid` counts
  long long written_off;  // 0: nothing is outstanding
};

class WriteOffAmounts : public ::testing::TestWithParam<Outstanding> {};

// Checks the paid amount first and the write-off second, so a failing case tells whether the
// payments were counted wrongly or the outstanding amount was derived wrongly.
TEST_P(WriteOffAmounts, AreTheTotalLessWhatThePaymentsStillHold) {
  const auto& c = GetParam();
  WriteOffTill till;
  c.pay(till);
  EXPECT_EQ(corvanto::engine::orders::order_paid(till.conn(), "o1").value(), c.paid);
  auto result = till.run("order.write_off", write_off("o1", "walked out"), "mia");
  // Nothing outstanding is a refusal, not a write-off of 0. The overpaid case ends here as well:
  // 2500 - 2600 is negative and must not be written off.
  if (c.written_off == 0) {
    auto refusal = refusal_of(result);
    EXPECT_EQ(refusal.code, RejectionCode::IllegalState);
    EXPECT_EQ(refusal.message, "nothing is outstanding on this order");
    return;
  }
  ASSERT_TRUE(result) << result.error().display();
  // till.run hands back the events themselves, hence at(0) here, where till.send wraps them in
  // `events`.
  EXPECT_EQ(result->at(0).payload["amountMinor"], c.written_off);
}

// The outstanding amount is the live total of 2500 less what is paid, so the two numbers in each
// case that leaves something to write off add up to 2500. A tender on o2 does not count towards
// o1. In the last case the only live line is voided, so the total itself is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteOffAmounts,
    ::testing::Values(
        Outstanding{"unpaid", [](Till&) {}, 0, 2500},
        Outstanding{"card", [](Till& t) { tender_row(t, "t1", "o1", "card", 1000); }, 1000, 1500},
        // 1503 owed in cash: 3000 handed over, 1500 back, rounded by -3.
        Outstanding{"cash_change_rounding",
                    [](Till& t) { tender_row(t, "t1", "o1", "cash", 3000, 1500, -3); }, 1503, 997},
        Outstanding{"another_orders_tender",
                    [](Till& t) { tender_row(t, "t1", "o2", "card", 2500); }, 0, 2500},
        Outstanding{"card_refunded",
                    [](Till& t) {
                      tender_row(t, "t1", "o1", "card", 2500);
                      // Refunding 1000 leaves 1500 of the card payment, so 1000 is owed again. The
                      // refund names the tender, not the order, and must still lower what o1 has
                      // paid.
                      refund_row(t, "r1", "t1", 1000);
                    },
                    1500, 1000},
        // 994 asked back in cash, given as 990 (rounding -4): 994 is no longer paid.
        Outstanding{"cash_refund_rounded",
                    [](Till& t) {
                      tender_row(t, "t1", "o1", "cash", 2500);
                      // Takes 990 + 4 = 994 back from the 2500 paid, leaving 1506. Using the 990
                      // handed over would give 1510 and write off 4 too little.
                      refund_row(t, "r1", "t1", 990, -4);
                    },
                    1506, 994},
        Outstanding{"paid_in_full",
                    [](Till& t) {
                      tender_row(t, "t1", "o1", "card", 1000);
                      // Cash of 2000 with 500 in change pays 1500, which with the card's 1000
                      // makes exactly 2500.
                      tender_row(t, "t2", "o1", "cash", 2000, 500);
                    },
                    2500, 0},
        Outstanding{"overpaid", [](Till& t) { tender_row(t, "t1", "o1", "card", 2600); }, 2600, 0},
        Outstanding{"nothing_on_the_order",
                    [](Till& t) { t.exec("UPDATE order_items SET status = 'voided' WHERE id = 'l1'"); },
                    0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs from the blank reason through the permission to the refusals that even mia gets.
TEST(WriteOff, ReasonPermissionAndApproval) {
  WriteOffTill till;
  order_row(till, "o-closed", "closed", "2026-03-14");
  // The reason comes before the permission.
  for (const char* blank : {"", "  \t ", "\u3000"}) {
    auto refusal = refusal_of(till.run("order.write_off", write_off("o1", blank), "ana"));
    EXPECT_EQ(refusal.code, RejectionCode::Invariant);
    EXPECT_EQ(refusal.message, "a write-off needs a reason");
  }
  // With a real reason ana gets as far as the permission check and is asked for an approval.
  auto asked = refusal_of(till.run("order.write_off", write_off("o1", "lost"), "ana"));
  EXPECT_EQ(asked.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(asked.message, "writing off an order requires approval");
  auto approved = till.run("order.write_off",
                           write_off("o1", "lost", {{"approval", approval("mia", kMiaPin)}}), "ana");
  ASSERT_TRUE(approved) << approved.error().display();
  // mia is recorded as the approver, while the write-off itself stays under ana's name.
  EXPECT_EQ(approved->at(0).payload["approvedByStaffId"], "mia");
  EXPECT_EQ(approved->at(0).payload["writtenOffByStaffId"], "ana");

  EXPECT_EQ(refusal_of(till.run("order.write_off", write_off("o-closed", "lost"), "mia")).message,
            "order o-closed is closed");
  EXPECT_EQ(refusal_of(till.run("order.write_off", write_off("o9", "lost"), "mia")).message,
            "order o9 not found");
  // Only part of the message is compared, enough to show that the field is named.
  auto extra = refusal_of(till.run("order.write_off", write_off("o1", "lost", {{"x", 1}}), "mia"));
  EXPECT_NE(extra.message.find("unknown field `x`"), std::string::npos) << extra.message;
}

}  // namespace write_off_test
