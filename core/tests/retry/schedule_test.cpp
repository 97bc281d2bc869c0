/*
 * Pins retry::next_attempt_after to exact text: an attempt number and a base instant go in, and a
 * UTC time with three fractional digits comes out, or nullopt for an attempt outside 1 to 7.
 */
#include <gtest/gtest.h>

#include "engine/outbox_base/outbox_base.hpp"
#include "util/time.hpp"

namespace corvanto {
namespace {

util::Instant at(const char* text) { return *util::parse_rfc3339(text); }

TEST(RetrySchedule, EachAttemptWaitsItsRowOfTheTable) {
  const auto base = at("2025-03-01T10:15:00.000Z");
  const struct {
    std::int64_t attempt;
    const char* next;
  } cases[] = {
      {1, "2025-03-01T10:16:00.000Z"}, {2, "2025-03-01T10:20:00.000Z"},
      {3, "2025-03-01T10:30:00.000Z"}, {4, "2025-03-01T11:15:00.000Z"},
      {5, "2025-03-01T14:15:00.000Z"}, {6, "2025-03-01T18:15:00.000Z"},
      {7, "2025-03-01T18:15:00.000Z"},
  };
  // The waits from 10:15 are 1, 5 and 15 minutes, then 1, 4, 8 and 8 hours, so attempts 6 and 7
  // share one time.
  for (const auto& c : cases) EXPECT_EQ(retry::next_attempt_after(c.attempt, base), c.next) << c.attempt;
}

TEST(RetrySchedule, OutsideOneToSevenThereIsNoNextTime) {
  const auto base = at("2025-03-01T10:15:00.000Z");
  for (std::int64_t attempt : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{8}, std::int64_t{9},
                               INT64_MIN, INT64_MAX})
    EXPECT_EQ(retry::next_attempt_after(attempt, base), std::nullopt) << attempt;
}

TEST(RetrySchedule, TheDateRollsOverAndTheFractionIsCutToMilliseconds) {
  // Attempt 2 adds five minutes, giving 00:04:30.9999 on the next day; rounding would show
  // 00:04:31.000.
  EXPECT_EQ(retry::next_attempt_after(2, at("2025-03-01T23:59:30.9999Z")), "2025-03-02T00:04:30.999Z");
  EXPECT_EQ(retry::next_attempt_after(1, at("2025-12-31T23:59:00Z")), "2026-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace corvanto
