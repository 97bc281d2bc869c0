#pragma once
// Money: int64 minor units, quantities in thousandths, rates in basis points. Arithmetic is
// checked (an overflow is refused, never wrapped) and a product that must not wrap before it is
// divided back down is formed in 128 bits.
//
// Rounding. Each rule is defined here once under its own name, and they really differ, so a
// caller names the one its amount is defined by:
//   - half away from zero: line totals, VAT taken out of a gross amount;
//   - half up (towards positive infinity), through the floor: price list adjustments;
//   - the percent rule, (base × bp + 5000) / 10000 with truncating division: surcharges and
//     percent discounts, whose base and rate are never negative (it rounds half up there, and
//     is kept literal so that it also agrees with the same formula in SQL);
//   - floor: the largest whole number not above the quotient.
#include <cstdint>
#include <optional>
#include <span>

#include "util/int128.hpp"

namespace corvanto::util::money {

inline constexpr std::int64_t full_bp = 10'000;  // 100 %

// Money's bound: a figure every reader holds exactly, a JSON number on any device included, has a
// magnitude below 2^53. What comes in is refused from here, and so is a stored sum that would
// reach it.
inline constexpr std::int64_t bound = std::int64_t{1} << 53;
constexpr bool within_bound(std::int64_t amount) { return amount > -bound && amount < bound; }
// a + b, none when the sum reaches the bound (or leaves 64 bits).
std::optional<std::int64_t> bounded_add(std::int64_t a, std::int64_t b);

// None on overflow.
std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b);
std::optional<std::int64_t> checked_sub(std::int64_t a, std::int64_t b);
std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b);
// Left to right from 0; none when a running sum overflows.
std::optional<std::int64_t> checked_sum(std::span<const std::int64_t> amounts);

// p / d rounded half away from zero (d > 0): (p + ⌊d/2⌋) / d for p ≥ 0, −((⌊d/2⌋ − p) / d) below,
// with truncating division; none when adding half the divisor overflows.
std::optional<std::int64_t> div_half_away(std::int64_t p, std::int64_t d);
// ⌊a / b⌋ (b ≠ 0).
i128 div_floor(i128 a, i128 b);
// p / d rounded half up (d > 0): ⌊(p + ⌊d/2⌋) / d⌋.
i128 div_half_up(i128 p, i128 d);
// The percent rule: (base × bp + 5000) / 10000, the product in 128 bits, the division truncating.
// For 0 ≤ bp ≤ 10000 the result fits 64 bits.
std::int64_t percent_of(std::int64_t base, std::int64_t bp);
// VAT out of a gross amount: gross × 10000 / (10000 + rate) rounded half away from zero, the
// product in 128 bits so that no 64-bit amount overflows. A rate of 0 or below leaves it as is.
std::int64_t net_of_vat(std::int64_t gross, std::int64_t rate_bp);

}  // namespace corvanto::util::money
