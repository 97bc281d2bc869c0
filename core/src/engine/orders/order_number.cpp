/*
 * Works out the short number for a date's next order: mint counts the orders numbered so far,
 * multiplier_for picks the date's scramble and number_at applies it. The static_assert stops the
 * build when a multiplier in the table would make numbers repeat early.
 */
#include "engine/orders/order_number.hpp"

#include <string>

#include <SQLiteCpp/Statement.h>

#include "util/try.hpp"
#include "db/statement_cache.hpp"

namespace corvanto::order_number {

namespace {

constexpr bool coprime_with_9000(std::int64_t m) { return m % 2 != 0 && m % 3 != 0 && m % 5 != 0; }

constexpr bool multipliers_fit() {
  for (std::int64_t m : kMultipliers)
    if (m < 2 || m > 899 || !coprime_with_9000(m)) return false;
  return true;
}
static_assert(multipliers_fit(), "every multiplier must be 2..899 and share no factor with 9000");

constexpr std::int64_t kShortRange = 900;
constexpr std::int64_t kLongRange = 9000;

}  // namespace

std::int64_t multiplier_for(std::string_view business_date) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : business_date) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return kMultipliers[hash % kMultipliers.size()];
}

// With multiplier 211, n = 1 gives 311 and n = 900 gives 100, as the product leaves no remainder.
// The long range starts afresh, so n = 901 gives 1211.
std::int64_t number_at(std::int64_t n, std::int64_t multiplier) {
  if (n <= kShortRange) return (n * multiplier) % kShortRange + 100;
  return ((n - kShortRange) * multiplier) % kLongRange + 1000;
}

db::Result<std::int64_t> mint(SQLite::Database& conn, std::string_view business_date) {
  auto numbered = TRY(db::guard([&] {
    db::KeptStatement q_kept(
        conn,
        "SELECT numbered FROM order_number_counts WHERE business_date = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(business_date));
    // A date with no row yet counts as zero, so its first order is n = 1.
    return q.executeStep() ? q.getColumn(0).getInt64() : std::int64_t{0};
  }));
  return number_at(numbered + 1, multiplier_for(business_date));
}

}  // namespace corvanto::order_number
