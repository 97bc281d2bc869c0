#include "queries/allocation.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>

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

namespace {

// The live discounts of the date's orders that are not voided: those on the whole order summed
// per order, with the order's charge discounts added (on the few orders that have any), and those
// on a line summed per order and line. Each is one pass over the date's rows, not a look-up for
// every order or line.
struct DayDiscounts {
  std::unordered_map<std::string, std::int64_t> of_order;
  std::map<std::pair<std::string, std::string>, std::int64_t> of_line;

  std::int64_t order(const std::string& order_id) const {
    const auto it = of_order.find(order_id);
    return it == of_order.end() ? 0 : it->second;
  }
  std::int64_t line(const std::string& order_id, const std::string& line_id) const {
    if (of_line.empty()) return 0;
    const auto it = of_line.find({order_id, line_id});
    return it == of_line.end() ? 0 : it->second;
  }
};

// A child that owes a share of its parent's bill: the parent kept the lines and the discounts
// the split carried to the child were taken from them, so the parent's own discounts already
// count there. Those carried discounts (made by the command that opened the child) and the
// child's charges (all stamped by that command) are not taken off the child's lines again.
const std::string kShareChild =
    "(o.parent_order_id IS NOT NULL AND EXISTS (SELECT 1 FROM order_items s "
    "WHERE s.order_id = o.id AND s.source = 'share'))";
const std::string kCarriedToChild =
    "d.id IN (SELECT json_extract(e.payload, '$.discountId') FROM order_events k "
    "JOIN order_events e ON e.command_id = k.command_id AND e.order_id = k.order_id "
    "WHERE k.order_id = o.id AND k.type = 'order.opened' AND e.type = 'discount.applied')";

// A discount a share child took after the split falls on its whole bill: its own lines and its
// share of the parent's. The part on the share is taken from the parent's lines, which are the
// ones its share pays for, so the day counts all of it once.
void pass_shares_to_parents(SQLite::Database& conn, const std::set<std::string>& children,
                            DayDiscounts& out) {
  static const std::string sql =
      "SELECT o.parent_order_id, "
      "COALESCE(SUM(CASE WHEN COALESCE(oi.source, '') <> 'share' "
      "THEN " + LINE_NET_SQL + " END), 0), "
      "COALESCE(SUM(CASE WHEN oi.source = 'share' THEN oi.line_total_minor END), 0) "
      "FROM orders o JOIN order_items oi ON oi.order_id = o.id "
      "AND oi.status NOT IN ('voided', 'comped') WHERE o.id = ?1";
  for (const auto& child : children) {
    db::KeptStatement kept(conn, sql.c_str());
    auto& q = *kept;
    q.bind(1, child);
    if (!q.executeStep() || q.getColumn(0).isNull()) continue;
    const std::int64_t weights[] = {std::max<std::int64_t>(row::int64(q, 1), 0),
                                    std::max<std::int64_t>(row::int64(q, 2), 0)};
    const auto parts = allocate(out.order(child), weights);
    out.of_order[child] -= parts[1];
    out.of_order[row::text(q, 0)] += parts[1];
  }
}

// The discounts of a child folded back stay with it and count nowhere, as on the parent's bill.
DayDiscounts day_discounts(SQLite::Database& conn, const std::string& business_date) {
  DayDiscounts out;
  static const std::string discounts_sql =
      "SELECT d.order_id, d.order_item_id, d.amount_minor, " + kShareChild +
      " FROM orders o JOIN discounts d "
      "ON d.order_id = o.id WHERE o.business_date = ?1 AND o.status NOT IN ('voided', 'unsplit') "
      "AND d.removed = 0 "
      "AND NOT (" + kShareChild + " AND " + kCarriedToChild + ")";
  db::KeptStatement kept_discounts(conn, discounts_sql.c_str());
  auto& discounts = *kept_discounts;
  discounts.bind(1, business_date);
  std::set<std::string> share_children;
  while (discounts.executeStep()) {
    auto order_id = row::text(discounts, 0);
    const auto amount = row::int64(discounts, 2);
    if (auto line_id = row::opt_text(discounts, 1)) {
      out.of_line[{std::move(order_id), std::move(*line_id)}] += amount;
    } else {
      if (row::flag(discounts, 3)) share_children.insert(order_id);
      out.of_order[std::move(order_id)] += amount;
    }
  }
  discounts.reset();
  if (!share_children.empty()) pass_shares_to_parents(conn, share_children, out);
  // Summed over its discount-kind charges, the charge amount is the order's charge discounts.
  static const std::string charge_discounts_sql =
      "SELECT o.id, SUM(" + charge_amount_expr() +
      ") FROM orders o JOIN order_charges c ON c.order_id = o.id WHERE o.business_date = ?1 "
      "AND o.status <> 'voided' AND c.kind = 'discount' AND c.removed = 0 AND NOT " +
      kShareChild + " GROUP BY o.id";
  db::KeptStatement kept_charges(conn, charge_discounts_sql.c_str());
  auto& charges = *kept_charges;
  charges.bind(1, business_date);
  while (charges.executeStep()) out.of_order[row::text(charges, 0)] += row::int64(charges, 1);
  return out;
}

}  // namespace

const std::string& owes_a_share_sql() {
  static const std::string sql =
      "SELECT EXISTS (SELECT 1 FROM orders o WHERE o.id = ?1 AND " + kShareChild + ")";
  return sql;
}

const std::string& carried_to_share_child_sql() {
  static const std::string sql =
      "SELECT EXISTS (SELECT 1 FROM discounts d JOIN orders o ON o.id = d.order_id "
      "WHERE d.id = ?1 AND " + kShareChild + " AND " + kCarriedToChild + ")";
  return sql;
}

db::Result<void> each_allocated_line(SQLite::Database& conn, const std::string& business_date,
                                     const AllocatedLineSink& take) {
  return db::guard([&] {
    const auto discounts = day_discounts(conn, business_date);
    db::KeptStatement kept(
        conn,
        "SELECT oi.order_id, oi.brand, o.channel, oi.catalog_item_id, oi.name, oi.daypart, "
        "oi.qty, oi.line_total_minor, oi.id FROM orders o JOIN order_items oi "
        "ON oi.order_id = o.id WHERE o.business_date = ?1 AND o.status <> 'voided' "
        "AND oi.status NOT IN ('voided', 'comped') AND COALESCE(oi.source, '') <> 'share' "
        "ORDER BY oi.order_id, oi.created_at, oi.id");
    auto& q = *kept;
    q.bind(1, business_date);

    // Only one order's lines are held at a time: a day's lines are handed on, not kept.
    std::vector<AllocatedLine> run;
    std::vector<std::int64_t> weights;
    auto close_run = [&] {
      if (run.empty()) return;
      std::int64_t worth = 0;
      for (auto w : weights) worth += w;
      const auto shares = allocate(std::min(worth, discounts.order(run.front().order_id)), weights);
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
                         row::int64(q, 6), row::int64(q, 7),    0,
                         0};
      line.line_discount = discounts.line(line.order_id, row::text(q, 8));
      if (!run.empty() && run.back().order_id != line.order_id) close_run();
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
