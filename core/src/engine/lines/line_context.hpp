#pragma once
// The line context: every command on one existing order line loads the line through it, so the
// refusals for an unknown line, a line of an order that is no longer open and a share of a split
// bill read the same everywhere, and an order split into checks refuses every line command alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "engine/orders/orders.hpp"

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

// Reads only; does not judge the line's status. The line of an order split into checks is refused
// (orders::refuse_while_split_into_checks).
Result<ItemCtx> require_item_on_open_order(SQLite::Database& conn, std::string_view order_item_id);

// The check every command that changes what an order's lines come to calls (adding, modifiers,
// quantity, splitting, re-weighing, comping, voiding, removing, a VAT restamp): it lives with the
// order, since striking a charge and changing the order's type answer to it too.
using orders::LineTotalChange;
using orders::refuse_discounts_above_lines;

}  // namespace corvanto::engine::lines
