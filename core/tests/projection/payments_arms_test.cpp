// What the tender, refund, return and register events write.
#include <gtest/gtest.h>

#include "projection/rebuild.hpp"
#include "records/payments.hpp"
#include "records/register.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace payments_arms_test {

namespace records = corvanto::records;
namespace support = corvanto::support;
using corvanto::projection::ProjectionError;
using records::Json;
using records::TenderMethod;
using Rows = support::Rows;

// Sets only what a plain cash tender needs. Tests then add the field they are about, such as
// surcharge_minor, so what stays unset also shows how absent values are stored.
records::TenderAppliedPayload tender(const std::string& id, std::int64_t amount) {
  records::TenderAppliedPayload p;
  p.tender_id = id;
  p.method = TenderMethod::cash;
  p.amount_minor = amount;
  p.applied_by_staff_id = "ana";
  return p;
}

// The values are positional: session id, opening float, staff, device, then currency and its
// digits, both left empty. The device is derived from the session, so "s1" gives "till-s1".
records::RegisterOpenedPayload opened(const std::string& session_id) {
  return {session_id, 1000, "ana", "till-" + session_id, {}, {}};
}

// As each test gets its own fixture, ids such as t1 and o1 can be reused between tests. venue must
// stay above conn and log, which are built from it in that order.
struct PaymentArms : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  support::LiveLog log{conn};

  // Inserts the order directly, with no order.opened event. Its business_date is the part that
  // matters, as tenders are booked to it. An order made this way is not in the log, so a rebuild
  // could not bring it back.
  void order(const std::string& id, const std::string& business_date) {
    SQLite::Statement q(conn,
                        "INSERT INTO orders (id, business_date, order_type, channel, brand, "
                        "status, opened_by_staff_id, opened_at, created_at, updated_at) VALUES "
                        "(?1, ?2, 'dine_in', 'dine_in', 'b', 'open', 's', 't', 't', 't')");
    q.bind(1, id);
    q.bind(2, business_date);
    q.exec();
  }

  // Sorting by created_at lists tenders in the order their events were added, whatever their ids
  // are.
  Rows tenders() {
    return support::rows(conn,
                         "SELECT id, order_id, check_id, business_date, method, method_id, "
                         "fiscal_path, platform, amount_minor, tip_minor, change_minor, "
                         "rounding_minor, staff_id, session_id, created_at, fiscal_receipt_ref, "
                         "terminal_receipt_ref FROM tenders ORDER BY created_at");
  }
  Rows charges() {
    return support::rows(conn,
                         "SELECT order_id, charge_id, label, kind, basis, percent_bp, "
                         "amount_config_minor, applies_to_fixed, removal_requires_approval, "
                         "removed, created_at FROM order_charges ORDER BY created_at");
  }
  // The id is a second sort key because the refunds of one return share a single created_at and
  // would otherwise come back in no fixed order.
  Rows refunds() {
    return support::rows(conn,
                         "SELECT id, original_tender_id, business_date, method, method_id, "
                         "amount_minor, reason, staff_id, approved_by_staff_id, "
                         "approved_permission, session_id, return_id, rounding_minor, created_at "
                         "FROM refunds ORDER BY created_at, id");
  }
  // Gives "NULL" for a tender that joined no session.
  std::string session_of(const std::string& tender_id) {
    return support::one(conn, "SELECT session_id FROM tenders WHERE id = '" + tender_id + "'");
  }
};

