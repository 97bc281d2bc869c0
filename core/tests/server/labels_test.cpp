// The shelf-label routes against a running master: the device gate, the standing as published,
// and a locate's way out to the screen and back.
#include <future>
#include <string>
#include <thread>

#include "lan_fixture.hpp"
#include "server/labels.hpp"

namespace lan_test {
namespace {

using engine::ShelfLabelLocateAnswer;
using engine::ShelfLabelStanding;

// The switch is stored before start(), so a test begins with shelf labels on. The routes read it
// anew for a request: another value stored while the server runs takes effect on the next call,
// without a restart.
class LabelRoutes : public LanTest {
 protected:
  void SetUp() override {
    venue.store("shelfLabels.enabled", "true");
    start();
  }
  // The policy is written straight into the device's row, because pair() takes no jobs. jobs_json
  // is pasted as it stands into a JSON object inside an SQL string, so it must be a JSON array
  // without a single quote: ["count"] is stored as {"jobs":["count"]}.
  Paired with_jobs(const std::string& role, const std::string& jobs_json) {
    auto device = pair(role, role);
    venue.exec("UPDATE device_registry SET policy = '{\"jobs\":" + jobs_json + "}' WHERE id = '" + device.id + "'");
    return device;
  }
  // Long enough for the master's own 20 s wait.
  Reply locate(const Paired& device, const std::string& connection, const std::string& code) {
    // With curl()'s default of 20 seconds the client could hang up just as the master's answer is
    // due, and the reply would read as status 0 instead of 504.
    return curl("POST", "/v1/shelf-labels/locate", bearer(device),
                records::Json{{"connectionId", connection}, {"code", code}}.dump(), "application/json", 60);
  }
  std::string message(const Reply& reply) { return json(reply)["error"]["message"]; }
};

// Two devices fail the gate for different reasons: the counter has the right role without the job,
// the kitchen screen has the job under the wrong role. A 204 means that the gate was passed and no
// standing has been published yet.
TEST_F(LabelRoutes, OnlyATerminalWithTheLabelsJobPassesWhileShelfLabelsAreOn) {
  const auto labeller = with_jobs("terminal", R"(["count","labels"])");
  const auto counter = with_jobs("terminal", R"(["count"])");
  const auto kitchen = with_jobs("kds", R"(["labels"])");
  const auto any_job = pair("terminal", "Till");  // no policy: every job
  EXPECT_EQ(curl("GET", "/v1/shelf-labels/standing", bearer(labeller)).status, 204);
  EXPECT_EQ(curl("GET", "/v1/shelf-labels/standing", bearer(any_job)).status, 204);
  for (const auto* refused : {&counter, &kitchen}) {
    for (auto reply : {curl("GET", "/v1/shelf-labels/standing", bearer(*refused)), locate(*refused, "esl-1", "A1")}) {
      EXPECT_EQ(reply.status, 403);
      EXPECT_EQ(json(reply)["error"]["code"], "FORBIDDEN");
      EXPECT_EQ(message(reply), "this device is not set up for shelf labels");
    }
  }
  // The switch is read untrimmed: " true" is off, for every device.
  for (const auto* text : {" true", "false"}) {
    venue.store("shelfLabels.enabled", text);
    EXPECT_EQ(curl("GET", "/v1/shelf-labels/standing", bearer(labeller)).status, 403) << text;
    EXPECT_EQ(locate(labeller, "esl-1", "A1").status, 403) << text;
  }
  venue.with_conn([&](SQLite::Database& conn) { EXPECT_EQ(server::labels_device(conn, "no-such-device"), false); });
}

// The body is compared as text, which fixes the order of the keys as well. A label without a since
// leaves the key out instead of sending null.
TEST_F(LabelRoutes, TheStandingIsServedAsPublished) {
  const auto till = pair();
  EXPECT_EQ(curl("GET", "/v1/shelf-labels/standing", bearer(till)).status, 204);
  venue.engine().live().set_labels_standing(
      ShelfLabelStanding{"2026-12-30T05:00:00Z", {{"esl-1", "A1", "current", std::nullopt},
                                                  {"esl-1", "B2", "offline", "2026-12-30T04:59:00Z"}}});
  const auto reply = curl("GET", "/v1/shelf-labels/standing", bearer(till));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            R"({"at":"2026-12-30T05:00:00Z","labels":[{"connectionId":"esl-1","code":"A1","state":"current"},)"
            R"({"connectionId":"esl-1","code":"B2","state":"offline","since":"2026-12-30T04:59:00Z"}]})");
}

// locate() blocks until the reply is in, so the screen's part has to run on a second thread. The
// subscription is taken before the request goes out, as a locate without a subscriber is refused
// at once.
TEST_F(LabelRoutes, ALocateReachesTheScreenCleanedAndComesBackWithItsAnswer) {
  const auto till = pair();
  auto screen = venue.engine().live().subscribe_locate();
  auto answering = std::async(std::launch::async, [&] {
    auto request = screen.receive_for(std::chrono::seconds(60));
    if (!request) return engine::ShelfLabelLocateRequest{};
    venue.engine().live().answer_locate(request->request_id, ShelfLabelLocateAnswer{false, "the label is asleep"});
    return *request;
  });
  const auto reply = locate(till, "esl-1", " ab12 ");
  const auto asked = answering.get();
  EXPECT_EQ(asked.code, "AB12");
  EXPECT_EQ(asked.connection_id, "esl-1");
  EXPECT_EQ(asked.device_id, till.id);
  EXPECT_EQ(reply.status, 200);  // a refusal of the label system is still an answer
  EXPECT_EQ(reply.body, R"({"ok":false,"message":"the label is asleep"})");
}

TEST_F(LabelRoutes, CodesOutsideTheirBoundsAreNotLabelCodes) {
  const auto till = pair();
  struct Case {
    std::string connection, code;
    int status;
  };
  // Nothing listens here: a code that passes meets the engine's refusal, 429.
  const std::vector<Case> cases = {
      {"esl-1", "   ", 400},
      {"esl-1", std::string(65, 'A'), 400},
      {std::string(201, 'c'), "A1", 400},
      {"esl-1", std::string(64, 'a'), 429},
      {std::string(200, 'c'), "A2", 429},
  };
  // The bounds themselves pass: 64 characters of code and 200 of connection get through to the
  // engine, 65 and 201 do not. Three spaces are refused because trimming leaves nothing of them.
  for (const auto& c : cases) {
    const auto reply = locate(till, c.connection, c.code);
    EXPECT_EQ(reply.status, c.status) << c.code.size() << " / " << c.connection.size();
    if (c.status == 400) {
      EXPECT_EQ(json(reply)["error"]["code"], "INVARIANT");
      EXPECT_EQ(message(reply), "that is not a label code");
    }
  }
}

TEST_F(LabelRoutes, WithTheScreenClosedALocateIsRefusedAndItsRepeatIsTooSoon) {
  const auto till = pair();
  const auto first = locate(till, "esl-1", "A1");
  EXPECT_EQ(first.status, 429);
  EXPECT_EQ(json(first)["error"]["code"], "BUSY");
  EXPECT_EQ(message(first), "the main terminal is not running shelf labels");
  auto screen = venue.engine().live().subscribe_locate();
  // The refused first attempt counts as an ask, and a1 is the same label as A1 because codes are
  // compared after cleaning. The empty channel below shows that the repeat did not reach the
  // screen.
  EXPECT_EQ(message(locate(till, "esl-1", "a1")), "that label was just asked to flash");
  EXPECT_EQ(screen.try_receive().error().kind, util::BroadcastError::Kind::empty);
}

TEST_F(LabelRoutes, ALocateNobodyAnswersTimesOutAndItsLateAnswerFindsNothing) {
  const auto till = pair();
  auto screen = venue.engine().live().subscribe_locate();
  const auto reply = locate(till, "esl-1", "A1");
  EXPECT_EQ(reply.status, 504);
  EXPECT_EQ(json(reply)["error"]["code"], "TIMEOUT");
  EXPECT_EQ(message(reply), "the main terminal did not answer");
  // The request stayed queued in the subscription although its caller already has the 504. With
  // nobody waiting under its id any more, answer_locate reports false.
  auto request = screen.try_receive();
  ASSERT_TRUE(request);
  EXPECT_FALSE(venue.engine().live().answer_locate(request->request_id, ShelfLabelLocateAnswer{true, std::nullopt}));
}

}  // namespace
}  // namespace lan_test
