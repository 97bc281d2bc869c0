// The shelf-label standing and locate commands on a master, on a till following one over the
// LAN, and before set-up.
#include <gtest/gtest.h>

#include <future>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "master_fixture.hpp"
#include "runtime/replica.hpp"
#include "replica_fixture.hpp"

namespace shelf_labels_test {

using namespace corvanto;
using app::Json;

namespace {

// Checks the shelf-label commands on three kinds of device: a master, which keeps the standing in
// memory and takes answers to locates; a till following it, whose reads and locates go to the
// master; and a device before set-up, which has neither. The cases send commands by name through
// the dispatcher and compare the answers. They also reach into the master's live state to play the
// other side, such as the screen that hears a locate and answers it by its request id.
Json internal(const std::string& message) { return Json{{"kind", "internal"}, {"message", message}}; }

const Json kStanding = {{"at", "2026-12-30T05:00:00Z"},
                        {"labels", Json::array({{{"connectionId", "esl-1"}, {"code", "A1"}, {"state", "current"}}})}};
// Compared as text, because parsing the answer first would hide the order of its fields.
constexpr const char* kStandingText =
    R"({"at":"2026-12-30T05:00:00Z","labels":[{"connectionId":"esl-1","code":"A1","state":"current"}]})";

class LabelsOnTheMaster : public app_test::BossAndWaiter {};

// A till paired with a running master that has shelf labels on.
class LabelsOnAReplica : public app_test::ReplicaOfLanMaster {
 protected:
  // The setting is stored before start(), so the master already has labels on when it begins to
  // run.
  LabelsOnAReplica() {
    venue.store("shelfLabels.enabled", "true");
    start();
  }
  // A refused locate is still a command that succeeded: its body carries `ok` false and a message.
  // That is why this helper expects success and leaves the cases to compare the body.
  Json locate(const std::string& code) {
    const auto answer = ask("shelf_label_locate", {{"connectionId", "esl-1"}, {"code", code}});
    EXPECT_TRUE(answer.ok) << answer.value.text();
    return Json::parse(answer.value.text());
  }
  // The master's screen, answering the next locate it hears with `answer`.
  std::future<std::string> screen_answers(engine::ShelfLabelLocateAnswer answer) {
    // Subscribed on the caller's thread before the task starts, so a locate sent right after this
    // returns cannot be missed.
    auto screen = std::make_shared<util::Broadcast<engine::ShelfLabelLocateRequest>::Receiver>(
        venue.engine().live().subscribe_locate());
    // Needs a thread of its own, since locate() holds the calling one until the answer arrives. If
    // nothing is heard within 60 seconds the future gives an empty string, which matches no
    // expected code.
    return std::async(std::launch::async, [this, screen, answer] {
      auto request = screen->receive_for(std::chrono::seconds(60));
      if (!request) return std::string();
      venue.engine().live().answer_locate(request->request_id, answer);
      return request->code;
    });
  }
};

}  // namespace

TEST_F(LabelsOnTheMaster, TheStandingIsKeptInMemoryAndLocatesAreAnsweredThroughTheEngine) {
  EXPECT_EQ(ask("shelf_label_standing").value.text(), "null");
  EXPECT_EQ(ask("shelf_label_standing_publish", {{"standing", kStanding}}).value.text(), "null");
  // Read back in the record's order, with no `since` for a row that had none.
  EXPECT_EQ(ask("shelf_label_standing").value.text(), kStandingText);

  EXPECT_EQ(Json::parse(ask("shelf_label_locate", {{"connectionId", "esl-1"}, {"code", "A1"}}).value.text()),
            internal("the main terminal flashes a label itself"));

  const Json flashed = {{"ok", true}};
  // An answer to a request nobody made is reported as false, not as an error.
  EXPECT_EQ(ok("shelf_label_locate_answer", {{"requestId", "never-made"}, {"answer", flashed}}), false);
  auto screen = engine().live().subscribe_locate();
  // Plays a till's request directly in the engine. The ticket holds the request id that the answer
  // must name and the receiving end on which it arrives.
  auto ticket = engine().live().request_locate("till-2", "esl-1", "A1");
  ASSERT_TRUE(ticket) << ticket.error();
  EXPECT_EQ(ok("shelf_label_locate_answer", {{"requestId", ticket->request_id}, {"answer", flashed}}), true);
  // The first answer used the request up, so the same id now finds nothing waiting.
  EXPECT_EQ(ok("shelf_label_locate_answer", {{"requestId", ticket->request_id}, {"answer", flashed}}), false);
  // No waiting is needed: the answer was delivered before the command returned.
  EXPECT_EQ(ticket->answer.try_receive().value(), (engine::ShelfLabelLocateAnswer{true, std::nullopt}));
}

TEST_F(LabelsOnTheMaster, OnlyTheMainWindowReachesTheCloudLoginAndTheRelay) {
  const Json relay = {{"request", {{"url", "https://cloud.example/"}, {"method", "GET"}, {"headers", Json::array()}}}};
  for (const char* window : {"kds", "display-order", "kiosk-preview"}) {
    const auto login = ask("shelf_label_cloud_login", {{"connectionId", "esl-1"}}, window);
    EXPECT_FALSE(login.ok) << window;
    EXPECT_NE(login.value.text().find("Command shelf_label_cloud_login not allowed by ACL"), std::string::npos) << login.value.text();
    EXPECT_NE(ask("email_http", relay, window).value.text().find("Command email_http not allowed by ACL"), std::string::npos);
  }
  // From the default window the same call passes the ACL and fails later, for want of a
  // connection, so the refusals above came from the window alone.
  EXPECT_EQ(Json::parse(ask("shelf_label_cloud_login", {{"connectionId", "esl-1"}}).value.text()),
            (Json{{"kind", "misconfigured"}, {"message", "that label system is not set up on this terminal"}}));
}

TEST(LabelsBeforeSetUp, ReadsFailAndWritesAreDropped) {
  app_test::ScratchDir dir;
  app::AppState state(dir.path());
  // Tasks run at once on the calling thread, so each answer is there when dispatch returns.
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](std::function<void()> task) { task(); });
  const auto text = [&](const std::string& name, Json payload) {
    return app_test::dispatch(dispatcher, name, std::move(payload)).value.text();
  };
  EXPECT_EQ(Json::parse(text("shelf_label_standing", Json::object())), internal("device not set up"));
  EXPECT_EQ(Json::parse(text("shelf_label_locate", {{"connectionId", "esl-1"}, {"code", "A1"}})),
            internal("device not set up"));
  // A dropped publish gives the same `null` as one that was kept; only the reads tell the caller
  // that the device is not set up.
  EXPECT_EQ(text("shelf_label_standing_publish", {{"standing", kStanding}}), "null");
  EXPECT_EQ(text("shelf_label_locate_answer", {{"requestId", "r"}, {"answer", {{"ok", true}}}}), "false");
}

