#pragma once
// Splitting an open bill into checks that are paid one by one, and taking the checks away again
// while none is paid. The line shares and amounts of checks that take lines are worked out once
// here; a split into child orders hands its children to the same routine.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/bill_split.hpp"
#include "records/command.hpp"

namespace corvanto::engine::split {

// Sums of claimed money are added in 128 bits and held to the 64-bit range, so a sum of many large
// claims never wraps into one that matches a total.
std::int64_t claimed_sum(std::span<const std::int64_t> amounts);

// One element per requested check, in the request's order.
struct LineCheckAmounts {
  std::vector<std::int64_t> amounts;
  std::vector<std::vector<records::StampedCheckLine>> lines;  // in the order's line order
  std::vector<std::vector<std::int64_t>> gross;  // each entry's share of the line's full total
  bool operator==(const LineCheckAmounts&) const = default;
};

// Reads only each check's lines and covers. The amounts always add up to the order total and a
// line's net shares to its net amount; ties go to the check listed first.
Result<LineCheckAmounts> derive_line_check_amounts(SQLite::Database& conn,
                                                   std::string_view order_id,
                                                   std::span<const records::CheckDraft> checks);

// ILLEGAL_STATE "money has already been taken against this order — splitting it now would strand
// that payment" once anything is paid on the order: both splits refuse to strand a payment.
Result<void> require_nothing_paid(SQLite::Database& conn, std::string_view order_id);

// One "order.split" with the finished checks.
Result<Drafts> order_split(Context& ctx, const records::OrderSplitPayload& payload);
// One "order.unsplit" while no check has been paid.
Result<Drafts> order_unsplit(Context& ctx, const records::OrderUnsplitPayload& payload);

}  // namespace corvanto::engine::split
