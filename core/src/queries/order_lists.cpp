/*
 * Builds and runs the SQL behind the order lists and turns the rows into records. The day list,
 * the search and the split family share the select list of order_list_columns, which list_rows
 * reads back through order_list_row by position, so those two must change together. The two reads
 * of open orders have short select lists of their own and share just the total and paid
 * expressions with the others.
 */
#include "queries/order_lists.hpp"

#include <fmt/format.h>

#include "queries/capped.hpp"
#include "queries/order_totals.hpp"
#include "queries/row.hpp"
#include "queries/text_match.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

// What an order's tenders pay: each less its change and its cash rounding; refunds are not
// taken off.
const std::string kPaidSql = "COALESCE((SELECT SUM(" + tender_net_sql("pt") +
                             ") FROM tenders pt WHERE pt.order_id = o.id), 0)";

// Steps the statement as it stands, so its parameters must be bound first; no rows gives an empty
// vector.
std::vector<OrderListRow> list_rows(SQLite::Statement& q) {
  std::vector<OrderListRow> out;
  while (q.executeStep()) out.push_back(order_list_row(q));
  return out;
}

}  // namespace

// The argument is pasted in as SQL, so it must be an expression such as o.id or a parameter, not
// an id's value. The LEFT JOIN keeps a device the registry lacks, and NULLIF makes an empty name
// fall back to the device id too.
std::string arriving_from_sql(std::string_view order_sql) {
  return fmt::format("SELECT COALESCE(NULLIF(ad.name, ''), ao.device_id) FROM arriving_orders ao "
                     "LEFT JOIN device_registry ad ON ad.id = ao.device_id WHERE ao.order_id = {}",
                     order_sql);
}

const std::string& order_list_columns() {
  // Built once, on the first call. The item count is of lines, not quantities: a line of 3 counts
  // as 1. A fiscal reference that is NULL, empty or all spaces counts as missing.
  static const std::string sql = fmt::format(
      "{}, o.opened_at, "
      "(SELECT COUNT(*) FROM order_items ci WHERE ci.order_id = o.id "
      "AND ci.status NOT IN ('voided', 'comped')), "
      "{}, o.guest_count, COALESCE(o.served_by_staff_id, o.opened_by_staff_id), "
      "o.closed_at, {}, "
      "COALESCE((SELECT SUM(cp.line_total_minor) FROM order_items cp WHERE cp.order_id = o.id "
      "AND cp.status = 'comped'), 0), "
      "COALESCE((SELECT SUM(rf.amount_minor) FROM tenders rt JOIN refunds rf "
      "ON rf.original_tender_id = rt.id WHERE rt.order_id = o.id), 0), "
      "(SELECT COUNT(*) FROM tenders ft WHERE ft.order_id = o.id AND ft.fiscal_path IS NOT NULL), "
      "(SELECT COUNT(*) FROM tenders mt WHERE mt.order_id = o.id AND mt.fiscal_path IS NOT NULL "
      "AND (mt.fiscal_receipt_ref IS NULL OR trim(mt.fiscal_receipt_ref, ' ') = '')), "
      "(SELECT eo.platform FROM external_orders eo WHERE eo.id = o.external_ref), "
      "o.customer_display_name, "
      "CASE WHEN o.customer_vat_exempt = 1 OR o.vat_exemption_basis IS NOT NULL THEN 1 ELSE 0 END, "
      "(SELECT eo.bridge_venue_id FROM external_orders eo WHERE eo.id = o.external_ref), ({})",
      ORDER_HEAD_SQL, order_total_expr(), kPaidSql, arriving_from_sql("o.id"));
  return sql;
}

OrderListRow order_list_row(const SQLite::Statement& q) {
  OrderListRow r;
  read_order_head(q, r);
  // The list's own columns follow the 14 of the head, so opened_at is column 14 and arriving_from,
  // at c + 15, is column 29.
  constexpr int c = kOrderHeadColumns;
  r.opened_at = row::text(q, c);
  r.item_count = row::int64(q, c + 1);
  r.total_minor = row::int64(q, c + 2);
  r.guest_count = row::opt_int64(q, c + 3);
  r.served_by_staff_id = row::text(q, c + 4);
  r.closed_at = row::opt_text(q, c + 5);
  r.paid_minor = row::int64(q, c + 6);
  r.comp_minor = row::int64(q, c + 7);
  r.refunded_minor = row::int64(q, c + 8);
  r.fiscal_expected = row::int64(q, c + 9);
  r.fiscal_missing = row::int64(q, c + 10);
  r.platform = row::opt_text(q, c + 11);
  r.customer_display_name = row::opt_text(q, c + 12);
  r.vat_exempt = row::flag(q, c + 13);
  r.bridge_venue_id = row::opt_text(q, c + 14);
  r.arriving_from = row::opt_text(q, c + 15);
  return r;
}

db::Result<std::vector<OrderListRow>> order_list(SQLite::Database& conn,
                                                 const std::string& business_date,
                                                 bool open_only) {
  // With ?2 at 0 the open test passes for every order, so one text serves both lists. The id
  // settles the order of rows opened at the same moment.
  static const std::string sql =
      "SELECT " + order_list_columns() +
      " FROM orders o WHERE o.business_date = ?1 AND (?2 = 0 OR o.status = 'open') "
      "AND o.status NOT IN ('split', 'unsplit') ORDER BY o.opened_at DESC, o.id DESC";
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    q.bind(1, business_date);
    q.bind(2, open_only ? 1 : 0);
    return list_rows(q);
  });
}

