/*
 * Reads the cash register's sessions: the one still open, one by its id, or a list of the latest.
 * For a single session the header row is read first and handed to the step that gathers cash,
 * payments, refunds, deposits, receipts and grand totals into one view, and the drawer's expected
 * cash is reckoned from the same figures the view shows. A failed read is passed up at once, so no
 * half-filled view is returned. Many separate statements make up a view and none opens a
 * transaction, so the figures are sure to agree with each other only inside the caller's.
 */
#include "queries/register_views.hpp"

#include "db/nullable.hpp"
#include "db/statement_cache.hpp"
#include "queries/order_totals.hpp"
#include "util/money.hpp"

#include <algorithm>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace corvanto::queries {

namespace {

// The session's sequence number within its business date: opening time, then id, decides.
constexpr const char* kSessionSeq =
    "(SELECT COUNT(*) FROM register_sessions s2 WHERE s2.business_date = rs.business_date AND "
    "(s2.opened_at < rs.opened_at OR (s2.opened_at = rs.opened_at AND s2.id <= rs.id)))";

// The thirteen columns named here are read by place, 0 to 12, so extra ones go after them and
// begin at 13. `extra_columns` must bring its own leading comma, and `closing` its WHERE and ORDER
// BY, written for the alias rs.
std::string session_header_sql(std::string_view extra_columns, std::string_view closing) {
  return std::string("SELECT rs.id, rs.business_date, ") + kSessionSeq +
         ", rs.opened_by_staff_id, rs.opened_at, rs.closed_by_staff_id, rs.closed_at, "
         "rs.opening_float_minor, rs.open_orders_note, rs.open_orders_count, "
         "rs.open_orders_minor, rs.grand_payments_minor, rs.grand_refunds_minor" +
         std::string(extra_columns) + " FROM register_sessions rs " + std::string(closing);
}

// Tenders and refunds of the session: stamped with it, or unstamped on its business date.
constexpr const char* kOfSession =
    "(session_id = ?1 OR (session_id IS NULL AND business_date = ?2))";

// For queries that yield a single number: an aggregate without GROUP BY gives one row even when
// nothing matches, so the step's result is not looked at. The texts passed in use COUNT or wrap
// SUM in COALESCE, which turns the null sum of no rows into 0.
std::int64_t register_sum(SQLite::Database& conn, const std::string& sql,
                          std::string_view session_id, std::string_view business_date = {}) {
  SQLite::Statement q(conn, sql);
  q.bind(1, std::string(session_id));
  // Binding a parameter the statement does not have is an error, so the date is bound only when
  // the text mentions ?2; the cash movement sums have ?1 alone.
  if (q.getBindParameterCount() >= 2) q.bind(2, std::string(business_date));
  q.executeStep();
  return q.getColumn(0).getInt64();
}

// Expects the parameters bound and the columns in the order method, count, amount. It steps to the
// end without resetting, so a caller that wants to run the statement again must reset it first.
std::vector<RegisterPaymentRow> by_method(SQLite::Statement& q) {
  std::vector<RegisterPaymentRow> rows;
  while (q.executeStep()) {
    // GROUP BY gathers null methods into a group of their own, which would arrive here as an
    // ordinary row; it fails the read instead of being listed without a name.
    if (q.getColumn(0).isNull())
      throw SQLite::Exception("a payment row without a method", SQLITE_MISMATCH);
    rows.push_back(
        {q.getColumn(0).getString(), q.getColumn(1).getInt64(), q.getColumn(2).getInt64()});
  }
  return rows;
}

// A null throws with the name of the field, so one incomplete movement fails the whole view
// instead of showing up with a gap.
std::string required_text(const SQLite::Column& column, const char* what) {
  if (column.isNull())
    throw SQLite::Exception(std::string("a cash movement without its ") + what, SQLITE_MISMATCH);
  return column.getString();
}

// No kind is filtered out, so no-sale openings are listed beside pay-ins and drops. Movements of
// the same time are ordered by id, which keeps the list the same from one read to the next.
std::vector<CashMovementView> movements_of(SQLite::Database& conn, const std::string& session_id) {
  SQLite::Statement q(conn,
                      "SELECT id, kind, amount_minor, reason, staff_id, created_at "
                      "FROM cash_movements WHERE session_id = ?1 ORDER BY created_at, id");
  q.bind(1, session_id);
  std::vector<CashMovementView> movements;
  while (q.executeStep())
    movements.push_back({required_text(q.getColumn(0), "id"), required_text(q.getColumn(1), "kind"),
                         q.getColumn(2).getInt64(), required_text(q.getColumn(3), "reason"),
                         required_text(q.getColumn(4), "staff"),
                         required_text(q.getColumn(5), "time")});
  return movements;
}

// Where the session's opening and closing events stand in the log.
struct SessionSpan {
  // Empty when the log has no opening event for the session; its receipts are then not counted.
  std::optional<std::int64_t> opened;
  // Empty when there is no closing event, which leaves the span without an upper end.
  std::optional<std::int64_t> closed;
};

// Folds epoch and seq into one number so that positions compare with a single `<`: epoch 2, seq 5
// gives 8589934597, which is past epoch 1, seq 900 at 4294968196. The order holds as long as seq
// stays below 4294967296. If several events match, the earliest counts.
std::optional<std::int64_t> log_position(SQLite::Database& conn, const char* kind,
                                         const std::string& session_id) {
  SQLite::Statement q(conn,
                      "SELECT epoch * 4294967296 + seq FROM order_events WHERE type = ?1 AND "
                      "json_extract(payload, '$.sessionId') = ?2 "
                      "ORDER BY epoch, seq LIMIT 1");
  q.bind(1, kind);
  q.bind(2, session_id);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getInt64();
}

// Receipts are matched to the session by their place in the log, strictly between its opening and
// closing events, not by a session id in their payload.
void count_receipts(SQLite::Database& conn, const std::string& session_id, RegisterView& view) {
  SessionSpan span{log_position(conn, "register.opened", session_id),
                   log_position(conn, "register.closed", session_id)};
  if (!span.opened) return;
  // A comparison is 1 or 0 in SQLite, so SUM counts the rows where it holds; a payload without a
  // kind compares as null, which SUM passes over.
  SQLite::Statement q(
      conn,
      "SELECT COALESCE(SUM(json_extract(payload, '$.kind') = 'original'), 0), "
      "COALESCE(SUM(json_extract(payload, '$.kind') = 'copy'), 0) FROM order_events "
      "WHERE type = 'receipt.printed' AND epoch * 4294967296 + seq > ?1 AND "
      "(?2 IS NULL OR epoch * 4294967296 + seq < ?2)");
  q.bind(1, *span.opened);
  // Bound without a value, ?2 is null and the query drops its upper bound, so a session still open
  // counts up to the end of the log.
  if (span.closed)
    q.bind(2, *span.closed);
  else
    q.bind(2);
  q.executeStep();
  view.receipts_original = q.getColumn(0).getInt64();
  view.receipts_copy = q.getColumn(1).getInt64();
}

}  // namespace

