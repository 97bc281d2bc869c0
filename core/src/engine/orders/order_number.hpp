#pragma once
// Order numbers: the short number guests and the kitchen call an order by. They restart every
// business date and are handed out scrambled: the n-th numbered order of a date gets
// (n × m) mod 900 + 100 while n ≤ 900, then ((n − 900) × m) mod 9000 + 1000, where m is the
// date's multiplier. Because every multiplier shares no factor with 9000 (nor with 900), each
// range is used up without a repeat before any number comes round again.
//
// Minting only reads; the number is taken by storing the event that carries it, in the same
// transaction as the count was read in, so a refused command uses none up.
#include <array>
#include <cstdint>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::order_number {

// The same on every device: changing one reshuffles the numbers of every later day.
inline constexpr std::array<std::int64_t, 16> kMultipliers{
    211, 307, 401, 499, 577, 613, 709, 797, 823, 887, 101, 127, 163, 241, 337, 443};

// The date's multiplier: FNV-1a (64-bit) of the date text's bytes, modulo 16.
std::int64_t multiplier_for(std::string_view business_date);

// The number of the n-th numbered order (n from 1) under multiplier m.
std::int64_t number_at(std::int64_t n, std::int64_t multiplier);

// The next number of the business date: one more than the numbered orders it already has, of
// every status.
db::Result<std::int64_t> mint(SQLite::Database& conn, std::string_view business_date);

}  // namespace corvanto::order_number
