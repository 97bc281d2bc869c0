// Closing an order: voiding the unused ones, refusing the underpaid ones, and what the close
// records (receipt number, line costs, whether it came from the main terminal).
#include <gtest/gtest.h>

#include <algorithm>

#include "queries/order_lists.hpp"
#include "register/cashier.hpp"

namespace close_test {

using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::register_cashier::Cashier;
using corvanto::support::lit;
using corvanto::support::refusal_of;

// Every test gets its own till with receipt numbers starting at 100 and an open register, so the
// first close that takes a number in a test gets 100.
class Closing : public ::testing::Test {
 protected:
  Closing() {
    till.store("receipt", R"({"numbering":{"mode":"local","prefix":"R-","start":100}})");
    till.open_register();
  }
  std::vector<corvanto::records::Event> close(const std::string& order) {
    return till.ok("order.close", {{"orderId", order}});
  }
  // Lays the tender row down directly instead of sending tender.apply, which closes an order by
  // itself once it is paid in full and would leave no close to test. What counts as paid is the
  // amount less the change. The id comes from the order's, so call this once for each order.
  void paid(const std::string& order, long long amount, long long change = 0,
            const std::string& method = "card") {
    till.tender_row({.id = "t-" + order,
                     .order_id = order,
                     .method = method,
                     .amount = amount,
                     .change = change,
                     .business_date = till.today()});
  }
  Cashier till;
};

// Three ways to be unused: no lines at all, only a voided line, and a comped line that never went
// to the kitchen. The first two are voided as "empty"; the third still has a live line and is
// voided as "abandoned".
TEST_F(Closing, UnusedOrdersAreVoidedWithoutAReceiptNumber) {
  const auto empty = till.open();
  const auto voided_lines = till.open();
  till.line(voided_lines, "l-v", 500, "voided");
  const auto never_sent = till.open();
  till.line(never_sent, "l-c", 500, "comped");  // total 0, yet never sent nor paid
  for (const auto& [order, reason] :
       {std::pair{empty, "empty"}, {voided_lines, "empty"}, {never_sent, "abandoned"}}) {
    auto events = close(order);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "order.voided");
    // The payload is compared whole, so a receipt number slipping into the void event would fail
    // here, and the query below checks the stored column, with '-' standing for NULL.
    EXPECT_EQ(events[0].payload, Json({{"reason", reason}, {"voidedByStaffId", "ana"}}));
    EXPECT_EQ(
        till.one("SELECT status || '/' || COALESCE(receipt_number, '-') FROM orders WHERE id = " +
                 lit(order)),
        "voided/-");
  }
}

// The total is 0 and nothing was paid, as with the abandoned order above, but here a ticket
// exists. Being sent is what makes the order close and take a number instead of being voided.
TEST_F(Closing, ASentOrderOfNothingClosesWithAReceiptNumber) {
  const auto order = till.open();
  till.line(order, "l-1", 800, "comped");
  till.ticket(order);
  auto events = close(order);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "order.closed");
  // Whole-payload comparison again: with no costing stored and no main terminal named, neither
  // "lineCosts" nor "closedOnMaster" may appear, not even as empty or false.
  EXPECT_EQ(events[0].payload, Json({{"totalMinor", 0},
                                     {"closedByStaffId", "ana"},
                                     {"receiptNumber", 100},
                                     {"receiptSeries", "R-"},
                                     {"closedOnDeviceId", "dev-1"}}));
  auto again = refusal_of(till.send("order.close", {{"orderId", order}}));
  EXPECT_EQ(again.code, RejectionCode::IllegalState);
  EXPECT_EQ(again.message, "order " + order + " is closed");
}

