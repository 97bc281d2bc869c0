/*
 * Drives the device server's camera routes from outside, with curl and a WebSocket viewer, while
 * the test plays the master's part by calling publish and mark_ready on the engine's own objects.
 * A still is published under a key and fetched with a device's bearer headers. A live stream takes
 * more steps: asking for it marks the key as wanted, mark_ready lets later requests receive a
 * ticket, and the ticket opens one WebSocket that is relayed to the restreamer. The refusals along
 * the way are checked by status, and often by error code or message too.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>

#include "server/lan_fixture.hpp"
#include "support/media_peers.hpp"

namespace lan_cameras_test {

using namespace lan_test;
using records::Json;

namespace {

class CameraRoutes : public LanTest {
 protected:
  CameraRoutes() { start(); }
  // A reference to the cache the running server reads, so what a test publishes here is what the
  // next request gets. streams() does the same for the live relay.
  frames::FrameCache& stills() { return venue.engine().cameras().frames(); }
  frames::LiveRelay& streams() { return venue.engine().cameras().live_streams(); }

  // The answer's header lines, lower-cased names, as curl received them.
  std::map<std::string, std::string> headers_of(const std::string& path, const Paired& device) {
    // The counter gives each call its own file, so the headers of an earlier request are not read
    // by mistake.
    const auto file = tls_dir.path() / ("headers-" + std::to_string(++bodies));
    // -D writes the headers to the file while the body is thrown away, and -k accepts the test
    // server's certificate. curl stops itself after 20 seconds; the outer timeout ends it if that
    // does not work.
    std::string command = "timeout 30 curl -sk --http1.1 -m 20 -o /dev/null -D " + file.string();
    for (const auto& h : bearer(device)) command += " -H " + quoted(h);
    run(command + " " + quoted(url(path)));
    std::map<std::string, std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      // Header lines end in CR LF and getline takes off only the LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The status line and the blank line at the end hold no colon and are skipped here.
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // The cast matters because tolower is undefined for a negative char.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // "Cache-Control: no-store" is stored as "cache-control" with "no-store". A name sent twice
      // keeps its last value.
      out[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return out;
  }
  // Returns an empty string when the answer carries no ticket, for instance before mark_ready. The
  // key goes into the path as it is, so one with special characters must come already encoded.
  std::string ticket_for(const std::string& key, const Paired& device) {
    const auto reply = curl("GET", "/v1/camera-stream/" + key, bearer(device));
    const auto body = json(reply);
    return body.value("ticket", std::string());
  }
  // The viewer gets no bearer headers: the ticket in the query is all that admits it.
  std::string ws_url(const std::string& key, const std::string& ticket) {
    return "wss://127.0.0.1:" + std::to_string(port()) + "/v1/camera-stream/" + key + "/ws?ticket=" + ticket;
  }
};

// A WebSocket upgrade as curl can send it (it reads no frames back).
const std::vector<std::string> kUpgrade = {"Connection: Upgrade", "Upgrade: websocket", "Sec-WebSocket-Version: 13",
                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};

// A loopback port nothing listens on: bound, read and closed again.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at zero, which asks the system for a free one; getsockname then tells which
  // it was. As listen is never called, connecting to it is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

TEST_F(CameraRoutes, CameraStillsAreServedWithTheirAgeAndAskingMakesThemWanted) {
  const auto till = pair("terminal");
  const auto none = curl("GET", "/v1/frames/door", bearer(till));
  EXPECT_EQ(none.status, 204);
  EXPECT_EQ(none.body, "");
  // Asking is enough to mark the key as wanted, even though there was no still to serve.
  EXPECT_EQ(stills().wanted(), std::vector<std::string>{"door"});

  // The length is given because the bytes hold a zero, which would otherwise end the string after
  // four of the six.
  ASSERT_TRUE(stills().publish("door", "image/png", std::string("\x89PNG\0\x01", 6)).has_value());
  const auto still = curl("GET", "/v1/frames/door", bearer(till));
  EXPECT_EQ(still.status, 200);
  EXPECT_EQ(still.content_type, "image/png");
  EXPECT_EQ(still.body, std::string("\x89PNG\0\x01", 6));
  const auto headers = headers_of("/v1/frames/door", till);
  EXPECT_EQ(headers.at("cache-control"), "no-store");
  // The age changes from run to run, so only its form is checked: digits and nothing else.
  EXPECT_EQ(headers.at("x-frame-age-ms").find_first_not_of("0123456789"), std::string::npos);

  // A key holding "/" travels as one encoded segment.
  ASSERT_TRUE(stills().publish("cameras/states", "application/json", "{}").has_value());
  EXPECT_EQ(curl("GET", "/v1/frames/cameras%2Fstates", bearer(till)).body, "{}");
  // "%zz" is not a valid escape, and the request is refused rather than looked up under the raw
  // text.
  EXPECT_EQ(curl("GET", "/v1/frames/bad%zz", bearer(till)).status, 400);

  // A type that cannot be a header is not written as one.
  ASSERT_TRUE(stills().publish("yard", "image/jpeg\r\nX-Forged: 1", "x").has_value());
  EXPECT_EQ(curl("GET", "/v1/frames/yard", bearer(till)).status, 500);
}

TEST_F(CameraRoutes, AKioskAndAnUnpairedCallerSeeNoCamera) {
  const auto kiosk = pair("kiosk", "Kiosk");
  for (const std::string path : {"/v1/frames/door", "/v1/camera-stream/door"}) {
    const auto refused = curl("GET", path, bearer(kiosk));
    EXPECT_EQ(refused.status, 403) << path;
    EXPECT_EQ(json(refused)["error"]["message"], "a kiosk does not see the cameras") << path;
    // Without a pairing the answer is 401; the paired kiosk gets 403 because it is known but its
    // role is not allowed.
    EXPECT_EQ(curl("GET", path).status, 401) << path;
  }
  EXPECT_EQ(curl("POST", "/v1/camera-stream/door/webrtc", bearer(kiosk), "v=0", "application/sdp").status, 403);
  // Both lists are still empty, so a refused request does not mark a camera as wanted.
  EXPECT_TRUE(stills().wanted().empty());
  EXPECT_TRUE(streams().wanted().empty());
}

TEST_F(CameraRoutes, CameraStreamsGiveATicketOnlyOnceTheMasterMarkedThemReady) {
  const auto till = pair("terminal");
  EXPECT_EQ(curl("GET", "/v1/camera-stream/door", bearer(till)).body, R"({"ready":false})");
  EXPECT_EQ(streams().wanted(), std::vector<std::string>{"door"});
  const auto early = curl("POST", "/v1/camera-stream/door/webrtc", bearer(till), "v=0", "application/sdp");
  EXPECT_EQ(early.status, 425);
  EXPECT_EQ(json(early)["error"]["code"], "NOT_READY");

  streams().mark_ready("door", "http://127.0.0.1:9");
  const auto first = json(curl("GET", "/v1/camera-stream/door", bearer(till)));
  const auto second = json(curl("GET", "/v1/camera-stream/door", bearer(till)));
  EXPECT_EQ(first["ready"], true);
  EXPECT_EQ(first["ticket"].get<std::string>().size(), 64u);
  // Each request gets a ticket of its own, so two displays never share one.
  EXPECT_NE(first["ticket"], second["ticket"]);

  // Keys the stream-name rule refuses, on all three routes; an encoded source address passes.
  for (const std::string key : {"%20", "a:b", "ftp%3A%2F%2Fx"}) {
    const auto refused = curl("GET", "/v1/camera-stream/" + key, bearer(till));
    EXPECT_EQ(refused.status, 400) << key;
    EXPECT_EQ(json(refused)["error"]["code"], "STREAM") << key;
    EXPECT_EQ(curl("POST", "/v1/camera-stream/" + key + "/webrtc", bearer(till), "v=0", "application/sdp").status,
              400)
        << key;
    // The ticket "x" is not valid either, yet the answer is 400 and not 401: the key is judged
    // before the ticket.
    EXPECT_EQ(curl("GET", "/v1/camera-stream/" + key + "/ws?ticket=x", kUpgrade).status, 400) << key;
  }
  EXPECT_EQ(curl("GET", "/v1/camera-stream/RTSP%3A%2F%2Fcam%2Fs", bearer(till)).body, R"({"ready":false})");
}

TEST_F(CameraRoutes, AWebrtcOfferIsRefusedPlainlyWhenTheRestreamerCannotTakeIt) {
  const auto till = pair("terminal");
  struct Case {
    std::string base;
    std::string message;
  };
  // The first address fails the rules for a restreamer address; the second is well formed, but
  // nothing listens there. Both give 502 and RESTREAMER, and only the message tells them apart.
  const std::vector<Case> cases = {
      {"ftp://x", "the restreamer address is not usable"},
      {"http://127.0.0.1:" + std::to_string(closed_port()), "the restreamer did not answer"},
  };
  for (const auto& c : cases) {
    // Marking the same key again replaces its address, which lets both cases use "door".
    streams().mark_ready("door", c.base);
    const auto refused = curl("POST", "/v1/camera-stream/door/webrtc", bearer(till), "v=0", "application/sdp");
    EXPECT_EQ(refused.status, 502) << c.base;
    EXPECT_EQ(json(refused)["error"]["code"], "RESTREAMER") << c.base;
    EXPECT_EQ(json(refused)["error"]["message"], c.message) << c.base;
  }
}

TEST_F(CameraRoutes, CameraSocketsRelayTheRestreamerToOneTicketHolder) {
  // The peer sends a text message and then 70000 binary bytes, more than the 65535 that fit
  // WebSocket's 16-bit length field, so the relay is also tried with the longest length form.
  support::MediaPeer restreamer({"--send", "t:{\"type\":\"mse\"}", "--send", "b:70000"});
  streams().mark_ready("door", restreamer.base());
  const auto till = pair("terminal");
  const std::string ticket = ticket_for("door", till);
  ASSERT_EQ(ticket.size(), 64u);

  // Without an upgrade the ticket is not spent; with another key it is neither used nor spent.
  EXPECT_EQ(curl("GET", "/v1/camera-stream/door/ws?ticket=" + ticket).status, 426);
  EXPECT_EQ(curl("GET", "/v1/camera-stream/door/ws").status, 400);
  // Two tickets in one query are refused as a malformed request, like none at all, instead of one
  // being picked.
  EXPECT_EQ(curl("GET", "/v1/camera-stream/door/ws?ticket=a&ticket=b").status, 400);
  // The ticket was given for "door". That it still opens "door" below shows the failed try did not
  // use it up.
  EXPECT_EQ(support::view(ws_url("yard", ticket), "--expect 1"), (std::vector<Json>{{{"status", 401}}}));

  const auto seen = support::view(ws_url("door", ticket), "--send t:a --send b:2 --send t:c --expect 2 --close");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (Json{{"text", "{\"type\":\"mse\"}"}}));
  EXPECT_EQ(seen[1]["binary"], 70000);
  const auto log = restreamer.log();
  // Stops the test here if the log is too short, since the next lines index into it.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0]["path"], "/api/ws?src=door");
  // The display's binary message never reaches the restreamer.
  EXPECT_EQ(log[1], (Json{{"text", "a"}}));
  EXPECT_EQ(log[2], (Json{{"text", "c"}}));

  // Spent.
  EXPECT_EQ(support::view(ws_url("door", ticket), "--expect 1"), (std::vector<Json>{{{"status", 401}}}));
  // Asked again through curl because the viewer reports only the status, while this answer's body
  // holds the error code.
  const auto spent = curl("GET", "/v1/camera-stream/door/ws?ticket=" + ticket, kUpgrade);
  EXPECT_EQ(spent.status, 401);
  EXPECT_EQ(json(spent)["error"]["code"], "UNAUTHORIZED");
}

TEST_F(CameraRoutes, ADownRestreamerClosesTheDisplayWithoutACodeAndNamesTheCamera) {
  util::LogCapture logs;
  streams().mark_ready("door", "http://127.0.0.1:" + std::to_string(closed_port()));
  const auto till = pair("terminal");
  // The upgrade succeeds before the restreamer is tried, so the display sees a closed socket and
  // not an HTTP error. 1005 is what WebSocket reports for a close that carried no code.
  EXPECT_EQ(support::view(ws_url("door", ticket_for("door", till)), "--expect 1"),
            (std::vector<Json>{{{"closed", 1005}}}));
  const auto messages = logs.messages("corvanto_pos_core::server");
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    return m.starts_with("could not reach the restreamer for door: ");
  }));
  // An address the rules refuse is found before the upgrade, and the ticket is spent with it.
  streams().mark_ready("yard", "ftp://x");
  const std::string ticket = ticket_for("yard", till);
  const auto refused = curl("GET", "/v1/camera-stream/yard/ws?ticket=" + ticket, kUpgrade);
  EXPECT_EQ(refused.status, 502);
  // Redeemed with the right key, so the empty result means the ticket was spent by the request
  // that got 502.
  EXPECT_EQ(streams().redeem(ticket, "yard"), std::nullopt);
}

}  // namespace lan_cameras_test
