// The event stream through an independent WebSocket client: catch-up, live events, the closing
// cases and what the master's connected list shows meanwhile.
#include <filesystem>
#include <thread>

#include "engine/dispatch.hpp"
#include "server/lan_fixture.hpp"

namespace lan_test {
namespace {

class Streams : public LanTest {
 protected:
  Streams() { start(); }

  // Runs the client in the background; `act` runs once the master's hello has arrived.
  std::vector<std::string> while_streaming(const Paired& device, const std::string& hello, const std::string& extra,
                                           const std::function<void()>& act) {
    const auto ready = tls_dir.path() / ("ready-" + std::to_string(++readies));
    std::vector<std::string> lines;
    std::thread client([&] { lines = stream_client(device, hello, extra + " --ready-file " + ready.string()); });
    for (int i = 0; i < 400 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(ready)) << "the master's hello never arrived";
    act();
    client.join();
    return lines;
  }

  std::vector<std::int64_t> event_seqs(const std::vector<records::Json>& got) {
    std::vector<std::int64_t> seqs;
    for (const auto& f : got)
      if (f["type"] == "event") seqs.push_back(f["event"]["seq"].get<std::int64_t>());
    return seqs;
  }

  int readies = 0;
};

TEST_F(Streams, ACursorBehindTheHeadIsCaughtUpThenTheHeartbeatCarriesTheHead) {
  const auto till = pair();
  store_events(static_cast<int>(1320 - head()));
  venue.engine().live().set_app_version("0.9.2");
  venue.engine().live().declare_min_client_version("0.6.1");
  const auto epoch = venue.engine().copies().head().first;
  const auto got = frames(stream_client(till, hello_at(epoch, 120), "--until-seq 1320"));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front()["type"], "hello");
  EXPECT_EQ(got.front()["seq"], 1320);
  EXPECT_EQ(got.front()["epoch"], epoch);
  // The kinds announced are the engine's own list, in its order.
  std::vector<std::string> kinds(corvanto::engine::command_kinds().begin(), corvanto::engine::command_kinds().end());
  EXPECT_EQ(got.front()["commands"].get<std::vector<std::string>>(), kinds);
  EXPECT_EQ(got.front()["minClientVersion"], "0.6.1");
  EXPECT_EQ(got.front()["version"], "0.9.2");
  std::vector<std::int64_t> expected;
  for (std::int64_t s = 121; s <= 1320; ++s) expected.push_back(s);
  EXPECT_EQ(event_seqs(got), expected);
  EXPECT_EQ(got.back()["type"], "heartbeat");
  EXPECT_EQ(got.back()["seq"], 1320);
}

// The stream is ended by revoking the device once the last event has arrived: the stream sends
// every event it holds before it looks at a revocation, so an event sent twice comes before the
// close, and the revocation's own event comes last. (Waiting for a heartbeat instead could wait
// the beat's ten seconds after the last event.)
TEST_F(Streams, EventsStoredDuringTheCatchUpArriveExactlyOnce) {
  const auto till = pair();
  store_events(3000);
  const auto epoch = venue.engine().copies().head().first;
  const auto last = head() + 2000;
  const auto seen = tls_dir.path() / "seen-last";
  const auto lines = while_streaming(
      till, hello_at(epoch, 0),
      // 5,000 events through a Python client take 4 s on a quiet machine and more than the
      // client's usual 20 s under a full sanitizer run: the bounds are the outer 60 s here, and
      // the case ends on its conditions, the last event seen and the close.
      "--seconds 55 --seen-seq " + std::to_string(last) + " --seen-file " + seen.string(), [&] {
        for (int i = 0; i < 20; ++i) store_events(100);
        for (int i = 0; i < 1000 && !std::filesystem::exists(seen); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(venue.engine().devices().revoke_device(till.id));
      });
  std::vector<std::int64_t> expected;
  for (std::int64_t s = 1; s <= last + 1; ++s) expected.push_back(s);
  const auto got = frames(lines);
  EXPECT_EQ(event_seqs(got), expected);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back()["event"]["type"], "device.revoked");
  EXPECT_EQ(lines.back(), "CLOSED 1005");
}

TEST_F(Streams, AnUnreadableHelloEndsTheStreamWithItsLog) {
  const auto till = pair();
  struct Case {
    std::string hello, extra, logged;
  };
  const std::vector<Case> cases = {
      {"{\"type\":\"Hello\",\"deviceId\":\"x\",\"lastEpoch\":1,\"lastSeq\":0}", "", "stream opened with a non-hello frame"},
      {"{\"type\":\"hello\",\"deviceId\":\"x\",\"lastEpoch\":3.5,\"lastSeq\":0}", "", "bad stream hello: "},
      {"{\"type\":\"hello\",\"deviceId\":\"x\",\"lastEpoch\":1}", "", "bad stream hello: "},
      {"", "--ping-first", ""},
  };
  for (const auto& c : cases) {
    util::LogCapture logs;
    const auto lines = stream_client(till, c.hello, c.extra);
    SCOPED_TRACE(c.hello + c.extra);
    EXPECT_TRUE(frames(lines).empty());
    EXPECT_EQ(lines.back(), "CLOSED 1006");
    if (c.logged.empty()) {
      EXPECT_FALSE(logged(logs, "stream"));
    } else {
      EXPECT_TRUE(logged(logs, c.logged));
    }
    EXPECT_TRUE(venue.engine().devices().connected_devices().empty());
  }
}

TEST_F(Streams, ARevokedDeviceGetsAnEmptyCloseFrame) {
  const auto till = pair();
  const auto other = pair("terminal", "Other");
  util::LogCapture logs;
  const auto lines = while_streaming(till, hello_at(venue.engine().copies().epoch(), head(), ",\"staffId\":\" s-1 \""), "", [&] {
    const auto listed = venue.engine().devices().connected_devices();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].device_id, till.id);
    EXPECT_EQ(listed[0].address, "127.0.0.1");
    EXPECT_EQ(listed[0].staff_id, "s-1");
    ASSERT_TRUE(venue.engine().devices().revoke_device(other.id));
    ASSERT_TRUE(venue.engine().devices().revoke_device(till.id));
  });
  EXPECT_EQ(lines.back(), "CLOSED 1005");
  EXPECT_TRUE(logged(logs, "device " + till.id + " revoked \u2014 closing its stream"));
  EXPECT_FALSE(logged(logs, "device " + other.id + " revoked"));
  for (int i = 0; i < 100 && !venue.engine().devices().connected_devices().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(venue.engine().devices().connected_devices().empty());
}

