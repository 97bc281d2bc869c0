// Apportioning money over weights: the parts always add up to the total, the leftover goes by
// position, and no product of 64-bit values overflows.
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "engine/split/apportion.hpp"
#include "util/int128.hpp"

namespace corvanto::split {
namespace {

struct Case {
  std::int64_t total;
  std::vector<std::int64_t> weights;
  std::vector<std::int64_t> parts;
};

TEST(Apportion, DividesByWeightAndHandsTheLeftoverOutByPosition) {
  constexpr std::int64_t q = 1'000'000'000'000'000'000;
  const Case cases[] = {
      {100, {1, 1, 1}, {34, 33, 33}},
      {1001, {1, 1}, {501, 500}},
      {99, {2, 0, 1}, {66, 0, 33}},
      {1, {5, 5, 5}, {1, 0, 0}},
      {5, {0, 1, 1}, {1, 2, 2}},  // a zero weight still takes the first leftover unit
      {7, {0, 0, 0}, {3, 2, 2}},  // weights adding up to zero share evenly
      {0, {3, 9, 1}, {0, 0, 0}},
      {-101, {1000, 1000}, {-51, -50}},
      {-7, {0, 0, 0}, {-3, -2, -2}},
      {9 * q, {q, q}, {9 * q / 2, 9 * q / 2}},
      {INT64_MAX, {INT64_MAX, 1}, {INT64_MAX, 0}},
      {INT64_MIN, {1, 1}, {INT64_MIN / 2, INT64_MIN / 2}},
      {42, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apportion(c.total, c.weights), c.parts) << c.total << " over " << c.weights.size();
  }
}

TEST(Apportion, PartsAddUpAndANegatedTotalGivesNegatedParts) {
  const std::vector<std::vector<std::int64_t>> weight_lists = {
      {1, 2, 3}, {7, 0, 0, 5}, {0, 0}, {INT64_MAX, INT64_MAX, 3}, {1}, {13, 17, 19, 23, 29}};
  for (const auto& weights : weight_lists) {
    const std::vector<std::int64_t> totals = {1, 2, 99, 12345, 1'000'000'007, INT64_MAX};
    for (std::int64_t total : totals) {
      const auto parts = apportion(total, weights);
      ASSERT_EQ(parts.size(), weights.size());
      const i128 sum = std::accumulate(parts.begin(), parts.end(), i128{0});
      EXPECT_TRUE(sum == total) << total;
      auto negated = apportion(-total, weights);
      for (auto& p : negated) p = -p;
      EXPECT_EQ(negated, parts) << total;
    }
  }
}

}  // namespace
}  // namespace corvanto::split