TEST_F(PaymentArms, TenderRowAndItsSurchargeCharge) {
  order("o1", "2025-02-28");

  // Every column from the payload; the day is the order's, not the event's; no session is open.
  auto full = tender("t1", 1200);
  full.check_id = "c1";
  full.method = TenderMethod::card;
  full.method_id = "visa";
  full.fiscal_path = "manual";
  full.platform = "direct";
  full.tip_minor = 100;
  full.change_minor = 5;
  full.rounding_minor = -2;
  // The event is dated 2025-03-01 and the order 2025-02-28. The row below has the order's date.
  // The negative rounding of -2 is kept with its sign.
  auto e1 = log.add("tender.applied", records::to_json(full), "o1", "2025-03-01");
  EXPECT_EQ(tenders(), (Rows{{"t1", "o1", "c1", "2025-02-28", "card", "visa", "manual", "direct",
                              "1200", "100", "5", "-2", "ana", "NULL", e1.created_at, "NULL",
                              "NULL"}}));
  // Without a surcharge no charge row is written, not even one of zero.
  EXPECT_EQ(charges(), Rows{});

  // A surcharge without a label is a "Payment fee"; a negative one is booked too. An order
  // without a row takes the event's day.
  auto fee = tender("t2", 1150);
  fee.surcharge_minor = 150;
  auto e2 = log.add("tender.applied", records::to_json(fee), "o1");
  auto rebate = tender("t3", 480);
  rebate.surcharge_minor = -20;
  rebate.surcharge_label = "Card rebate";
  auto e3 = log.add("tender.applied", records::to_json(rebate), "o9", "2025-03-02");
  // The charge id is "surcharge:" followed by the tender id, so two surcharged tenders on one
  // order do not collide. The amount is the surcharge alone: t2 took 1150 in total, of which 150
  // is booked here.
  EXPECT_EQ(charges(),
            (Rows{{"o1", "surcharge:t2", "Payment fee", "charge", "payment_surcharge", "NULL",
                   "150", "0", "1", "0", e2.created_at},
                  {"o9", "surcharge:t3", "Card rebate", "charge", "payment_surcharge", "NULL",
                   "-20", "0", "1", "0", e3.created_at}}));
  EXPECT_EQ(support::one(conn, "SELECT business_date FROM tenders WHERE id = 't3'"),
            "2025-03-02");

  // A second tender under a stored id fails and leaves nothing of itself.
  auto again = log.store(log.next("tender.applied", records::to_json(fee), "o1"));
  // fee is sent again unchanged, so both its tender and its surcharge charge would repeat. The
  // tender id is what stops it.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "db: UNIQUE constraint failed: tenders.id");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM tenders"), "3");
  // Still the two charges from before: the rejected event neither added one nor replaced one.
  EXPECT_EQ(charges().size(), 2u);
}

TEST_F(PaymentArms, StoredTendersWithoutRoundingOrSurchargeStillApply) {
  order("o1", "2025-03-01");
  // Built as raw Json and not from the payload type, so that the rounding and surcharge keys are
  // really missing, as in an older stored event. futureKey stands for the opposite case, a key
  // this code does not know.
  log.add("tender.applied",
          Json{{"tenderId", "t1"}, {"method", "other"}, {"amountMinor", 700}, {"tipMinor", 0},
               {"changeMinor", 0}, {"appliedByStaffId", "ana"}, {"futureKey", {1, 2}}},
          "o1");
  // Joining with || gives null if either side is null, so "other/0" also proves that the missing
  // rounding was stored as 0 and not as null.
  EXPECT_EQ(support::one(conn, "SELECT method || '/' || rounding_minor FROM tenders"), "other/0");
  EXPECT_EQ(charges(), Rows{});

  // Decoding comes before the order id: without changeMinor it is a payload error, even with
  // no order id, and nothing is written.
  auto bad = log.store(log.next("tender.applied",
                                Json{{"tenderId", "t2"}, {"method", "cash"}, {"amountMinor", 1},
                                     {"tipMinor", 0}, {"appliedByStaffId", "ana"}}));
  ASSERT_FALSE(bad);
  // The message names the missing key and where the event sits in the log: t1 took sequence 1, so
  // this is 2.
  EXPECT_EQ(bad.error().display(),
            "bad payload for tender.applied (epoch 1, seq 2): missing field `changeMinor`");
  auto orphan = log.store(log.next("tender.applied", records::to_json(tender("t3", 1))));
  ASSERT_FALSE(orphan);
  // Sequence 3 shows that the rejected event before it used up number 2. This payload is complete,
  // so the missing order id is now the first thing to fail.
  EXPECT_EQ(orphan.error().display(), "tender.applied (epoch 1, seq 3) has no orderId");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM tenders"), "1");
}

