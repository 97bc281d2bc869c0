#pragma once
// Order-level discounts spread over the lines they came off, for figures per brand, channel and
// item: the day's revenue, the daily close's item sales and loyalty earning.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::queries {

// Largest remainder: share i is total × weight i / (sum of weights), formed exactly in 128 bits
// and rounded down, and the units left over go one each to the largest remainders, ties to the
// earlier weight. The shares add up to the total; all are 0 when the total is 0 or the weights
// add up to 0 or less. Callers pass a total from 0 to the sum of non-negative weights; a negative
// total is split as its negation and negated back, so the shares still add up to it.
std::vector<std::int64_t> allocate(std::int64_t total, std::span<const std::int64_t> weights);

struct AllocatedLine {
  std::string order_id;
  std::string brand;
  std::string channel;
  std::string catalog_item_id;
  std::string name;
  std::optional<std::string> daypart;
  std::int64_t qty = 0;           // whole pieces
  std::int64_t line_total = 0;
  std::int64_t line_discount = 0;  // the line's own live discounts
  std::int64_t order_discount = 0;  // its share of the order-level discounts
  bool operator==(const AllocatedLine&) const = default;
};

// A child that owes a share of its parent's bill, and the discounts the split carried to one: those
// stand for part of the parent's discounts, which count on the parent's lines, so the day's
// figures leave them out and they are changed only by undoing the split.
// Each is a statement with an order id (or a discount id) as ?1 and one truth value, with static
// storage.
const std::string& owes_a_share_sql();
const std::string& carried_to_share_child_sql();

// Every line sold on the business date (not voided, not comped, not a split share, of an order
// that is not voided) with its share of its order's order-level discounts and discount-kind
// charges, capped at what the order's lines are worth. What a split carried to a child that owes a
// share is left out: it already counts on the parent's lines. Ordered by order, then as rung up.
db::Result<std::vector<AllocatedLine>> allocated_lines(SQLite::Database& conn,
                                                       const std::string& business_date);

// The same lines, each handed to `take` as soon as its order's shares are known, in the same order.
using AllocatedLineSink = std::function<void(const AllocatedLine&)>;
db::Result<void> each_allocated_line(SQLite::Database& conn, const std::string& business_date,
                                     const AllocatedLineSink& take);

}  // namespace corvanto::queries
