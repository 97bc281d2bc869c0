// The three certificate checks of a device against real `openssl s_server` masters on 127.0.0.1:
// the generated pair and a second one made by the command-line tool.
#include <thread>

#include <gtest/gtest.h>

#include "support/venue.hpp"
#include "tls/identity.hpp"
#include "tls/peers.hpp"
#include "tls/verifiers.hpp"
#include "util/utf8.hpp"

namespace tls_verifiers_test {

namespace fs = std::filesystem;
namespace tls = corvanto::tls;
using corvanto::support::TempDir;
using tls_peers::handshake;
using tls_peers::SServer;

const std::string kMismatch =
    "master certificate does not match the pinned identity — if the master was reset, re-pair this "
    "device";

// Two masters: ours, serving the generated identity, and another one.
struct TwoMasters : ::testing::Test {
  static void SetUpTestSuite() {
    dir = new TempDir;
    auto made = tls::TlsIdentity::load_or_generate(dir->path());
    ASSERT_TRUE(made) << made.error().message;
    ours_fingerprint = made->fingerprint();
    other = tls_peers::make_other_pair(dir->path());
    other_fingerprint = tls_peers::der_sha256(other.cert);
    ASSERT_EQ(other_fingerprint.size(), 64u);
  }
  static void TearDownTestSuite() { delete dir; }

  static SServer serve_ours(std::vector<std::string> extra = {}) {
    return SServer(dir->path() / "lan-cert.pem", dir->path() / "lan-key.pem", dir->path(), std::move(extra));
  }
  static SServer serve_other() { return SServer(other.cert, other.key, dir->path()); }

