#pragma once
// Discounts on a line or on the whole order. Each handler reads only (apart from an approver's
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

namespace corvanto::engine::lines {

// One "discount.applied" for the payload's order / one "discount.removed" for the discount's.
Result<Drafts> discount_apply(Context& ctx, const records::DiscountApplyPayload& payload);
Result<Drafts> discount_remove(Context& ctx, const records::DiscountRemovePayload& payload);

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

// A reward's discount leaves with the line it comes off (voided or removed): its hold is then
// released, not redeemed when the order closes. One "discount.removed" each.
Result<Drafts> rewards_leaving_with(SQLite::Database& conn, std::string_view order_id,
                                    std::string_view order_item_id);

}  // namespace corvanto::engine::lines