TEST_F(Streams, ADeviceThatReadsNothingIsClosedForResyncOnceItLags) {
  const auto till = pair();
  util::LogCapture logs;
  while_streaming(till, hello_at(venue.engine().copies().epoch(), head()), "--read-nothing 15 --seconds 30", [&] {
    for (int i = 0; i < 60 && !logged(logs, "stream lagged by"); ++i) store_events(100);
  });
  EXPECT_TRUE(logged(logs, "closing for re-sync"));
}

TEST_F(Streams, StoppingTheServerClosesItsStreamsAndItsListener) {
  const auto till = pair();
  util::LogCapture logs;
  const auto lines = while_streaming(till, hello_at(venue.engine().copies().epoch(), head()), "", [&] { stop(); });
  EXPECT_EQ(lines.back(), "CLOSED 1005");
  EXPECT_TRUE(logged(logs, "server stopping \u2014 closing the stream of " + till.id));
  const std::string at = url("/v1/identity");
  EXPECT_EQ(curl_outcome(at), "000 7\n") << "the port is refused at once";
}

}  // namespace
}  // namespace lan_test

namespace lan_test {
namespace {

// A second of silence allowed, so that a test sees it pass.
class QuietDevices : public LanTest {
 protected:
  QuietDevices() {
    server::TimeLimits limits;
    limits.stream_silence = 1s;
    start(limits);
  }

  bool listed_within(std::chrono::milliseconds limit, bool wanted) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
      if (venue.engine().devices().connected_devices().empty() != wanted) return true;
      std::this_thread::sleep_for(50ms);
    }
    return venue.engine().devices().connected_devices().empty() != wanted;
  }
};

TEST_F(QuietDevices, APongKeepsAQuietDeviceAndOneThatStopsAnsweringIsClosed) {
  // Listening only, for four silences: the answers to the master's pings keep it on the list.
  const auto listening = pair();
  std::vector<std::string> lines;
  std::thread client([&] { lines = stream_client(listening, hello_at(venue.engine().copies().epoch(), head()), "--seconds 4"); });
  EXPECT_TRUE(listed_within(10s, true));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(venue.engine().devices().connected_devices().size(), 1u);
  client.join();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "TIMEOUT");
  EXPECT_TRUE(listed_within(5s, false));

  // Standing still after the hello, answering nothing: closed long before it wakes.
  const auto frozen = pair("terminal", "Frozen");
  std::thread stopped([&] { lines = stream_client(frozen, hello_at(venue.engine().copies().epoch(), head()), "--deaf 10 --seconds 12"); });
  EXPECT_TRUE(listed_within(10s, true));
  EXPECT_TRUE(listed_within(5s, false)) << "a device answering no ping is still listed";
  stopped.join();
}

}  // namespace
}  // namespace lan_test
