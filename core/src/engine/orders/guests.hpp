#pragma once
// The one rule for a guest count (an order's guests, a child order's, a check's covers): given,
// it is at least 1 and at most `max_guests`, and the per-guest charges it multiplies stay money.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/stamped.hpp"

namespace corvanto::engine::orders {

// More guests than any dining room seats: a count beyond it is a slip of the keypad or hostile
// input, and it would multiply every per-guest charge out of the money range.
inline constexpr std::int64_t max_guests = 10'000;

// INVARIANT "<what> must be positive" below 1, "<what> must be at most 10000" above the bound;
// none passes.
Result<void> require_guest_count(const std::optional<std::int64_t>& count,
                                 std::string_view what = "guestCount");

// The per-guest charges among `charges`, each times `guests`, and their sum, formed with checked
// arithmetic: "order total is too large to be money" (INVARIANT) when any leaves the range.
Result<void> require_covers_are_money(std::span<const records::StampedCharge> charges,
                                      std::int64_t guests);
// The same over the order's stored charges (removed ones included) and those about to be added.
Result<void> require_covers_are_money(SQLite::Database& conn, std::string_view order_id,
                                      std::int64_t guests,
                                      std::span<const records::StampedCharge> added = {});

}  // namespace corvanto::engine::orders
