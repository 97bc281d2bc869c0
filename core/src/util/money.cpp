/*
 * Integer arithmetic for amounts: the checked functions turn overflow into an empty optional, and
 * the rounding ones add half the divisor before dividing. They differ in how they treat negative
 * values, so they are not interchangeable.
 */
#include "util/money.hpp"

namespace corvanto::util::money {

std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

std::optional<std::int64_t> bounded_add(std::int64_t a, std::int64_t b) {
  const auto sum = checked_add(a, b);
  if (!sum || !within_bound(*sum)) return std::nullopt;
  return sum;
}

std::optional<std::int64_t> checked_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
  return out;
}

std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

std::optional<std::int64_t> checked_sum(std::span<const std::int64_t> amounts) {
  std::int64_t sum = 0;
  for (std::int64_t amount : amounts) {
    // Order matters: INT64_MAX, 1, -1 gives none although the full total would fit.
    auto next = checked_add(sum, amount);
    if (!next) return std::nullopt;
    sum = *next;
  }
  return sum;
}

// For -5 / 2, half is 1, away is 6, and 6 / 2 negated gives -3.
std::optional<std::int64_t> div_half_away(std::int64_t p, std::int64_t d) {
  const std::int64_t half = d / 2;
  if (p >= 0) {
    auto up = checked_add(p, half);
    if (!up) return std::nullopt;
    return *up / d;
  }
  // Negated at the end so that the magnitude, not the value, is rounded.
  auto away = checked_sub(half, p);
  if (!away) return std::nullopt;
  return -(*away / d);
}

i128 div_floor(i128 a, i128 b) {
  i128 q = a / b;
  // Division truncates towards zero, so an inexact negative quotient is one too high: -7 / 2 gives
  // -3, corrected to -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// -5 / 2 becomes the floor of -4 / 2, which is -2, where `div_half_away` gives -3.
i128 div_half_up(i128 p, i128 d) { return div_floor(p + d / 2, d); }

std::int64_t percent_of(std::int64_t base, std::int64_t bp) {
  return static_cast<std::int64_t>((static_cast<i128>(base) * bp + full_bp / 2) / full_bp);
}

std::int64_t net_of_vat(std::int64_t gross, std::int64_t rate_bp) {
  if (rate_bp <= 0) return gross;
  const i128 divisor = static_cast<i128>(full_bp) + rate_bp;
  // Widened before negating, since the magnitude of INT64_MIN does not fit in 64 bits.
  const i128 magnitude = gross < 0 ? -static_cast<i128>(gross) : static_cast<i128>(gross);
  const i128 net = (magnitude * full_bp + divisor / 2) / divisor;
  // |net| <= |gross|, so the result fits again.
  return static_cast<std::int64_t>(gross < 0 ? -net : net);
}

}  // namespace corvanto::util::money
