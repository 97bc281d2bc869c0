// The LAN client's rules, and its calls against a real master on 127.0.0.1.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include <boost/asio/ip/tcp.hpp>

#include "client/probe.hpp"
#include "server/lan_fixture.hpp"
#include "support/loopback.hpp"

namespace {

using namespace corvanto;
using client::ClientError;

// Checks the client's address rules and its reading of answers as plain functions, then its calls
// over real connections. LanCalls starts a master on loopback for pairing, identity and leaving,
// with client::blocking waiting for each call's result. ScriptedPeer stands in for the master
// where a test needs exact control over how an answer is split, cut short or held back. A
// LanClient needs no connection for the state test, which feeds it hellos directly and then reads
// what it would forward.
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

// A body that is not JSON still yields an error that can be shown: the status stays and the unread
// body prints as null. Of the codes tried with refusal_code, the two about the device itself come
// back, while UNAUTHENTICATED gives nothing, just like a missing body.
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
  // Brackets belong to the URL's spelling of an IPv6 host, so they are gone from the host to
  // connect to.
  EXPECT_EQ(host_port("https://[fe80::1]:7355"), (HP{{"fe80::1", 7355}}));
  EXPECT_EQ(host_port("https://10.0.0.5"), (HP{{"10.0.0.5", 7355}}));
  // Port 443 written out gives the same result as no port under https, 7355, while 8080 under http
  // is kept.
  EXPECT_EQ(host_port("https://10.0.0.5:443"), (HP{{"10.0.0.5", 7355}}));
  EXPECT_EQ(host_port("http://10.0.0.5:8080"), (HP{{"10.0.0.5", 8080}}));
  EXPECT_EQ(host_port("10.0.0.5:7355"), HP{});
}

TEST(LanClientState, TheMastersCommandsDecideWhatIsForwarded) {
  auto c = client::LanClient::new_with_pin_as("https://10.0.0.5:7355", "t", "d", std::nullopt);
  EXPECT_TRUE(c.master_accepts("no.such_kind"));  // no hello yet
  EXPECT_FALSE(c.master_info());
  // An empty list and an absent one mean different things: empty accepts nothing, absent falls
  // back to a built-in list. A hello without a version does not mark the master as older.
  c.store_hello({std::nullopt, std::vector<std::string>{}});
  EXPECT_FALSE(c.master_accepts("order.open"));
  EXPECT_FALSE(c.master_info()->older_than_this);
  // The second hello replaces the first, so order.open is accepted again although the earlier
  // empty list had ruled it out.
  c.store_hello({std::string("0.0.9"), std::nullopt});
  EXPECT_TRUE(c.master_accepts("order.open"));
  EXPECT_FALSE(c.master_accepts("no.such_kind"));
  EXPECT_TRUE(c.master_info()->older_than_this);
  // The size of the fallback list; it has to follow when commands are added or removed there.
  EXPECT_EQ(c.master_info()->commands.size(), 76u);
  // Copies share what the session learns.
  auto copy = c;
  copy.heard();
  EXPECT_TRUE(c.last_heard_ms());
}

// The master must be running before base() is used, since the port is asked for at each call.
class LanCalls : public lan_test::LanTest {
 protected:
  LanCalls() { start(); }
  std::string base() { return "https://127.0.0.1:" + std::to_string(port()); }
  engine::PairRequest request(std::string code) {
    return engine::PairRequest{std::move(code), "Till 3", "terminal", "1.2.0", std::string("linux"), std::nullopt,
                               std::nullopt};
  }
  // The lambda captures by reference, which works because blocking returns only once the call has
  // its result. Without a pin the certificate is taken as shown, and the response reports its
  // fingerprint.
  client::Result<engine::PairResponse> pair_with(std::optional<std::string> pin, std::string code) {
    return client::blocking<client::Result<engine::PairResponse>>(
        [&] { return client::LanClient::pair_pinned(base(), pin, request(code)); });
  }
};

TEST_F(LanCalls, PairingTrustsOnlyThePinnedCertificateWhenOneIsGiven) {
  // The code is fresh and valid, so the pin alone can make this fail, and it does so as a
  // transport error.
  auto wrong = pair_with(std::string(64, 'b'), venue.engine().devices().generate_pairing_code());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ClientError::Kind::Http);
  EXPECT_NE(wrong.error().display().find("master certificate does not match the pinned identity"), std::string::npos);
  auto paired = pair_with(std::nullopt, venue.engine().devices().generate_pairing_code());
  ASSERT_TRUE(paired) << paired.error().display();
  EXPECT_EQ(paired->cert_sha256, identity.fingerprint());
  // With the right pin the handshake passes, so Rejected shows that the master itself turned the
  // code down.
  auto refused = pair_with(identity.fingerprint(), "000000");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ClientError::Kind::Rejected) << refused.error().display();
  auto insecure = client::blocking<client::Result<engine::PairResponse>>(
      [&] { return client::LanClient::pair_pinned("http://192.168.1.20:7355", std::nullopt, request("1")); });
  ASSERT_FALSE(insecure);
  EXPECT_EQ(insecure.error().kind, ClientError::Kind::InsecureUrl);
}

