#pragma once
// The line context: every command on one existing order line loads the line through it, so the
// refusals for an unknown line, a line of an order that is no longer open and a share of a split
// bill read the same everywhere. Also the check that keeps an order's total from going below its
// order-level discounts when a line shrinks or leaves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"

namespace corvanto::engine::lines {

// Built for one command, never stored.
struct ItemCtx {
  std::string order_id;
  std::string status;
  std::optional<std::string> measure;  // set on a line sold by weight or measure
  std::int64_t unit_price_minor = 0;   // without modifiers
  std::int64_t line_total_minor = 0;
  std::int64_t modifier_delta_minor = 0;
  std::int64_t price_basis = 1;  // units of the measure the unit price is for
  bool operator==(const ItemCtx&) const = default;
};

// Reads only; does not judge the line's status.
Result<ItemCtx> require_item_on_open_order(SQLite::Database& conn, std::string_view order_item_id);

// Refuses a change that would leave the order's live lines (net of their own discounts) plus its
// fixed charges below its live order-level discounts. `new_line_total` is the line's total
// afterwards; none when it leaves the order (voided, comped or removed), which takes its own
// discounts along.
Result<void> refuse_below_order_discounts(SQLite::Database& conn, const ItemCtx& line,
                                          std::string_view order_item_id,
                                          std::optional<std::int64_t> new_line_total);

}  // namespace corvanto::engine::lines
