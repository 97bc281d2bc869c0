#pragma once
// What staff take off an open order: comping or voiding a line, discounts on a line or on the
// whole order, and making the order VAT exempt. Each handler reads only (apart from an approver's
// PIN attempt) and returns one draft for the engine to store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/lines.hpp"
#include "records/order_change.hpp"

namespace corvanto::engine::items {

using AdjustDrafts = std::vector<records::EventDraft>;

// One "item.comped" / "item.voided" for the line's order.
Result<AdjustDrafts> item_comp(Context& ctx, const records::ItemCompPayload& payload);
Result<AdjustDrafts> item_void(Context& ctx, const records::ItemVoidPayload& payload);

// One "discount.applied" for the payload's order / one "discount.removed" for the discount's.
Result<AdjustDrafts> discount_apply(Context& ctx, const records::DiscountApplyPayload& payload);
Result<AdjustDrafts> discount_remove(Context& ctx, const records::DiscountRemovePayload& payload);

struct ResolvedDiscount {
  std::int64_t amount = 0;  // what the new discount takes off
  std::int64_t taken = 0;   // the active discounts already at the same place
  bool operator==(const ResolvedDiscount&) const = default;
};

// The amount a discount of `kind` and `value` comes to on the line (or, without one, the whole
// order), never more than is left there. Reads only; the caller checks that `value` is above 0.
Result<ResolvedDiscount> resolve_discount(SQLite::Database& conn, std::string_view order_id,
                                          const std::optional<std::string>& order_item_id,
                                          records::DiscountKind kind, std::int64_t value);

// The active discounts of one line.
db::Result<std::int64_t> item_discounts(SQLite::Database& conn, std::string_view order_item_id);
// The order's active discounts that still count: on the whole order, or on a line neither voided
// nor comped.
db::Result<std::int64_t> order_discounts(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::engine::items

namespace corvanto::engine::vat_exemption {

using ExemptionDrafts = std::vector<records::EventDraft>;

// A live line (any status but "voided") as an exemption restamps it.
struct ExemptLine {
  std::string id;
  std::optional<std::int64_t> rate_bp;  // the line's own rate
  std::int64_t unit_price = 0;          // with its modifiers' deltas
  std::int64_t qty_milli = 0;
  std::int64_t price_basis = 1;
  std::int64_t stored_total = 0;
  std::int64_t discounts = 0;  // its active discounts
  // The stored total, when it is not what price, quantity and basis give (a price set by hand).
  std::optional<std::int64_t> given_total;
  bool operator==(const ExemptLine&) const = default;
};

// The order's live lines by creation, then id.
Result<std::vector<ExemptLine>> live_lines(SQLite::Database& conn, std::string_view order_id);
// Refuses an order that has checks, has child orders, or is a child of one.
Result<void> refuse_on_split_order(SQLite::Database& conn, std::string_view order_id);

Result<ExemptionDrafts> order_apply_vat_exemption(
    Context& ctx, const records::OrderApplyVatExemptionPayload& payload);
Result<ExemptionDrafts> order_remove_vat_exemption(
    Context& ctx, const records::OrderRemoveVatExemptionPayload& payload);

}  // namespace corvanto::engine::vat_exemption
