// The replica's link task: the status words the windows see between sessions, and the retry
// request that ends a pause at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "runtime/replica.hpp"
#include "server/lan_fixture.hpp"
#include "util/log.hpp"

namespace {

using namespace corvanto;
using app_test::RecordingShell;
using app_test::ScratchDir;

std::vector<std::string> statuses(const RecordingShell& shell) {
  std::vector<std::string> out;
  for (const auto& e : shell.emitted())
    if (e.event == "corvanto://status") out.push_back(e.payload.get<std::string>());
  return out;
}

int sessions_ended(const util::LogCapture& logs) {
  int n = 0;
  for (const auto& m : logs.messages())
    if (m.starts_with("LAN session ended")) ++n;
  return n;
}

template <class Ready>
bool within(std::chrono::seconds limit, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

TEST(ReplicaLink, AFailedSessionIsStaleUntilTheNextTryAndARetryRequestEndsThePause) {
  ScratchDir dir;
  RecordingShell shell;
  util::LogCapture logs;
  app::runtime::DeviceProfile profile{.role = "terminal",
                                      .master_url = "https://127.0.0.1:" + std::to_string(app_test::unused_port()),
                                      .device_id = std::string("till-9"),
                                      .device_token = std::string("t"),
                                      .master_cert_sha256 = std::string(64, 'a')};
  // A stale pause far longer than the test waits: only the retry request can end it.
  app::runtime::LinkPauses pauses{std::chrono::minutes(10), std::chrono::seconds(2), std::chrono::seconds(8)};
  auto started = app::runtime::start_replica(shell, dir.path(), profile, pauses);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    auto s = statuses(shell);
    return s.size() >= 2 && s.back() == "stale";
  })) << fmt::format("{}", fmt::join(statuses(shell), ","));
  EXPECT_EQ(statuses(shell).front(), "connecting");
  EXPECT_EQ(app::runtime::replica_status_word(*started), "stale");
  EXPECT_FALSE(app::runtime::master_info_of(*started));

  // The retry is seen by its session, not by a second "connecting": the windows are told the
  // latest word, and a session refused at once goes back to "stale" between two of their looks.
  const int ended = sessions_ended(logs);
  started->side->client.retry_now();
  EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return sessions_ended(logs) > ended; }));
  EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return statuses(shell).back() == "stale"; }))
      << fmt::format("{}", fmt::join(statuses(shell), ","));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "replica.db"));
}


class ReplicaLinkToMaster : public lan_test::LanTest {
 protected:
  ReplicaLinkToMaster() { start(); }
  app::runtime::DeviceProfile profile_for(const lan_test::Paired& device, std::string pin) {
    return {.role = "terminal",
            .master_url = "https://127.0.0.1:" + std::to_string(port()),
            .device_id = device.id,
            .device_token = device.token,
            .master_cert_sha256 = std::move(pin)};
  }
  ScratchDir dir;
  RecordingShell shell;
};

// The mismatch stays on the windows through every later attempt: no "connecting" in between.
TEST_F(ReplicaLinkToMaster, AnotherCertificateStaysShownWhileTheLinkKeepsTrying) {
  util::LogCapture logs;
  app::runtime::LinkPauses pauses{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::milliseconds(200)};
  auto started = app::runtime::start_replica(shell, dir.path(), profile_for(pair(), std::string(64, 'a')), pauses);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] { return sessions_ended(logs) >= 3; }));
  EXPECT_EQ(statuses(shell), (std::vector<std::string>{"connecting", "identity_mismatch"}));
}

// A revoked device's link ends: a retry request starts nothing.
TEST_F(ReplicaLinkToMaster, ARevokedDeviceStopsTrying) {
  util::LogCapture logs;
  auto gone = pair();
  ASSERT_TRUE(venue.engine().devices().revoke_device(gone.id));
  app::runtime::LinkPauses pauses{std::chrono::milliseconds(100), std::chrono::milliseconds(100),
                                  std::chrono::milliseconds(100)};
  auto started = app::runtime::start_replica(shell, dir.path(), profile_for(gone, identity.fingerprint()), pauses);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    auto s = statuses(shell);
    return !s.empty() && s.back() == "revoked";
  }));
  started->side->client.retry_now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(sessions_ended(logs), 1);
  EXPECT_EQ(statuses(shell), (std::vector<std::string>{"connecting", "revoked"}));
  EXPECT_EQ(app::runtime::replica_status_word(*started), "revoked");
}

}  // namespace

namespace {

// The customer displays a till drives: what it points at shows on its own windows at once and
// reaches its master; what it asks, its master answers; with no master, the empty answers.
class ReplicaDisplays : public ReplicaLinkToMaster {
 protected:
  void start_till(app::runtime::DeviceProfile profile) {
    app::runtime::LinkPauses pauses{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};
    auto started = app::runtime::start_replica(shell, dir.path(), profile, pauses);
    ASSERT_TRUE(started) << started.error();
    side = started->side;
    state = std::make_unique<app::AppState>(dir.path(), app::runtime::Runtime{std::move(*started)});
    dispatcher = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state, &shell,
                                                   [](std::function<void()> task) { task(); });
  }
  void TearDown() override {
    dispatcher.reset();
    state.reset();
    side.reset();
  }
  app::Json ok(std::string name, app::Json payload) {
    auto answer = app_test::dispatch(*dispatcher, name, std::move(payload));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value.text();
    return answer.value;
  }
  bool shown(std::string_view event, const app::Json& payload) {
    for (const auto& e : shell.emitted())
      if (e.event == event && e.payload == payload) return true;
    return false;
  }
  bool connected(const std::string& device_id) {
    for (const auto& d : venue.engine().devices().connected_devices())
      if (d.device_id == device_id) return true;
    return false;
  }
  std::optional<std::string> staff_at(const std::string& device_id) {
    for (const auto& d : venue.engine().devices().connected_devices())
      if (d.device_id == device_id) return d.staff_id;
    return std::nullopt;
  }
  std::shared_ptr<app::runtime::ReplicaSide> side;
  std::unique_ptr<app::AppState> state;
  std::unique_ptr<app::Dispatcher> dispatcher;
};

