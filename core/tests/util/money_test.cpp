/*
 * Pins the integer money helpers to exact results at the edges of 64 bits: checked and bounded
 * arithmetic, the division rules, percentages in basis points, and taking VAT out of a gross
 * amount. Helpers that can refuse an input return an empty optional, compared here with
 * std::nullopt. The two tables send each row through the same calls, so a new rounding case needs
 * just a row.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "util/money.hpp"

namespace money = corvanto::util::money;

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
using Maybe = std::optional<std::int64_t>;
}  // namespace

TEST(Money, CheckedArithmeticRefusesOverflow) {
  EXPECT_EQ(money::checked_add(kMax, 1), std::nullopt);
  EXPECT_EQ(money::checked_add(kMin, -1), std::nullopt);
  EXPECT_EQ(money::checked_add(kMax, kMin), Maybe{-1});
  EXPECT_EQ(money::checked_sub(kMin, 1), std::nullopt);
  // Zero minus kMin would be 2^63, one more than kMax, so this must be refused although one
  // operand is zero.
  EXPECT_EQ(money::checked_sub(0, kMin), std::nullopt);
  EXPECT_EQ(money::checked_mul(kMin, -1), std::nullopt);
  // 2^32 times 2^31 is 2^63, one past kMax, while its negative on the next line is exactly kMin
  // and fits.
  EXPECT_EQ(money::checked_mul(std::int64_t{1} << 32, std::int64_t{1} << 31), std::nullopt);
  EXPECT_EQ(money::checked_mul(-(std::int64_t{1} << 32), std::int64_t{1} << 31), Maybe{kMin});
  // The running sum is checked, not only the total.
  EXPECT_EQ(money::checked_sum(std::vector<std::int64_t>{kMax, 1, -1}), std::nullopt);
  EXPECT_EQ(money::checked_sum(std::vector<std::int64_t>{kMax, -1, 1}), Maybe{kMax});
}

TEST(Money, BoundedSumsStopBelowTwoToTheFiftyThird) {
  // The bound is symmetric: kTop and -kTop are both allowed, and one step beyond either is
  // refused.
  constexpr std::int64_t kTop = (std::int64_t{1} << 53) - 1;
  EXPECT_EQ(money::bounded_add(kTop - 1, 1), Maybe{kTop});
  EXPECT_EQ(money::bounded_add(kTop, 1), std::nullopt);
  EXPECT_EQ(money::bounded_add(-kTop, -1), std::nullopt);
  EXPECT_EQ(money::bounded_add(kTop, -kTop), Maybe{0});
  EXPECT_EQ(money::bounded_add(kMax, 1), std::nullopt);
  EXPECT_FALSE(money::within_bound(kMin));
}

TEST(Money, RoundingRulesAtHalvesAndBelowZero) {
  struct Case {
    std::int64_t p, d;
    Maybe half_away;
    std::int64_t half_up, floor;
  };
  // Columns are p, d, half away from zero, half up, floor. For -15 over 10, exactly -1.5, they
  // give -2, -1 and -2.
  const Case cases[] = {
      {5, 10, 1, 1, 0},      {-5, 10, -1, 0, -1},   {15, 10, 2, 2, 1},
      {-15, 10, -2, -1, -2}, {14, 10, 1, 1, 1},     {-14, 10, -1, -1, -2},
      {16, 10, 2, 2, 1},     {-16, 10, -2, -2, -2}, {2, 3, 1, 1, 0},
      {-2, 3, -1, -1, -1},   {0, 7, 0, 0, 0},       {kMax, 2, std::nullopt, kMax / 2 + 1, kMax / 2},
      // Negative exact halves of the smallest step: -0.5 and -1.5 go away from zero too.
      {-1, 2, -1, 0, -1},    {-3, 2, -2, -1, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(money::div_half_away(c.p, c.d), c.half_away) << c.p << "/" << c.d;
    EXPECT_EQ(money::div_half_up(c.p, c.d), c.half_up) << c.p << "/" << c.d;
    EXPECT_EQ(money::div_floor(c.p, c.d), c.floor) << c.p << "/" << c.d;
  }
  // Adding half the divisor is checked on both sides of zero.
  EXPECT_EQ(money::div_half_away(kMin, 2), std::nullopt);
  // A divisor of 1 has no half to add, so kMax comes back unchanged, whereas kMax over 2 in the
  // table is refused.
  EXPECT_EQ(money::div_half_away(kMax, 1), Maybe{kMax});
  EXPECT_EQ(money::div_floor(-7, -2), 3);
  EXPECT_EQ(money::div_floor(7, -2), -4);
}

TEST(Money, PercentRule) {
  EXPECT_EQ(money::percent_of(250, 100), 3);  // 2.5 rounds up
  EXPECT_EQ(money::percent_of(249, 100), 2);
  // Half a unit is the turning point: 5000 of 10000 gives 0.5 and becomes 1, 4999 gives 0.4999 and
  // becomes 0.
  EXPECT_EQ(money::percent_of(1, 5000), 1);
  EXPECT_EQ(money::percent_of(1, 4999), 0);
  EXPECT_EQ(money::percent_of(kMax, 10000), kMax);  // the product needs 128 bits
  EXPECT_EQ(money::percent_of(kMax, 5000), kMax / 2 + 1);
}

TEST(Money, VatOutOfGrossAtLargeAmounts) {
  struct Case {
    std::int64_t gross, rate_bp, net;
  };
  // The net is gross * 10000 / (10000 + rate_bp): 1200 at 2000 is 12000000 / 12000 = 1000. A zero
  // or negative rate leaves the gross as it is.
  const Case cases[] = {
      {1200, 2000, 1000},
      // Exact halves go away from zero whether the lower whole is even or odd.
      {21, 10000, 11},  // 10.5
      {-21, 10000, -11},
      {23, 10000, 12},  // 11.5
      {-23, 10000, -12},
      {3, 2000, 3},  // 2.5
      {-3, 2000, -3},
      {9, 2000, 8},  // 7.5
      {-9, 2000, -8},
      {600000000000000003, 2000, 500000000000000003},  // ...2.5
      {-600000000000000003, 2000, -500000000000000003},
      {1050, 0, 1050},
      {1050, -100, 1050},
      {kMax, 1, 9222449791875588248},
      {kMin, 1, -9222449791875588249},
      {kMax, 10000, 4611686018427387904},
      {kMin, 10000, -4611686018427387904},
      {kMax, kMax, 10000},
      {kMin, kMax, -10000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(money::net_of_vat(c.gross, c.rate_bp), c.net) << c.gross << " at " << c.rate_bp;
}