db::Result<OrderSearchResult> order_search(SQLite::Database& conn,
                                           const std::optional<std::string>& from,
                                           const std::optional<std::string>& to, bool open_only,
                                           const std::optional<std::string>& query,
                                           const std::optional<std::string>& customer_id,
                                           std::int64_t limit) {
  // The inner select filters and limits bare ids, so the costly columns are worked out just for
  // the orders kept; the outer one sorts again because IN keeps no order. Each date bound accepts
  // either date: an order of business day 5 opened at 01:00 on day 6 is found for day 5 and for
  // day 6. A NULL column fails its own LIKE without spoiling the OR, but a NULL series would blank
  // the joined receipt text, hence its COALESCE.
  const std::string sql = fmt::format(
      "SELECT {} FROM orders o WHERE o.id IN (SELECT s.id FROM orders s WHERE s.status <> 'split' "
      "AND (?1 IS NULL OR s.business_date >= ?1 OR date(s.opened_at, 'localtime') >= ?1) "
      "AND (?2 IS NULL OR s.business_date <= ?2 OR date(s.opened_at, 'localtime') <= ?2) "
      "AND (?3 = 0 OR s.status = 'open') "
      "AND (?4 IS NULL OR CAST(s.order_number AS TEXT) LIKE ?4 "
      "OR (lower(COALESCE(s.receipt_series, '')) || CAST(s.receipt_number AS TEXT)) LIKE ?4 "
      "OR CAST(s.receipt_number AS TEXT) LIKE ?4 OR lower(s.table_id) LIKE ?4 "
      "OR lower(s.tab_name) LIKE ?4 OR lower(s.customer_display_name) LIKE ?4 "
      "OR lower(s.external_ref) LIKE ?4 OR lower(s.id) LIKE ?4 "
      "OR EXISTS (SELECT 1 FROM order_deliveries sd WHERE sd.order_id = s.id "
      "AND (lower(sd.tracking_number) LIKE ?4 OR lower(sd.courier_provider_ref) LIKE ?4))) "
      "{} ORDER BY s.opened_at DESC, s.id DESC LIMIT ?5) "
      "ORDER BY o.opened_at DESC, o.id DESC",
      order_list_columns(), customer_id ? "AND s.customer_id = ?6" : "");
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    // An unset bound or search text is bound as NULL, which its IS NULL test reads as no filter.
    if (from) q.bind(1, *from); else q.bind(1);
    if (to) q.bind(2, *to); else q.bind(2);
    q.bind(3, open_only ? 1 : 0);
    if (query) q.bind(4, like_pattern(*query)); else q.bind(4);
    q.bind(5, fetch_count(limit));
    // ?6 is in the text just when a customer is given; binding it otherwise would be out of range
    // and throw.
    if (customer_id) q.bind(6, *customer_id);
    OrderSearchResult out{list_rows(q), false};
    out.truncated = cap_rows(out.rows, limit);
    return out;
  });
}

db::Result<std::vector<OrderListRow>> sibling_orders(SQLite::Database& conn,
                                                     const std::string& order_id) {
  static const std::string sql =
      "SELECT " + order_list_columns() +
      " FROM orders o WHERE o.parent_order_id = ?1 AND o.status <> 'unsplit' "
      "ORDER BY o.order_number_suffix, o.id";
  return db::guard([&] {
    // Finds the family's parent first. A split order gives its own parent if it has one, else
    // itself; any other order gives its parent. Asked for child B of parent A, this yields A, and
    // the second query then lists B among A's children.
    SQLite::Statement family(conn,
                             "SELECT CASE WHEN status = 'split' THEN COALESCE(parent_order_id, id) "
                             "ELSE parent_order_id END FROM orders WHERE id = ?1");
    family.bind(1, order_id);
    // An unknown order gives no row and an order outside a family gives NULL; both mean an empty
    // list, not an error.
    if (!family.executeStep() || family.getColumn(0).isNull()) return std::vector<OrderListRow>{};
    const std::string parent = row::text(family, 0);
    SQLite::Statement q(conn, sql);
    q.bind(1, parent);
    return list_rows(q);
  });
}

db::Result<OpenOrdersSummary> open_orders_summary(SQLite::Database& conn) {
  static const std::string sql = fmt::format(
      "SELECT COUNT(*), COALESCE(SUM({} - {}), 0), MIN(o.business_date) FROM orders o "
      "WHERE o.status = 'open'",
      order_total_expr(), kPaidSql);
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    // An aggregate without GROUP BY gives one row even when no order is open, with count 0, sum 0
    // and a NULL date, so the step's result needs no test. An overpaid order enters the sum as a
    // negative amount.
    q.executeStep();
    return OpenOrdersSummary{row::int64(q, 0), row::int64(q, 1), row::opt_text(q, 2)};
  });
}

db::Result<std::vector<OpenOrderRow>> open_orders_at_close(SQLite::Database& conn) {
  // The open filter and the total less paid are those of the summary, so over the same data these
  // amounts add up to its unsettled_minor.
  static const std::string sql = fmt::format(
      "SELECT o.id, o.business_date, o.order_number, o.table_id, o.tab_name, o.opened_at, "
      "{} - {}, COALESCE(o.served_by_staff_id, o.opened_by_staff_id) FROM orders o "
      "WHERE o.status = 'open' ORDER BY o.business_date, o.opened_at, o.id",
      order_total_expr(), kPaidSql);
  return row::all(conn, sql, [](const SQLite::Statement& q) {
    return OpenOrderRow{row::text(q, 0),     row::text(q, 1), row::opt_int64(q, 2), row::opt_text(q, 3),
                        row::opt_text(q, 4), row::text(q, 5), row::int64(q, 6),     row::text(q, 7)};
  });
}

}  // namespace corvanto::queries
