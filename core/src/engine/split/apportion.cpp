#include "engine/split/apportion.hpp"

#include "util/int128.hpp"

namespace corvanto::split {

std::vector<std::int64_t> apportion(std::int64_t total, std::span<const std::int64_t> weights) {
  std::vector<std::int64_t> parts;
  if (weights.empty()) return parts;
  parts.reserve(weights.size());
  const auto n = static_cast<i128>(weights.size());

  i128 sum = 0;
  for (std::int64_t w : weights) sum += w;

  // Division in C++ rounds toward zero, which is the rule for every provisional part.
  i128 given = 0;
  for (std::int64_t w : weights) {
    const i128 part = sum > 0 ? static_cast<i128>(total) * w / sum : static_cast<i128>(total) / n;
    parts.push_back(static_cast<std::int64_t>(part));
    given += part;
  }

  // Rounding toward zero loses less than one unit per part, so the leftover is smaller than n.
  const i128 leftover = static_cast<i128>(total) - given;
  const std::int64_t step = leftover > 0 ? 1 : -1;
  const auto count = static_cast<std::size_t>(leftover > 0 ? leftover : -leftover);
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) parts[i] += step;
  return parts;
}

}  // namespace corvanto::split