TEST_F(PaymentArms, TipsAndReceiptReferencesUpdateTheTender) {
  order("o1", "2025-03-01");
  log.add("tender.applied", records::to_json(tender("t1", 1000)), "o1");
  // Only one tender exists in this test, so no id is needed in the query.
  auto tip_of = [&] { return support::one(conn, "SELECT tip_minor FROM tenders"); };

  const auto added = records::to_json(records::TenderTipAddedPayload{"t1", 50, "ana"});
  // The same payload is sent twice on purpose. tip_added is a sum and not a setting, so a repeat
  // counts again: 0 + 50 + 50 = 100.
  log.add("tender.tip_added", added);
  log.add("tender.tip_added", added);
  EXPECT_EQ(tip_of(), "100");
  log.add("tender.tip_set", records::to_json(records::TenderTipSetPayload{
                                "t1", 200, 100, "rounded up", "ana", {}}));
  // tip_set replaces the stored 100. If it added, this would be 300.
  EXPECT_EQ(tip_of(), "200");
  log.add("tender.tip_added", added);
  // Adding continues from the value that was set: 200 + 50 = 250.
  EXPECT_EQ(tip_of(), "250");

  log.add("tender.fiscalized",
          records::to_json(records::TenderFiscalizedPayload{"t1", "FR-1", "ana"}));
  log.add("tender.fiscalized",
          records::to_json(records::TenderFiscalizedPayload{"t1", "FR-2", "bo"}));
  log.add("tender.terminal_ref_recorded",
          records::to_json(records::TenderTerminalRefRecordedPayload{"t1", "T-77", "ana"}));
  // A later fiscal reference overwrites the earlier one, FR-1 by FR-2, while the terminal
  // reference goes to its own column and does not disturb it.
  EXPECT_EQ(support::rows(conn, "SELECT fiscal_receipt_ref, terminal_receipt_ref FROM tenders"),
            (Rows{{"FR-2", "T-77"}}));

  // A tender without a row: nothing changes, and the event still applies.
  log.add("tender.tip_set",
          records::to_json(records::TenderTipSetPayload{"t9", 5, 0, {}, "ana", {}}));
  log.add("tender.fiscalized",
          records::to_json(records::TenderFiscalizedPayload{"t9", "FR-9", "ana"}));
  // An update for the unknown t9 must not create a tender.
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM tenders"), "1");
}

