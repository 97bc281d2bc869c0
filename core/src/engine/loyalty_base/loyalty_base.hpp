#pragma once
// What the order, payment, split and customer domains ask of loyalty, and the pieces the loyalty
// commands share: the units an order's customer earns when it closes, the share taken back when
// money goes back or the order is reopened (with the reward costs a refund gives back), whether a
// reward keeps an order from being split, and the tier a member stands in with the discount and
// customer group that follow from it. Every "now" and business date comes from the context.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/loyalty.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/loyalty.hpp"

namespace corvanto::engine::loyalty {

// --- Shared guards --------------------------------------------------------------------------

// "the Loyalty module is switched off for this venue" unless loyalty is on.
Result<void> require_loyalty_on(SQLite::Database& conn);
// The configured programme with the id, active or not; NOT_FOUND "no loyalty program <id>".
Result<config::LoyaltyProgram> require_program(SQLite::Database& conn, const std::string& id);
// ILLEGAL_STATE "That customer is not a member of this program." without a current membership.
Result<void> require_member(SQLite::Database& conn, const std::string& customer_id,
                            const std::string& program_id);
// The reason trimmed; INVARIANT "Give a reason." when nothing is left.
Result<std::string> required_reason(std::string_view reason);
// Only while both "loyalty.source" and "customers.source" hold exactly "backoffice".
Result<bool> loyalty_shared(SQLite::Database& conn);
// The customer's open orders but `except`, by id.
Result<std::vector<std::string>> open_orders_of(SQLite::Database& conn,
                                                const std::string& customer_id,
                                                const std::optional<std::string>& except);

// --- Tiers ----------------------------------------------------------------------------------

// A tier decided in this command but not stored yet: none is out of every tier.
struct TierOverride {
  std::string program_id;
  std::optional<std::string> tier_id;
};

// The tier the member's measure reaches, when it differs from the stored one. `extra_units`
// counts the earning being recorded (drafts of this command are not applied yet).
Result<std::optional<records::LoyaltyTierChangedPayload>> tier_change(
    Context& ctx, const std::string& customer_id, const config::LoyaltyProgram& program,
    std::int64_t extra_units, const std::optional<std::string>& extra_visit, std::string cause);
// "customer.updated" moving the customer into the new tier's group, or out of the old tier's
// group while it still holds it; none when nothing moves.
Result<std::optional<records::EventDraft>> tier_group_draft(
    SQLite::Database& conn, const config::LoyaltyProgram& program,
    const records::LoyaltyTierChangedPayload& change, const std::string& staff_id);
// One "order.tier_discount_set" per order whose tier discount is to change, in the given order.
// A discount is never added or changed once the order has a tender; it is still taken off.
Result<std::vector<records::EventDraft>> tier_discount_drafts(
    SQLite::Database& conn, const std::optional<std::string>& customer_id,
    const std::vector<std::string>& order_ids, const std::vector<TierOverride>& overrides);

// --- Earning --------------------------------------------------------------------------------

// Credits the customer for the order in every active programme the customer belongs to where
// the order has not earned yet, with the tier moves that follow. `order_total`, when given, is the
// order's total as it stands (see valued_lines).
Result<std::vector<records::EventDraft>> earn_drafts(
    Context& ctx, const std::string& order_id, const std::string& customer_id,
    const std::string& business_date, const std::optional<std::string>& claimed_by,
    std::optional<std::int64_t> order_total = std::nullopt);
// None while loyalty is off or the order has no customer. `order_total`: the closing order's total
// as the close read it.
Result<std::vector<records::EventDraft>> earn_at_close(Context& ctx, std::string_view order_id,
                                                       std::int64_t order_total);

// --- Reversals ------------------------------------------------------------------------------

struct EarnedOn {
  std::string customer_id;
  std::string program_id;
  std::int64_t earned = 0;    // less what reopening took back
  std::int64_t reversed = 0;  // by refunds and returns, as a positive count
};
Result<std::vector<EarnedOn>> earned_on(SQLite::Database& conn, const std::string& order_id);

// The refunded share of what the order earned, cumulatively (`cause` "refund" or "return"), and
// the same share of the reward costs the order redeemed, given back; `refunded_now` is the money
// of the refund being made, net of cash rounding.
Result<std::vector<records::EventDraft>> reverse_for_refund(Context& ctx,
                                                            std::string_view order_id,
                                                            std::int64_t refunded_now,
                                                            std::string_view cause);

// One "loyalty.reversed" draft (cause "reopened") per customer and programme that still holds
// units earned on the order; none when nothing is to be taken back.
Result<std::vector<records::EventDraft>> reverse_for_reopen(Context& ctx,
                                                            std::string_view order_id);

// A reward redeemed on an order belongs to one guest, so the order is not divided while the
// reward's discount is in force: ILLEGAL_STATE while a loyalty hold on the order is tied to a
// discount that is not removed.
Result<void> refuse_split_with_reward(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::engine::loyalty