// A replica replays an order's offline rows one by one, each but the last marked as more to come.
// Until the last is in, taken or refused, the order is neither tendered nor closed here, and
// trying stores nothing; then it pays and closes as any other.
TEST_F(Closing, AnOrderStillArrivingFromAReplicaWaitsForItsLastRow) {
  // The refusals name the device by its registry name, "Bar till", while the commands carry only
  // its id, "till-2".
  till.exec("INSERT INTO device_registry (id, name, role) VALUES ('till-2', 'Bar till', 'terminal')");
  int replays = 0;
  // Sends a command as the replica would. Its ids start with "replay-" so that they never meet the
  // "cmd-" ids that till.send counts up on its own, and `more` tells the master whether further
  // rows of the order will follow.
  const auto replayed = [&](const std::string& kind, Json payload, bool more) {
    auto command = corvanto::support::till_command(kind, std::move(payload), "till-2", "ana");
    command.command_id = "replay-" + std::to_string(++replays);
    command.arriving = more;
    return till.engine().handle_from(std::move(command), corvanto::engine::Sender{"till-2", "terminal"});
  };
  auto opened = replayed("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}, true);
  ASSERT_TRUE(opened) << opened.error().display();
  const auto order = *opened->events.at(0).order_id;
  // The line gives the order 1000 to pay, so the tender below fits it exactly and the wait is the
  // only thing in its way.
  till.line(order, "l-1", 1000);
  till.ticket(order);
  // Counted after the open has been stored, so the comparison below sees only what the two refused
  // commands might have added.
  const auto events = till.one("SELECT COUNT(*) FROM order_events");
  const Json tender = {{"orderId", order}, {"method", "card"}, {"amountMinor", 1000}};
  for (const auto& [kind, payload] : {std::pair{"tender.apply", tender}, {"order.close", Json{{"orderId", order}}}}) {
    auto refusal = refusal_of(till.send(kind, payload));
    EXPECT_EQ(refusal.code, RejectionCode::IllegalState) << kind;
    EXPECT_EQ(refusal.message, "this order is still arriving from Bar till \u2014 wait a moment") << kind;
  }
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM order_events"), events);
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM tenders"), "0");
  // The order list says whom it waits for; a restarted master still knows, and the next row,
  // not the last, keeps it waiting.
  const auto today = till.today();
  // Gives the name the order list shows for this order, or nothing once it waits for no one. It
  // uses EXPECT because ASSERT needs a function returning void, and so it must check for the end
  // of the list itself before reading the row.
  const auto arriving_from = [&] {
    auto listed = till.with_conn([&](SQLite::Database& conn) { return corvanto::queries::order_list(conn, today, true); });
    EXPECT_TRUE(listed) << listed.error().message;
    const auto row = std::find_if(listed->begin(), listed->end(), [&](const auto& r) { return r.id == order; });
    EXPECT_NE(row, listed->end());
    return row == listed->end() ? std::nullopt : row->arriving_from;
  };
  EXPECT_EQ(arriving_from(), "Bar till");
  till.restart_engine();
  EXPECT_EQ(refusal_of(till.send("tender.apply", tender)).message,
            "this order is still arriving from Bar till \u2014 wait a moment");
  EXPECT_EQ(arriving_from(), "Bar till");
  // A row in between, even one the master refuses, is not the last.
  (void)replayed("item.void", {{"orderId", order}, {"itemId", "no-such-line"}}, true);
  EXPECT_EQ(refusal_of(till.send("order.close", {{"orderId", order}})).message,
            "this order is still arriving from Bar till \u2014 wait a moment");
  // Another order is not held up by it, nor by a window of the master saying its order arrives.
  auto own = corvanto::support::till_command("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}},
                                             "dev-1", "ana");
  own.command_id = "own-open";
  // The flag is set just as a replica sets it, but the command goes in with no sender, so no wait
  // begins and the tender for this order is taken at once. It bypasses till.send, which has no way
  // to set the flag, and so brings its own id.
  own.arriving = true;
  auto own_open = till.engine().handle_from(std::move(own), std::nullopt);
  ASSERT_TRUE(own_open) << own_open.error().display();
  const auto other = *own_open->events.at(0).order_id;
  till.line(other, "l-2", 300);
  till.ticket(other);
  till.ok("tender.apply", {{"orderId", other}, {"method", "card"}, {"amountMinor", 300}});

  // The last row, whatever the master makes of it, ends the wait.
  (void)replayed("order.send", {{"orderId", order}}, false);
  EXPECT_EQ(arriving_from(), std::nullopt);
  // The very payload refused twice above. It covers the full 1000, so the order is closed by the
  // tender itself and no order.close is sent.
  till.ok("tender.apply", tender);
  EXPECT_EQ(till.one("SELECT status FROM orders WHERE id = " + lit(order)), "closed");
}

TEST_F(Closing, UnderpaidIsRefusedAndOverpaidCloses) {
  const auto short_paid = till.order_of(1000);
  // 950 handed over with 50 given back leaves 900 paid, the figure in the refusal.
  paid(short_paid, 950, 50);
  auto refusal = refusal_of(till.send("order.close", {{"orderId", short_paid}}));
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, "order not fully tendered: 900 of 1000 minor units");

  // 998 in cash against 996 under a rounding step of 10: below the rounded 1000, so no change.
  till.cash_rounding(10);
  const auto over_paid = till.order_of(996);
  paid(over_paid, 998, 0, "cash");
  auto events = close(over_paid);
  // The order closes on what it owed, neither the 998 taken nor the rounded 1000. The number is
  // still 100, so the refused close before it used none up.
  EXPECT_EQ(events.at(0).payload.at("totalMinor"), 996);
  EXPECT_EQ(events.at(0).payload.at("receiptNumber"), 100);
}