TEST_F(PaymentArms, RegisterSessionsAndTheSessionATenderJoins) {
  order("o1", "2025-03-01");
  auto first = opened("s1");
  first.currency = "EUR";
  first.currency_digits = 2;
  // Register events carry no order id, so that argument is empty. The session's day is the event's
  // own, here set to differ from the one s2 gets.
  auto e1 = log.add("register.opened", records::to_json(first), {}, "2025-02-28");
  auto e2 = log.add("register.opened", records::to_json(opened("s2")));
  EXPECT_EQ(support::rows(conn,
                          "SELECT id, business_date, device_id, opened_by_staff_id, opened_at, "
                          "opening_float_minor, currency, currency_digits, closed_at "
                          "FROM register_sessions ORDER BY id"),
            (Rows{{"s1", "2025-02-28", "till-s1", "ana", e1.created_at, "1000", "EUR", "2",
                   "NULL"},
                  {"s2", "2025-03-01", "till-s2", "ana", e2.created_at, "1000", "NULL", "NULL",
                   "NULL"}}));

  // Of two open sessions the one opened last takes the tender; once it closes, the other.
  log.add("tender.applied", records::to_json(tender("t1", 100)), "o1");
  // Both sessions are open at this point. The choice goes by opening time, not by device or by the
  // tender's business date.
  EXPECT_EQ(session_of("t1"), "s2");

  // Positional again: counted 900, expected 1000 and over/short -100, which is 900 - 1000. After
  // the staff id come the note, count and amount of open orders, then the grand totals of payments
  // and refunds.
  records::RegisterClosedPayload close{"s2", 900, 1000, -100, "Z-1", "bo", "two tabs left",
                                       2, 3500, 12000, 400};
  auto closed_at = log.add("register.closed", records::to_json(close)).created_at;
  const char* closing =
      "SELECT closed_by_staff_id, closed_at, counted_minor, expected_minor, over_short_minor, "
      "z_report_ref, open_orders_note, open_orders_count, open_orders_minor, "
      "grand_payments_minor, grand_refunds_minor FROM register_sessions WHERE id = 's2'";
  EXPECT_EQ(support::rows(conn, closing),
            (Rows{{"bo", closed_at, "900", "1000", "-100", "Z-1", "two tabs left", "2", "3500",
                   "12000", "400"}}));
  log.add("tender.applied", records::to_json(tender("t2", 100)), "o1");
  // t1 keeps its link to s2. Only tenders applied after the close go to s1.
  EXPECT_EQ(session_of("t2"), "s1");

  // Every column is written: keys a later close leaves out clear what was stored.
  records::RegisterClosedPayload bare{"s2", 950, 1000, -50, {}, "bo", {}, {}, {}, {}, {}};
  // s2 is already closed here. A second close for it still applies and moves closed_at, so the
  // latest close wins.
  closed_at = log.add("register.closed", records::to_json(bare)).created_at;
  EXPECT_EQ(support::rows(conn, closing), (Rows{{"bo", closed_at, "950", "1000", "-50", "NULL",
                                                 "NULL", "NULL", "NULL", "NULL", "NULL"}}));

  // With every session closed, a tender has none.
  log.add("register.closed",
          records::to_json(
              records::RegisterClosedPayload{"s1", 0, 0, 0, {}, "bo", {}, {}, {}, {}, {}}));
  log.add("tender.applied", records::to_json(tender("t3", 100)), "o1");
  // The tender is still stored when no register is open. A session is optional for it.
  EXPECT_EQ(session_of("t3"), "NULL");
}

TEST_F(PaymentArms, RefundsAreBookedToTheirTendersDay) {
  // Three days are in play: the order and its tender on 2025-02-27, the refunds on 2025-03-01, and
  // the log's own default for the rest.
  order("o1", "2025-02-27");
  log.add("register.opened", records::to_json(opened("s1")));
  log.add("tender.applied", records::to_json(tender("t1", 1000)), "o1");

  records::RefundAppliedPayload approved{"r1", "t1", TenderMethod::card, "visa", 300, 0,
                                         "cold soup", "ana", "mgr"};
  // A refund event has no order id, so its day has to be found through the original tender: r1
  // points at t1 and takes 2025-02-27.
  auto e1 = log.add("refund.applied", records::to_json(approved), {}, "2025-03-01");
  // A tender unknown here: the event's own day; no approver, no permission.
  records::RefundAppliedPayload plain{"r2", "t9", TenderMethod::cash, {}, 100, 5, "", "bo", {}};
  auto e2 = log.add("refund.applied", records::to_json(plain), {}, "2025-03-01");
  // Only r1 has an approver and so gets the order.refund permission. An empty reason stays "" and
  // is not turned into null. Both rows join s1, the session open when the refund was made, though
  // it is not what decides their day.
  EXPECT_EQ(refunds(),
            (Rows{{"r1", "t1", "2025-02-27", "card", "visa", "300", "cold soup", "ana", "mgr",
                   "order.refund", "s1", "NULL", "0", e1.created_at},
                  {"r2", "t9", "2025-03-01", "cash", "NULL", "100", "", "bo", "NULL", "NULL",
                   "s1", "NULL", "5", e2.created_at}}));
}

