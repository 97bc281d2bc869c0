#include "queries/allocation.hpp"

#include <algorithm>
#include <numeric>

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "queries/order_totals.hpp"
#include "queries/row.hpp"
#include "util/int128.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

std::vector<std::int64_t> allocate_non_negative(std::int64_t total,
                                                std::span<const std::int64_t> weights) {
  const std::size_t n = weights.size();
  std::vector<std::int64_t> shares(n, 0);
  i128 sum = 0;
  for (auto w : weights) sum += w;
  if (total == 0 || sum <= 0) return shares;

  std::vector<i128> remainders(n);
  i128 given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const i128 product = static_cast<i128>(total) * weights[i];
    shares[i] = static_cast<std::int64_t>(product / sum);
    remainders[i] = product % sum;
    given += shares[i];
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return remainders[a] > remainders[b];
  });
  // With a negative weight among the others the leftover can exceed the count of weights; the
  // walk wraps round so the shares still add up to the total.
  i128 left = static_cast<i128>(total) - given;
  for (std::size_t k = 0; left > 0 && n > 0; k = (k + 1) % n, --left) ++shares[order[k]];
  for (std::size_t k = 0; left < 0 && n > 0; k = (k + 1) % n, ++left) --shares[order[k]];
  return shares;
}

}  // namespace

std::vector<std::int64_t> allocate(std::int64_t total, std::span<const std::int64_t> weights) {
  if (total >= 0 || total == INT64_MIN) return allocate_non_negative(total, weights);
  auto shares = allocate_non_negative(-total, weights);
  for (auto& s : shares) s = -s;
  return shares;
}

db::Result<void> each_allocated_line(SQLite::Database& conn, const std::string& business_date,
                                     const AllocatedLineSink& take) {
  return db::guard([&] {
    // The order-level figures are worked out once per order, and a line's own discounts are
    // looked up only on orders that have some: no figure is computed again for every line.
    static const std::string sql =
        "WITH day_orders AS MATERIALIZED (SELECT o.id, o.channel, "
        "COALESCE((SELECT SUM(od.amount_minor) FROM discounts od WHERE od.order_id = o.id "
        "AND od.order_item_id IS NULL AND od.removed = 0), 0) + (" +
        CHARGE_DISCOUNTS_SQL +
        ") AS order_discount, EXISTS (SELECT 1 FROM discounts xd WHERE xd.order_id = o.id "
        "AND xd.order_item_id IS NOT NULL AND xd.removed = 0) AS line_discounted "
        "FROM orders o WHERE o.business_date = ?1 AND o.status <> 'voided') "
        "SELECT oi.order_id, oi.brand, x.channel, oi.catalog_item_id, oi.name, oi.daypart, oi.qty, "
        "oi.line_total_minor, CASE WHEN x.line_discounted THEN COALESCE((SELECT "
        "SUM(ld.amount_minor) FROM discounts ld WHERE ld.order_id = oi.order_id "
        "AND ld.order_item_id = oi.id AND ld.removed = 0), 0) ELSE 0 END, x.order_discount "
        "FROM day_orders x JOIN order_items oi ON oi.order_id = x.id "
        "WHERE oi.status NOT IN ('voided', 'comped') AND COALESCE(oi.source, '') <> 'share' "
        "ORDER BY oi.order_id, oi.created_at, oi.id";
    db::KeptStatement kept(conn, sql.c_str());
    auto& q = *kept;
    q.bind(1, business_date);

    // Only one order's lines are held at a time: a day's lines are handed on, not kept.
    std::vector<AllocatedLine> run;
    std::vector<std::int64_t> weights;
    std::int64_t order_discount = 0;
    auto close_run = [&] {
      std::int64_t worth = 0;
      for (auto w : weights) worth += w;
      const auto shares = allocate(std::min(worth, order_discount), weights);
      for (std::size_t i = 0; i < shares.size(); ++i) {
        run[i].order_discount = shares[i];
        take(run[i]);
      }
      weights.clear();
      run.clear();
    };
    while (q.executeStep()) {
      AllocatedLine line{row::text(q, 0),  row::text(q, 1),     row::text(q, 2),
                         row::text(q, 3),  row::text(q, 4),     row::opt_text(q, 5),
                         row::int64(q, 6), row::int64(q, 7),    row::int64(q, 8),
                         0};
      if (!run.empty() && run.back().order_id != line.order_id) close_run();
      order_discount = row::int64(q, 9);
      weights.push_back(line.line_total - line.line_discount);
      run.push_back(std::move(line));
    }
    close_run();
  });
}

db::Result<std::vector<AllocatedLine>> allocated_lines(SQLite::Database& conn,
                                                       const std::string& business_date) {
  std::vector<AllocatedLine> out;
  TRY(each_allocated_line(conn, business_date,
                          [&](const AllocatedLine& line) { out.push_back(line); }));
  return out;
}

}  // namespace corvanto::queries
