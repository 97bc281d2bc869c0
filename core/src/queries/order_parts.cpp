/*
 * Reads the parts of one order and works out what is not stored: the cash due on each check, the
 * present amount of each charge and an even split of the total. Checks are built in two passes,
 * first the rows with what is paid, then the rounded cash and the lines. The views are filled by
 * position, so their field order must match the values given here.
 */
#include "queries/order_parts.hpp"

#include <algorithm>

#include <SQLiteCpp/Statement.h>

#include "config/money.hpp"
#include "queries/order_totals.hpp"
#include "queries/prepared.hpp"
#include "queries/row.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

// With a step of 5, 1232 becomes 1230 and 1233 becomes 1235; a due of 2 rounds down to 0, so an
// unpaid rest can need no cash.
std::int64_t cash_due(std::int64_t due, std::optional<std::int64_t> step) {
  if (due <= 0) return 0;
  if (!step || *step < 2) return due;
  return static_cast<std::int64_t>(util::money::div_half_up(due, *step) * *step);
}

db::Result<std::vector<CheckView>> order_checks(SQLite::Database& conn,
                                                const std::string& order_id) {
  auto checks = TRY(row::all(
      conn,
      "SELECT k.id, k.order_id, k.kind, k.amount_minor, "
      "COALESCE((SELECT SUM(" + tender_net_sql("t") + ") "
      "FROM tenders t WHERE t.order_id = k.order_id AND t.check_id = k.id), 0), k.covers, k.seq, "
      "k.customer_id, k.customer_display_name FROM checks k "
      "WHERE k.order_id = ?1 ORDER BY k.seq, k.id",
      [](const SQLite::Statement& q) {
        // The 0 holds the place of cash_due_minor and the empty braces that of the lines; the loop
        // below fills both.
        return CheckView{row::text(q, 0), row::text(q, 1), row::text(q, 2), row::int64(q, 3),
                         row::int64(q, 4), 0, row::opt_int64(q, 5), row::int64(q, 6), {},
                         row::opt_text(q, 7), row::opt_text(q, 8)};
      },
      order_id));
  const auto step = TRY(config::cash_rounding_step(conn));
  return db::guard([&] {
    SQLite::Statement lines(conn,
                            "SELECT order_item_id, qty, amount_minor FROM check_lines "
                            "WHERE check_id = ?1");
    for (auto& check : checks) {
      check.cash_due_minor = cash_due(check.amount_minor - check.paid_minor, step);
      // SQLite refuses to bind a statement that has been stepped and not reset, so the reset comes
      // before the next check's id.
      lines.reset();
      lines.bind(1, check.id);
      while (lines.executeStep())
        check.lines.push_back({row::text(lines, 0), row::int64(lines, 1), row::int64(lines, 2)});
    }
    // The vector is captured by reference, so without the move it would be copied.
    return std::move(checks);
  });
}

db::Result<std::vector<OrderChargeView>> order_charges(Prepared& statements,
                                                       const std::string& order_id) {
  // A percent charge has no unit amount, so NULL is given in its place. A removed charge stays in
  // the list with amount 0.
  static const std::string sql =
      "SELECT c.charge_id, c.label, c.kind, c.basis, c.percent_bp, "
      "CASE WHEN c.basis = 'percent' THEN NULL ELSE c.amount_config_minor END, "
      "CASE WHEN c.removed <> 0 THEN 0 ELSE " + charge_amount_expr() +
      " END, c.removed, c.removal_requires_approval FROM order_charges c "
      "JOIN orders o ON o.id = c.order_id WHERE c.order_id = ?1 ORDER BY c.created_at, c.charge_id";
  return db::guard([&] {
    return row::all(
        statements(sql), [&](SQLite::Statement& q) { q.bind(1, order_id); },
        [](const SQLite::Statement& q) {
          return OrderChargeView{row::text(q, 0),      row::text(q, 1),      row::text(q, 2),
                                 row::text(q, 3),      row::opt_int64(q, 4), row::opt_int64(q, 5),
                                 row::int64(q, 6),     row::flag(q, 7),      row::flag(q, 8)};
        });
  });
}

db::Result<std::vector<OrderChargeView>> order_charges(SQLite::Database& conn,
                                                       const std::string& order_id) {
  // These statements live for this one call; a caller with several reads can pass its own Prepared
  // instead.
  Prepared statements(conn, nullptr);
  return order_charges(statements, order_id);
}

db::Result<std::vector<OrderEventView>> order_events(SQLite::Database& conn,
                                                     const std::string& order_id) {
  // The epoch sorts first but is not returned, so a lower seq may follow a higher one; keep the
  // rows in the order given.
  return row::all(
      conn,
      "SELECT seq, type, actor_staff_id, created_at, payload FROM order_events "
      "WHERE order_id = ?1 ORDER BY epoch, seq",
      [](const SQLite::Statement& q) {
        return OrderEventView{row::int64(q, 0), row::text(q, 1), row::text(q, 2), row::text(q, 3),
                              row::text(q, 4)};
      },
      order_id);
}

db::Result<std::vector<std::int64_t>> even_split_preview(SQLite::Database& conn,
                                                         const std::string& order_id,
                                                         std::int64_t parts) {
  const auto total = TRY(order_total(conn, order_id));
  // Tested after the total is read, so an unknown order is an error even for 0 parts, and before
  // the division, which 0 would break.
  if (parts <= 0) return std::vector<std::int64_t>{};
  parts = std::min(parts, kMaxEvenSplitParts);
  const std::int64_t q = total / parts;
  const std::int64_t r = total % parts;
  std::vector<std::int64_t> out(static_cast<std::size_t>(parts), q);
  // The remainder goes out one unit at a time from the front: 1000 in 3 parts is 333 with 1 over,
  // so 334, 333, 333. A total of 2 in 3 parts gives 1, 1, 0.
  for (std::int64_t i = 0; i < r; ++i) ++out[static_cast<std::size_t>(i)];
  return out;
}

}  // namespace corvanto::queries