TEST_F(PaymentArms, AReturnStoresItsRowsOnce) {
  order("o1", "2025-02-20");
  log.add("register.opened", records::to_json(opened("s1")));

  // Two lines, one restocked and one not, and two refunds against tenders that have no row here. A
  // return does not need its original tenders to be known.
  records::ReturnAppliedPayload returned{
      "ret1",
      {{"l1", 1000, true, {{"m1", "flour", 250}}}, {"l2", 500, false, {}}},
      {{"rf1", "t1", TenderMethod::cash, {}, 300, -2},
       {"rf2", "t2", TenderMethod::card, "visa", 150, 0}},
      "wrong size",
      "2025-02-20",
      30,
      false,
      "ana",
      "mgr"};
  auto e = log.add("return.applied", records::to_json(returned), "o1", "2025-03-01");
  // business_date is the day of the return and sale_business_date the day of the sale. They are
  // separate columns because a return usually happens later.
  EXPECT_EQ(support::rows(conn,
                          "SELECT id, order_id, business_date, sale_business_date, reason, "
                          "beyond_window, staff_id, approved_by_staff_id, session_id, created_at "
                          "FROM returns"),
            (Rows{{"ret1", "o1", "2025-03-01", "2025-02-20", "wrong size", "0", "ana", "mgr",
                   "s1", e.created_at}}));
  // The return's refunds carry its reason, staff, approver and id, booked to the event's day.
  EXPECT_EQ(refunds(),
            (Rows{{"rf1", "t1", "2025-03-01", "cash", "NULL", "300", "wrong size", "ana", "mgr",
                   "order.refund", "s1", "ret1", "-2", e.created_at},
                  {"rf2", "t2", "2025-03-01", "card", "visa", "150", "wrong size", "ana", "mgr",
                   "order.refund", "s1", "ret1", "0", e.created_at}}));
  const char* lines =
      "SELECT return_id, order_item_id, qty_milli, restock FROM return_lines ORDER BY "
      "order_item_id";
  EXPECT_EQ(support::rows(conn, lines),
            (Rows{{"ret1", "l1", "1000", "1"}, {"ret1", "l2", "500", "0"}}));

  // The same return again changes nothing; without an approver there is no permission.
  auto twice = returned;
  twice.reason = "changed";
  // Unlike a tender or a cash movement, whose repeated id is an error, a return already stored is
  // passed over as a whole, including its lines and refunds.
  log.add("return.applied", records::to_json(twice), "o1");
  // group_concat joins the reasons of all rows, so one check rules out both mistakes: an overwrite
  // would give "changed", and a second row would add it after a comma.
  EXPECT_EQ(support::one(conn, "SELECT group_concat(reason) FROM returns"), "wrong size");
  EXPECT_EQ(refunds().size(), 2u);
  EXPECT_EQ(support::rows(conn, lines).size(), 2u);

  auto unapproved = returned;
  unapproved.return_id = "ret2";
  // A fresh refund id is needed along with the new return id, otherwise the refund would clash
  // with rf1 of the first return. The return has no lines, which is allowed.
  unapproved.refunds = {{"rf3", "t1", TenderMethod::cash, {}, 10, 0}};
  unapproved.lines = {};
  unapproved.approved_by_staff_id.reset();
  log.add("return.applied", records::to_json(unapproved), "o1");
  EXPECT_EQ(support::rows(conn, "SELECT approved_by_staff_id, approved_permission FROM refunds "
                                "WHERE id = 'rf3'"),
            (Rows{{"NULL", "NULL"}}));

  // Without an order id nothing is stored.
  auto orphan = returned;
  orphan.return_id = "ret3";
  auto missing = log.store(log.next("return.applied", records::to_json(orphan)));
  ASSERT_FALSE(missing);
  // The kind of error is checked here, not its wording, which the tender test above already pins
  // for its own event.
  EXPECT_TRUE(std::holds_alternative<ProjectionError::MissingOrderId>(missing.error().cause));
  // The two are ret1 and ret2. ret3 failed before it could be stored.
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM returns"), "2");
}

