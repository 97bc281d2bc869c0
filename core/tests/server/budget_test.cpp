// The refusal budget's table when more addresses refuse than it holds.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "server/budget.hpp"

namespace {

using namespace corvanto;
using namespace std::chrono_literals;

struct FullTable : ::testing::Test {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  server::RefusalBudget budget{[this] { return now; }};

  void shut_out(const std::string& address) {
    for (std::uint32_t i = 0; i < server::kRefusalsPerWindow; ++i) budget.record(address);
  }
  // One refusal from each of `n` addresses.
  void crowd(int n, const std::string& prefix) {
    for (int i = 0; i < n; ++i) budget.record(prefix + std::to_string(i));
  }
};

TEST_F(FullTable, AShutOutAddressStaysShutOutUntilItsTimeWhateverCrowdFollows) {
  shut_out("10.0.0.1");
  now += 1s;
  crowd(static_cast<int>(server::kRefusalAddresses) + 16, "10.1.");
  EXPECT_FALSE(budget.allows("10.0.0.1"));
  now += 58s;
  EXPECT_FALSE(budget.allows("10.0.0.1"));
  now += 1s;
  EXPECT_TRUE(budget.allows("10.0.0.1"));
}

TEST_F(FullTable, TheOldestAllowedAddressMakesRoomAndTheNewestKeepCounting) {
  // The first address of the crowd is the oldest; it goes first, while a late one keeps its count.
  crowd(static_cast<int>(server::kRefusalAddresses) - 1, "10.1.");
  now += 1s;
  for (std::uint32_t i = 0; i + 1 < server::kRefusalsPerWindow; ++i) budget.record("10.2.0");
  budget.record("10.3.0");  // the table is full; "10.1.0" makes room
  budget.record("10.2.0");
  EXPECT_FALSE(budget.allows("10.2.0")) << "its 30 refusals were kept through the eviction";
  // Shut-out addresses filling the whole table: a new one goes uncounted, none is freed.
  now += 60s;
  for (std::size_t i = 0; i < server::kRefusalAddresses; ++i) shut_out("10.4." + std::to_string(i));
  budget.record("10.5.0");
  for (std::size_t i = 0; i < server::kRefusalAddresses; i += 511)
    EXPECT_FALSE(budget.allows("10.4." + std::to_string(i))) << i;
}

}  // namespace
