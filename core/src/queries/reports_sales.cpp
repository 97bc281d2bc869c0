/*
 * Builds sales figures for a range of business dates, or for one date by the hour, from orders,
 * lines, discounts, charges and tenders. The day report runs the nine statements of day_statement
 * in enum order and gathers their results in a map with one row per date. The other reports each
 * rest on one main statement; the hourly one groups in C++ because the hour depends on the venue's
 * zone. Some figures follow the order's business date and others the date of the tender or refund,
 * so totals of different reports need not match.
 */
#include "queries/reports_sales.hpp"

#include <array>
#include <map>

#include <SQLiteCpp/Statement.h>

#include "queries/order_totals.hpp"
#include "queries/reports_frame.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

namespace {

// Both ends count. The dates are compared as text, and the enclosing statement must name the
// orders table o.
constexpr const char* kInRange = "o.business_date BETWEEN ?1 AND ?2";
constexpr const char* kRevenueLine =
    "o.status <> 'voided' AND oi.status NOT IN ('voided', 'comped')";
constexpr const char* kLiveOrder = "o.status NOT IN ('split', 'unsplit')";

// SQLiteCpp's bind copies the strings, so the returned statement does not depend on from and to
// staying alive.
SQLite::Statement sales_ranged(SQLite::Database& conn, const std::string& sql, const std::string& from,
                         const std::string& to) {
  SQLite::Statement q(conn, sql);
  q.bind(1, from);
  q.bind(2, to);
  return q;
}

// The statements of the day report, in the order they run, each one row per date.
enum class DayFigure { orders, gross, closed_total, discounts, discount_charges, comps, voids, tips, charges };

// Every statement returns the business date in column 0 and its figures from column 1, which is
// what the reading loop in report_range_days expects.
std::string day_statement(DayFigure figure) {
  const std::string range = kInRange;
  switch (figure) {
    // A comparison is 1 or 0 in SQLite, so summing it counts the orders. Guests of voided orders
    // are left out, and an order without a guest count adds 0.
    case DayFigure::orders:
      return "SELECT o.business_date, COALESCE(SUM(o.status = 'closed'), 0), "
             "COALESCE(SUM(o.status = 'voided'), 0), "
             "COALESCE(SUM(CASE WHEN o.status <> 'voided' THEN COALESCE(o.guest_count, 0) END), 0) "
             "FROM orders o WHERE " + range + " AND o.status <> 'split' GROUP BY o.business_date";
    case DayFigure::gross:
      return "SELECT o.business_date, SUM" + REPORT_LINE_NET_SQL +
             " FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE " + range + " AND " +
             kRevenueLine + " GROUP BY o.business_date";
    case DayFigure::closed_total:
      return "SELECT o.business_date, SUM(" + order_total_expr() + ") FROM orders o WHERE " + range +
             " AND o.status = 'closed' GROUP BY o.business_date";
    // A discount on the whole order has no line and counts; one on a line counts while that line
    // is neither voided nor comped. The LEFT JOIN keeps the first kind, which an inner join would
    // lose.
    case DayFigure::discounts:
      // A discount whose line cannot be found counts nowhere.
      return "SELECT o.business_date, COALESCE(SUM(d.amount_minor), 0) FROM discounts d "
             "JOIN orders o ON o.id = d.order_id LEFT JOIN order_items li ON li.id = d.order_item_id "
             "WHERE " + range + " AND d.removed = 0 AND " + kLiveOrder +
             " AND (d.order_item_id IS NULL OR (li.id IS NOT NULL AND li.status NOT IN "
             "('voided', 'comped'))) GROUP BY o.business_date";
    // One table holds both kinds, so the two figures share a statement and differ in the kind they
    // select.
    case DayFigure::discount_charges:
    case DayFigure::charges:
      return "SELECT o.business_date, COALESCE(SUM(" + charge_amount_expr() +
             "), 0) FROM order_charges c JOIN orders o ON o.id = c.order_id WHERE " + range +
             " AND o.status <> 'voided' AND " + kLiveOrder + " AND c.kind = '" +
             (figure == DayFigure::charges ? "charge" : "discount") +
             "' AND c.removed = 0 GROUP BY o.business_date";
    // The date is that of the order, reached through the line. Order and line status are not
    // tested, so an amount still counts when its whole order was voided.
    case DayFigure::comps:
    case DayFigure::voids:
      return std::string("SELECT o.business_date, COALESCE(SUM(x.amount_minor), 0) FROM ") +
             (figure == DayFigure::comps ? "comps" : "voids") +
             " x JOIN order_items oi ON oi.id = x.order_item_id JOIN orders o ON o.id = oi.order_id "
             "WHERE " + range + " GROUP BY o.business_date";
    // Goes by the tender's own date, whereas report_tips_by_day goes by the order's; a tip taken
    // on a later date than its order falls on different days in the two.
    case DayFigure::tips:
      return "SELECT t.business_date, COALESCE(SUM(t.tip_minor), 0) FROM tenders t "
             "WHERE t.business_date BETWEEN ?1 AND ?2 GROUP BY t.business_date";
  }
  return {};
}

// Built on the first call and then reused. The position in the array is the enum value, so a new
// figure needs the size, this loop and the one in report_range_days raised together.
const std::array<std::string, 9>& day_statements() {
  static const std::array<std::string, 9> all = [] {
    std::array<std::string, 9> out;
    for (int i = 0; i < 9; ++i) out[i] = day_statement(static_cast<DayFigure>(i));
    return out;
  }();
  return all;
}

// The row of the date, made with every figure 0 when the map has none yet.
ReportDayRow& day_row(std::map<std::string, ReportDayRow>& days, const std::string& date) {
  auto [at, made] = days.try_emplace(date);
  if (made) at->second.business_date = date;
  return at->second;
}

}  // namespace

