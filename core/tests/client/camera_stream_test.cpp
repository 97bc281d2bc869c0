// A replica's way to a camera's live stream: the master's ticket, and the loopback proxy that
// opens the master's ticketed socket over the TLS pinned to the master. The page is an outside
// WebSocket client (python3-websockets).
#include <gtest/gtest.h>

#include "camera_relay/relay.hpp"
#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "server/lan_fixture.hpp"
#include "support/media_peers.hpp"

namespace camera_stream_test {

using namespace corvanto;
using records::Json;

class CameraStreamProxy : public lan_test::LanTest {
 protected:
  CameraStreamProxy() {
    start();
    device = pair();
  }
  client::LanClient pinned_to(const std::string& fingerprint) const {
    return client::LanClient::new_with_pin_as("https://127.0.0.1:" + std::to_string(port()), device.token, device.id,
                                              fingerprint);
  }
  client::Result<std::optional<std::string>> ticket(const client::LanClient& lan, const std::string& key) {
    return client::blocking<client::Result<std::optional<std::string>>>([&] { return lan.camera_stream(key); });
  }
  frames::LiveRelay& streams() { return venue.engine().cameras().live_streams(); }

  lan_test::Paired device;
  camera_relay::Relays relays;
};

TEST_F(CameraStreamProxy, ATicketComesOnlyOnceTheMasterHasTheStreamReady) {
  const auto lan = pinned_to(identity.fingerprint());
  const auto early = ticket(lan, "door");
  ASSERT_TRUE(early) << early.error().display();
  EXPECT_EQ(*early, std::nullopt);
  EXPECT_EQ(streams().wanted(), std::vector<std::string>{"door"});
  streams().mark_ready("door", "http://127.0.0.1:9");
  const auto given = ticket(lan, "door");
  ASSERT_TRUE(given && *given) << (given ? "none" : given.error().display());
  EXPECT_EQ(streams().redeem(**given, "door"), "http://127.0.0.1:9");

  // A key is one path segment, whatever it holds.
  const auto nested = ticket(lan, "cams/door");
  ASSERT_TRUE(nested) << nested.error().display();
  EXPECT_EQ(*nested, std::nullopt);
  EXPECT_EQ(streams().wanted(), (std::vector<std::string>{"cams/door", "door"}));
}

TEST_F(CameraStreamProxy, APlainMasterIsOpenedDirectlyAndNothingIsBound) {
  const auto plain = client::LanClient::new_with_pin_as("http://127.0.0.1:7355", "t", "d", std::nullopt);
  const auto url = plain.camera_stream_proxy("door", "t0", relays);
  ASSERT_TRUE(url) << url.error().display();
  EXPECT_EQ(*url, "ws://127.0.0.1:7355/v1/camera-stream/door/ws?ticket=t0");
  EXPECT_EQ(relays.running(), 0u);
}

// A master that does not show the pinned certificate, or refuses a spent ticket, is never
// relayed: the page's socket opens, then drops without a close frame, and the log says why.
TEST_F(CameraStreamProxy, AMasterThatCannotBeReachedDropsThePageWithoutAFrame) {
  streams().mark_ready("door", "http://127.0.0.1:9");
  support::TempDir other_dir;
  const auto other = tls::TlsIdentity::load_or_generate(other_dir.path());
  ASSERT_TRUE(other);
  const auto right = pinned_to(identity.fingerprint());

  const auto fresh = ticket(right, "door");
  ASSERT_TRUE(fresh && *fresh);
  const auto spent = ticket(right, "door");
  ASSERT_TRUE(spent && *spent);
  ASSERT_TRUE(streams().redeem(**spent, "door"));

  struct Case {
    const char* name;
    client::LanClient lan;
    std::string ticket;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"another certificate", pinned_to(other->fingerprint()), **fresh, "certificate"},
      {"a spent ticket", right, **spent, "401"},
  };
  for (const auto& c : cases) {
    util::LogCapture logs;
    const auto url = c.lan.camera_stream_proxy("door", c.ticket, relays);
    ASSERT_TRUE(url) << c.name << ": " << url.error().display();
    EXPECT_EQ(support::view(*url, "--expect 1"), (std::vector<Json>{{{"closed", 1006}}})) << c.name;
    std::vector<std::string> warned;
    for (int i = 0; i < 100 && warned.empty(); ++i) {
      for (const auto& m : logs.messages("corvanto_pos_core::camera_relay"))
        if (m.starts_with("camera relay could not reach the master: ")) warned.push_back(m);
      if (warned.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(warned.size(), 1u) << c.name;
    EXPECT_NE(warned[0].find(c.cause), std::string::npos) << c.name << ": " << warned[0];
  }
  // The pin held: the ticket never reached the master.
  EXPECT_TRUE(streams().redeem(**fresh, "door"));
}

}  // namespace camera_stream_test
