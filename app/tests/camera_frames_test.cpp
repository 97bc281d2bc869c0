// Camera stills, stream marks and live streams through the commands, on a master, on a till
// following one over the LAN, and before the device is set up.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "master_fixture.hpp"
#include "runtime/replica.hpp"
#include "replica_fixture.hpp"
#include "standin_peer.hpp"
#include "support/media_peers.hpp"

namespace camera_frames_test {

using namespace corvanto;
using app::Json;

namespace {

Json internal(const std::string& message) { return Json{{"kind", "internal"}, {"message", message}}; }

// "aGVsbG8=" is "hello".
const Json kHello = {{"key", "door"}, {"contentType", "image/jpeg"}, {"bodyBase64", "aGVsbG8="}};

class CameraFramesOnTheMaster : public app_test::BossAndWaiter {};

// A till paired with a running master.
class CameraFramesOnAReplica : public app_test::ReplicaOfLanMaster {
 protected:
  CameraFramesOnAReplica() { start(); }
};

}  // namespace

TEST_F(CameraFramesOnTheMaster, AStillIsWantedUntilPublishedAndThenReadBack) {
  EXPECT_EQ(ok("camera_frame", {{"key", "door"}}), nullptr);
  EXPECT_EQ(ok("camera_frames_wanted"), Json::array({"door"}));
  EXPECT_EQ(ok("camera_frame_publish", kHello), nullptr);
  const Json still = ok("camera_frame", {{"key", "door"}});
  EXPECT_EQ(still.at("contentType"), "image/jpeg");
  EXPECT_EQ(still.at("bodyBase64"), "aGVsbG8=");
  EXPECT_LT(still.at("ageMs").get<std::uint64_t>(), 60000u);
  // The answer keeps the record's own order.
  EXPECT_EQ(ask("camera_frame", {{"key", "door"}}).value.text().rfind("{\"contentType\":\"image/jpeg\",\"bodyBase64\":", 0),
            0u);

  struct Case {
    std::string body;
    std::string message;
  };
  const std::vector<Case> refused = {
      {"not base64!", "frame was not base64"},
      {std::string(2796204, 'A'), "frame is 2097153 bytes \u2014 too large to cache"},
  };
  for (const auto& c : refused) {
    const auto answer = ask("camera_frame_publish", {{"key", "door"}, {"contentType", "image/png"}, {"bodyBase64", c.body}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(Json::parse(answer.value.text()), internal(c.message));
  }
  EXPECT_EQ(ok("camera_frame", {{"key", "door"}}).at("contentType"), "image/jpeg");
  // A still nobody asked for is nobody's to put in a camera's place.
  Json gate = kHello;
  gate["key"] = "gate";
  EXPECT_EQ(Json::parse(ask("camera_frame_publish", gate).value.text()), internal("no device has asked for this camera"));
  EXPECT_FALSE(engine().cameras().frames().take("gate"));
}

TEST_F(CameraFramesOnTheMaster, AStreamMarkedReadyIsOfferedToTheDisplaysThatWantIt) {
  EXPECT_EQ(ok("camera_streams_wanted"), Json::array());
  EXPECT_FALSE(engine().cameras().live_streams().want("yard"));
  EXPECT_EQ(ok("camera_streams_wanted"), Json::array({"yard"}));
  EXPECT_EQ(ok("camera_stream_mark_ready", {{"key", "yard"}, {"baseUrl", "http://127.0.0.1:11984/"}}), nullptr);
  EXPECT_EQ(engine().cameras().live_streams().want("yard"), "http://127.0.0.1:11984");
  // Only a stream some display asked for, on this device's restreamer or the venue's saved one.
  const std::string not_the_venues = "that restreamer is not the venue's: save its address as the venue's restreamer first";
  for (const char* base : {"not an address", "http://10.0.0.7:1984", "http://127.0.0.1:11985"})
    EXPECT_EQ(Json::parse(ask("camera_stream_mark_ready", {{"key", "yard"}, {"baseUrl", base}}).value.text())["rejection"]["message"],
              not_the_venues)
        << base;
  EXPECT_EQ(Json::parse(ask("camera_stream_mark_ready", {{"key", "gate"}, {"baseUrl", "http://127.0.0.1:11984"}}).value.text()),
            internal("no device has asked for this camera"));
  EXPECT_EQ(engine().cameras().live_streams().want("yard"), "http://127.0.0.1:11984");
  // The master's page opens its own restreamer: nothing to relay.
  EXPECT_EQ(ask("camera_stream_relay", {{"key", "yard"}}).value.text(), R"({"ready":true,"wsUrl":null})");
}

TEST_F(CameraFramesOnAReplica, ATillAsksTheMasterAndNeverFetchesOrPrepares) {
  follow("terminal");
  EXPECT_EQ(ask("camera_frame", {{"key", "door"}}).value.text(), "null");
  EXPECT_EQ(venue.engine().cameras().frames().wanted(), std::vector<std::string>{"door"});
  ASSERT_TRUE(venue.engine().cameras().frames().publish("door", "image/png", "hello").has_value());
  ASSERT_TRUE(venue.engine().cameras().frames().publish("cameras/states", "application/json", "{}").has_value());
  const auto still = ask("camera_frame", {{"key", "door"}});
  ASSERT_TRUE(still.ok) << still.value.text();
  const Json frame = Json::parse(still.value.text());
  EXPECT_EQ(frame.at("contentType"), "image/png");
  EXPECT_EQ(frame.at("bodyBase64"), "aGVsbG8=");
  EXPECT_EQ(Json::parse(ask("camera_frame", {{"key", "cameras/states"}}).value.text()).at("bodyBase64"), "e30=");

  EXPECT_EQ(Json::parse(ask("camera_frame_publish", {{"key", "door"}, {"contentType", "x"}, {"bodyBase64", "%"}}).value.text()),
            internal("frame was not base64"));
  EXPECT_EQ(Json::parse(ask("camera_frame_publish", kHello).value.text()), internal("only the master fetches camera frames"));
  EXPECT_EQ(ask("camera_frames_wanted").value.text(), "[]");
  EXPECT_EQ(ask("camera_streams_wanted").value.text(), "[]");
  EXPECT_EQ(Json::parse(ask("camera_stream_mark_ready", {{"key", "door"}, {"baseUrl", "http://x"}}).value.text()),
            internal("only the master prepares camera streams"));
}

// The till's page gets a loopback address, never the master's secure one: behind it the back
// end opens the master's ticketed socket over the TLS pinned to the master.
TEST_F(CameraFramesOnAReplica, ALiveStreamReachesThePageThroughOneLoopbackConnection) {
  std::optional<support::MediaPeer> restreamer(std::in_place, std::vector<std::string>{"--send", "t:{\"type\":\"mse\"}", "--send", "b:70000"});
  follow("terminal");
  EXPECT_EQ(ask("camera_stream_relay", {{"key", "door"}}).value.text(), R"({"ready":false,"wsUrl":null})");
  EXPECT_EQ(venue.engine().cameras().live_streams().wanted(), std::vector<std::string>{"door"});

  venue.engine().cameras().live_streams().mark_ready("door", restreamer->base());
  const auto plan = ask("camera_stream_relay", {{"key", "door"}});
  ASSERT_TRUE(plan.ok) << plan.value.text();
  const std::string url = Json::parse(plan.value.text()).value("wsUrl", "");
  EXPECT_EQ(plan.value.text().rfind(R"({"ready":true,"wsUrl":"ws://127.0.0.1:)", 0), 0u) << plan.value.text();
  std::smatch port;
  ASSERT_TRUE(std::regex_match(url, port, std::regex(R"(ws://127\.0\.0\.1:(\d+)/v1/camera-stream/door/ws)"))) << url;
  const std::string loopback = "ws://127.0.0.1:" + port[1].str();

  // Any path will do: the stream and its ticket were fixed when the command ran.
  auto first = std::async(std::launch::async, [&] {
    return support::view(loopback + "/elsewhere", "--send t:hello --send b:3 --expect 2 --wait 60");
  });
  const auto upstream = restreamer->log("text");
  ASSERT_GE(upstream.size(), 2u);
  EXPECT_EQ(upstream[0]["path"], "/api/ws?src=door");
  EXPECT_EQ(upstream[1], (Json{{"text", "hello"}}));
  // A second connection while the first is relayed waits in the listener's queue, unanswered,
  // until it times out or the port closes with the relay; a listener closed after the first
  // connection would refuse it instead (curl's 7), and a served one would answer with a status.
  const auto second = lan_test::curl_outcome("http://127.0.0.1:" + port[1].str() + "/v1/camera-stream/door/ws");
  EXPECT_TRUE(second == "000 28\n" || second == "000 52\n" || second == "000 56\n") << second;

  restreamer.reset();  // the master's relay ends, and the till's with it
  const auto seen = first.get();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (Json{{"text", "{\"type\":\"mse\"}"}}));
  EXPECT_EQ(seen[1]["binary"], 70000);
  EXPECT_EQ(seen[2], (Json{{"closed", 1006}}));
  std::string after;
  for (int i = 0; i < 100 && after != "000 7\n"; ++i) {
    after = lan_test::curl_outcome("http://127.0.0.1:" + port[1].str() + "/");
    if (after != "000 7\n") std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(after, "000 7\n");  // the port is closed with the relay

  // Each call asks for its own ticket and binds its own port.
  venue.engine().cameras().live_streams().mark_ready("door", "http://127.0.0.1:9");
  const auto one = Json::parse(ask("camera_stream_relay", {{"key", "door"}}).value.text());
  const auto two = Json::parse(ask("camera_stream_relay", {{"key", "door"}}).value.text());
  EXPECT_NE(one["wsUrl"], two["wsUrl"]);
}

// A till's WebRTC offer goes to the master's route, which asks the restreamer the master marked
// ready; whatever restreamer the page names is never dialled from the till.
TEST_F(CameraFramesOnAReplica, AWebRtcOfferGoesToTheMastersRouteWhateverAddressThePageNames) {
  const test::StandinPeer restreamer(dir_.path() / "standin");
  follow("terminal");
  const std::string offer = "v=0\r\no=- 7 7 IN IP4 0.0.0.0\r\n";
  const auto early = ask("camera_stream_answer", {{"name", "door"}, {"offer", offer}, {"baseUrl", restreamer.base()}});
  EXPECT_EQ(Json::parse(early.value.text()),
            internal("the master did not answer: http: status 425 from https://127.0.0.1:" + std::to_string(port()) +
                     "/v1/camera-stream/door/webrtc"));
  EXPECT_TRUE(restreamer.requests().empty());

  venue.engine().cameras().live_streams().mark_ready("door", restreamer.base());
  for (const Json& named : {Json("http://10.9.9.9:1"), Json("ftp://x"), Json(nullptr)}) {
    const auto answer = ask("camera_stream_answer", {{"name", "door"}, {"offer", offer}, {"baseUrl", named}});
    ASSERT_TRUE(answer.ok) << named << ": " << answer.value.text();
    EXPECT_EQ(answer.value.json().get<std::string>().rfind("v=0\r\no=- 1 1 IN IP4 127.0.0.1", 0), 0u);
  }
  std::vector<Json> offers;
  for (const auto& r : restreamer.requests())
    if (r.contains("offer")) offers.push_back(r);
  ASSERT_EQ(offers.size(), 3u);
  for (const auto& o : offers) {
    EXPECT_EQ(o.at("offer"), offer);
    EXPECT_EQ(o.at("src"), "door");
  }
}

TEST_F(CameraFramesOnAReplica, AKioskGetsNoStill) {
  follow("kiosk");
  ASSERT_TRUE(venue.engine().cameras().frames().publish("door", "image/png", "hello").has_value());
  const auto answer = ask("camera_frame", {{"key", "door"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value.text(), "null");
}

TEST(CameraFramesBeforeSetUp, NothingIsFetchedOrPrepared) {
  app_test::ScratchDir dir;
  app::AppState state(dir.path());
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](std::function<void()> task) { task(); });
  const auto text = [&](const std::string& name, Json payload) {
    return app_test::dispatch(dispatcher, name, std::move(payload)).value.text();
  };
  EXPECT_EQ(Json::parse(text("camera_frame", {{"key", "door"}})), internal("device not set up"));
  EXPECT_EQ(Json::parse(text("camera_frame_publish", kHello)), internal("device not set up"));
  EXPECT_EQ(Json::parse(text("camera_stream_relay", {{"key", "door"}})), internal("device not set up"));
  EXPECT_EQ(text("camera_frames_wanted", Json::object()), "[]");
  EXPECT_EQ(text("camera_streams_wanted", Json::object()), "[]");
  EXPECT_EQ(Json::parse(text("camera_stream_mark_ready", {{"key", "door"}, {"baseUrl", "http://x"}})),
            internal("only the master prepares camera streams"));
}

}  // namespace camera_frames_test
