#include "queries/daily_close.hpp"

#include <algorithm>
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

// The currencies of the day: those stamped on its orders, most used first, then those of its
// deposits not seen yet.
db::Result<void> add_deposit_currencies(SQLite::Database& conn, const std::string& date,
                                        std::vector<CurrencyPair>& pairs) {
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT DISTINCT currency, currency_digits FROM pre_order_deposits "
                           "WHERE business_date = ?1 AND currency IS NOT NULL");
    auto& q = *kept;
    q.bind(1, date);
    while (q.executeStep()) {
      CurrencyPair pair{row::text(q, 0), row::opt_int64(q, 1)};
      if (std::ranges::find(pairs, pair) == pairs.end()) pairs.push_back(std::move(pair));
    }
  });
}

// Item sales with their discounts, by brand, item and daypart (none first).
class CloseItemSales {
 public:
  void add(const AllocatedLine& l) {
    auto& e = entries_[{l.brand, l.catalog_item_id, l.daypart}];
    e.qty += l.qty;
    e.gross_minor += l.line_total;
    e.discount_minor += l.line_discount + l.order_discount;
  }

  std::vector<CloseItemSalesRow> rows() && {
    std::vector<CloseItemSalesRow> out;
    for (auto& [key, e] : entries_) {
      if (e.qty == 0) continue;
      e.brand = std::get<0>(key);
      e.catalog_item_id = std::get<1>(key);
      e.daypart = std::get<2>(key);
      e.net_minor = std::max<std::int64_t>(e.gross_minor - e.discount_minor, 0);
      out.push_back(std::move(e));
    }
    return out;
  }

 private:
  using Key = std::tuple<std::string, std::string, std::optional<std::string>>;
  std::map<Key, CloseItemSalesRow> entries_;
};

}  // namespace

std::vector<CloseChargeRow> fold_charges(std::vector<DayChargeRow> rows) {
  std::vector<CloseChargeRow> out;
  for (auto& r : rows) {
    if (!out.empty() && out.back().charge_id == r.charge_id)
      out.back().amount_minor += r.amount_minor;
    else
      out.push_back({std::move(r.charge_id), std::move(r.label), r.amount_minor});
  }
  return out;
}

db::Result<DailyCloseView> daily_close(SQLite::Database& conn, const std::string& business_date) {
  CloseItemSales items;
  DayMoney money;
  auto summary = TRY(day_summary(
      conn, business_date, [&](const AllocatedLine& line) { items.add(line); }, money));
  auto& currencies = money.currencies;
  TRY(add_deposit_currencies(conn, business_date, currencies));

  DailyCloseView v;
  v.business_date = business_date;
  if (currencies.size() == 1) {
    v.currency = currencies.front().first;
    v.currency_digits = currencies.front().second;
  }
  v.currency_mixed = currencies.size() > 1;
  TRY(db::guard([&] {
    db::KeptStatement kept_refs(conn,
                                "SELECT z_report_ref FROM register_sessions "
                                "WHERE business_date = ?1 AND z_report_ref IS NOT NULL "
                                "ORDER BY opened_at");
    v.z_report_refs = row::all(
        *kept_refs, [&](SQLite::Statement& q) { q.bind(1, business_date); },
        [](const SQLite::Statement& q) { return row::text(q, 0); });
  }));
  v.payments = std::move(money.payments);
  v.refunds_minor = money.refunds_minor;
  for (const auto& p : v.payments) v.tips_minor += p.tip_minor;
  v.rounding_minor = summary.rounding_minor;
  v.item_sales = std::move(items).rows();
  v.charges = fold_charges(std::move(summary.charges));
  v.revenue = std::move(summary.revenue);
  v.discounts_minor = summary.discounts_minor;
  v.comps_minor = summary.comps_minor;
  v.voids_minor = summary.voids_minor;
  v.write_offs_minor = summary.write_offs_minor;
  v.unsettled_minor = summary.unsettled_minor;
  v.loyalty = std::move(summary.loyalty);
  v.deposits = std::move(summary.deposits);
  return v;
}

}  // namespace corvanto::queries
