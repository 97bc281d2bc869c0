/*
 * Builds two staff reports by folding query rows into maps. The sales report runs six grouped
 * queries over the same date range, one after another, and staff_row merges their answers by staff
 * id, so a person found by only one of them still gets a row; the merged rows are then sorted by
 * revenue. The hours report makes a single pass over the shifts that are not voided and adds them
 * up per date and staff member, keeping finished and open time apart.
 */
#include "queries/reports_staff.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <utility>

#include <SQLiteCpp/Statement.h>

#include "queries/reports_frame.hpp"
#include "queries/row.hpp"

namespace corvanto::queries {

namespace {

// Credits the staff member who served the order, or the one who opened it when no server is set.
// Queries that splice this in must alias orders as o.
constexpr const char* kCredited = "COALESCE(o.served_by_staff_id, o.opened_by_staff_id)";

// Finds or creates the row, writing the id only on creation. The reference stays valid through
// later inserts because std::map does not move its elements.
ReportStaffRow& staff_row(std::map<std::string, ReportStaffRow>& rows, const std::string& id) {
  auto [at, made] = rows.try_emplace(id);
  if (made) at->second.staff_id = id;
  return at->second;
}

// The SQL passed in must use ?1 and ?2 for the first and last date of the range.
SQLite::Statement staff_ranged(SQLite::Database& conn, const std::string& sql,
                               const std::string& from, const std::string& to) {
  SQLite::Statement q(conn, sql);
  q.bind(1, from);
  q.bind(2, to);
  return q;
}

// Discounts, comps and voids by (taker, approver): each sum goes to the taker's taken figure and
// to the approver's approved one.
std::string taken_sql(std::string_view table) {
  // A discount may name a whole order or one line. The LEFT JOIN keeps the whole-order ones, whose
  // order_item_id is NULL, while one naming a line counts only if that line exists and is neither
  // voided nor comped.
  if (table == "discounts")
    return "SELECT d.staff_id, d.approved_by_staff_id, SUM(d.amount_minor) FROM discounts d "
           "JOIN orders o ON o.id = d.order_id LEFT JOIN order_items li ON li.id = d.order_item_id "
           "WHERE o.business_date BETWEEN ?1 AND ?2 AND d.removed = 0 "
           "AND o.status NOT IN ('split', 'unsplit') AND (d.order_item_id IS NULL OR "
           "(li.id IS NOT NULL AND li.status NOT IN ('voided', 'comped'))) "
           "GROUP BY d.staff_id, d.approved_by_staff_id";
  // The table name is pasted into the SQL because a table cannot be a bound parameter, so it must
  // be a fixed name; report_staff_sales passes only literals.
  return "SELECT x.staff_id, x.approved_by_staff_id, SUM(x.amount_minor) FROM " + std::string(table) +
         " x JOIN order_items oi ON oi.id = x.order_item_id JOIN orders o ON o.id = oi.order_id "
         "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY x.staff_id, x.approved_by_staff_id";
}

}  // namespace

db::Result<std::vector<ReportStaffRow>> report_staff_sales(SQLite::Database& conn,
                                                           const std::string& from,
                                                           const std::string& to) {
  static const std::string orders_sql =
      std::string("SELECT ") + kCredited +
      " AS staff, COUNT(*), COALESCE(SUM(COALESCE(o.guest_count, 0)), 0) FROM orders o "
      "WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status NOT IN ('voided', 'split', 'unsplit') "
      "GROUP BY staff";
  // SUM is joined directly to the shared fragment, which therefore has to bring its own
  // parentheses.
  static const std::string revenue_sql =
      std::string("SELECT ") + kCredited + " AS staff, SUM" + REPORT_LINE_NET_SQL +
      " FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status <> 'voided' "
      "AND oi.status NOT IN ('voided', 'comped') GROUP BY staff";
  // Unlike the order and revenue queries, this one has no status filter, and it goes by the
  // order's date rather than the tender's.
  static const std::string tips_sql =
      std::string("SELECT ") + kCredited +
      " AS staff, COALESCE(SUM(t.tip_minor), 0) FROM tenders t JOIN orders o ON o.id = t.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY staff";
  static const std::string discounts_sql = taken_sql("discounts");
  static const std::string comps_sql = taken_sql("comps");
  static const std::string voids_sql = taken_sql("voids");
  return db::guard([&] {
    std::map<std::string, ReportStaffRow> rows;
    {
      auto q = staff_ranged(conn, orders_sql, from, to);
      while (q.executeStep()) {
        auto& r = staff_row(rows, row::text(q, 0));
        r.orders = row::int64(q, 1);
        r.guests = row::int64(q, 2);
      }
    }
    {
      auto q = staff_ranged(conn, revenue_sql, from, to);
      while (q.executeStep())
        staff_row(rows, row::text(q, 0)).revenue_minor = row::opt_int64(q, 1).value_or(0);
    }
    {
      auto q = staff_ranged(conn, tips_sql, from, to);
      while (q.executeStep()) staff_row(rows, row::text(q, 0)).tips_minor = row::int64(q, 1);
    }
    using Figure = std::int64_t ReportStaffRow::*;
    const std::pair<const std::string*, std::pair<Figure, Figure>> taken[] = {
        {&discounts_sql, {&ReportStaffRow::discounts_taken_minor, &ReportStaffRow::discounts_approved_minor}},
        {&comps_sql, {&ReportStaffRow::comps_taken_minor, &ReportStaffRow::comps_approved_minor}},
        {&voids_sql, {&ReportStaffRow::voids_taken_minor, &ReportStaffRow::voids_approved_minor}}};
    // Figures are added rather than assigned, because one person can appear in several taker and
    // approver groups. With groups (A, B) 500, (A, none) 200 and (A, A) 100, A has 800 taken and
    // 100 approved, and B has 500 approved.
    for (const auto& [sql, figures] : taken) {
      auto q = staff_ranged(conn, *sql, from, to);
      while (q.executeStep()) {
        const std::int64_t amount = row::int64(q, 2);
        staff_row(rows, row::text(q, 0)).*figures.first += amount;
        if (auto approver = row::opt_text(q, 1)) staff_row(rows, *approver).*figures.second += amount;
      }
    }
    std::vector<ReportStaffRow> out;
    out.reserve(rows.size());
    for (auto& [id, r] : rows) out.push_back(std::move(r));
    // Highest revenue first. The map yields rows by staff id and the sort is stable, so equal
    // revenues stay in id order.
    std::stable_sort(out.begin(), out.end(), [](const ReportStaffRow& a, const ReportStaffRow& b) {
      return a.revenue_minor > b.revenue_minor;
    });
    return out;
  });
}

db::Result<std::vector<HoursDayRow>> report_hours(SQLite::Database& conn, const std::string& from,
                                                  const std::string& to, util::Instant now) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT business_date, staff_id, staff_name, clocked_in_at, clocked_out_at "
                        "FROM shifts WHERE voided_at IS NULL AND business_date BETWEEN ?1 AND ?2 "
                        "ORDER BY business_date, staff_id, clocked_in_at");
    q.bind(1, from);
    q.bind(2, to);
    // Keyed by date, then staff id, so the list comes out in that order without a sort.
    std::map<std::pair<std::string, std::string>, HoursDayRow> rows;
    // Formatted once, so all open shifts are measured to the same moment.
    const std::string now_text = util::rfc3339_millis(now);
    while (q.executeStep()) {
      const std::string date = row::text(q, 0);
      const std::string staff = row::text(q, 1);
      auto [at, made] = rows.try_emplace({date, staff});
      HoursDayRow& r = at->second;
      if (made) {
        r.business_date = date;
        r.staff_id = staff;
      }
      // Overwritten by each shift; as rows arrive by clock-in, the name on the day's last shift
      // remains.
      r.staff_name = row::text(q, 2);
      const std::optional<std::string> in = row::text(q, 3);
      // An unreadable clock-in adds no minutes and does not mark the day open, but the row itself
      // stays.
      if (!util::parse_rfc3339(*in)) continue;
      const auto out = row::opt_text(q, 4);
      // The branch depends on a readable clock-out, not on closed, which is empty when the end
      // precedes the start. In at 10:00 and out at 09:30 gives -1800 seconds, so -30 minutes.
      if (auto closed = secs_between(in, out); out && util::parse_rfc3339(*out)) {
        // A clock-out before the clock-in reads as a negative stretch, as the shift says.
        const auto secs = closed ? *closed
                                 : -*secs_between(out, in);
        // Seconds are dropped per shift, not per day: two shifts of 59 minutes 59 seconds add up
        // to 118 minutes, not 119.
        r.closed_minutes += secs / 60;
      } else {
        // A missing or unreadable clock-out counts as still working, and a clock-in later than now
        // adds 0.
        r.open = true;
        r.open_minutes += secs_between(in, now_text).value_or(0) / 60;
      }
    }
    std::vector<HoursDayRow> list;
    list.reserve(rows.size());
    for (auto& [key, r] : rows) list.push_back(std::move(r));
    return list;
  });
}

}  // namespace corvanto::queries
