#include "engine/split/bill_split.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/payload.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payments.hpp"
#include "queries/order_parts.hpp"
#include "queries/order_totals.hpp"
#include "engine/split/apportion.hpp"
#include "util/int128.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::split {

namespace {

using records::RejectionCode;

// A live line as the derivation weighs it: pieces, full total, and total less its own discounts.
struct ClaimableLine {
  std::string id;
  std::int64_t qty = 0;
  std::int64_t gross = 0;
  std::int64_t net = 0;
};

// In the order the rows were inserted: ties in the shares follow it.
Result<std::vector<ClaimableLine>> claimable_lines(SQLite::Database& conn,
                                                   std::string_view order_id) {
  auto lines = TRY(orders::order_lines(conn, order_id, orders::WithDiscounts::yes));
  std::erase_if(lines, [](const orders::OrderLine& line) { return !line.live(); });
  std::ranges::sort(lines, {}, &orders::OrderLine::stored_seq);
  std::vector<ClaimableLine> out;
  out.reserve(lines.size());
  for (auto& line : lines)
    out.push_back({std::move(line.id), line.qty, line.line_total_minor,
                   TRY(orders::checked_sum({line.line_total_minor, -line.discounts_minor}))});
  return out;
}

// A check that listed one line twice would be stored with one share per line, so its amount would
// no longer be the sum of what it lists.
Result<void> refuse_line_twice(std::span<const records::CheckDraft> checks) {
  for (const auto& check : checks) {
    std::unordered_set<std::string_view> seen;
    for (const auto& entry : check.lines)
      if (!seen.insert(entry.order_item_id).second)
        return std::unexpected(
            invariant(fmt::format("a check lists line {} twice", entry.order_item_id)));
  }
  return {};
}

Result<void> add_parts(std::vector<std::int64_t>& amounts, std::span<const std::int64_t> parts) {
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    auto sum = util::money::checked_add(amounts[i], parts[i]);
    if (!sum) return std::unexpected(invariant("order total is too large to be money"));
    amounts[i] = *sum;
  }
  return {};
}

EngineError split_unbalanced(std::int64_t sum, std::int64_t total) {
  return invariant(fmt::format("the checks claim {} against an order total of {}", sum, total));
}

Result<void> require_check_customers(SQLite::Database& conn,
                                     std::span<const records::CheckDraft> drafts,
                                     std::vector<records::StampedCheck>& checks) {
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    if (!drafts[i].customer_id) continue;
    auto customer = TRY(orders::require_customer(conn, *drafts[i].customer_id));
    if (customer.archived) return std::unexpected(invariant("that customer is archived"));
    if (customer.vat_treatment == "exempt")
      return std::unexpected(
          invariant("a VAT-exempt customer cannot be put on one check of a split order"));
    checks[i].customer_id = drafts[i].customer_id;
    checks[i].customer_display_name = customer.display_name;
  }
  return {};
}

}  // namespace

