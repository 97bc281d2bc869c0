#pragma once
// The line context: every command on one existing order line loads the line through it, so the
// refusals for an unknown line, a line of an order that is no longer open and a share of a split
// bill read the same everywhere, and an order split into checks refuses every line command alike.
// Also the check that keeps a line above its own discounts and the order above its order-level
// discounts whenever a line's total changes.
#include <cstdint>
#include <optional>
#include <span>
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

// Reads only; does not judge the line's status. The line of an order split into checks is refused
// (orders::refuse_while_split_into_checks).
Result<ItemCtx> require_item_on_open_order(SQLite::Database& conn, std::string_view order_item_id);

// One line's total before and after a command. No total after: the line leaves the order (voided,
// comped or removed) and takes its own discounts along. A line the command adds has no row yet
// and a total of 0 before.
struct LineTotalChange {
  std::string_view order_item_id;
  std::int64_t before = 0;
  std::optional<std::int64_t> after;
};

// The one check of every command that changes what an order's lines come to (adding, modifiers,
// quantity, splitting, re-weighing, comping, voiding, removing, a VAT restamp) and of a new
// discount: afterwards no line's discounts exceed its total, and the order-level discounts, with
// `new_order_discount`, do not exceed the live lines net of their own discounts plus the fixed
// charges, which is all an order discount can take off. Nothing is read when no line shrinks and
// no discount is added.
//   INVARIANT "line discount of <d> exceeds the changed line total <t>; remove the discount first"
//   INVARIANT "order discount of <d> exceeds what the order's lines and charges would come to
//             (<v>); remove the discount first"
//   INVARIANT "order discounts of <d> would exceed what the order's lines and charges come to
//             (<v>)" (a new order discount)
Result<void> refuse_discounts_above_lines(SQLite::Database& conn, std::string_view order_id,
                                          std::span<const LineTotalChange> changes,
                                          std::int64_t new_order_discount = 0);
Result<void> refuse_discounts_above_lines(SQLite::Database& conn, std::string_view order_id,
                                          const LineTotalChange& change);

}  // namespace corvanto::engine::lines