// The statement must stand on a row of a session_header_sql query. Fields are filled by position,
// so a column moved there must be moved here too. Columns 5, 6 and 8 to 12 may be null and stay
// empty then.
SessionHeader session_header_row(SQLite::Statement& row) {
  return SessionHeader{row.getColumn(0).getString(),
                       row.getColumn(1).getString(),
                       row.getColumn(2).getInt64(),
                       row.getColumn(3).getString(),
                       row.getColumn(4).getString(),
                       db::optional_text(row.getColumn(5)),
                       db::optional_text(row.getColumn(6)),
                       row.getColumn(7).getInt64(),
                       db::optional_text(row.getColumn(8)),
                       db::optional_int64(row.getColumn(9)),
                       db::optional_int64(row.getColumn(10)),
                       db::optional_int64(row.getColumn(11)),
                       db::optional_int64(row.getColumn(12))};
}

// Collects the amounts that drawer_expected adds up, each kept apart because the view shows them
// one by one as well.
db::Result<SessionCash> session_cash(SQLite::Database& conn, std::string_view session_id,
                                     std::string_view business_date) {
  auto cash = db::guard([&] {
    SessionCash cash;
    {
      // A tip is drawer cash of the session it came in: the tip a tender was taken with in the
      // tender's session, each later change in the session open when it was made.
      SQLite::Statement q(
          conn,
          std::string("SELECT COALESCE(SUM(amount_minor), 0), COALESCE(SUM(change_minor), 0), "
                      "COALESCE(SUM(tip_minor - COALESCE((SELECT SUM(tt.amount_minor) FROM "
                      "tender_tips tt WHERE tt.tender_id = tenders.id), 0)), 0) + "
                      "(SELECT COALESCE(SUM(tt.amount_minor), 0) FROM tender_tips tt JOIN tenders "
                      "tt_t ON tt_t.id = tt.tender_id WHERE tt.session_id = ?1 AND "
                      "tt_t.method = 'cash') "
                      "FROM tenders WHERE method = 'cash' AND ") +
              kOfSession);
      q.bind(1, std::string(session_id));
      q.bind(2, std::string(business_date));
      // One row comes back even when no cash tender belongs to the session, so tip changes made in
      // it on another session's tenders are still counted.
      q.executeStep();
      cash.tendered = q.getColumn(0).getInt64();
      cash.change = q.getColumn(1).getInt64();
      // For example, a tender taken in session A now has a tip of 500, of which 200 was added in
      // session B: A counts 500 − 200 = 300 and B counts 200, so the tip is counted once across
      // both.
      cash.tips = q.getColumn(2).getInt64();
    }
    cash.refunds = register_sum(
        conn,
        std::string("SELECT COALESCE(SUM(amount_minor), 0) FROM refunds WHERE method = 'cash' "
                    "AND ") +
            kOfSession,
        session_id, business_date);
    // Movements count only under their session id; unlike tenders and refunds they have no
    // fallback to the business date.
    cash.pay_ins = register_sum(conn,
                                "SELECT COALESCE(SUM(amount_minor), 0) FROM cash_movements "
                                "WHERE session_id = ?1 AND kind = 'pay_in'",
                                session_id);
    // Drops and payouts both take cash out of the drawer, so they share one figure: a drop of 2000
    // and a payout of 500 give 2500.
    cash.drops = register_sum(conn,
                              "SELECT COALESCE(SUM(amount_minor), 0) FROM cash_movements "
                              "WHERE session_id = ?1 AND kind IN ('drop', 'payout')",
                              session_id);
    return cash;
  });
  if (!cash) return cash;
  auto deposits = session_cash_deposits(conn, session_id);
  if (!deposits) return std::unexpected(deposits.error());
  cash->deposits_taken = deposits->taken;
  cash->deposits_returned = deposits->returned;
  return cash;
}

