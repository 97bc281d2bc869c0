#include "queries/allocation.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include <SQLiteCpp/Statement.h>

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

db::Result<std::vector<AllocatedLine>> allocated_lines(SQLite::Database& conn,
                                                       const std::string& business_date) {
  std::vector<AllocatedLine> out;
  TRY(each_allocated_line(conn, business_date,
                          [&](const AllocatedLine& line) { out.push_back(line); }));
  return out;
}

}  // namespace corvanto::queries
