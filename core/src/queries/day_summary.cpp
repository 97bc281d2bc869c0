#include "queries/day_summary.hpp"

#include <map>
#include <tuple>
#include <utility>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "db/statement_cache.hpp"
#include "queries/order_totals.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

// The single figures of the date, each its own aggregate over the date's rows through the date
// indexes, read as one row so that the date's figures cost one statement. The totals are worked
// out once, and only for the orders that need one: the open ones and the closed VAT-exempt ones.
const std::string& day_figures_sql() {
  static const std::string sql = fmt::format(
      "WITH day_totals AS MATERIALIZED (SELECT o.status AS status, {1} AS total, "
      "CASE WHEN o.status = 'open' THEN COALESCE((SELECT SUM(pt.amount_minor - pt.change_minor "
      "- pt.rounding_minor) FROM tenders pt WHERE pt.order_id = o.id), 0) ELSE 0 END AS paid "
      "FROM orders o WHERE o.business_date = ?1 AND (o.status = 'open' OR (o.status = 'closed' "
      "AND (o.customer_vat_exempt = 1 OR o.vat_exemption_basis IS NOT NULL)))) "
      "SELECT "
      // 0-3: order counts
      "(SELECT COUNT(*) FROM orders o WHERE o.business_date = ?1 AND o.status = 'open'), "
      "(SELECT COUNT(*) FROM orders o WHERE o.business_date = ?1 AND o.status = 'closed'), "
      "(SELECT COUNT(*) FROM orders o WHERE o.business_date = ?1 AND o.status = 'voided'), "
      "(SELECT COUNT(*) FROM orders o WHERE o.business_date = ?1 AND o.status = 'written_off'), "
      // 4: discounts on the orders and their live lines, voided orders included
      "(SELECT COALESCE(SUM(d.amount_minor), 0) FROM orders o JOIN discounts d "
      "ON d.order_id = o.id WHERE o.business_date = ?1 AND o.status NOT IN ('split', 'unsplit') "
      "AND d.removed = 0 AND (d.order_item_id IS NULL OR EXISTS (SELECT 1 FROM order_items dl "
      "WHERE dl.id = d.order_item_id AND dl.status NOT IN ('voided', 'comped')))), "
      // 5: discount-kind charges
      "(SELECT COALESCE(SUM({0}), 0) FROM orders o JOIN order_charges c ON c.order_id = o.id "
      "WHERE o.business_date = ?1 AND o.status NOT IN ('voided', 'split', 'unsplit') "
      "AND c.kind = 'discount' AND c.removed = 0), "
      // 6-7: comps and voids, whatever the state of the order or the line
      "(SELECT COALESCE(SUM(cm.amount_minor), 0) FROM orders o JOIN order_items oi "
      "ON oi.order_id = o.id JOIN comps cm ON cm.order_item_id = oi.id "
      "WHERE o.business_date = ?1), "
      "(SELECT COALESCE(SUM(vd.amount_minor), 0) FROM orders o JOIN order_items oi "
      "ON oi.order_id = o.id JOIN voids vd ON vd.order_item_id = oi.id "
      "WHERE o.business_date = ?1), "
      // 8-9: cash rounding taken and given back
      "(SELECT COALESCE(SUM(t.rounding_minor), 0) FROM tenders t WHERE t.business_date = ?1), "
      "(SELECT COALESCE(SUM(r.rounding_minor), 0) FROM refunds r WHERE r.business_date = ?1), "
      // 10: settled in a session of a later date
      "(SELECT COALESCE(SUM(t.amount_minor - t.change_minor), 0) FROM tenders t "
      "JOIN register_sessions rs ON rs.id = t.session_id "
      "WHERE t.business_date = ?1 AND rs.business_date > ?1), "
      // 11: still owed by the date's open orders, against their tenders of any date
      "(SELECT COALESCE(SUM(total - paid), 0) FROM day_totals WHERE status = 'open'), "
      // 12: written off
      "(SELECT COALESCE(SUM(w.amount_minor), 0) FROM write_offs w WHERE w.business_date = ?1), "
      // 13-14: closed VAT-exempt orders
      "(SELECT COUNT(*) FROM day_totals WHERE status = 'closed'), "
      "(SELECT COALESCE(SUM(total), 0) FROM day_totals WHERE status = 'closed')",
      charge_amount_expr(), order_total_expr());
  return sql;
}

const std::string& day_charges_sql() {
  static const std::string sql = fmt::format(
      "SELECT c.charge_id, c.label, o.channel, SUM({0}) AS amount FROM orders o "
      "JOIN order_charges c ON c.order_id = o.id WHERE o.business_date = ?1 "
      "AND o.status NOT IN ('voided', 'split', 'unsplit') AND c.kind = 'charge' AND c.removed = 0 "
      "GROUP BY c.charge_id, c.label, o.channel ORDER BY c.charge_id, o.channel",
      charge_amount_expr());
  return sql;
}

// Revenue by brand and channel after all discounts, and item sales by brand, item and daypart
// (none first), then name, before any discount: both over the lines sold, as they are allocated.
class DaySales {
 public:
  void add(const AllocatedLine& l) {
    revenue_[{l.brand, l.channel}] += l.line_total - l.line_discount - l.order_discount;
    auto& [qty, gross] = items_[{l.brand, l.catalog_item_id, l.daypart, l.name}];
    qty += l.qty;
    gross += l.line_total;
  }