db::Result<std::vector<ReportDayRow>> report_range_days(SQLite::Database& conn,
                                                        const std::string& from,
                                                        const std::string& to) {
  return db::guard([&] {
    // The map keeps its keys sorted, which gives the result its ascending dates. A date appears as
    // soon as one statement has a row for it, so a day with nothing but tips is listed with its
    // other figures at 0.
    std::map<std::string, ReportDayRow> days;
    const auto& statements = day_statements();
    for (int i = 0; i < 9; ++i) {
      const auto figure = static_cast<DayFigure>(i);
      auto q = sales_ranged(conn, statements[i], from, to);
      while (q.executeStep()) {
        ReportDayRow& r = day_row(days, row::text(q, 0));
        switch (figure) {
          case DayFigure::orders:
            r.orders_closed = row::int64(q, 1);
            r.orders_voided = row::int64(q, 2);
            r.guests = row::int64(q, 3);
            break;
          // This SUM has no COALESCE in the SQL, so a NULL is turned into 0 here.
          case DayFigure::gross: r.gross_minor = row::opt_int64(q, 1).value_or(0); break;
          case DayFigure::closed_total: r.closed_total_minor = row::opt_int64(q, 1).value_or(0); break;
          case DayFigure::discounts: r.discounts_minor = row::int64(q, 1); break;
          // Added to the figure that the discounts statement assigned, so it must run after it; in
          // the reverse order the assignment would wipe this part out. Discounts of 300 and
          // discount charges of 200 show as 500.
          case DayFigure::discount_charges: r.discounts_minor += row::int64(q, 1); break;
          case DayFigure::comps: r.comps_minor = row::int64(q, 1); break;
          case DayFigure::voids: r.voids_minor = row::int64(q, 1); break;
          case DayFigure::tips: r.tips_minor = row::int64(q, 1); break;
          case DayFigure::charges: r.charges_minor = row::int64(q, 1); break;
        }
      }
    }
    std::vector<ReportDayRow> out;
    out.reserve(days.size());
    for (auto& [date, row] : days) out.push_back(std::move(row));
    return out;
  });
}

db::Result<std::vector<ReportRevenueRow>> report_range_revenue(SQLite::Database& conn,
                                                               const std::string& from,
                                                               const std::string& to) {
  // HAVING tests the gross, not the net: a group sold for 1000 and discounted by 1000 stays, with
  // revenue 0. Orders without a platform form a group of their own, since NULLs group together.
  static const std::string sql =
      "SELECT o.business_date, oi.brand, o.channel, " + ORDER_PLATFORM_SQL + " AS platform, SUM" +
      REPORT_LINE_NET_SQL + " FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE " +
      kInRange + " AND " + kRevenueLine +
      " GROUP BY o.business_date, oi.brand, o.channel, platform HAVING SUM(oi.line_total_minor) <> 0 "
      "ORDER BY o.business_date, oi.brand, o.channel, platform";
  return row::all(
      conn, sql,
      [](const SQLite::Statement& q) {
        return ReportRevenueRow{row::text(q, 0), row::text(q, 1), row::text(q, 2), row::opt_text(q, 3),
                                row::int64(q, 4)};
      },
      from, to);
}

