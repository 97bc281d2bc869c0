#pragma once
// The register session reads: the open session and any one session with their figures, the list
// of sessions, and the figures the register close stores (cash deposits of a session, the
// all-time grand totals, the orders still open). Reads only, on the caller's connection.
//
// A session's tenders and refunds are the rows stamped with its id, plus the rows stamped with no
// session whose business date is the session's: on a date with two sessions such a row counts in
// both. Movements, deposits and drawer openings are chosen by the session id alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

// The 13 columns of the session header statement, in column order.
struct SessionHeader {
  std::string id;
  std::string business_date;
  std::int64_t seq = 0;  // 1 for the first session of its business date
  std::string opened_by_staff_id;
  std::string opened_at;
  std::optional<std::string> closed_by_staff_id;
  std::optional<std::string> closed_at;  // none while open
  std::int64_t opening_float_minor = 0;
  std::optional<std::string> open_orders_note;
  std::optional<std::int64_t> open_orders_count;
  std::optional<std::int64_t> open_orders_minor;
  std::optional<std::int64_t> grand_payments_minor;
  std::optional<std::int64_t> grand_refunds_minor;
  bool operator==(const SessionHeader&) const = default;
};

struct CashMovementView {
  std::string id;
  std::string kind;
  std::int64_t amount_minor = 0;
  std::string reason;
  std::string staff_id;
  std::string created_at;
  bool operator==(const CashMovementView&) const = default;
};

struct RegisterPaymentRow {
  std::string method;
  std::int64_t count = 0;
  std::int64_t amount_minor = 0;
  bool operator==(const RegisterPaymentRow&) const = default;
};

struct RegisterView {
  std::string session_id;
  std::string business_date;
  std::int64_t session_seq = 0;
  std::string opened_by_staff_id;
  std::string opened_at;
  std::optional<std::string> closed_at;
  std::optional<std::string> closed_by_staff_id;
  std::int64_t opening_float_minor = 0;
  std::int64_t cash_tendered_minor = 0;
  std::int64_t cash_change_minor = 0;
  std::int64_t cash_tips_minor = 0;
  std::int64_t cash_refunds_minor = 0;
  std::int64_t pay_ins_minor = 0;
  std::int64_t drops_minor = 0;  // drops and payouts
  std::int64_t expected_minor = 0;
  std::int64_t earlier_days_minor = 0;
  std::optional<std::string> open_orders_note;
  std::optional<std::int64_t> open_orders_count;
  std::optional<std::int64_t> open_orders_minor;
  std::vector<CashMovementView> movements;
  std::vector<RegisterPaymentRow> payments;
  std::int64_t refunds_count = 0;
  std::int64_t refunds_minor = 0;
  std::vector<RegisterPaymentRow> deposits_taken;
  std::vector<RegisterPaymentRow> deposits_returned;
  std::int64_t deposits_cash_taken_minor = 0;
  std::int64_t deposits_cash_returned_minor = 0;
  std::int64_t receipts_original = 0;
  std::int64_t receipts_copy = 0;
  std::int64_t no_sale_count = 0;
  std::int64_t drawer_opens = 0;
  std::optional<std::int64_t> grand_payments_minor;
  std::optional<std::int64_t> grand_refunds_minor;
  bool operator==(const RegisterView&) const = default;
};

// The figures stored on a session row at its close; none of them while it is open.
struct RegisterSessionRow {
  std::string session_id;
  std::string business_date;
  std::int64_t session_seq = 0;
  std::string opened_by_staff_id;
  std::string opened_at;
  std::int64_t opening_float_minor = 0;
  std::optional<std::string> closed_by_staff_id;
  std::optional<std::string> closed_at;
  std::optional<std::int64_t> counted_minor;
  std::optional<std::int64_t> expected_minor;
  std::optional<std::int64_t> over_short_minor;
  std::optional<std::string> z_report_ref;
  bool operator==(const RegisterSessionRow&) const = default;
};

// The cash sums of one session, each 0 over no rows: what the view shows and what the close
// combines into the expected cash.
struct SessionCash {
  std::int64_t tendered = 0;  // amount of the cash tenders
  std::int64_t change = 0;
  std::int64_t tips = 0;
  std::int64_t refunds = 0;  // cash refunds, their rounding not counted
  std::int64_t pay_ins = 0;
  std::int64_t drops = 0;  // drops and payouts
  std::int64_t deposits_taken = 0;
  std::int64_t deposits_returned = 0;
  bool operator==(const SessionCash&) const = default;
};

struct CashDeposits {
  std::int64_t taken = 0;
  std::int64_t returned = 0;
  bool operator==(const CashDeposits&) const = default;
};

struct GrandTotals {
  std::int64_t payments = 0;  // tenders other than deposits, less change, plus deposits taken
  std::int64_t refunds = 0;   // refunds plus deposits returned
  bool operator==(const GrandTotals&) const = default;
};

