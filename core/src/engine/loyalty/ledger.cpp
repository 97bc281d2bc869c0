// Adjustments by hand, claims of a closed order's earning, and the sweep after a register close.
#include <map>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/loyalty/loyalty.hpp"
#include "engine/payload.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "util/calendar_date.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::loyalty {

using corvanto::loyalty::kMaxUnits;
using records::RejectionCode;

namespace {

// A signed whole number, blanks around it ignored; none for anything else.
std::optional<std::int64_t> claim_window(std::string_view text) {
  text = util::utf8::trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || v > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

}  // namespace

Result<Drafts> adjust(Context& ctx, const records::LoyaltyAdjustPayload& payload) {
  const auto reason = TRY(required_reason(payload.reason));
  TRY(require_member(ctx.conn, payload.customer_id, payload.program_id));
  if (payload.units == 0)
    return std::unexpected(invariant("An adjustment adds or takes away at least one."));
  const std::int64_t sum =
      TRY(corvanto::loyalty::entries_sum(ctx.conn, payload.customer_id, payload.program_id));
  const corvanto::i128 after = corvanto::i128(sum) + payload.units;
  if (payload.units > kMaxUnits || payload.units < -kMaxUnits || after > kMaxUnits ||
      after < -corvanto::i128(kMaxUnits))
    return std::unexpected(invariant("That is more than a member's balance can hold."));
  const auto b = TRY(corvanto::loyalty::balance(ctx.conn, payload.customer_id, payload.program_id));
  if (corvanto::i128(b.available) + payload.units < 0)
    return std::unexpected(invariant(
        fmt::format("The member has {} to spend; taking {} would leave less than none.",
                    b.available, -corvanto::i128(payload.units) > INT64_MAX ? INT64_MAX : -payload.units)));
  return Drafts{draft(std::nullopt, records::LoyaltyAdjustedPayload{
                                        util::uuid_v7(), payload.customer_id, payload.program_id,
                                        payload.units, reason, ctx.actor(), ctx.business_date})};
}

Result<Drafts> claim(Context& ctx, const records::LoyaltyClaimPayload& payload) {
  struct Head {
    std::string status, business_date;
    std::optional<std::string> customer_id;
  };
  const auto head = TRY(db::guard([&]() -> std::optional<Head> {
    SQLite::Statement q(ctx.conn,
                        "SELECT status, business_date, customer_id FROM orders WHERE id = ?1");
    q.bind(1, payload.order_id);
    if (!q.executeStep()) return std::nullopt;
    std::optional<std::string> customer;
    if (!q.getColumn(2).isNull()) customer = q.getColumn(2).getString();
    return Head{q.getColumn(0).getString(), q.getColumn(1).getString(), customer};
  }));
  if (!head)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order {} not found", payload.order_id)));
  if (head->status != "closed")
    return std::unexpected(illegal_state(
        fmt::format("Only a closed order is claimed; this one is {}.", head->status)));
  if (head->customer_id && *head->customer_id != payload.customer_id)
    return std::unexpected(illegal_state("This order was someone else's."));
  std::int64_t window = 0;
  if (auto stored = TRY(config::read(ctx.conn, config::row::loyalty_claim_window_days)))
    window = std::max<std::int64_t>(claim_window(*stored).value_or(0), 0);
  const auto age = util::days_between(head->business_date, ctx.business_date);
  if (!age || *age > window) return std::unexpected(illegal_state("That order is too old to claim."));
  auto drafts = TRY(earn_drafts(ctx, payload.order_id, payload.customer_id, head->business_date,
                                ctx.actor()));
  if (drafts.empty())
    return std::unexpected(illegal_state(
        "Nothing to earn: not a member, already earned, or nothing on it earns."));
  return drafts;
}

Result<Drafts> sweep(Context& ctx) {
  TRY(require_loyalty_on(ctx.conn));
  const std::string& today = ctx.business_date;
  const bool shared = TRY(loyalty_shared(ctx.conn));
  Drafts drafts;
  std::map<std::string, std::vector<TierOverride>> moved;
  for (const auto& program : TRY(config::loyalty_programs(ctx.conn))) {
    std::optional<std::string> cutoff;
    if (program.expiry_months && *program.expiry_months > 0 && !shared)
      cutoff = corvanto::loyalty::expiry_cutoff(today, *program.expiry_months);
    if (!cutoff && program.tiers.empty()) continue;
    const auto members = TRY(db::guard([&] {
      SQLite::Statement q(ctx.conn,
                          "SELECT customer_id FROM loyalty_members WHERE program_id = ?1 AND "
                          "left_at IS NULL ORDER BY customer_id");
      q.bind(1, program.id);
      std::vector<std::string> ids;
      while (q.executeStep()) ids.push_back(q.getColumn(0).getString());
      return ids;
    }));
    for (const auto& member : members) {
      if (cutoff) {
        const std::int64_t n =
            TRY(corvanto::loyalty::expirable(ctx.conn, member, program.id, *cutoff));
        if (n > 0)
          drafts.push_back(draft(std::nullopt, records::LoyaltyExpiredPayload{
                                                   util::uuid_v7(), member, program.id, -n,
                                                   *cutoff, today}));
      }
      auto change = TRY(tier_change(ctx, member, program, 0, std::nullopt, "sweep"));
      if (!change) continue;
      if (auto group = TRY(tier_group_draft(ctx.conn, program, *change, ctx.actor())))
        drafts.push_back(std::move(*group));
      moved[member].push_back({program.id, change->tier_id});
      drafts.push_back(draft(std::nullopt, *change));
    }
  }
  for (const auto& [customer, changes] : moved) {
    const auto open = TRY(open_orders_of(ctx.conn, customer, std::nullopt));
    for (auto& d : TRY(tier_discount_drafts(ctx.conn, customer, open, changes)))
      drafts.push_back(std::move(d));
  }
  return drafts;
}

}  // namespace corvanto::engine::loyalty
