// The master probe against real peers on 127.0.0.1: the device server itself, a closed port, a
// listener that never answers, and openssl s_server with a key of its own serving an identity.
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "probe/probe.hpp"
#include "records/json_text.hpp"
#include "server/lan_fixture.hpp"

namespace lan_test {
namespace {

using probe::MasterProbe;
using probe::ProbeAnswer;
using probe::ProbeIdentity;

// Each text passes through probe_address first, as a typed address would, and host_port then
// splits the result. An address that cannot be split gives no value, not a default.
TEST(HostPort, SplitsTheAddressesAMasterIsGivenAs) {
  struct Case {
    std::string url;
    std::optional<probe::HostPort> expected;
  };
  // Port 7355 is filled in where none is given, and a 443 written after https counts as none
  // given. Brackets come off an IPv6 host; without them fe80::1 is refused, since its colons
  // cannot be told from a port separator. Port 0, an empty port, a word and anything above 65535
  // are refused too.
  const std::vector<Case> cases = {
      {"https://10.0.0.2:7400", probe::HostPort{"10.0.0.2", 7400}},
      {"http://10.0.0.2/", probe::HostPort{"10.0.0.2", 7355}},
      {"  till.local:7356/v1 ", probe::HostPort{"till.local", 7356}},
      {"https://[fe80::1]:7401", probe::HostPort{"fe80::1", 7401}},
      {"[::1]", probe::HostPort{"::1", 7355}},
      {"https://", std::nullopt},
      {"https://:7355", std::nullopt},
      {"https://10.0.0.2:443", probe::HostPort{"10.0.0.2", 7355}},
      {"http://10.0.0.2:80", probe::HostPort{"10.0.0.2", 80}},  // typed plain http becomes https, its port kept
      {"host:0", std::nullopt},
      {"host:", std::nullopt},
      {"host:70000", std::nullopt},
      {"host:port", std::nullopt},
      {"fe80::1", std::nullopt},
  };
  // As typed (through the set-up probe's address), and as a profile keeps it.
  for (const auto& c : cases) EXPECT_EQ(probe::host_port(probe::probe_address(c.url)), c.expected) << c.url;
  EXPECT_EQ(probe::host_port("till.local:7356"), std::nullopt) << "a bare host is no address";
}

// Blanks, trailing slashes, a missing or plain http scheme and a doubled scheme all collapse into
// one https address, so the same master is not taken for several.
TEST(ProbeAddress, EveryWayOfTypingAnAddressProbesTheSameOne) {
  for (const char* typed : {"127.0.0.1:7355/", "http://127.0.0.1:7355", " https://127.0.0.1:7355// ",
                            "http://https://127.0.0.1:7355"})
    EXPECT_EQ(probe::probe_address(typed), "https://127.0.0.1:7355") << typed;
}

// A port that was free a moment ago: bound, then let go.
std::uint16_t closed_port() {
  // Port 0 lets the system pick a free number, and the acceptor gives it up when the function
  // returns. Nothing reserves the number after that, so callers use it at once.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// Starts the device server in the constructor, before any test body runs, because master() needs
// the port the server listens on.
class Probes : public LanTest {
 protected:
  Probes() { start(); }
  std::string master() { return "https://127.0.0.1:" + std::to_string(port()); }
};

TEST_F(Probes, ThePairedMasterAnswersAsItselfOnlyWithItsOwnCertificate) {
  // Without a pinned fingerprint there is nothing to compare, so a server that names a master id
  // counts as the paired one.
  const auto none = probe::probe_master(master(), std::nullopt, 2s);
  EXPECT_EQ(none.answer, ProbeAnswer::answers);
  EXPECT_EQ(none.identity, ProbeIdentity::paired_master);
  // The pin is compared without regard to letter case. The cast to unsigned char is needed because
  // toupper is undefined for negative values.
  std::string upper = identity.fingerprint();
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(probe::probe_master(master(), upper, 2s).identity, ProbeIdentity::paired_master);
  // Sixty-four letters have the right length for a fingerprint but belong to another certificate,
  // so the server still answers but as another device.
  EXPECT_EQ(probe::probe_master(master(), std::string(64, 'a'), 2s).identity, ProbeIdentity::other_device);
  // The identity the probe asks for is the one openssl sees, whatever the answer claims.
  const auto asked = probe::ask_identity(probe::probe_address("127.0.0.1:" + std::to_string(port()) + "/"), 2s);
  ASSERT_TRUE(asked) << asked.error();
  EXPECT_EQ(asked->master_device_id, venue.engine().devices().master_device_id());
  EXPECT_EQ(asked->cert_sha256, identity.fingerprint());
  // Works the fingerprint out by a separate route: s_client fetches the certificate, x509 turns it
  // into DER and sha256sum hashes those bytes. The piped echo ends the client's input so that it
  // hangs up, and timeout bounds the wait.
  const std::string seen = run("echo | timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(port()) +
                               " 2>/dev/null | openssl x509 -outform DER | sha256sum");
  // The tool prints 64 hex digits and then a file name, so just the digits are compared.
  EXPECT_EQ(seen.substr(0, 64), identity.fingerprint());
}

TEST_F(Probes, AClosedPortIsRefusedAndASilentListenerIsNoMaster) {
  const auto refused = probe::probe_master("https://127.0.0.1:" + std::to_string(closed_port()), std::nullopt, 2s);
  EXPECT_EQ(refused.answer, ProbeAnswer::refused);
  // Without a connection there is nobody to identify, so the identity is absent, which is
  // different from not_a_master.
  EXPECT_EQ(refused.identity, std::nullopt);
  // The 37 characters stop just after the opening quote of the next key, so the check covers the
  // answer and a null identity and leaves the remaining fields out.
  EXPECT_EQ(records::to_text(refused).substr(0, 37), R"({"answer":"refused","identity":null,")");
  const auto nobody = probe::ask_identity("https://127.0.0.1:" + std::to_string(closed_port()), 2s);
  ASSERT_FALSE(nobody);
  // Asked directly, the identity request reports a refused port as an error text with an http
  // prefix, where the probe turns it into an answer value.
  EXPECT_TRUE(nobody.error().starts_with("http: ")) << nobody.error();

  // Takes the connection and never says a word: the identity runs out of the budget.
  boost::asio::io_context io;
  // Nobody calls accept, but the kernel completes connections for a listening socket. The probe
  // therefore connects and then waits in vain, which is why the budget is cut to 500 ms.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto mute = probe::probe_master("https://127.0.0.1:" + std::to_string(silent.local_endpoint().port()), std::nullopt,
                                        500ms);
  EXPECT_EQ(mute.answer, ProbeAnswer::answers);
  EXPECT_EQ(mute.identity, ProbeIdentity::not_a_master);

  // An address without a host gives nothing to connect to, so the result is unreachable and not
  // refused.
  EXPECT_EQ(probe::probe_master("https://", std::nullopt, 2s), (MasterProbe{ProbeAnswer::unreachable, std::nullopt, 0}));
}

// Who answers, from what the identity request says and the fingerprint the profile pins; the
// connection is taken by a listener the kernel accepts for.
TEST(ProbeRules, WhoAnswersIsDecidedByTheIdentityAndThePin) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor listening(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string url = "https://127.0.0.1:" + std::to_string(listening.local_endpoint().port());
  const std::string fp(64, 'a');
  using Asked = std::expected<probe::Identity, std::string>;
  struct Case {
    const char* what;
    Asked asked;
    std::optional<std::string> pin;
    ProbeIdentity expected;
  };
  // A failed request or an empty master id settles it first, even where the certificate matches
  // the pin. With a master named, no pin means paired. Otherwise the whole fingerprint must match,
  // letter case aside: 63 characters against 64 is another device, and so is an answer without a
  // certificate.
  const std::vector<Case> cases = {
      {"no answer", std::unexpected(std::string("no answer in time")), fp, ProbeIdentity::not_a_master},
      {"an answer naming no master", probe::Identity{"", fp}, fp, ProbeIdentity::not_a_master},
      {"nothing pinned", probe::Identity{"m", std::string(64, 'b')}, std::nullopt, ProbeIdentity::paired_master},
      {"the pinned certificate", probe::Identity{"m", fp}, fp, ProbeIdentity::paired_master},
      {"pinned in upper case", probe::Identity{"m", fp}, std::string(64, 'A'), ProbeIdentity::paired_master},
      {"another certificate", probe::Identity{"m", std::string(64, 'b')}, fp, ProbeIdentity::other_device},
      {"one character short", probe::Identity{"m", std::string(63, 'a')}, fp, ProbeIdentity::other_device},
      {"no certificate seen", probe::Identity{"m", std::nullopt}, fp, ProbeIdentity::other_device},
  };
  for (const auto& c : cases) {
    // The last argument replaces the identity request with the case's prepared result, while the
    // connection itself is still made to the listener. That is why the answer is the same in each
    // case and just the identity varies.
    const auto seen = probe::probe_master(url, c.pin, 2s, [&](const std::string&, std::chrono::milliseconds) { return c.asked; });
    EXPECT_EQ(seen.answer, ProbeAnswer::answers) << c.what;
    EXPECT_EQ(seen.identity, c.expected) << c.what;
  }
}

// Another machine with a key of its own that claims to be a master.
TEST_F(Probes, AMasterWithAnotherCertificateIsAnotherDevice) {
  // The -WWW mode of s_server serves files relative to its working directory, so a file at
  // v1/identity becomes the reply to the identity request.
  const auto dir = tls_dir.path() / "other";
  std::filesystem::create_directories(dir / "v1");
  // The reply copies the real master's fingerprint, so a probe that believed the text would take
  // this server for the paired master. The temporary stream closes at the end of the statement,
  // which completes the file before the server starts.
  std::ofstream(dir / "v1" / "identity") << "{\"masterDeviceId\":\"someone-else\",\"certSha256\":\"" << identity.fingerprint()
                                         << "\"}";
  ASSERT_EQ(std::system(("cd " + dir.string() +
                         " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=x "
                         "-keyout key.pem -out cert.pem -days 1 >/dev/null 2>&1")
                            .c_str()),
            0);
  // Chosen before the fork so that the child can listen on it and the parent can probe it.
  const std::uint16_t other = closed_port();
  const pid_t server = ::fork();
  // The child changes directory on its own, leaving the parent's alone, and becomes openssl. If
  // that fails, _exit ends it without running the test's cleanup a second time.
  if (server == 0) {
    ::chdir(dir.c_str());
    ::execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-accept", ("127.0.0.1:" + std::to_string(other)).c_str(),
             "-cert", "cert.pem", "-key", "key.pem", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  MasterProbe seen;
  // The server needs a moment before it listens, and early probes may be refused. Up to 50 tries
  // with 100 ms between them allow about 5 seconds of waiting, and the last result is kept for the
  // checks.
  for (int i = 0; i < 50; ++i) {
    seen = probe::probe_master("https://127.0.0.1:" + std::to_string(other), identity.fingerprint(), 2s);
    if (seen.answer == ProbeAnswer::answers) break;
    std::this_thread::sleep_for(100ms);
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  EXPECT_EQ(seen.answer, ProbeAnswer::answers);
  EXPECT_EQ(seen.identity, ProbeIdentity::other_device);
}

}  // namespace
}  // namespace lan_test