db::Result<std::vector<ReportPaymentRow>> report_payment_mix(SQLite::Database& conn,
                                                             const std::string& from,
                                                             const std::string& to) {
  // The refunded tender need not lie in the range; only the refund's own date does.
  static const std::string sql =
      "SELECT t.method, t.platform, t.method_id, SUM(t.amount_minor - t.change_minor) - "
      "COALESCE((SELECT SUM(r.amount_minor) FROM refunds r JOIN tenders rt ON rt.id = "
      "r.original_tender_id WHERE r.business_date BETWEEN ?1 AND ?2 AND rt.method = t.method "
      "AND COALESCE(rt.platform, '') = COALESCE(t.platform, '') "
      "AND COALESCE(rt.method_id, '') = COALESCE(t.method_id, '')), 0), SUM(t.tip_minor) "
      "FROM tenders t WHERE t.business_date BETWEEN ?1 AND ?2 "
      "GROUP BY t.method, t.platform, t.method_id ORDER BY t.method, t.platform, t.method_id";
  return row::all(
      conn, sql,
      [](const SQLite::Statement& q) {
        return ReportPaymentRow{row::text(q, 0), row::opt_text(q, 1), row::opt_text(q, 2), row::int64(q, 3),
                                row::int64(q, 4)};
      },
      from, to);
}

db::Result<std::vector<ReportHourRow>> report_hourly(SQLite::Database& conn,
                                                     const std::string& business_date) {
  // No zone is not an error here: local_seconds then uses the offset written in each closing time.
  const date::time_zone* zone = TRY(venue_zone(conn));
  static const std::string sql = "SELECT o.closed_at, " + order_total_expr() +
                                 " FROM orders o WHERE o.business_date = ?1 AND o.status = 'closed' "
                                 "AND o.closed_at IS NOT NULL";
  return db::guard([&] {
    std::array<ReportHourRow, 24> hours{};
    SQLite::Statement q(conn, sql);
    q.bind(1, business_date);
    while (q.executeStep()) {
      const auto local = local_seconds(row::text(q, 0), zone);
      // An order whose closing time cannot be read adds neither money nor count.
      if (!local) continue;
      // The bucket is the hour of day alone: 21:30Z in a zone two hours ahead goes to 23, and an
      // order of the same business date closed after midnight goes to 0, ahead of the evening in
      // the result.
      ReportHourRow& bucket = hours[hour_of_day(hour_index(*local))];
      bucket.gross_minor += row::int64(q, 1);
      bucket.orders += 1;
    }
    std::vector<ReportHourRow> out;
    for (int h = 0; h < 24; ++h) {
      // An hour whose orders total 0 is still listed, because its order count is not 0.
      if (hours[h].gross_minor == 0 && hours[h].orders == 0) continue;
      hours[h].hour = h;
      out.push_back(hours[h]);
    }
    return out;
  });
}

db::Result<std::vector<TipsDayRow>> report_tips_by_day(SQLite::Database& conn,
                                                       const std::string& from,
                                                       const std::string& to) {
  // The tip goes to the staff member who served the order, or to the one who opened it when no
  // server is set, whoever took the payment. Currency is part of the key, so amounts in different
  // currencies are never added together. Groups whose tips sum to 0 are left out.
  static const std::string sql =
      "SELECT o.business_date, COALESCE(o.served_by_staff_id, o.opened_by_staff_id) AS staff, "
      "o.currency, COALESCE(SUM(t.tip_minor), 0) FROM tenders t JOIN orders o ON o.id = t.order_id "
      "WHERE " + std::string(kInRange) +
      " GROUP BY o.business_date, staff, o.currency HAVING SUM(t.tip_minor) <> 0 "
      "ORDER BY o.business_date, staff, o.currency";
  return row::all(
      conn, sql,
      [](const SQLite::Statement& q) {
        return TipsDayRow{row::text(q, 0), row::text(q, 1), row::opt_text(q, 2), row::int64(q, 3)};
      },
      from, to);
}

}  // namespace corvanto::queries