// One way for a paid order to lose its big line. `sql` is run directly on the database after the
// tender, which leaves the payment as it was.
struct LineGone {
  const char* name;
  // GoogleTest finds this by argument type and prints the case's name in failures instead of the
  // bytes of the struct.
  friend void PrintTo(const LineGone& c, std::ostream* os) { *os << c.name; }
  const char* sql;  // on the line "l-big"
  const char* method;
  // More than the 500 left in the end, but less than the full 1500; at 1500 the tender would close
  // the order before the line could go.
  long long paid;
  const char* refused;  // none: the order closes
};

class PaidAboveTheTotal : public ::testing::TestWithParam<LineGone> {};

// 1500 of lines, part paid, then the 1000 line goes: the order may not close on more than its
// 500 until the excess is refunded; cash may be over by what its rounding step leaves.
TEST_P(PaidAboveTheTotal, IsRefundedBeforeTheOrderCloses) {
  const auto& c = GetParam();
  Cashier till;
  till.cash_rounding(10);
  till.open_register();
  const auto order = till.order_of(500);
  till.line(order, "l-big", 1000);
  till.ticket(order);
  auto tendered = till.ok("tender.apply", {{"orderId", order}, {"method", c.method},
                                           {"amountMinor", c.paid}});
  // A single event means the tender was applied and the order stayed open.
  ASSERT_EQ(tendered.size(), 1u);
  till.exec(c.sql);
  auto closing = till.send("order.close", {{"orderId", order}});
  if (!c.refused) {
    EXPECT_TRUE(closing) << closing.error().display();
    return;
  }
  auto refusal = refusal_of(closing);
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, c.refused);
  const auto tender = tendered.at(0).payload.at("tenderId").get<std::string>();
  // Brings the payment down to exactly 500: 1000 gives back 500, 501 gives back 1 and 510 gives
  // back 10, a whole cash step that rounding leaves alone. A manager sends it because a waiter
  // would need approval.
  till.ok("refund.apply",
          {{"originalTenderId", tender}, {"amountMinor", c.paid - 500}, {"reason", "line voided"}},
          "mia");
  auto closed = till.ok("order.close", {{"orderId", order}});
  EXPECT_EQ(closed.at(0).payload.at("totalMinor"), 500);
}

