/*
 * Checks two in-memory stores that camera stills and live streams pass through, both run on a
 * clock moved by hand. FrameCache keeps the latest still of each camera up to a fixed number, and
 * asking for a still also marks the camera as wanted. LiveRelay pairs viewers who want a stream
 * with the address marked ready for it, and hands out single-use tickets that redeem to that
 * address. Time limits are probed one millisecond before the end and exactly at it.
 */
#include <gtest/gtest.h>

#include <set>

#include "camera_relay/frames.hpp"

namespace frames_test {

using namespace corvanto::frames;
using namespace std::chrono_literals;

namespace {

// A monotonic clock the test moves by hand.
struct Hand {
  Instant now = Instant{} + 1000h;
  // The returned clock points back at this object, so a Hand must stay in place and outlive the
  // cache or relay that uses it; the tests declare it first.
  Clock clock() {
    return [this] { return now; };
  }
};

std::string bytes_of(std::size_t n, char fill = 'x') { return std::string(n, fill); }

}  // namespace

TEST(FrameCache, AStillOfTheLimitIsCachedAndOneByteMoreLeavesTheOldOne) {
  Hand hand;
  FrameCache cache(hand.clock());
  ASSERT_TRUE(cache.publish("door", "image/jpeg", bytes_of(kLargestStill)).has_value());
  const auto refused = cache.publish("door", "image/png", bytes_of(kLargestStill + 1, 'y'));
  ASSERT_FALSE(refused.has_value());
  // 2097153 is one byte over 2 MiB (2,097,152), the largest still accepted.
  EXPECT_EQ(refused.error(), "frame is 2097153 bytes — too large to cache");
  const auto still = cache.take("door");
  ASSERT_TRUE(still.has_value());
  // The refused publish changed neither the type nor the bytes of the old still.
  EXPECT_EQ(still->content_type, "image/jpeg");
  EXPECT_EQ(still->bytes, bytes_of(kLargestStill));
}

TEST(FrameCache, AStillKeepsItsAgeAndNeverExpires) {
  Hand hand;
  FrameCache cache(hand.clock());
  ASSERT_TRUE(cache.publish("{\"k\":1}", "application/json", "{\"a\": [1]}").has_value());
  hand.now += 1h + 1500us;
  const auto still = cache.take("{\"k\":1}");
  ASSERT_TRUE(still.has_value());
  // 1 h and 1500 µs is 3,600,001.5 ms; the fraction is dropped, not rounded up.
  EXPECT_EQ(still->age_ms, 3'600'001u);
  EXPECT_EQ(still->bytes, "{\"a\": [1]}");
  EXPECT_EQ(still->content_type, "application/json");
}

TEST(FrameCache, ASixtyFifthCameraEvictsTheOldestAndARepublishEvictsNothing) {
  Hand hand;
  FrameCache cache(hand.clock());
  for (std::size_t i = 0; i < kCachedCameras; ++i) {
    ASSERT_TRUE(cache.publish("cam" + std::to_string(i), "image/jpeg", "a").has_value());
    // The step gives each camera its own publish time, so it is always clear which one is oldest.
    hand.now += 1ms;
  }
  // cam0 is the oldest; republished, it becomes the newest and cam1 the oldest.
  ASSERT_TRUE(cache.publish("cam0", "image/jpeg", "b").has_value());
  for (std::size_t i = 0; i < kCachedCameras; ++i) EXPECT_TRUE(cache.take("cam" + std::to_string(i))) << i;
  hand.now += 1ms;
  ASSERT_TRUE(cache.publish("cam64", "image/jpeg", "c").has_value());
  EXPECT_FALSE(cache.take("cam1").has_value());
  EXPECT_EQ(cache.take("cam0")->bytes, "b");
  EXPECT_TRUE(cache.take("cam2").has_value());
  EXPECT_TRUE(cache.take("cam64").has_value());
}

TEST(FrameCache, AskingForAStillMakesItsCameraWantedForTwentySeconds) {
  Hand hand;
  FrameCache cache(hand.clock());
  EXPECT_TRUE(cache.wanted().empty());
  // A miss counts as asking too: this puts b on the wanted list although nothing was ever cached
  // for it.
  EXPECT_FALSE(cache.take("b").has_value());
  hand.now += 5s;
  EXPECT_FALSE(cache.take("a").has_value());
  EXPECT_FALSE(cache.take("B").has_value());
  EXPECT_EQ(cache.wanted(), (std::vector<std::string>{"B", "a", "b"}));
  // This brings b to 19,999 ms, still wanted; one more millisecond removes it. The other two were
  // asked for 5 s later and last 5 s longer, and reading the list renews nothing.
  hand.now += 15s - 1ms;
  EXPECT_EQ(cache.wanted(), (std::vector<std::string>{"B", "a", "b"}));
  hand.now += 1ms;
  EXPECT_EQ(cache.wanted(), (std::vector<std::string>{"B", "a"}));
  hand.now += 5s;
  EXPECT_TRUE(cache.wanted().empty());
}

TEST(LiveRelay, AWantIsListedForAMinuteAndAReadyMarkAnswersForAMinute) {
  Hand hand;
  LiveRelay relay(hand.clock());
  EXPECT_TRUE(relay.wanted().empty());
  EXPECT_FALSE(relay.want("door").has_value());
  EXPECT_EQ(relay.wanted(), std::vector<std::string>{"door"});
  // A later mark replaces the earlier address for the same key.
  relay.mark_ready("door", "http://first");
  relay.mark_ready("door", "http://second");
  hand.now += 60s - 1ms;
  EXPECT_EQ(relay.want("door"), "http://second");
  hand.now += 1ms;
  // The mark is now exactly 60 s old and no longer answers, although the want made a millisecond
  // ago is still standing.
  EXPECT_FALSE(relay.want("door").has_value());
  relay.mark_ready("door", "http://third");
  EXPECT_EQ(relay.want("door"), "http://third");
  // The want of the last call stands for 60 s from that call.
  hand.now += 60s - 1ms;
  EXPECT_EQ(relay.wanted(), std::vector<std::string>{"door"});
  hand.now += 1ms;
  EXPECT_TRUE(relay.wanted().empty());
}

TEST(LiveRelay, ATicketOpensItsOwnKeyOnceWithinThirtySeconds) {
  Hand hand;
  LiveRelay relay(hand.clock());
  relay.mark_ready("door", "http://r");
  const std::string first = relay.issue_ticket("door");
  const std::string second = relay.issue_ticket("door");
  EXPECT_NE(first, second);
  for (const auto& ticket : {first, second}) {
    // 64 hexadecimal digits stand for 32 bytes.
    EXPECT_EQ(ticket.size(), 64u);
    EXPECT_EQ(ticket.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // Another key neither opens nor spends it.
  EXPECT_FALSE(relay.redeem(first, "yard").has_value());
  // Keys are compared exactly, so a trailing space makes another key.
  EXPECT_FALSE(relay.redeem(first, "door ").has_value());
  // The mark's own age does not matter to a live ticket.
  hand.now += 30s - 1ms;
  EXPECT_EQ(relay.redeem(first, "door"), "http://r");
  EXPECT_FALSE(relay.redeem(first, "door").has_value());
  hand.now += 1ms;
  // Never redeemed, but exactly 30 s old and so expired.
  EXPECT_FALSE(relay.redeem(second, "door").has_value());
  EXPECT_FALSE(relay.redeem("nonsense", "door").has_value());
}

TEST(LiveRelay, ATicketOfAKeyNeverMarkedIsSpentForNothing) {
  Hand hand;
  LiveRelay relay(hand.clock());
  const std::string ticket = relay.issue_ticket("yard");
  // Redeeming uses up the ticket even when there is no address to give, so marking the key
  // afterwards does not revive it.
  EXPECT_FALSE(relay.redeem(ticket, "yard").has_value());
  relay.mark_ready("yard", "http://r");
  EXPECT_FALSE(relay.redeem(ticket, "yard").has_value());
  hand.now += 2min;
  // A new ticket still gets the address from a mark two minutes old, whereas want stops answering
  // after 60 s.
  EXPECT_EQ(relay.redeem(relay.issue_ticket("yard"), "yard"), "http://r");
}

}  // namespace frames_test
