// The LAN client's rules, and its calls against a real master on 127.0.0.1.
#include <gtest/gtest.h>

#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include <boost/asio/ip/tcp.hpp>

#include "client/probe.hpp"
#include "server/lan_fixture.hpp"

namespace {

using namespace corvanto;
using client::ClientError;

TEST(LanAddress, HttpsAnywhereOrPlainHttpToThisMachineOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& c : {Case{"https://192.168.1.20:7355", true}, Case{"http://192.168.1.20:7355", false},
                        Case{"http://127.0.0.1:7355", true}, Case{"http://localhost:7355", true},
                        Case{"http://[::1]:7355", true}, Case{"http://0.0.0.0:7355", true},
                        Case{"  HTTP://LOCALHOST:1/x ", true}, Case{"http://user@127.0.0.1:1", true},
                        Case{"http://[::ffff:127.0.0.1]:7355", false}, Case{"ftp://127.0.0.1", false},
                        Case{"http://", false}, Case{"http://master.local", false}, Case{"", false}})
    EXPECT_EQ(client::master_url_allowed(c.url), c.allowed) << c.url;
  auto refused = client::allowed_here("http://10.0.0.5:7355");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "the main computer's address must be https (or this machine itself): http://10.0.0.5:7355");
}

TEST(LanAnswers, RefusalsAreReadFromTheErrorMember) {
  auto rejected = client::rejection_of(422, R"({"error":{"code":"NOT_FOUND","message":"no such code","reason":null}})");
  ASSERT_EQ(rejected.kind, ClientError::Kind::Rejected);
  EXPECT_EQ(rejected.rejection->code, records::RejectionCode::NotFound);
  auto html = client::rejection_of(502, "<html>bad gateway</html>");
  EXPECT_EQ(html.display(), "unexpected response (502): null");
  EXPECT_EQ(client::refusal_code(R"({"error":{"code":"DEVICE_REVOKED"}})"), "DEVICE_REVOKED");
  EXPECT_EQ(client::refusal_code(R"({"error":{"code":"DEVICE_UNKNOWN"}})"), "DEVICE_UNKNOWN");
  EXPECT_EQ(client::refusal_code(R"({"error":{"code":"UNAUTHENTICATED"}})"), std::nullopt);
  EXPECT_EQ(client::refusal_code(std::nullopt), std::nullopt);
}

// The one rule for where an address points; typed addresses reach it through probe_address, and
// the probe's own cases are in its tests.
TEST(LanAddress, HostAndPortForAConnection) {
  using client::probe::host_port;
  using HP = std::optional<client::probe::HostPort>;
  EXPECT_EQ(host_port("https://[fe80::1]:7355"), (HP{{"fe80::1", 7355}}));
  EXPECT_EQ(host_port("https://10.0.0.5"), (HP{{"10.0.0.5", 7355}}));
  EXPECT_EQ(host_port("https://10.0.0.5:443"), (HP{{"10.0.0.5", 7355}}));
  EXPECT_EQ(host_port("http://10.0.0.5:8080"), (HP{{"10.0.0.5", 8080}}));
  EXPECT_EQ(host_port("10.0.0.5:7355"), HP{});
}

TEST(LanClientState, TheMastersCommandsDecideWhatIsForwarded) {
  auto c = client::LanClient::new_with_pin_as("https://10.0.0.5:7355", "t", "d", std::nullopt);
  EXPECT_TRUE(c.master_accepts("no.such_kind"));  // no hello yet
  EXPECT_FALSE(c.master_info());
  c.store_hello({std::nullopt, std::vector<std::string>{}});
  EXPECT_FALSE(c.master_accepts("order.open"));
  EXPECT_FALSE(c.master_info()->older_than_this);
  c.store_hello({std::string("0.0.9"), std::nullopt});
  EXPECT_TRUE(c.master_accepts("order.open"));
  EXPECT_FALSE(c.master_accepts("no.such_kind"));
  EXPECT_TRUE(c.master_info()->older_than_this);
  EXPECT_EQ(c.master_info()->commands.size(), 76u);
  // Copies share what the session learns.
  auto copy = c;
  copy.heard();
  EXPECT_TRUE(c.last_heard_ms());
}

class LanCalls : public lan_test::LanTest {
 protected:
  LanCalls() { start(); }
  std::string base() { return "https://127.0.0.1:" + std::to_string(port()); }
  engine::PairRequest request(std::string code) {
    return engine::PairRequest{std::move(code), "Till 3", "terminal", "1.2.0", std::string("linux"), std::nullopt,
                               std::nullopt};
  }
  client::Result<engine::PairResponse> pair_with(std::optional<std::string> pin, std::string code) {
    return client::blocking<client::Result<engine::PairResponse>>(
        [&] { return client::LanClient::pair_pinned(base(), pin, request(code)); });
  }
};

TEST_F(LanCalls, PairingTrustsOnlyThePinnedCertificateWhenOneIsGiven) {
  auto wrong = pair_with(std::string(64, 'b'), venue.engine().devices().generate_pairing_code());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ClientError::Kind::Http);
  EXPECT_NE(wrong.error().display().find("master certificate does not match the pinned identity"), std::string::npos);
  auto paired = pair_with(std::nullopt, venue.engine().devices().generate_pairing_code());
  ASSERT_TRUE(paired) << paired.error().display();
  EXPECT_EQ(paired->cert_sha256, identity.fingerprint());
  auto refused = pair_with(identity.fingerprint(), "000000");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ClientError::Kind::Rejected) << refused.error().display();
  auto insecure = client::blocking<client::Result<engine::PairResponse>>(
      [&] { return client::LanClient::pair_pinned("http://192.168.1.20:7355", std::nullopt, request("1")); });
  ASSERT_FALSE(insecure);
  EXPECT_EQ(insecure.error().kind, ClientError::Kind::InsecureUrl);
}

TEST_F(LanCalls, IdentityNamesTheCertificateOfThisVeryHandshake) {
  using Answer = client::Result<std::pair<std::string, std::optional<std::string>>>;
  auto who = client::blocking<Answer>([&] { return client::LanClient::identity(base()); });
  ASSERT_TRUE(who) << who.error().display();
  EXPECT_EQ(who->first, venue.engine().devices().master_device_id());
  EXPECT_EQ(who->second, identity.fingerprint());
}

TEST_F(LanCalls, LeavingEndsTheDevicesToken) {
  auto device = pair();
  auto c = client::LanClient::new_with_pin_as(base(), device.token, device.id, identity.fingerprint());
  auto left = client::blocking<client::Result<void>>([&] { return c.leave(); });
  EXPECT_TRUE(left) << left.error().display();
  auto again = client::blocking<client::Result<void>>([&] { return c.leave(); });
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "http: HTTP status 401");
}

}  // namespace