TEST_F(LabelsOnAReplica, TheTillReadsTheMastersStandingAndKeepsNoneOfItsOwn) {
  follow("terminal");
  EXPECT_EQ(ask("shelf_label_standing").value.text(), "null");  // the master answers 204
  EXPECT_EQ(ask("shelf_label_standing_publish", {{"standing", kStanding}}).value.text(), "null");
  // The till answered the publish as a master would, yet nothing reached the master.
  EXPECT_FALSE(venue.engine().live().labels_standing());
  EXPECT_EQ(ask("shelf_label_standing").value.text(), "null");
  // Set directly on the master, after which the same read on the till returns it.
  venue.engine().live().set_labels_standing(*records::read<engine::ShelfLabelStanding>(kStanding));
  EXPECT_EQ(ask("shelf_label_standing").value.text(), kStandingText);
  EXPECT_EQ(ask("shelf_label_locate_answer", {{"requestId", "r"}, {"answer", {{"ok", true}}}}).value.text(), "false");
}

TEST_F(LabelsOnAReplica, ATillWithoutTheLabelsJobIsRefusedByTheMaster) {
  // The till is paired with a job list that lacks labels. The master's refusal then shows in two
  // ways: the standing command fails with an `http: ` message, while the locate succeeds with `ok`
  // false in its body.
  follow("terminal", R"(["count"])");
  const auto standing = ask("shelf_label_standing");
  EXPECT_FALSE(standing.ok);
  EXPECT_EQ(Json::parse(standing.value.text()).value("message", "").rfind("http: ", 0), 0u) << standing.value.text();
  EXPECT_EQ(locate("A1"), (Json{{"ok", false}, {"message", "this device is not set up for shelf labels"}}));
}

TEST_F(LabelsOnAReplica, ALocateGoesToTheMastersScreenAndItsRepeatIsTooSoon) {
  follow("terminal");
  auto code = screen_answers({true, std::nullopt});
  // The code is trimmed and put in capitals on its way, so the screen hears AB12. The next
  // request, already written that way, therefore counts as a repeat of the same label.
  EXPECT_EQ(locate(" ab12 "), (Json{{"ok", true}}));
  EXPECT_EQ(code.get(), "AB12");
  EXPECT_EQ(locate("AB12"), (Json{{"ok", false}, {"message", "that label was just asked to flash"}}));
  // The screen heard nothing for the refused repeat; a label it never answers times out.
  auto silent = venue.engine().live().subscribe_locate();
  EXPECT_EQ(locate("C3"), (Json{{"ok", false}, {"message", "the main terminal did not answer"}}));
  auto heard = silent.try_receive();
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->code, "C3");
  // Empty, as opposed to closed: the unanswered locate was broadcast once and not sent again.
  EXPECT_EQ(silent.try_receive().error().kind, util::BroadcastError::Kind::empty);
}

}  // namespace shelf_labels_test
