#include <gtest/gtest.h>

#include <set>

#include "camera_relay/relay.hpp"
#include "support/media_peers.hpp"
#include "util/log.hpp"

namespace camera_relay_peers {

using namespace corvanto;
using namespace std::chrono_literals;
using Json = records::Json;

namespace {

using support::MediaPeer;
using support::view;

camera_relay::Upstream at(const MediaPeer& peer, std::optional<std::string> credentials = std::nullopt,
                          const std::string& rest = "/api/ws?src=door") {
  return camera_relay::Upstream{peer.url(rest), std::move(credentials)};
}

}  // namespace

TEST(CameraLoopbackRelay, MessagesKeepTheirOrderBothWaysWithTheBasicHeaderAndNoCodeOnClose) {
  MediaPeer peer({"--send", "t:first", "--send", "b:3", "--send", "t:third"});
  camera_relay::Relays relays;
  const auto url = relays.open(at(peer, "user:p@ss"));
  ASSERT_TRUE(url.has_value()) << url.error().message();
  ASSERT_TRUE(url->starts_with("ws://127.0.0.1:"));
  const auto path = url->substr(url->find("/camera/") + 8);
  EXPECT_EQ(path.size(), 32u);
  EXPECT_EQ(path.find_first_not_of("0123456789abcdef"), std::string::npos);

  // A query on the relay's own path is taken.
  const auto seen = view(*url + "?x=1", "--send t:a --send b:2 --send t:c --expect 3 --close");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (Json{{"text", "first"}}));
  EXPECT_EQ(seen[1]["binary"], 3);
  EXPECT_EQ(seen[2], (Json{{"text", "third"}}));
  EXPECT_EQ(seen[3], (Json{{"closed", 1000}}));

  const auto log = peer.log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0]["path"], "/api/ws?src=door");
  EXPECT_EQ(log[0]["authorization"], "Basic " "dXNlcjpwQHNz");
  EXPECT_EQ(log[1], (Json{{"text", "a"}}));
  EXPECT_EQ(log[2], (Json{{"binary", 2}}));
  EXPECT_EQ(log[3], (Json{{"text", "c"}}));
  // The viewer's close reaches the restreamer as a close without a code.
  EXPECT_EQ(log[4], (Json{{"closed", 1005}}));
}

TEST(CameraLoopbackRelay, TheRestreamersCloseReachesTheViewerWithoutACode) {
  MediaPeer peer({"--send", "t:bye", "--close-after"});
  camera_relay::Relays relays;
  const auto url = relays.open(at(peer));
  ASSERT_TRUE(url.has_value());
  const auto seen = view(*url, "--expect 1");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (Json{{"text", "bye"}}));
  EXPECT_EQ(seen[1], (Json{{"closed", 1005}}));
  // No credentials, no header.
  EXPECT_TRUE(peer.log("path").at(0)["authorization"].is_null());
}

TEST(CameraLoopbackRelay, AMessageOfTheLimitPassesAndOneByteMoreEndsTheRelay) {
  MediaPeer peer({"--send", "b:8388608", "--send", "b:8388609", "--send", "t:after"});
  camera_relay::Relays relays;
  const auto url = relays.open(at(peer));
  ASSERT_TRUE(url.has_value());
  const auto seen = view(*url, "--expect 3");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["binary"], 8388608);
  EXPECT_EQ(seen[1], (Json{{"closed", 1005}}));
}

TEST(CameraLoopbackRelay, SilenceOnBothSidesEndsTheRelay) {
  MediaPeer peer({});
  camera_relay::Relays relays;
  camera_relay::RelayLimits limits;
  limits.idle_timeout = 1s;
  const auto url = relays.open(at(peer), limits);
  ASSERT_TRUE(url.has_value());
  const auto seen = view(*url, "--wait 60");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Json{{"closed", 1005}}));
  EXPECT_EQ(peer.log().back(), (Json{{"closed", 1005}}));
}

TEST(CameraLoopbackRelay, AnotherPathIsRefusedAndThePortIsThenClosed) {
  MediaPeer peer({"--send", "t:never"});
  camera_relay::Relays relays;
  util::LogCapture logs;
  const auto url = relays.open(at(peer));
  ASSERT_TRUE(url.has_value());
  const std::string other = url->substr(0, url->find("/camera/")) + "/camera/0123";
  EXPECT_EQ(view(other, "--expect 1"), (std::vector<Json>{{{"status", 404}}}));
  EXPECT_EQ(view(*url, "--expect 1"), (std::vector<Json>{{{"error", "ConnectionRefusedError"}}}));
  EXPECT_TRUE(peer.log("path").empty());
  const auto messages = logs.messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const auto& m) { return m.starts_with("camera relay handshake failed: "); }),
            1);
}

TEST(CameraLoopbackRelay, ARefusedRestreamerClosesTheViewerWithOneWarningNamingTheStatus) {
  MediaPeer peer({"--refuse", "401"});
  camera_relay::Relays relays;
  util::LogCapture logs;
  const auto url = relays.open(at(peer, "u:p"));
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(view(*url, "--expect 1"), (std::vector<Json>{{{"closed", 1005}}}));
  std::vector<std::string> warnings;
  for (const auto& m : logs.messages())
    if (m.starts_with("camera relay could not reach the restreamer: ")) warnings.push_back(m);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("401"), std::string::npos) << warnings[0];
}

TEST(CameraLoopbackRelay, TwoOpensGiveTwoAddressesAndTheCapRefusesOneMore) {
  camera_relay::Relays relays;
  const camera_relay::Upstream nowhere{"ws://127.0.0.1:9/api/ws?src=x", std::nullopt};
  std::set<std::string> urls;
  for (std::size_t i = 0; i < camera_relay::kMostRelays; ++i) {
    auto url = relays.open(nowhere);
    ASSERT_TRUE(url.has_value()) << i;
    urls.insert(*url);
  }
  EXPECT_EQ(urls.size(), camera_relay::kMostRelays);
  std::set<std::string> ports;
  for (const auto& u : urls) ports.insert(u.substr(0, u.find("/camera/")));
  EXPECT_EQ(ports.size(), camera_relay::kMostRelays);
  const auto refused = relays.open(nowhere);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "too many live views are open on this device");
}

}  // namespace camera_relay_peers