TEST_F(PaymentArms, CashMovementsAndKindsWithoutEffect) {
  log.add("register.opened", records::to_json(opened("s1")));
  // A drawer opened without a sale is a movement of amount 0. It gets a row like the others, so
  // zero must not be read as nothing to record.
  auto e = log.add("cash.moved", records::to_json(records::CashMovedPayload{
                                     "m1", "s1", records::CashMoveKind::no_sale, 0, "change",
                                     "ana"}));
  EXPECT_EQ(support::rows(conn, "SELECT id, session_id, kind, amount_minor, reason, staff_id, "
                                "created_at FROM cash_movements"),
            (Rows{{"m1", "s1", "no_sale", "0", "change", "ana", e.created_at}}));
  // The kind, amount and reason differ from the stored movement. The id alone makes it a
  // duplicate.
  auto duplicate = log.store(log.next("cash.moved", records::to_json(records::CashMovedPayload{
                                                        "m1", "s1", records::CashMoveKind::drop,
                                                        5, "safe", "ana"})));
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().display(), "db: UNIQUE constraint failed: cash_movements.id");

  // Drawer openings, training and receipt prints stay in the log only.
  for (const char* kind : {"drawer.opened", "training.started", "training.ended",
                           "receipt.printed"})
    log.add(kind, nullptr);
  // One movement and one session are what the events before the loop wrote.
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM cash_movements"), "1");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM register_sessions"), "1");
}

// Sessions are chosen from rows the log itself wrote, so a rebuild picks the same ones.
TEST_F(PaymentArms, ARebuildGivesTheSameRows) {
  // No order is inserted in this test, since a row without an event would not be rebuilt from the
  // log. The tender on o1 therefore takes its event's own day.
  log.add("register.opened", records::to_json(opened("s1")));
  log.add("register.opened", records::to_json(opened("s2")));
  auto fee = tender("t1", 1150);
  fee.surcharge_minor = 150;
  log.add("tender.applied", records::to_json(fee), "o1");
  log.add("tender.tip_added", records::to_json(records::TenderTipAddedPayload{"t1", 50, "ana"}));
  log.add("tender.fiscalized",
          records::to_json(records::TenderFiscalizedPayload{"t1", "FR-1", "ana"}));
  // Closing s2 between the tender and the refunds makes the session depend on timing: the tender
  // joined s2, while the refund and the return join s1. A rebuild that applied events out of order
  // would mix them up.
  log.add("register.closed", records::to_json(records::RegisterClosedPayload{
                                 "s2", 0, 0, 0, {}, "bo", {}, {}, {}, 0, 0}));
  log.add("refund.applied", records::to_json(records::RefundAppliedPayload{
                                "r1", "t1", TenderMethod::cash, {}, 100, 0, "", "ana", {}}));
  log.add("return.applied",
          records::to_json(records::ReturnAppliedPayload{
              "ret1", {{"l1", 1000, true, {}}}, {{"rf1", "t1", TenderMethod::cash, {}, 50, 0}},
              "x", "2025-03-01", 30, false, "ana", {}}),
          "o1");
  log.add("cash.moved", records::to_json(records::CashMovedPayload{
                            "m1", "s1", records::CashMoveKind::pay_in, 500, "float", "ana"}));

  auto everything = [&] {
    Rows all;
    // The first two columns are enough to fix the row order here, so two snapshots can be compared
    // directly.
    for (const char* table : {"tenders", "order_charges", "refunds", "returns", "return_lines",
                              "register_sessions", "cash_movements"})
      for (auto& row :
           support::rows(conn, std::string("SELECT * FROM ") + table + " ORDER BY 1, 2"))
        all.push_back(std::move(row));
    return all;
  };
  const auto live = everything();
  // Nine rows: one tender, its surcharge charge, two refunds (r1 and rf1), one return, one return
  // line, two sessions and one cash movement. The count makes sure the comparison is not between
  // tables that missed an event.
  ASSERT_EQ(live.size(), 9u);
  auto report = corvanto::projection::rebuild(conn);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->skipped, 0u);
  // live was copied before the rebuild, so equality here covers every column, including the
  // session links and the tip added after the tender.
  EXPECT_EQ(everything(), live);
}

}  // namespace payments_arms_test
