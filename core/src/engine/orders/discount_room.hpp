#pragma once
// The one check that keeps an order's discounts within what its lines and charges come to, called
// by every command that changes a line's total, adds a discount, or strikes or swaps the charges
// an order discount can take from.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"

namespace corvanto::engine::orders {

// One line's total before and after a command. No total after: the line leaves the order (voided,
// comped or removed) and takes its own discounts along. A line the command adds has no row yet
// and a total of 0 before.
struct LineTotalChange {
  std::string_view order_item_id;
  std::int64_t before = 0;
  std::optional<std::int64_t> after;
};

// What else the command changes besides line totals.
struct RoomChange {
  std::int64_t new_order_discount = 0;  // a discount being added to the whole order
  std::int64_t fixed_charges = 0;       // the fixed charges after, less before
};

// Whether a charge counts in what an order discount can take: a live fixed charge-kind one.
// Percent charges shrink as discounts grow, and a payment's fee is not the order's to discount.
bool counts_in_discount_room(std::string_view kind, std::string_view basis);

// Afterwards no line's discounts exceed its total, and the order-level discounts, with a new
// one, do not exceed the live lines net of their own discounts plus the fixed charges, which is
// all an order discount can take off. Nothing is read when no line shrinks, no charge goes and no
// discount is added.
//   INVARIANT "line discount of <d> exceeds the changed line total <t>; remove the discount first"
//   INVARIANT "order discount of <d> exceeds what the order's lines and charges would come to
//             (<v>); remove the discount first"
//   INVARIANT "order discounts of <d> would exceed what the order's lines and charges come to
//             (<v>)" (a new order discount)
Result<void> refuse_discounts_above_lines(SQLite::Database& conn, std::string_view order_id,
                                          std::span<const LineTotalChange> changes,
                                          RoomChange also = {});
Result<void> refuse_discounts_above_lines(SQLite::Database& conn, std::string_view order_id,
                                          const LineTotalChange& change);

}  // namespace corvanto::engine::orders
