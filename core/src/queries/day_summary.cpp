#include "queries/day_summary.hpp"

#include <map>
#include <tuple>
#include <utility>

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "queries/day_rows.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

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
  return row::all(
      *kept,
      [&](SQLite::Statement& q) {
        q.bind(1, date);
        q.bind(2, kind);
      },
      [](const SQLite::Statement& q) {
        return CloseDepositRow{row::opt_text(q, 0).value_or(""), row::opt_text(q, 1), row::int64(q, 2)};
      });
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
  DayMoney money;
  return day_summary(conn, business_date, also, money);
}

db::Result<DaySummaryView> day_summary(SQLite::Database& conn, const std::string& business_date,
                                       const AllocatedLineSink& also, DayMoney& money) {
  DaySales sales;
  money = TRY(day_money(conn, business_date, [&](const AllocatedLine& line) {
    sales.add(line);
    also(line);
  }));
  DaySummaryView v;
  v.business_date = business_date;
  v.revenue = sales.revenue();
  v.item_sales = sales.item_sales();
  v.orders_opened = money.orders_opened;
  v.orders_closed = money.orders_closed;
  v.orders_voided = money.orders_voided;
  v.orders_written_off = money.orders_written_off;
  v.discounts_minor = money.discounts_minor;
  v.comps_minor = money.comps_minor;
  v.voids_minor = money.voids_minor;
  v.rounding_minor = money.rounding_minor;
  v.settled_late_minor = money.settled_late_minor;
  v.unsettled_minor = money.unsettled_minor;
  v.write_offs_minor = money.write_offs_minor;
  v.exempt_order_count = money.exempt_order_count;
  v.exempt_gross_minor = money.exempt_gross_minor;
  v.charges = money.charges;
  v.loyalty = TRY(loyalty_reads::close_rows(conn, business_date));
  v.deposits = TRY(day_deposits(conn, business_date));
  return v;
}

}  // namespace corvanto::queries