// One pass gives both sums: each CASE has no ELSE, so a row of the other kind becomes null and SUM
// skips it.
db::Result<CashDeposits> session_cash_deposits(SQLite::Database& conn,
                                               std::string_view session_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT COALESCE(SUM(CASE WHEN kind = 'taken' THEN amount_minor END), 0), "
                        "COALESCE(SUM(CASE WHEN kind = 'returned' THEN amount_minor END), 0) "
                        "FROM pre_order_deposits WHERE session_id = ?1 AND method = 'cash'");
    q.bind(1, std::string(session_id));
    q.executeStep();
    return CashDeposits{q.getColumn(0).getInt64(), q.getColumn(1).getInt64()};
  });
}

// Takes tendered − change + tips + float − refunds + deposits taken − deposits returned + pay-ins
// − drops. With 10000 tendered, 1500 change, 200 tips, a float of 5000, 700 refunded and 3000
// dropped, that is 10000. Empty when a checked step fails.
std::optional<std::int64_t> drawer_expected(const SessionCash& cash, std::int64_t opening_float) {
  std::optional<std::int64_t> sum = util::money::checked_sub(cash.tendered, cash.change);
  // Once a step has failed the later ones do nothing, so a following amount cannot bring the sum
  // back and hide the failure.
  const auto step = [&sum](std::int64_t amount, bool add) {
    if (sum)
      sum = add ? util::money::checked_add(*sum, amount) : util::money::checked_sub(*sum, amount);
  };
  step(cash.tips, true);
  step(opening_float, true);
  step(cash.refunds, false);
  step(cash.deposits_taken, true);
  step(cash.deposits_returned, false);
  step(cash.pay_ins, true);
  step(cash.drops, false);
  return sum;
}

// No value means that the table has no row, which is not an error: grand_totals then counts for
// itself.
db::Result<std::optional<KeptTotals>> kept_grand_totals(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<KeptTotals> {
    // A figure SQLite had to turn into a real number is no longer exact.
    static constexpr const char* sql =
        "SELECT payments_minor, refunds_minor, "
        "CASE WHEN typeof(moved_minor) = 'integer' THEN moved_minor END FROM grand_totals";
    db::KeptStatement kept(conn, sql);
    auto& q = *kept;
    if (!q.executeStep()) return std::nullopt;
    return KeptTotals{{q.getColumn(0).getInt64(), q.getColumn(1).getInt64()},
                      db::optional_int64(q.getColumn(2))};
  });
}

