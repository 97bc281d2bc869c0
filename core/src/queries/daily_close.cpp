#include "queries/daily_close.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "queries/business_days.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

using CurrencyPair = std::pair<std::string, std::optional<std::int64_t>>;

// The currencies of the day: those stamped on its orders, most used first, then those of its
// deposits not seen yet.
db::Result<std::vector<CurrencyPair>> day_currencies(SQLite::Database& conn,
                                                     const std::string& date) {
  std::vector<CurrencyPair> pairs;
  for (auto& stamp : TRY(money_stamps(conn, date, date)))
    if (stamp.currency) pairs.emplace_back(std::move(*stamp.currency), stamp.currency_digits);
  TRY(db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT DISTINCT currency, currency_digits FROM pre_order_deposits "
                           "WHERE business_date = ?1 AND currency IS NOT NULL");
    auto& q = *kept;
    q.bind(1, date);
    while (q.executeStep()) {
      CurrencyPair pair{row::text(q, 0), row::opt_int64(q, 1)};
      if (std::ranges::find(pairs, pair) == pairs.end()) pairs.push_back(std::move(pair));
    }
  }));
  return pairs;
}

// Tenders of the date by method and platform, each group less the refunds of the date that pay
// back a tender of its method and platform (a missing platform read as the empty text), whatever
// the date of that tender.
std::vector<ClosePaymentRow> payment_rows(SQLite::Database& conn, const std::string& date) {
  std::map<std::pair<std::string, std::string>, std::int64_t> refunded;
  db::KeptStatement kept_refunds(conn,
                                 "SELECT ot.method, COALESCE(ot.platform, ''), SUM(r.amount_minor) "
                                 "FROM refunds r JOIN tenders ot ON ot.id = r.original_tender_id "
                                 "WHERE r.business_date = ?1 GROUP BY 1, 2");
  auto& refunds = *kept_refunds;
  refunds.bind(1, date);
  while (refunds.executeStep())
    refunded[{row::text(refunds, 0), row::text(refunds, 1)}] = row::int64(refunds, 2);

  db::KeptStatement kept_tenders(
      conn,
      "SELECT method, platform, SUM(amount_minor - change_minor), SUM(tip_minor) "
      "FROM tenders WHERE business_date = ?1 GROUP BY method, platform "
      "ORDER BY method, platform");
  auto& q = *kept_tenders;
  q.bind(1, date);
  std::vector<ClosePaymentRow> out;
  while (q.executeStep()) {
    ClosePaymentRow p{row::text(q, 0), row::opt_text(q, 1), row::int64(q, 2), row::int64(q, 3)};
    if (auto it = refunded.find({p.method, p.platform.value_or("")}); it != refunded.end())
      p.amount_minor -= it->second;
    out.push_back(std::move(p));
  }
  return out;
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
  auto summary = TRY(
      day_summary(conn, business_date, [&](const AllocatedLine& line) { items.add(line); }));
  const auto currencies = TRY(day_currencies(conn, business_date));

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
    auto& refs = *kept_refs;
    refs.bind(1, business_date);
    while (refs.executeStep()) v.z_report_refs.push_back(row::text(refs, 0));

    v.payments = payment_rows(conn, business_date);
    db::KeptStatement kept_refunds(conn,
                                   "SELECT COALESCE(SUM(amount_minor - rounding_minor), 0) "
                                   "FROM refunds WHERE business_date = ?1");
    auto& refunds = *kept_refunds;
    refunds.bind(1, business_date);
    refunds.executeStep();
    v.refunds_minor = row::int64(refunds, 0);
  }));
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