  std::vector<RevenueRow> revenue() const {
    std::vector<RevenueRow> out;
    for (const auto& [key, sum] : revenue_)
      if (sum != 0) out.push_back({key.first, key.second, sum});
    return out;
  }

  std::vector<ItemSalesRow> item_sales() const {
    std::vector<ItemSalesRow> out;
    for (const auto& [key, sum] : items_)
      if (sum.first != 0)
        out.push_back({std::get<0>(key), std::get<1>(key), std::get<3>(key), std::get<2>(key),
                       sum.first, sum.second});
    return out;
  }

 private:
  using ItemKey = std::tuple<std::string, std::string, std::optional<std::string>, std::string>;
  std::map<std::pair<std::string, std::string>, std::int64_t> revenue_;
  std::map<ItemKey, std::pair<std::int64_t, std::int64_t>> items_;
};

std::vector<CloseDepositRow> deposit_rows(SQLite::Database& conn, const std::string& date,
                                          const char* kind) {
  db::KeptStatement kept(conn,
                        "SELECT method, platform, SUM(amount_minor) FROM pre_order_deposits "
                        "WHERE business_date = ?1 AND kind = ?2 GROUP BY method, platform "
                        "ORDER BY method, platform");
  auto& q = *kept;
  q.bind(1, date);
  q.bind(2, kind);
  std::vector<CloseDepositRow> out;
  while (q.executeStep())
    out.push_back({row::opt_text(q, 0).value_or(""), row::opt_text(q, 1), row::int64(q, 2)});
  return out;
}

}  // namespace

db::Result<std::optional<CloseDeposits>> day_deposits(SQLite::Database& conn,
                                                      const std::string& business_date) {
  return db::guard([&]() -> std::optional<CloseDeposits> {
    db::KeptStatement kept(
        conn,
        "SELECT "
        "(SELECT COUNT(*) FROM pre_order_deposits WHERE business_date = ?1), "
        "(SELECT COALESCE(SUM(amount_minor), 0) FROM pre_order_deposits "
        "WHERE business_date = ?1 AND kind = 'applied'), "
        "(SELECT COALESCE(SUM(amount_minor), 0) FROM pre_order_deposits "
        "WHERE business_date = ?1 AND kind = 'kept'), "
        "(SELECT COALESCE(SUM(CASE WHEN kind = 'taken' THEN amount_minor ELSE -amount_minor END), 0) "
        "FROM pre_order_deposits WHERE business_date <= ?1)");
    auto& q = *kept;
    q.bind(1, business_date);
    q.executeStep();
    const auto rows_of_date = row::int64(q, 0);
    CloseDeposits d;
    d.applied_minor = row::int64(q, 1);
    d.kept_minor = row::int64(q, 2);
    d.held_minor = row::int64(q, 3);
    if (rows_of_date == 0 && d.held_minor == 0) return std::nullopt;
    d.taken = deposit_rows(conn, business_date, "taken");
    d.returned = deposit_rows(conn, business_date, "returned");
    return d;
  });
}

db::Result<DaySummaryView> day_summary(SQLite::Database& conn, const std::string& business_date) {
  return day_summary(conn, business_date, [](const AllocatedLine&) {});
}

db::Result<DaySummaryView> day_summary(SQLite::Database& conn, const std::string& business_date,
                                       const AllocatedLineSink& also) {
  DaySales sales;
  TRY(each_allocated_line(conn, business_date, [&](const AllocatedLine& line) {
    sales.add(line);
    also(line);
  }));
  DaySummaryView v;
  v.business_date = business_date;
  v.revenue = sales.revenue();
  v.item_sales = sales.item_sales();
  TRY(db::guard([&] {
    db::KeptStatement figures(conn, day_figures_sql().c_str());
    auto& q = *figures;
    q.bind(1, business_date);
    q.executeStep();
    v.orders_opened = row::int64(q, 0);
    v.orders_closed = row::int64(q, 1);
    v.orders_voided = row::int64(q, 2);
    v.orders_written_off = row::int64(q, 3);
    v.discounts_minor = row::int64(q, 4) + row::int64(q, 5);
    v.comps_minor = row::int64(q, 6);
    v.voids_minor = row::int64(q, 7);
    v.rounding_minor = row::int64(q, 8) - row::int64(q, 9);
    v.settled_late_minor = row::int64(q, 10);
    v.unsettled_minor = row::int64(q, 11);
    v.write_offs_minor = row::int64(q, 12);
    v.exempt_order_count = row::int64(q, 13);
    v.exempt_gross_minor = row::int64(q, 14);

    // A group whose amounts cancel out is left out; filtered here, not in a HAVING clause,
    // which would make SQLite work out every charge amount a second time.
    db::KeptStatement kept(conn, day_charges_sql().c_str());
    auto& charges = *kept;
    charges.bind(1, business_date);
    while (charges.executeStep())
      if (const auto amount = row::int64(charges, 3); amount != 0)
        v.charges.push_back(
            {row::text(charges, 0), row::text(charges, 1), row::text(charges, 2), amount});

  }));
  v.loyalty = TRY(loyalty_reads::close_rows(conn, business_date));
  v.deposits = TRY(day_deposits(conn, business_date));
  return v;
}

}  // namespace corvanto::queries
