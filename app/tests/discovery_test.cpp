/*
 * Checks the parts of discovery that need no network: reading an epoch, thinning and sorting what
 * a browse found, writing it as JSON, remembering it, and choosing the local addresses to show.
 * Clock times and interface lists are passed in, so the results don't depend on the machine. The
 * remembered browse outlives the call that stored it and is shared by whoever asks next.
 */
#include <chrono>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "discovery/discovery.hpp"
#include "records/codec.hpp"

namespace corvanto::app::discovery {
namespace {

DiscoveredMaster seen(std::string device_id, std::int64_t epoch, std::string host = "10.0.0.1") {
  return DiscoveredMaster{"Venue", std::move(host), 7355, epoch, std::move(device_id), "1.0"};
}

// The whole text must be an optional sign and ASCII digits that fit 64 bits. "5x" gives 0 and not
// 5, and one past the largest value gives 0 instead of being clamped.
TEST(Discovery, AnEpochIsASignedDecimalOrZero) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {"+5", 5}, {"-3", -3}, {"0042", 42}, {"5x", 0}, {"", 0}, {"-", 0}, {"+", 0}, {"+-1", 0},
      {" 1", 0}, {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", 0},
      {"-9223372036854775808", INT64_MIN}, {"-9223372036854775809", 0}, {"١", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_epoch(text), value) << text;
}

TEST(Discovery, AMasterIsListedOnceByItsFirstResolutionAndHighestEpochFirst) {
  // "a" keeps epoch 5 although a later sighting has 9: the first wins, not the highest. An empty
  // id is treated like any other, so 1 stays and 3 goes.
  auto listed = dedup_and_sort({seen("a", 5, "10.0.0.1"), seen("b", 7), seen("a", 9, "10.0.0.2"),
                                seen("c", 12), seen("d", 5), seen("", 1), seen("", 3)});
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& m : listed) order.emplace_back(m.device_id, m.epoch);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"c", 12}, {"b", 7}, {"a", 5}, {"d", 5}, {"", 1}}));
  EXPECT_EQ(listed[2].host, "10.0.0.1");
}

TEST(Discovery, ABrowseResultIsWrittenWithItsSixKeysInOrder) {
  EXPECT_EQ(records::to_text(std::vector<DiscoveredMaster>{seen("d-1", -2)}),
            R"([{"venue":"Venue","host":"10.0.0.1","port":7355,"epoch":-2,"deviceId":"d-1","version":"1.0"}])");
}

TEST(Discovery, TheCacheHoldsTheLastRememberedBrowseAndItsAge) {
  const auto start = std::chrono::steady_clock::now();
  remember_at({seen("a", 1)}, start);
  // The second browse replaces the first and is not added to it.
  remember_at({seen("b", 2), seen("c", 3)}, start);
  auto last = last_browse_at(start + std::chrono::seconds(90));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->seconds_ago, 90u);
  ASSERT_EQ(last->masters.size(), 2u);
  EXPECT_EQ(last->masters[0].device_id, "b");
}

TEST(Discovery, HostBridgesAreKnownByTheirNamesPrefix) {
  for (const char* name : {"br-3f2a", "veth12ab", "vboxnet0", "podman1", "cni0", "docker0", "virbr0", "vmnet8"})
    EXPECT_TRUE(is_host_bridge(name)) << name;
  // "br0" and "bridge0" pass as real because the prefix includes the dash, and "Docker0" because
  // case counts.
  for (const char* name : {"bridge0", "eth0", "Docker0", "br0", "wlan0", ""})
    EXPECT_FALSE(is_host_bridge(name)) << name;
}

TEST(Discovery, LocalAddressesAreTheUpIPv4OnesOfRealInterfacesInTextOrder) {
  auto v4 = [](const char* name, const char* dotted, bool up = true) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    // inet_pton writes network byte order, while InterfaceAddress is filled in host order.
    return InterfaceAddress{name, up, true, ntohl(a.s_addr)};
  };
  const std::vector<InterfaceAddress> interfaces = {
      v4("eth0", "192.168.1.9"),   v4("wlan0", "192.168.1.10"),  v4("docker0", "172.17.0.1"),
      v4("lo", "127.0.0.1"),       v4("eth1", "169.254.10.2"),   v4("eth2", "10.9.0.4", false),
      v4("eth3", "192.168.1.9"),   InterfaceAddress{"eth0", true, false, 0},
  };
  // Text order puts .10 before .9, since '1' sorts before '9'. Bridge, loopback, link-local, down
  // and non-IPv4 entries are dropped, and the repeated .9 appears once.
  EXPECT_EQ(local_addresses_of(interfaces), (std::vector<std::string>{"192.168.1.10", "192.168.1.9"}));
}

}  // namespace
}  // namespace corvanto::app::discovery