db::Result<GrandTotals> grand_totals(SQLite::Database& conn) {
  auto kept = kept_grand_totals(conn);
  if (!kept) return std::unexpected(kept.error());
  if (*kept) return (*kept)->grand;
  // Tenders paid by deposit are left out and deposits taken are added, so a deposit counts once,
  // when it came in: 1000 taken, then 2000 in cash and the deposit against a bill of 3000, gives
  // 3000.
  return db::guard([&] {
    // A file laid out without the kept row is counted from its rows.
    SQLite::Statement q(
        conn,
        "SELECT (SELECT COALESCE(SUM(amount_minor - change_minor), 0) FROM tenders "
        "WHERE method <> 'deposit') + (SELECT COALESCE(SUM(amount_minor), 0) FROM "
        "pre_order_deposits WHERE kind = 'taken'), "
        "(SELECT COALESCE(SUM(amount_minor), 0) FROM refunds) + (SELECT "
        "COALESCE(SUM(amount_minor), 0) FROM pre_order_deposits WHERE kind = 'returned')");
    q.executeStep();
    return GrandTotals{q.getColumn(0).getInt64(), q.getColumn(1).getInt64()};
  });
}

// The cash is read before the rest because both the view's fields and the expected figure at the
// end are filled from it.
db::Result<RegisterView> build_register_view(SQLite::Database& conn, const SessionHeader& header) {
  auto cash = session_cash(conn, header.id, header.business_date);
  if (!cash) return std::unexpected(cash.error());
  return db::guard([&]() -> db::Result<RegisterView> {
    const std::string& s = header.id;
    const std::string& d = header.business_date;
    RegisterView view;
    view.session_id = s;
    view.business_date = d;
    view.session_seq = header.seq;
    view.opened_by_staff_id = header.opened_by_staff_id;
    view.opened_at = header.opened_at;
    view.closed_at = header.closed_at;
    view.closed_by_staff_id = header.closed_by_staff_id;
    view.opening_float_minor = header.opening_float_minor;
    view.cash_tendered_minor = cash->tendered;
    view.cash_change_minor = cash->change;
    view.cash_tips_minor = cash->tips;
    view.cash_refunds_minor = cash->refunds;
    view.pay_ins_minor = cash->pay_ins;
    view.drops_minor = cash->drops;
    // Cash stamped with this session but dated on an earlier business day. It is a part of the
    // cash figures above, shown for information, and is not added to the expected cash again.
    view.earlier_days_minor = register_sum(
        conn,
        "SELECT COALESCE(SUM(amount_minor - change_minor + tip_minor), 0) FROM tenders "
        "WHERE method = 'cash' AND session_id = ?1 AND business_date < ?2",
        s, d);
    view.open_orders_note = header.open_orders_note;
    view.open_orders_count = header.open_orders_count;
    view.open_orders_minor = header.open_orders_minor;
    view.movements = movements_of(conn, s);
    {
      // Deposit tenders are left out here, since the deposits have lists of their own below.
      // Amounts are less change and without tips.
      SQLite::Statement q(conn, std::string("SELECT method, COUNT(*), "
                                            "COALESCE(SUM(amount_minor - change_minor), 0) "
                                            "FROM tenders WHERE method <> 'deposit' AND ") +
                                    kOfSession + " GROUP BY method ORDER BY method");
      q.bind(1, s);
      q.bind(2, d);
      view.payments = by_method(q);
    }
    {
      // Refunds of every method together; cash_refunds_minor above holds the cash part alone.
      SQLite::Statement q(conn, std::string("SELECT COUNT(*), COALESCE(SUM(amount_minor), 0) "
                                            "FROM refunds WHERE ") +
                                    kOfSession);
      q.bind(1, s);
      q.bind(2, d);
      q.executeStep();
      view.refunds_count = q.getColumn(0).getInt64();
      view.refunds_minor = q.getColumn(1).getInt64();
    }
    {
      SQLite::Statement q(conn,
                          "SELECT method, COUNT(*), COALESCE(SUM(amount_minor), 0) FROM "
                          "pre_order_deposits WHERE session_id = ?1 AND kind = ?2 "
                          "GROUP BY method ORDER BY method");
      q.bind(1, s);
      q.bind(2, "taken");
      view.deposits_taken = by_method(q);
      // The statement must be reset before a parameter is bound again. A reset keeps the bindings,
      // so the session id in ?1 still stands and only the kind changes.
      q.reset();
      q.bind(2, "returned");
      view.deposits_returned = by_method(q);
    }
    view.deposits_cash_taken_minor = cash->deposits_taken;
    view.deposits_cash_returned_minor = cash->deposits_returned;
    count_receipts(conn, s, view);
    view.no_sale_count = register_sum(
        conn, "SELECT COUNT(*) FROM cash_movements WHERE session_id = ?1 AND kind = 'no_sale'", s);
    view.drawer_opens =
        register_sum(conn,
                     "SELECT COUNT(*) FROM order_events WHERE type = "
                     "'drawer.opened' AND json_extract(payload, '$.sessionId') = ?1",
                     s);
    // The grand totals go on growing after a close, so a closed session shows the figures stored
    // in its own row, and an open one shows them as they stand now.
    if (header.closed_at) {
      view.grand_payments_minor = header.grand_payments_minor;
      view.grand_refunds_minor = header.grand_refunds_minor;
    } else {
      auto grand = grand_totals(conn);
      if (!grand) return std::unexpected(grand.error());
      view.grand_payments_minor = grand->payments;
      view.grand_refunds_minor = grand->refunds;
    }
    // The close's own figure. Every cash command keeps it within the money range, so only a file
    // changed by hand can miss it.
    const auto expected = drawer_expected(*cash, view.opening_float_minor);
    if (!expected)
      return std::unexpected(db::Error::other("the drawer's expected cash is too large to be money"));
    // Reckoned from today's rows, for a closed session as well; register_session_view puts the
    // stored figure in its place where there is one.
    view.expected_minor = *expected;
    return view;
  });
}