db::Result<std::optional<RegisterView>> register_status(SQLite::Database& conn);
// A closed session shows the expected cash stored at its close, an open one the live figure.
db::Result<std::optional<RegisterView>> register_session_view(SQLite::Database& conn,
                                                              std::string_view session_id);
// Newest first; a limit below 1 reads as 1.
db::Result<std::vector<RegisterSessionRow>> register_history(
    SQLite::Database& conn, std::int64_t limit, std::optional<std::string_view> business_date);

SessionHeader session_header_row(SQLite::Statement& row);
db::Result<RegisterView> build_register_view(SQLite::Database& conn, const SessionHeader& header);

// The drawer's expected cash: the float and the session's cash added step by step, in the one order
// the close and every cash command check against the money range; none where a step leaves it.
std::optional<std::int64_t> drawer_expected(const SessionCash& cash, std::int64_t opening_float);
db::Result<SessionCash> session_cash(SQLite::Database& conn, std::string_view session_id,
                                     std::string_view business_date);
db::Result<CashDeposits> session_cash_deposits(SQLite::Database& conn, std::string_view session_id);
// The all-time figures, as kept in grand_totals by the rows' own triggers.
db::Result<GrandTotals> grand_totals(SQLite::Database& conn);

// The kept row: the grand totals, and every amount of the money rows added without its sign
// (none once that sum left 64 bits), which no register figure can exceed. None without the row.
struct KeptTotals {
  GrandTotals grand;
  std::optional<std::int64_t> moved;
  bool operator==(const KeptTotals&) const = default;
};
db::Result<std::optional<KeptTotals>> kept_grand_totals(SQLite::Database& conn);

constexpr auto describe(records::Tag<CashMovementView>) {
  using namespace records;
  using R = CashMovementView;
  return record<R>("CashMovementView", skip_unknown, field("id", &R::id), field("kind", &R::kind),
                   field("amountMinor", &R::amount_minor), field("reason", &R::reason),
                   field("staffId", &R::staff_id), field("createdAt", &R::created_at));
}
constexpr auto describe(records::Tag<RegisterPaymentRow>) {
  using namespace records;
  using R = RegisterPaymentRow;
  return record<R>("RegisterPaymentRow", skip_unknown, field("method", &R::method),
                   field("count", &R::count), field("amountMinor", &R::amount_minor));
}
constexpr auto describe(records::Tag<RegisterView>) {
  using namespace records;
  using R = RegisterView;
  return record<R>(
      "RegisterView", skip_unknown, field("sessionId", &R::session_id),
      field("businessDate", &R::business_date), field("sessionSeq", &R::session_seq),
      field("openedByStaffId", &R::opened_by_staff_id), field("openedAt", &R::opened_at),
      field("closedAt", &R::closed_at), field("closedByStaffId", &R::closed_by_staff_id),
      field("openingFloatMinor", &R::opening_float_minor),
      field("cashTenderedMinor", &R::cash_tendered_minor),
      field("cashChangeMinor", &R::cash_change_minor), field("cashTipsMinor", &R::cash_tips_minor),
      field("cashRefundsMinor", &R::cash_refunds_minor), field("payInsMinor", &R::pay_ins_minor),
      field("dropsMinor", &R::drops_minor), field("expectedMinor", &R::expected_minor),
      field("earlierDaysMinor", &R::earlier_days_minor),
      field("openOrdersNote", &R::open_orders_note),
      field("openOrdersCount", &R::open_orders_count),
      field("openOrdersMinor", &R::open_orders_minor), field("movements", &R::movements),
      field("payments", &R::payments), field("refundsCount", &R::refunds_count),
      field("refundsMinor", &R::refunds_minor), field("depositsTaken", &R::deposits_taken),
      field("depositsReturned", &R::deposits_returned),
      field("depositsCashTakenMinor", &R::deposits_cash_taken_minor),
      field("depositsCashReturnedMinor", &R::deposits_cash_returned_minor),
      field("receiptsOriginal", &R::receipts_original), field("receiptsCopy", &R::receipts_copy),
      field("noSaleCount", &R::no_sale_count), field("drawerOpens", &R::drawer_opens),
      field("grandPaymentsMinor", &R::grand_payments_minor),
      field("grandRefundsMinor", &R::grand_refunds_minor));
}
constexpr auto describe(records::Tag<RegisterSessionRow>) {
  using namespace records;
  using R = RegisterSessionRow;
  return record<R>(
      "RegisterSessionRow", skip_unknown, field("sessionId", &R::session_id),
      field("businessDate", &R::business_date), field("sessionSeq", &R::session_seq),
      field("openedByStaffId", &R::opened_by_staff_id), field("openedAt", &R::opened_at),
      field("openingFloatMinor", &R::opening_float_minor),
      field("closedByStaffId", &R::closed_by_staff_id), field("closedAt", &R::closed_at),
      field("countedMinor", &R::counted_minor), field("expectedMinor", &R::expected_minor),
      field("overShortMinor", &R::over_short_minor), field("zReportRef", &R::z_report_ref));
}

}  // namespace corvanto::queries
