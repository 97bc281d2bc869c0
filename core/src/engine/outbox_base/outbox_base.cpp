#include "engine/outbox_base/outbox_base.hpp"

#include <array>
#include <chrono>

namespace corvanto::retry {

namespace {

// Minutes to wait after the claim that made attempt n (n = 1 ... 7). The last two are equal: the
// delay stops growing rather than leaving a queued mail a day behind.
constexpr std::array<int, 7> kDelayMinutes{1, 5, 15, 60, 240, 480, 480};

}  // namespace

std::optional<std::string> next_attempt_after(std::int64_t attempt, util::Instant base) {
  if (attempt < 1 || attempt > static_cast<std::int64_t>(kDelayMinutes.size())) return std::nullopt;
  return util::rfc3339_millis(base + std::chrono::minutes(kDelayMinutes[attempt - 1]));
}

}  // namespace corvanto::retry