// Card has no leeway: 1 over is refused. Cash under a step of 10 closes when 5 over and is refused
// when 10 over. The case names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PaidAboveTheTotal,
    ::testing::Values(
        LineGone{"voided", "UPDATE order_items SET status = 'voided' WHERE id = 'l-big'", "card",
                 1000, "order is overpaid: 1000 of 500 minor units \u2014 refund 500 first"},
        LineGone{"removed", "DELETE FROM order_items WHERE id = 'l-big'", "card", 1000,
                 "order is overpaid: 1000 of 500 minor units \u2014 refund 500 first"},
        LineGone{"one_over_by_card", "UPDATE order_items SET status = 'voided' WHERE id = 'l-big'",
                 "card", 501, "order is overpaid: 501 of 500 minor units \u2014 refund 1 first"},
        LineGone{"cash_over_by_less_than_half_a_step",
                 "UPDATE order_items SET status = 'voided' WHERE id = 'l-big'", "cash", 505,
                 nullptr},
        LineGone{"cash_over_by_more", "UPDATE order_items SET status = 'voided' WHERE id = 'l-big'",
                 "cash", 510, "order is overpaid: 510 of 500 minor units \u2014 refund 10 first"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Closing, AReopenedOrderKeepsItsReceiptNumber) {
  const auto order = till.order_of(300);
  paid(order, 300);
  // Puts the order in the state of one that was closed before and opened again. Both values differ
  // from the configured "R-" and 100, so a freshly drawn number could not pass for the kept one.
  till.exec("UPDATE orders SET receipt_number = 7, receipt_series = 'OLD-' WHERE id = " +
            lit(order));
  auto events = close(order);
  EXPECT_EQ(events.at(0).payload.at("receiptNumber"), 7);
  EXPECT_EQ(events.at(0).payload.at("receiptSeries"), "OLD-");
}

TEST_F(Closing, OnlyTheMainTerminalMarksItsCloses) {
  const auto order = till.order_of(300);
  paid(order, 300);
  till.exec(
      "INSERT OR REPLACE INTO sync_state (key, value) VALUES ('master_device_id', 'till-main')");
  // Two device ids count as the main terminal: the literal "master" and whatever id sync_state
  // holds. The first pair is spelled out because the braced ones after it take their type from it.
  for (const auto& [device, on_master] :
       {std::pair{"master", true}, {"till-main", true}, {"replica-2", false}}) {
    // Goes through the dispatcher only, which stores nothing, so the same order is still open for
    // the next device.
    auto drafts = till.with_conn([&](SQLite::Database& conn) {
      return corvanto::support::dispatched(
          conn, corvanto::support::till_command("order.close", {{"orderId", order}}, device, "ana"),
          till.clock.now());
    });
    ASSERT_TRUE(drafts) << drafts.error().display();
    // A missing key reads as false here, so a close on another device may leave the mark out.
    EXPECT_EQ(drafts->at(0).payload.value("closedOnMaster", false), on_master) << device;
    EXPECT_EQ(drafts->at(0).payload.at("closedOnDeviceId"), device);
  }
}

TEST_F(Closing, LineCostsOnlyWhenCostingIsStoredAsTrue) {
  const auto order = till.order_of(300);
  paid(order, 300);
  till.exec(R"(UPDATE order_items SET stock_components = '[{"unit":"flour","perMilli":1500}]')");
  till.exec("INSERT INTO stock_units (id, cost_milli) VALUES ('flour', 200000)");
  // Only the exact text true switches costing on. The number 1, a quoted "true", a leading space
  // and a missing setting all leave it off, even where a lenient reader would accept them.
  for (const auto& [stored, stamped] : {std::pair<std::optional<std::string>, bool>{"true", true},
                                        {"1", false},
                                        {R"("true")", false},
                                        {" true", false},
                                        {std::nullopt, false}}) {
    till.store_or_erase("costing.enabled", stored);
    // The drafts are not stored either, so one paid order serves all five settings.
    auto drafts = till.with_conn([&](SQLite::Database& conn) {
      return corvanto::support::dispatched(
          conn, corvanto::support::till_command("order.close", {{"orderId", order}}),
          till.clock.now());
    });
    ASSERT_TRUE(drafts) << drafts.error().display();
    const Json& closed = drafts->at(0).payload;
    if (!stamped) {
      EXPECT_FALSE(closed.contains("lineCosts")) << stored.value_or("absent");
      continue;
    }
    // 1.5 units drawn at 200000 thousandths per thousandth: 200000 × 1500 / 10^6 = 300.
    EXPECT_EQ(closed.at("lineCosts"),
              Json::array({{{"orderItemId", order + "-line"}, {"costMinor", 300}}}));
  }
}

}  // namespace close_test