TEST_F(ReplicaDisplays, FocusScrollShowingAndPresenceReachTheMaster) {
  auto till = pair();
  auto master_scroll = venue.engine().live().subscribe_scroll();
  start_till(profile_for(till, identity.fingerprint()));
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return connected(till.id); }));
  EXPECT_EQ(ok("get_display_source_id", app::Json::object()), till.id);

  const app::Json focus{{"deviceId", till.id}, {"orderId", "o-1"}};
  EXPECT_EQ(ok("set_display_focus", {{"orderId", "o-1"}}), focus);
  EXPECT_TRUE(shown("corvanto://display-focus", focus)) << "the till's own windows see it before the master answers";
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return venue.engine().live().focus_of(till.id) == "o-1"; }));
  EXPECT_EQ(ok("get_display_focus", {{"deviceId", till.id}}), "o-1");
  // The asked id stays one path segment: it cannot reach another device's entry by its query.
  venue.engine().live().publish_focus({"x", "o-x"});
  EXPECT_EQ(ok("get_display_focus", {{"deviceId", "x"}}), "o-x");
  EXPECT_EQ(ok("get_display_focus", {{"deviceId", "x?y"}}), nullptr);

  ok("report_display_showing", {{"orderId", "o-1"}, {"viewportW", 800}, {"viewportH", 480}});
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return !venue.engine().live().showing_list().empty(); }));
  EXPECT_EQ(ok("list_display_showing", app::Json::object()),
            (app::Json::array({{{"deviceId", till.id}, {"orderId", "o-1"}, {"viewportW", 800.0}, {"viewportH", 480.0}}})));
  // Half a viewport is none: both numbers go as null.
  ok("report_display_showing", {{"orderId", "o-2"}, {"viewportW", 800}});
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    auto showing = venue.engine().live().showing_list();
    return showing.size() == 1 && showing[0].order_id == "o-2";
  }));
  EXPECT_EQ(ok("list_display_showing", app::Json::object()),
            (app::Json::array({{{"deviceId", till.id}, {"orderId", "o-2"}}})));

  ok("report_presence", {{"staffId", "w"}});
  EXPECT_EQ(side->client.presence(), "w") << "the next hello carries it";
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return staff_at(till.id) == "w"; }))
      << "the live stream's device shows who signed in without waiting for a new hello";

  const app::Json scroll{{"deviceId", till.id}, {"top", 0.5}};
  EXPECT_EQ(ok("set_display_scroll", {{"top", 0.5}}), scroll);
  EXPECT_TRUE(shown("corvanto://display-scroll", scroll));
  auto relayed = master_scroll.receive_for(std::chrono::seconds(30));
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->device_id, till.id);
  EXPECT_EQ(relayed->top, 0.5);
}

// An update request the master addresses to this till reaches its windows as the master sent it.
TEST_F(ReplicaDisplays, AnUpdateRequestFromTheMasterReachesTheWindows) {
  auto till = pair();
  start_till(profile_for(till, identity.fingerprint()));
  const app::Json asked{{"deviceId", till.id}, {"version", "9.9.9"}};
  // A request sent before the stream subscribed is lost by design: ask until one arrives.
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    venue.engine().live().request_update({till.id, "9.9.9"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return shown("corvanto://update-requested", asked);
  }));
}

// A still the master stores is announced to the till's windows, so its tiles ask at once.
TEST_F(ReplicaDisplays, AStillTheMasterStoresIsAnnouncedToTheTillsWindows) {
  auto till = pair();
  start_till(profile_for(till, identity.fingerprint()));
  const app::Json announced{{"key", "cam-door"}};
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    venue.engine().live().announce_still("cam-door");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return shown("corvanto://camera-still", announced);
  }));
}

TEST_F(ReplicaDisplays, WithoutItsMasterATillAnswersEmptyAndStillShowsItsOwnFocus) {
  util::LogCapture logs;
  auto relay_log = util::logger("corvanto_pos_lib::runtime::replica");
  const auto level = relay_log->level();
  relay_log->set_level(spdlog::level::debug);
  auto till = pair();
  stop();
  start_till(profile_for(till, identity.fingerprint()));
  const app::Json focus{{"deviceId", till.id}, {"orderId", nullptr}};
  EXPECT_EQ(ok("set_display_focus", {{"orderId", nullptr}}), focus);
  EXPECT_TRUE(shown("corvanto://display-focus", focus));
  EXPECT_EQ(ok("get_display_focus", {{"deviceId", till.id}}), nullptr);
  EXPECT_EQ(ok("list_display_showing", app::Json::object()), app::Json::array());
  EXPECT_TRUE(within(std::chrono::seconds(30), [&] {
    for (const auto& m : logs.messages())
      if (m.starts_with("display focus not relayed (LAN?): ")) return true;
    return false;
  }));
  relay_log->set_level(level);
}

}  // namespace
