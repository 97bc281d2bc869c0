/*
 * Checks guest counts and makes sure that per-guest charges multiplied by them stay within the
 * money range. Both cover checks reduce their charges to a list of unit amounts and share one
 * checked sum; neither tests the count's own bounds, which require_guest_count does separately.
 */
#include "engine/orders/guests.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "queries/order_parts.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::engine::orders {

namespace {

// With 4 guests and units of 250 and 100 the sum goes 1000, then 1400. The total is discarded,
// since only its staying in range matters; no units at all passes.
Result<void> require_per_guest_sum(std::span<const std::int64_t> unit_amounts,
                                   std::int64_t guests) {
  std::int64_t sum = 0;
  for (const std::int64_t unit : unit_amounts) {
    auto cover = util::money::checked_mul(unit, guests);
    // An overflowing product is carried on as none, so the single test below catches both kinds of
    // overflow.
    auto next = cover ? util::money::checked_add(sum, *cover) : std::nullopt;
    if (!next) return std::unexpected(invariant("order total is too large to be money"));
    sum = *next;
  }
  return {};
}

std::vector<std::int64_t> per_guest_units(std::span<const records::StampedCharge> charges) {
  std::vector<std::int64_t> units;
  for (const auto& charge : charges)
    if (charge.basis == "fixed_per_guest") units.push_back(charge.amount_minor.value_or(0));
  return units;
}

}  // namespace

Result<void> require_guest_count(const std::optional<std::int64_t>& count, std::string_view what) {
  if (!count) return {};
  if (*count <= 0) return std::unexpected(invariant(fmt::format("{} must be positive", what)));
  if (*count > max_guests)
    return std::unexpected(invariant(fmt::format("{} must be at most {}", what, max_guests)));
  return {};
}

Result<void> require_covers_are_money(std::span<const records::StampedCharge> charges,
                                      std::int64_t guests) {
  return require_per_guest_sum(per_guest_units(charges), guests);
}

Result<void> require_covers_are_money(SQLite::Database& conn, std::string_view order_id,
                                      std::int64_t guests,
                                      std::span<const records::StampedCharge> added) {
  std::vector<std::int64_t> units = per_guest_units(added);
  // Removed charges are not skipped here, so they too can make a count fail.
  for (const auto& charge : TRY(queries::order_charges(conn, std::string(order_id))))
    if (charge.basis == "fixed_per_guest") units.push_back(charge.unit_amount_minor.value_or(0));
  return require_per_guest_sum(units, guests);
}

}  // namespace corvanto::engine::orders
