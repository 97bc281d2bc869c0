// The register session reads: live figures of the open session, the stored ones of a closed
// session, numbering within a business date and the session history.
#include <gtest/gtest.h>

#include "queries/register_views.hpp"
#include "register/cashier.hpp"

namespace views_test {

using corvanto::queries::CashMovementView;
using corvanto::queries::RegisterPaymentRow;
using corvanto::queries::RegisterView;
using corvanto::records::Json;
using corvanto::register_cashier::Cashier;
using corvanto::support::add_order;

// Each test gets its own till, because gtest builds a new fixture per test. The read helpers turn
// a failed query into an exception, so an empty optional can only mean that no session was found.
class RegisterViews : public ::testing::Test {
 protected:
  std::optional<RegisterView> status() {
    return till.with_conn([](SQLite::Database& conn) {
      auto view = corvanto::queries::register_status(conn);
      if (!view) throw std::runtime_error(view.error().message);
      return *view;
    });
  }
  std::optional<RegisterView> session(const std::string& id) {
    return till.with_conn([&](SQLite::Database& conn) {
      auto view = corvanto::queries::register_session_view(conn, id);
      if (!view) throw std::runtime_error(view.error().message);
      return *view;
    });
  }
  std::vector<corvanto::queries::RegisterSessionRow> history(
      long long limit, std::optional<std::string_view> date = std::nullopt) {
    return till.with_conn([&](SQLite::Database& conn) {
      auto rows = corvanto::queries::register_history(conn, limit, date);
      if (!rows) throw std::runtime_error(rows.error().message);
      return *rows;
    });
  }
  // Each print goes to order "o-paid", so the tests that call this add that order first.
  void print(const char* kind) {
    till.ok("receipt.record_print", {{"orderId", "o-paid"}, {"kind", kind}});
  }

  Cashier till;
};

TEST_F(RegisterViews, TheOpenSessionShowsItsLiveFigures) {
  EXPECT_EQ(status(), std::nullopt);
  add_order(till, "o-paid", "pos", "closed");
  print("original");  // before the session: not counted
  const auto s = till.open_register(10000);
  const auto d = till.today();
  // Net cash here is 2500 - 500 = 2000. The tip of 200 stays out of the payment rows and enters
  // the expected cash as its own term.
  till.tender_row({.id = "t-cash",
                   .amount = 2500,
                   .change = 500,
                   .tip = 200,
                   .session_id = s,
                   .business_date = d});
  // Same session but another business date: its 400 counts in the session's cash and also appears
  // alone as earlier_days_minor.
  till.tender_row({.id = "t-old", .amount = 400, .session_id = s, .business_date = "2000-01-01"});
  till.tender_row(
      {.id = "t-card", .method = "card", .amount = 900, .tip = 100, .business_date = d});
  // A tender paid from a deposit is in neither the payment rows nor the grand total. The deposit
  // was counted when it was taken, so its 50 would otherwise count twice.
  till.tender_row(
      {.id = "t-dep", .method = "deposit", .amount = 50, .session_id = s, .business_date = d});
  till.refund_row("r-1", "t-cash", "cash", 300, s, d);
  till.deposit_row("d-1", "taken", "cash", 1500, s);
  till.deposit_row("d-2", "returned", "card", 80, s);
  // The four kinds act differently on the expected cash: pay_in adds 1000, drop and payout
  // together take 4000 + 250 = 4250, and no_sale moves nothing but is still listed and counted.
  till.ok("cash.move", {{"kind", "pay_in"}, {"amountMinor", 1000}, {"reason", "coins"}});
  till.ok("cash.move", {{"kind", "drop"}, {"amountMinor", 4000}, {"reason", "safe"}});
  till.ok("cash.move", {{"kind", "payout"}, {"amountMinor", 250}, {"reason", "glass"}});
  till.ok("cash.move", {{"kind", "no_sale"}, {"amountMinor", 0}, {"reason", "change"}});
  till.ok("drawer.record_open", {{"trigger", "no_sale"}});
  print("original");
  print("copy");

  auto view = status();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->session_seq, 1);
  EXPECT_EQ(view->cash_tendered_minor, 2900);
  EXPECT_EQ(view->cash_change_minor, 500);
  EXPECT_EQ(view->cash_tips_minor, 200);
  EXPECT_EQ(view->cash_refunds_minor, 300);
  EXPECT_EQ(view->drops_minor, 4250);
  EXPECT_EQ(view->earlier_days_minor, 400);
  // 10000 + 2900 − 500 + 200 − 300 + 1000 − 4250 + 1500
  EXPECT_EQ(view->expected_minor, 10550);
  // Cash is 2500 - 500 + 400 = 2400 over two tenders, t-old included; card is 900 without its tip
  // of 100.
  EXPECT_EQ(view->payments, (std::vector<RegisterPaymentRow>{{"card", 1, 900}, {"cash", 2, 2400}}));
  EXPECT_EQ(view->refunds_count, 1);
  EXPECT_EQ(view->deposits_taken, (std::vector<RegisterPaymentRow>{{"cash", 1, 1500}}));
  EXPECT_EQ(view->deposits_returned, (std::vector<RegisterPaymentRow>{{"card", 1, 80}}));
  EXPECT_EQ(view->deposits_cash_taken_minor, 1500);
  // The returned deposit went out by card, so it lowers neither this figure nor the expected cash.
  EXPECT_EQ(view->deposits_cash_returned_minor, 0);
  // An assertion that stops the test, since the next check indexes the fourth movement.
  ASSERT_EQ(view->movements.size(), 4u);
  EXPECT_EQ(view->movements[3].kind, "no_sale");
  EXPECT_EQ(view->no_sale_count, 1);
  // Only the recorded opening counts; the four cash movements add none of their own.
  EXPECT_EQ(view->drawer_opens, 1);
  EXPECT_EQ(view->receipts_original, 1);
  EXPECT_EQ(view->receipts_copy, 1);
  EXPECT_EQ(view->closed_at, std::nullopt);
  // All time: tenders but deposits, less change, plus deposits taken; refunds plus returned.
  EXPECT_EQ(view->grand_payments_minor, 2000 + 400 + 900 + 1500);
  EXPECT_EQ(view->grand_refunds_minor, 300 + 80);
  const Json written = corvanto::records::to_json(*view);
  // Counts the JSON members, so a field added to or dropped from the written view changes this
  // number. Fields without a value are written as null, not left out.
  EXPECT_EQ(written.size(), 33u);
  EXPECT_TRUE(written.at("openOrdersNote").is_null());
}