// Should more than one session be open, the one opened last is taken; with none open the result is
// empty, not an error.
db::Result<std::optional<RegisterView>> register_status(SQLite::Database& conn) {
  auto header = db::guard([&]() -> std::optional<SessionHeader> {
    SQLite::Statement q(conn,
                        session_header_sql("",
                                           "WHERE rs.closed_at IS NULL ORDER BY rs.opened_at DESC "
                                           "LIMIT 1"));
    if (!q.executeStep()) return std::nullopt;
    return session_header_row(q);
  });
  if (!header) return std::unexpected(header.error());
  if (!*header) return std::nullopt;
  auto view = build_register_view(conn, **header);
  if (!view) return std::unexpected(view.error());
  return std::move(*view);
}

db::Result<std::optional<RegisterView>> register_session_view(SQLite::Database& conn,
                                                              std::string_view session_id) {
  struct Found {
    SessionHeader header;
    // Empty for an open session, even if its row holds a figure, because the query's CASE lets the
    // column through only once closed_at is set.
    std::optional<std::int64_t> stored_expected;
  };
  auto found = db::guard([&]() -> std::optional<Found> {
    SQLite::Statement q(
        conn, session_header_sql(", CASE WHEN rs.closed_at IS NOT NULL THEN rs.expected_minor END",
                                 "WHERE rs.id = ?1"));
    q.bind(1, std::string(session_id));
    if (!q.executeStep()) return std::nullopt;
    return Found{session_header_row(q), db::optional_int64(q.getColumn(13))};
  });
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::nullopt;
  auto view = build_register_view(conn, (*found)->header);
  if (!view) return std::unexpected(view.error());
  // The figure stored at the close wins, so rows that reach the session afterwards do not change
  // it. The reckoning must still have succeeded, since its failure has already ended the read
  // above.
  if ((*found)->stored_expected) view->expected_minor = *(*found)->stored_expected;
  return std::move(*view);
}

// Built from the session rows alone, without a view for each, so the expected and counted figures
// are the stored ones and stay empty where the row has none.
db::Result<std::vector<RegisterSessionRow>> register_history(
    SQLite::Database& conn, std::int64_t limit, std::optional<std::string_view> business_date) {
  return db::guard([&] {
    SQLite::Statement q(
        conn, std::string("SELECT rs.id, rs.business_date, ") + kSessionSeq +
                  ", rs.opened_by_staff_id, rs.opened_at, rs.opening_float_minor, "
                  "rs.closed_by_staff_id, rs.closed_at, rs.counted_minor, rs.expected_minor, "
                  "rs.over_short_minor, rs.z_report_ref FROM register_sessions rs "
                  "WHERE ?2 IS NULL OR rs.business_date = ?2 "
                  "ORDER BY rs.opened_at DESC, rs.id DESC LIMIT ?1");
    // A limit of 0 or −5 becomes 1; SQLite takes a negative LIMIT as no limit at all and would
    // return every session.
    q.bind(1, std::max<std::int64_t>(limit, 1));
    if (business_date)
      q.bind(2, std::string(*business_date));
    else
      q.bind(2);
    std::vector<RegisterSessionRow> rows;
    while (q.executeStep())
      rows.push_back(
          {q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getInt64(),
           q.getColumn(3).getString(), q.getColumn(4).getString(), q.getColumn(5).getInt64(),
           db::optional_text(q.getColumn(6)), db::optional_text(q.getColumn(7)),
           db::optional_int64(q.getColumn(8)), db::optional_int64(q.getColumn(9)),
           db::optional_int64(q.getColumn(10)), db::optional_text(q.getColumn(11))});
    return rows;
  });
}

}  // namespace corvanto::queries