std::int64_t claimed_sum(std::span<const std::int64_t> amounts) {
  i128 sum = 0;
  for (auto a : amounts) sum += a;
  if (sum > INT64_MAX) return INT64_MAX;
  if (sum < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(sum);
}

Result<void> require_nothing_paid(SQLite::Database& conn, std::string_view order_id) {
  if (TRY(orders::order_paid(conn, order_id)) > 0)
    return std::unexpected(reject(
        RejectionCode::IllegalState,
        "money has already been taken against this order — splitting it now would strand that "
        "payment"));
  return {};
}

Result<LineCheckAmounts> derive_line_check_amounts(SQLite::Database& conn,
                                                   std::string_view order_id,
                                                   std::span<const records::CheckDraft> checks) {
  TRY(refuse_line_twice(checks));
  const std::size_t n = checks.size();
  LineCheckAmounts out{std::vector<std::int64_t>(n, 0),
                       std::vector<std::vector<records::StampedCheckLine>>(n),
                       std::vector<std::vector<std::int64_t>>(n)};
  auto lines = TRY(claimable_lines(conn, order_id));
  std::unordered_set<std::string_view> live;
  for (const auto& line : lines) {
    live.insert(line.id);
    std::vector<std::size_t> claimants;
    std::vector<std::int64_t> pieces;
    for (std::size_t i = 0; i < n; ++i) {
      auto entry = std::ranges::find(checks[i].lines, line.id, &records::CheckLineDraft::order_item_id);
      if (entry == checks[i].lines.end()) continue;
      claimants.push_back(i);
      pieces.push_back(entry->qty);
    }
    if (auto claimed = claimed_sum(pieces); claimed != line.qty)
      return std::unexpected(invariant(fmt::format(
          "line {} is {} on the order and {} on the checks", line.id, line.qty, claimed)));
    if (std::ranges::any_of(pieces, [](std::int64_t p) { return p <= 0; }))
      return std::unexpected(invariant("a check cannot take none of a line"));
    auto gross = corvanto::split::apportion(line.gross, pieces);
    auto net = corvanto::split::apportion(line.net, pieces);
    for (std::size_t k = 0; k < claimants.size(); ++k) {
      const std::size_t i = claimants[k];
      out.amounts[i] += net[k];
      out.lines[i].push_back({line.id, pieces[k], net[k]});
      out.gross[i].push_back(gross[k]);
    }
  }
  for (const auto& check : checks)
    for (const auto& entry : check.lines)
      if (!live.contains(entry.order_item_id))
        return std::unexpected(invariant(fmt::format(
            "line {} is not on this order, or is not owed by anybody", entry.order_item_id)));

  auto remainder_left = util::money::checked_sub(TRY(queries::order_total(conn, order_id)),
                                                 claimed_sum(out.amounts));
  if (!remainder_left) return std::unexpected(invariant("order total is too large to be money"));
  std::int64_t remainder = *remainder_left;
  const bool all_covers =
      std::ranges::all_of(checks, [](const auto& c) { return c.covers.has_value(); });
  if (all_covers) {
    std::vector<std::int64_t> per_guest_charges;
    for (const auto& charge : TRY(queries::order_charges(conn, std::string(order_id))))
      if (charge.kind == "charge" && charge.basis == "fixed_per_guest" && !charge.removed)
        per_guest_charges.push_back(charge.amount_minor);
    const std::int64_t per_guest = TRY(orders::checked_sum(per_guest_charges));
    if (per_guest > 0) {
      std::vector<std::int64_t> covers;
      for (const auto& check : checks) covers.push_back(*check.covers);
      TRY(add_parts(out.amounts, corvanto::split::apportion(per_guest, covers)));
      remainder_left = util::money::checked_sub(remainder, per_guest);
      if (!remainder_left) return std::unexpected(invariant("order total is too large to be money"));
      remainder = *remainder_left;
    }
  }
  TRY(add_parts(out.amounts, corvanto::split::apportion(remainder, out.amounts)));
  return out;
}

Result<Drafts> order_split(Context& ctx, const records::OrderSplitPayload& payload) {
  const auto& order_id = payload.order_id;
  TRY(orders::require_open_order(ctx.conn, order_id));
  const auto& drafts = payload.checks;
  if (drafts.size() < 2) return std::unexpected(invariant("a split needs at least two checks"));
  if (TRY(payments::checks_of(ctx.conn, order_id)) > 0)
    return std::unexpected(reject(RejectionCode::IllegalState, "this order is already split"));
  TRY(require_nothing_paid(ctx.conn, order_id));
  for (const auto& check : drafts) TRY(orders::require_guest_count(check.covers, "a check's covers"));

  const bool by_lines = std::ranges::any_of(drafts, [](const auto& c) { return !c.lines.empty(); });
  if (by_lines) {
    if (std::ranges::any_of(drafts, [](const auto& c) { return c.lines.empty(); }))
      return std::unexpected(invariant("one order cannot mix line checks and amount checks"));
    if (std::ranges::any_of(drafts, [](const auto& c) { return c.amount_minor.has_value(); }))
      return std::unexpected(invariant("a line check's amount is derived from its lines, never sent"));
  }
  const std::int64_t total = TRY(queries::order_total(ctx.conn, order_id));

  LineCheckAmounts derived;
  if (by_lines) {
    derived = TRY(derive_line_check_amounts(ctx.conn, order_id, drafts));
  } else {
    for (const auto& check : drafts) {
      if (!check.amount_minor)
        return std::unexpected(invariant("an amount check has to say what it claims"));
      derived.amounts.push_back(*check.amount_minor);
      derived.lines.emplace_back();
    }
  }
  if (std::ranges::any_of(derived.amounts, [](std::int64_t a) { return a <= 0; }))
    return std::unexpected(invariant("every check must claim a positive amount"));
  if (auto sum = claimed_sum(derived.amounts); sum != total)
    return std::unexpected(split_unbalanced(sum, total));

  std::vector<records::StampedCheck> checks(drafts.size());
  TRY(require_check_customers(ctx.conn, drafts, checks));
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    auto& check = checks[i];
    check.check_id = util::uuid_v7();
    check.kind = by_lines ? "line" : "amount";
    check.amount_minor = derived.amounts[i];
    check.covers = drafts[i].covers;
    check.seq = static_cast<std::int64_t>(i);
    check.lines = std::move(derived.lines[i]);
  }
  records::OrderSplitEventPayload event{std::move(checks), ctx.actor()};
  return Drafts{draft(order_id, event)};
}

Result<Drafts> order_unsplit(Context& ctx, const records::OrderUnsplitPayload& payload) {
  const auto& order_id = payload.order_id;
  TRY(orders::require_open_order(ctx.conn, order_id));
  if (TRY(payments::checks_of(ctx.conn, order_id)) == 0)
    return std::unexpected(reject(RejectionCode::IllegalState, "this order is not split"));
  if (TRY(payments::checks_paid(ctx.conn, order_id)) > 0)
    return std::unexpected(
        reject(RejectionCode::IllegalState,
               "a check has already been paid — undoing the split would need a refund"));
  records::OrderUnsplitEventPayload event{ctx.actor()};
  return Drafts{draft(order_id, event)};
}

}  // namespace corvanto::engine::split