// Needs no pairing or token: the master's device id comes with the fingerprint seen on the
// connection.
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
  // The first leave ended the token, so the same client is now turned away with 401.
  auto again = client::blocking<client::Result<void>>([&] { return c.leave(); });
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "http: HTTP status 401");
}

// A peer on 127.0.0.1 that takes one request and answers with `parts`, one write each, then
// holds the connection open for `hold` (or until the client goes) before closing it.
class ScriptedPeer {
 public:
  // Listening starts before the thread does, so url() is usable as soon as the constructor
  // returns, and the thread finds listener_ already set.
  ScriptedPeer(std::vector<std::string> parts, std::chrono::milliseconds hold) {
    const auto listening = support::listen_on_loopback(1);
    listener_ = listening.fd;
    port_ = listening.port;
    serving_ = std::thread([this, parts = std::move(parts), hold] {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the headers; the requests sent here have no body.
      // Closing with request bytes unread could reset the connection and lose the answer. The poll
      // keeps a silent client from holding the thread forever.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd in{c, POLLIN, 0};
        if (::poll(&in, 1, 5000) <= 0) break;
        const auto n = ::read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      for (const auto& part : parts) {
        if (::write(c, part.data(), part.size()) != static_cast<ssize_t>(part.size())) break;
        // Gives the client time to read one part before the next arrives, so the pieces are not
        // simply merged.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pollfd gone{c, POLLIN, 0};
      // A read of 0 is the client's close. A time-out, or further data, leaves the flag false; a
      // hold of 0 goes straight on to closing.
      if (::poll(&gone, 1, static_cast<int>(hold.count())) > 0 && ::read(c, buffer, sizeof buffer) == 0)
        client_left_ = true;
      ::close(c);
    });
  }
  ~ScriptedPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    // The shutdown wakes an accept still waiting when no client ever came. The thread may already
    // have been joined by client_left(), and the descriptor is closed only after the join because
    // the thread uses it.
    if (serving_.joinable()) serving_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Whether the client closed the connection while the peer still held it.
  bool client_left() {
    // The flag is final only once the thread ends, which may take the whole hold. Call this once:
    // joining a second time throws.
    serving_.join();
    return client_left_;
  }

 private:
  std::atomic<bool> client_left_{false};
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread serving_;
};

// A body is whole, cut short or too slow whether it is sized, chunked or read to the close; at a
// stalled body's limit the client itself ends the connection the peer still holds.
TEST(LanBodies, AnAnswerIsWholeOrAFailureWithinItsLimit) {
  // The length must equal the Content-Length below; the pieces of the first case add up to it as
  // 1000 + 150000 + 149000.
  const std::string film(300000, 'f');
  const std::string sized = "HTTP/1.1 206 Partial Content\r\nContent-Length: 300000\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    std::optional<std::string> body;  // the answer's, or none when it fails
    const char* failure;
  };
  // "cut short" and "stalled" send the same 5000 of 300000 bytes. Only the hold differs: closing
  // at once is a read failure, staying open runs into the time limit.
  const Case cases[] = {
      {"sized, in pieces", {sized + film.substr(0, 1000), film.substr(1000, 150000), film.substr(151000)}, film, ""},
      {"sized, with the header", {sized + film}, film, ""},
      {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfilm!\r\n0\r\n\r\n"}, "film!", ""},
      {"to the close", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nfilm"}, "film", ""},
      {"no body", {"HTTP/1.1 204 No Content\r\n\r\n"}, "", ""},
      {"cut short", {sized + film.substr(0, 5000)}, std::nullopt, "reading the answer: "},
      {"stalled", {sized + film.substr(0, 5000)}, std::nullopt, "the master did not answer in time"},
  };
  for (const auto& c : cases) {
    const bool stalls = std::string_view(c.name) == "stalled";
    // The 30 s hold far outlasts the 600 ms limit, so the client must give up first.
    ScriptedPeer peer(c.parts, std::chrono::milliseconds(stalls ? 30000 : 0));
    client::Request request;
    request.path = "/v1/media/x";
    request.limit = std::chrono::milliseconds(stalls ? 600 : 5000);
    auto answer = client::blocking<client::Exchange>([&] { return client::exchange(peer.url(), nullptr, request); });
    if (c.body) {
      auto* answered = std::get_if<client::Answered>(&answer);
      ASSERT_TRUE(answered) << c.name;
      // Compared inside EXPECT_TRUE so that a failure prints the size and not 300000 characters.
      EXPECT_TRUE(answered->body == *c.body) << c.name << ": " << answered->body.size() << " bytes";
    } else {
      auto* failed = std::get_if<client::NoAnswer>(&answer);
      ASSERT_TRUE(failed) << c.name;
      // Only the start is fixed, as a read failure goes on with its own cause.
      EXPECT_TRUE(failed->error.starts_with(c.failure)) << c.name << ": " << failed->error;
      if (stalls) {
        EXPECT_TRUE(peer.client_left()) << "the client waited for the peer to close";
      }
    }
  }
}

}  // namespace
