#pragma once
// Making an open order VAT exempt and taking the exemption back. Each handler reads only (apart
// from an approver's PIN attempt) and returns its drafts for the engine to store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/order_change.hpp"

namespace corvanto::engine::lines {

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

Result<Drafts> order_apply_vat_exemption(
    Context& ctx, const records::OrderApplyVatExemptionPayload& payload);
Result<Drafts> order_remove_vat_exemption(
    Context& ctx, const records::OrderRemoveVatExemptionPayload& payload);

}  // namespace corvanto::engine::lines