  static inline TempDir* dir = nullptr;
  static inline std::string ours_fingerprint;
  static inline tls_peers::OtherPair other;
  static inline std::string other_fingerprint;
};

TEST_F(TwoMasters, APinAcceptsOnlyItsMasterWhateverTheCaseOfItsDigits) {
  const SServer ours = serve_ours();
  const SServer theirs = serve_other();
  ASSERT_NE(ours.port(), 0);
  ASSERT_NE(theirs.port(), 0);
  const auto upper = tls::pinned_client_config(corvanto::util::utf8::ascii_upper(ours_fingerprint));
  EXPECT_EQ(tls::describe(upper.check()), "PinnedVerifier { pin_hex: \"" + ours_fingerprint + "\" }");
  EXPECT_EQ(handshake(upper, ours.port()), "TLSv1.3");
  EXPECT_EQ(handshake(upper, theirs.port()), kMismatch);
  // The other master's own pin accepts it and refuses ours.
  const auto theirs_pinned = tls::pinned_client_config(other_fingerprint);
  EXPECT_EQ(handshake(theirs_pinned, theirs.port()), "TLSv1.3");
  EXPECT_EQ(handshake(theirs_pinned, ours.port()), kMismatch);
}

TEST_F(TwoMasters, APinOfSixtyThreeDigitsRefusesEveryMaster) {
  const SServer ours = serve_ours();
  const SServer theirs = serve_other();
  for (const std::string& fingerprint : {ours_fingerprint, other_fingerprint}) {
    const auto short_pin = tls::pinned_client_config(fingerprint.substr(0, 63));
    EXPECT_EQ(handshake(short_pin, ours.port()), kMismatch);
    EXPECT_EQ(handshake(short_pin, theirs.port()), kMismatch);
  }
}

TEST_F(TwoMasters, TheRecordingSlotHoldsTheLastMasterSeen) {
  const SServer ours = serve_ours();
  const SServer theirs = serve_other();
  auto [config, seen] = tls::recording_client_config();
  EXPECT_EQ(seen->get(), std::nullopt);
  EXPECT_EQ(handshake(config, ours.port()), "TLSv1.3");
  EXPECT_EQ(seen->get(), ours_fingerprint);
  EXPECT_EQ(handshake(config, theirs.port()), "TLSv1.3");
  EXPECT_EQ(seen->get(), other_fingerprint);
  EXPECT_EQ(tls::describe(config.check()), "RecordingVerifier { seen: Some(\"" + other_fingerprint + "\") }");
}

TEST_F(TwoMasters, TheTrustingCheckTakesAnyMasterAndTwelveStillWorks) {
  const SServer ours = serve_ours();
  const SServer theirs = serve_other();
  const SServer old_protocol = serve_ours({"-tls1_2"});
  const auto trusting = tls::config_with(std::make_shared<const tls::ServerCertificateCheck>(tls::TrustingVerifier{}));
  EXPECT_EQ(handshake(trusting, ours.port()), "TLSv1.3");
  EXPECT_EQ(handshake(trusting, theirs.port()), "TLSv1.3");
  EXPECT_EQ(handshake(trusting, old_protocol.port()), "TLSv1.2");
  EXPECT_EQ(handshake(tls::pinned_client_config(ours_fingerprint), old_protocol.port()), "TLSv1.2");
  EXPECT_EQ(tls::describe(trusting.check()), "TrustingVerifier");
}

TEST_F(TwoMasters, AServerThatStopsBeforeTheCertificateIsOpenSslsFailureNotAPinRefusal) {
  // Only TLS 1.1 on offer, which no device accepts: no certificate is ever presented.
  const SServer too_old = serve_ours({"-tls1_1"});
  if (too_old.port() == 0) GTEST_SKIP() << "this openssl does not serve TLS 1.1";
  const std::string result = handshake(tls::pinned_client_config(ours_fingerprint), too_old.port());
  EXPECT_TRUE(result.starts_with("failed: ")) << result;
}

// ---- the ClientHello every device sends ------------------------------------------------------

// The signature_algorithms extension (13) of one ClientHello record, as code points.
std::vector<unsigned> offered_schemes(const std::string& record) {
  const auto byte = [&](std::size_t at) -> unsigned {
    return at < record.size() ? static_cast<unsigned char>(record[at]) : 0;
  };
  const auto u16 = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
  std::size_t at = 5 + 4 + 2 + 32;  // record and handshake headers, version, random
  at += 1 + byte(at);               // session id
  at += 2 + u16(at);                // cipher suites
  at += 1 + byte(at);               // compression methods
  const std::size_t end = at + 2 + u16(at);
  at += 2;
  while (at + 4 <= end && at + 4 <= record.size()) {
    const unsigned type = u16(at), size = u16(at + 2);
    if (type == 13) {
      std::vector<unsigned> schemes;
      for (std::size_t i = 0; i < u16(at + 4); i += 2) schemes.push_back(u16(at + 6 + i));
      return schemes;
    }
    at += 4 + size;
  }
  return {};
}

TEST(ClientHello, OffersTheSignatureSchemesInTheirOneOrder) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
  const int port = ntohs(at.sin_port);

  const auto config = tls::pinned_client_config(std::string(64, '0'));
  std::jthread device([&] { (void)handshake(config, port); });
  timeval limit{5, 0};
  ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string record;
  char buffer[4096];
  // The record's length is in its header; at most a few reads bring all of it.
  for (int reads = 0; reads < 50; ++reads) {
    if (record.size() >= 5 &&
        record.size() >= 5u + (static_cast<std::size_t>(static_cast<unsigned char>(record[3])) << 8 | static_cast<unsigned char>(record[4])))
      break;
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    record.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(peer);
  ::close(listener);
  ASSERT_GE(record.size(), 5u);
  EXPECT_EQ(record[0], 0x16);  // a handshake record
  EXPECT_EQ(offered_schemes(record),
            (std::vector<unsigned>{0x0503, 0x0403, 0x0807, 0x0806, 0x0805, 0x0804, 0x0601, 0x0501, 0x0401}));
}

}  // namespace tls_verifiers_test