TEST_F(RegisterViews, AClosedSessionKeepsWhatItsCloseStored) {
  add_order(till, "o-paid", "pos", "closed");
  const auto s = till.open_register(100);
  print("copy");
  till.ok("register.close", {{"countedMinor", 90}});
  print("copy");  // after the close: not counted
  // Rows that change afterwards do not move the stored figure.
  till.tender_row({.id = "t-late", .amount = 70, .session_id = s, .business_date = till.today()});
  auto closed = session(s);
  ASSERT_TRUE(closed);
  // The stored 100 is the float alone. The late 70 shows up in cash_tendered_minor, which is still
  // summed from the rows on reading, but not here or in the grand total.
  EXPECT_EQ(closed->expected_minor, 100);
  EXPECT_EQ(closed->cash_tendered_minor, 70);
  EXPECT_EQ(closed->receipts_copy, 1);
  EXPECT_EQ(closed->closed_by_staff_id, "ana");
  EXPECT_EQ(closed->grand_payments_minor, 0);
  EXPECT_EQ(status(), std::nullopt);
  // An unknown id is an empty result, not an error, or the helper would have thrown.
  EXPECT_EQ(session("nope"), std::nullopt);
  // A close written before grand totals existed shows none.
  till.exec("UPDATE register_sessions SET grand_payments_minor = NULL, grand_refunds_minor = NULL");
  EXPECT_EQ(session(s)->grand_payments_minor, std::nullopt);
}

TEST_F(RegisterViews, SessionsAreNumberedWithinTheirDateAndListedNewestFirst) {
  const auto first = till.open_register(1);
  till.ok("register.close", {{"countedMinor", 1}, {"zReportRef", "Z1"}});
  // Gives the second session a later opening time, so newest first has one definite answer.
  till.clock.advance(std::chrono::minutes(5));
  const auto second = till.open_register(2);
  till.exec(
      "INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, "
      "opened_at, opening_float_minor) VALUES ('elsewhen', '2001-01-01', 'd', 'ana', "
      "'2001-01-01T10:00:00Z', 0)");
  // The inserted row has another date and no close time, yet the open session is still the second
  // one of today.
  EXPECT_EQ(status()->session_seq, 2);
  EXPECT_EQ(session(first)->session_seq, 1);
  EXPECT_EQ(session("elsewhen")->session_seq, 1);

  // A limit of 0 still returns one row.
  auto newest = history(0);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].session_id, second);
  // History leaves the expected cash of an open session empty instead of working out a live
  // figure.
  EXPECT_EQ(newest[0].expected_minor, std::nullopt);
  auto of_day = history(10, till.today());
  ASSERT_EQ(of_day.size(), 2u);
  EXPECT_EQ(of_day[1].session_id, first);
  EXPECT_EQ(of_day[1].counted_minor, 1);
  // Float 1 and count 1 give a difference of 0, which is a stored value and distinct from none.
  EXPECT_EQ(of_day[1].over_short_minor, 0);
  EXPECT_EQ(of_day[1].z_report_ref, "Z1");
  // Without a date, the session of 2001 is listed too.
  EXPECT_EQ(history(10).size(), 3u);
}

}  // namespace views_test
