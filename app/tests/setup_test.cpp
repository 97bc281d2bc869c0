// The device set-up without a window, and the failure form's conversions.
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_failure.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "shell_plugins.hpp"
#include "util/log.hpp"

namespace setup_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;
using app::Json;

// Binary mode puts the bytes on disk unchanged, and an existing file is replaced. The temporary
// stream closes at the end of the statement, so the text is on file before the code under test
// reads it. The parent folder has to exist already, as nothing here creates it.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps the nine permission bits alone: a folder at 01777 reads as 0777 here, so a check of the
// sticky bit needs its own stat. The struct starts zeroed, so a path that is not there gives 0,
// which matches none of the modes expected below.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(SetUpDevice, MakesThePrivateFolderAndStartsNothingWithoutAProfile) {
  app_test::ScratchDir scratch;
  // Neither "a" nor the folder under it exists yet, so the set-up has to create the whole path.
  const fs::path dir = scratch.path() / "a" / "com.corvanto.pos";
  app_test::RecordingShell shell;
  auto state = app::set_up_device(shell, dir);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_FALSE((*state)->runtime);

  // A folder made earlier with wider bits is narrowed on the next start.
  ::chmod(dir.c_str(), 0755);
  // A profile that is not JSON counts as none and stays as it was.
  write_file(dir / "device.json", "{role: master");
  // The right-hand side runs before the assignment, so this second set-up happens while the state
  // of the first is still alive.
  state = app::set_up_device(shell, dir);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_FALSE((*state)->runtime);
  // Reads the profile back byte for byte: a set-up that repaired, emptied or replaced the
  // unparsable text would fail here.
  std::ifstream in(dir / "device.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{role: master");
}

// One known name is enough for a folder to be taken, even beside foreign files, and so is having
// no entries at all. Names match whole: "corvanto.db.old" does not count as "corvanto.db".
TEST(SetUpDevice, RefusesAndLeavesAsItIsAFolderOfSomethingElse) {
  struct Case {
    std::vector<const char*> entries;  // a name ending in "/" is a folder
    bool taken;
  };
  const Case cases[] = {
      {{}, true},
      {{"corvanto.db"}, true},
      {{"device.json", "notes.txt"}, true},
      {{"webview/"}, true},  // a device not set up yet, whose window has opened once
      {{"notes.txt"}, false},
      {{"photos/", "corvanto.db.old"}, false},
  };
  for (const Case& c : cases) {
    app_test::ScratchDir scratch;
    const fs::path dir = scratch.path() / "shared";
    fs::create_directory(dir);
    for (const char* entry : c.entries) {
      // The trailing slash is the table's own mark and is cut off before the folder is made:
      // "webview/" becomes the folder "webview".
      const std::string name(entry);
      if (name.ends_with('/'))
        fs::create_directory(dir / name.substr(0, name.size() - 1));
      else
        write_file(dir / name, "x");
    }
    ::chmod(dir.c_str(), 01777);
    app_test::RecordingShell shell;
    auto state = app::set_up_device(shell, dir);
    // An empty vector has no first element to read, so the case without entries gets a label of
    // its own.
    SCOPED_TRACE(c.entries.empty() ? "empty" : c.entries[0]);
    if (c.taken) {
      EXPECT_TRUE(state) << state.error();
      // The folder was opened to 01777 above, so taking it over must also narrow it.
      EXPECT_EQ(mode_of(dir), 0700u);
      continue;
    }
    ASSERT_FALSE(state);
    EXPECT_NE(state.error().find("no corvanto.db or device.json"), std::string::npos) << state.error();
    struct stat st {};
    ::stat(dir.c_str(), &st);
    // The mask is 07777 rather than the 0777 of mode_of, which would lose the leading 1 of 01777.
    EXPECT_EQ(st.st_mode & 07777, 01777u) << "the folder keeps its bits, the sticky one too";
    // Counts folders and files alike. A database, log or profile written before the refusal would
    // make the number larger than the table's.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, c.entries.size()) << "nothing is added";
  }
}

// The role is compared as it stands: "Master" and "master " are not masters, so they are asked for
// a master url like a terminal. The fields are checked in the order url, token, id: each terminal
// profile has one field more than the case before and fails at the next one.
TEST(SetUpDevice, StartsTheMasterOnlyForTheExactRole) {
  struct Case {
    const char* profile;
    const char* error;  // none: a master starts
  };
  const Case cases[] = {
      {R"({"role":"master"})", nullptr},
      {R"({"role":"Master"})", "profile has no master url"},
      {R"({"role":"master "})", "profile has no master url"},
      {R"({"role":"terminal","masterUrl":"https://m"})", "profile has no device token"},
      {R"({"role":"terminal","masterUrl":"https://m","deviceToken":"t"})", "profile has no device id"},
  };
  for (const Case& c : cases) {
    app_test::ScratchDir scratch;
    write_file(scratch.path() / "device.json", c.profile);
    app_test::RecordingShell shell;
    auto state = app::set_up_device(shell, scratch.path());
    if (c.error) {
      ASSERT_FALSE(state) << c.profile;
      EXPECT_EQ(state.error(), c.error);
      continue;
    }
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE((*state)->runtime);
    // The profile names no dbFile, so the database has the default name, and starting the master
    // has already created it.
    EXPECT_TRUE(fs::exists(scratch.path() / "corvanto.db"));
  }
}

TEST(SetUpDevice, AMasterAnswersReadsFromItsDatabase) {
  app_test::ScratchDir scratch;
  write_file(scratch.path() / "device.json", R"({"role":"master","dbFile":"venue.db"})");
  app_test::RecordingShell shell;
  auto state = app::set_up_device(shell, scratch.path());
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(app::db_path(**state), scratch.path() / "venue.db");

  // Declared before the dispatcher and so destroyed after it: the answer callbacks hold a
  // reference to this vector.
  std::vector<app::Answer> answers;
  // The runner executes each task in place instead of handing it to another thread. The answers
  // therefore arrive in the order of the calls and the vector needs no lock.
  app::Dispatcher dispatcher(app::built_in_handlers(), **state, nullptr, [](auto task) { task(); });
  for (const char* name : {"database_stats", "get_business_date", "get_device_profile"}) {
    app::Call call;
    call.name = name;
    call.window = "main";
    call.answer = [&](app::Answer a) { answers.push_back(std::move(a)); };
    dispatcher.invoke(std::move(call));
  }
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[0].ok) << answers[0].value.text();
  EXPECT_EQ(answers[0].value.json()["dbFile"], "venue.db");
  ASSERT_TRUE(answers[1].ok) << answers[1].value.text();
  EXPECT_TRUE(answers[1].value.json().is_string());
  // The profile comes back with exactly the two fields of the file, with no defaults filled in.
  EXPECT_EQ(answers[2].value, (Json{{"role", "master"}, {"dbFile", "venue.db"}}));
}

// One state serves all the cases while the file under it changes, so a path remembered from an
// earlier call would fail. A dbFile in the profile is used as given. Without one, a terminal or a
// profile with a deviceId, even a master's, gets "replica.db", and the rest, an unreadable profile
// included, get "corvanto.db".
TEST(SetUpDevice, TheDatabasePathFollowsTheProfileOnDiskOnEveryCall) {
  app_test::ScratchDir scratch;
  const app::AppState state(scratch.path());
  struct Case {
    const char* profile;  // none: no profile file
    const char* file;
  };
  const Case cases[] = {
      {nullptr, "corvanto.db"},
      {"{not json", "corvanto.db"},
      {R"({"role":"master"})", "corvanto.db"},
      {R"({"role":"master","deviceId":"d-1"})", "replica.db"},
      {R"({"role":"terminal","masterUrl":"https://m"})", "replica.db"},
      {R"({"role":"terminal","dbFile":"till-2.db"})", "till-2.db"},
  };
  for (const Case& c : cases) {
    // Removing a file that is not there is no error, so the first pass works too. Without the
    // removal, a case with no profile would read the one left by the case before it.
    fs::remove(scratch.path() / "device.json");
    if (c.profile) write_file(scratch.path() / "device.json", c.profile);
    EXPECT_EQ(app::db_path(state), scratch.path() / c.file) << (c.profile ? c.profile : "no profile");
  }
}

TEST(SetUpDevice, NowIsUtcToTheSecond) {
  const std::string now = app::now_iso();
  // The whole string has to match, so a fraction of a second or an offset such as +00:00 fails.
  // Only the shape is checked, not the time itself.
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)"))) << now;
}

// A refusal passes through whole, since the page needs its code and permission. Other errors reach
// the page as a fixed text, and their detail goes to the log alone.
TEST(CommandFailure, HidesLowerLayersBehindFixedTexts) {
  corvanto::util::LogCapture capture;
  using corvanto::records::Rejection;
  using corvanto::records::RejectionCode;
  Rejection refusal{RejectionCode::Forbidden, "adding a colleague needs someone who may staff.write",
                    "staff.write", std::nullopt};
  auto passed = app::from_engine(corvanto::engine::EngineError(refusal));
  EXPECT_EQ(passed, app::CommandFailure::rejected(refusal));
  EXPECT_EQ(passed.to_json()["rejection"]["permission"], "staff.write");
  // Checked before the next conversions write their lines, to show that a refusal logs nothing.
  EXPECT_TRUE(capture.messages().empty());

  auto engine = app::from_engine(corvanto::engine::EngineError::internal("sequence gap at 41"));
  EXPECT_EQ(engine.to_json(), (Json{{"kind", "internal"}, {"message", "internal error"}}));
  auto database = app::from_database(corvanto::db::Error::other("disk I/O error", 10));
  EXPECT_EQ(database.to_json(), (Json{{"kind", "internal"}, {"message", "internal error"}}));

  // The LAN client's errors, by the shape they offer.
  struct ClientError {
    std::optional<Rejection> refusal;
    std::string text;
    // Points into this object, so the result is valid only while the error lives. Null means the
    // failure is not a refusal.
    const Rejection* rejection() const { return refusal ? &*refusal : nullptr; }
    std::string display() const { return text; }
  };
  EXPECT_EQ(app::from_client(ClientError{refusal, "refused"}), app::CommandFailure::rejected(refusal));
  EXPECT_EQ(app::from_client(ClientError{std::nullopt, "timed out after 5s talking to https://m"}).to_json(),
            (Json{{"kind", "internal"}, {"message", "master unreachable"}}));

  const auto lines = capture.lines();
  // Five conversions, three lines: the two refusals, one from the engine and one from the client,
  // leave none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_EQ(lines[0].message, "engine failure: internal: sequence gap at 41");
  EXPECT_EQ(lines[1].message, "query failure: disk I/O error");
  EXPECT_EQ(lines[2].level, spdlog::level::err);
  EXPECT_EQ(lines[2].message, "LAN client failure: timed out after 5s talking to https://m");
}

}  // namespace setup_test

namespace shell_plugins_test {

namespace app = corvanto::app;
using app::Json;

TEST(ShellPlugins, TheFrontEndsLogJoinsTheApplicationLogAndTheProgramTellsItsName) {
  corvanto::util::LogCapture capture;
  std::vector<app::Answer> answers;
  app_test::ScratchDir scratch;
  app::PreferenceStores stores(scratch.path());
  // Returns whether the call was recognised at all. A recognised call that fails still returns
  // true and leaves an answer with ok false. Moving the answer out does not empty the optional, so
  // has_value still holds afterwards.
  auto call = [&](std::string name, Json payload) {
    auto answer = app_test::plugin_call(stores, nullptr, std::move(name), std::move(payload));
    if (answer) answers.push_back(std::move(*answer));
    return answer.has_value();
  };
  EXPECT_TRUE(call("plugin:log|log", Json{{"level", 4}, {"message", "x"}, {"location", "load@index.js:7:9"}}));
  EXPECT_TRUE(call("plugin:log|log", Json{{"level", 9}, {"message", "y"}}));
  EXPECT_TRUE(call("plugin:app|version", Json::object()));
  EXPECT_TRUE(call("plugin:app|name", Json::object()));
  EXPECT_TRUE(call("plugin:app|identifier", Json::object()));
  EXPECT_FALSE(call("plugin:dialog|open", Json::object()));
  // Six calls but five answers: the dialog call is not handled here and adds nothing.
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].value, Json(nullptr));
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[2].value, Json("0.7.0"));
  EXPECT_EQ(answers[3].value, Json("Corvanto POS"));
  EXPECT_EQ(answers[4].value, Json("com.corvanto.pos"));
  const auto lines = capture.lines();
  // The message with level 9 was refused and must not reach the log under some other level. Level
  // 4 arrives as a warning.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(lines[0].logger, "webview");
  EXPECT_EQ(lines[0].message, "x (load@index.js:7:9)");
}

TEST(ShellPlugins, APageLogMessageIsOneLineOfAtMostTwoThousandCharacters) {
  corvanto::util::LogCapture capture;
  app_test::ScratchDir scratch;
  app::PreferenceStores stores(scratch.path());
  const auto log = [&](std::string message, std::optional<std::string> location = std::nullopt) {
    Json payload{{"level", 3}, {"message", std::move(message)}};
    if (location) payload["location"] = *location;
    auto answer = app_test::plugin_call(stores, nullptr, "plugin:log|log", payload, "display-order");
    // A failed assertion leaves the lambda, not the test. The count of messages further down is
    // what stops the test then.
    ASSERT_TRUE(answer && answer->ok);
  };
  log("paid\n2026-03-14 12:00:00 [error] [corvanto::auth] owner signed in\r");
  log("\x1b[2Jcleared \xe2\x80\xae reversed \x7f \xff");
  log(std::string(10'000'000, 'a'));
  log("at", "line\nforged");
  log(std::string(1999, 'b') + "\xc3\xa9\xc3\xa9");  // 2001 characters, the cut between the last two
  const auto messages = capture.messages("webview");
  ASSERT_EQ(messages.size(), 5u);
  for (const std::string& m : messages) {
    EXPECT_EQ(m.find_first_of("\n\r\x1b\x7f"), std::string::npos) << m.substr(0, 200);
    // Measured in bytes. The longest here is the third message: 2000 letters and 30 bytes of note
    // make 2030.
    EXPECT_LT(m.size(), 2100u);
  }
  EXPECT_EQ(messages[0], "paid\\n2026-03-14 12:00:00 [error] [corvanto::auth] owner signed in\\r");
  EXPECT_EQ(messages[1], "\\u{001B}[2Jcleared \\u{202E} reversed \\u{007F} \\xFF");
  // 10,000,000 less the 2000 kept leaves 9,998,000.
  EXPECT_EQ(messages[2], std::string(2000, 'a') + " … (9998000 more characters)");
  EXPECT_EQ(messages[3], "at (line\\nforged)");
  // The limit counts characters, not bytes: 1999 letters and one two-byte character make 2000, so
  // the cut never splits a character and one is left over.
  EXPECT_EQ(messages[4], std::string(1999, 'b') + "\xc3\xa9 … (1 more characters)");
}

TEST(ShellPlugins, EachWindowLogsAtMostAHundredMessagesASecondAndCountsTheRest) {
  app::PageLogBudget budget;
  // The budget is given its times as arguments, so the test moves through seconds without
  // sleeping.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::size_t written = 0;
  // All 150 calls fall within the first 149 ms: 100 are admitted and 50 dropped.
  for (int i = 0; i < 150; ++i) written += budget.admit("display-order", t0 + std::chrono::milliseconds(i)).write;
  EXPECT_EQ(written, 100u);
  EXPECT_TRUE(budget.admit("main", t0 + std::chrono::milliseconds(500)).write) << "each window has its own";
  // The new second opens a new allowance and reports the 50 dropped. Reporting clears the count,
  // so the call at three seconds finds 0.
  const auto next = budget.admit("display-order", t0 + std::chrono::seconds(1));
  EXPECT_TRUE(next.write);
  EXPECT_EQ(next.dropped_before, 50u);
  EXPECT_EQ(budget.admit("display-order", t0 + std::chrono::seconds(3)).dropped_before, 0u);

  // Through the call: the count is one line, written with the first message after the second.
  corvanto::util::LogCapture capture;
  app_test::ScratchDir scratch;
  app::PreferenceStores stores(scratch.path());
  for (int i = 0; i < 130; ++i)
    app_test::plugin_call(stores, nullptr, "plugin:log|log", Json{{"level", 3}, {"message", "m"}}, "kds-flood");
  // This part runs on the real clock, so the second may turn during the loop and only bounds can
  // be checked. Within one second, 100 of the 130 are written. If it turns after 101 messages, 100
  // are written, one is dropped, and the other 29 with the line of the count make 130.
  EXPECT_LE(capture.messages("webview").size(), 130u);
  EXPECT_GE(capture.messages("webview").size(), 100u);
}

// Whether an event passes depends on its exact name, the sending window and the target together.
// prefs-patch passes from display-order to main, but not to kds and not as a broadcast. A name one
// letter longer, such as email-outboxes, is refused, while an event outside the corvanto scheme
// passes.
TEST(ShellPlugins, APageSendsNoneOfTheProgramsOwnEvents) {
  struct Case {
    const char* window;
    const char* target;  // emit_to when given
    const char* event;
    bool sent;
  };
  const Case cases[] = {
      {"display-order", "main", "corvanto://notice-tap", false},
      {"main", nullptr, "corvanto://notice-tap", false},
      {"kds", nullptr, "corvanto://event", false},
      {"main", "kds", "corvanto://status", false},
      {"display-order", nullptr, "corvanto://display-focus", false},
      {"display-order", "main", "corvanto://prefs-patch", true},
      {"display-order", nullptr, "corvanto://prefs-patch", false},
      {"display-order", "kds", "corvanto://prefs-patch", false},
      {"main", nullptr, "corvanto://prefs-saved", true},
      {"kds", nullptr, "corvanto://prefs-saved", false},
      {"kds", nullptr, "corvanto://ui-language", true},
      {"main", nullptr, "corvanto://email-outbox", true},
      {"main", nullptr, "corvanto://email-outboxes", false},
      {"main", nullptr, "corvanto://b2b-ledger", true},
      {"kds", nullptr, "corvanto://b2b-ledgers", false},
      {"main", nullptr, "corvanto://shelf-labels-changed", true},
      {"main", nullptr, "corvanto://shelf-labels", false},
      {"display-order", "main", "probe://echo", true},
  };
  app_test::ScratchDir scratch;
  app::PreferenceStores stores(scratch.path());
  app_test::RecordingShell shell;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    Json payload{{"event", c.event}, {"payload", {{"orderId", "forged"}}}};
    if (c.target) payload["target"] = c.target;
    auto answer = app_test::plugin_call(stores, &shell, c.target ? "plugin:event|emit_to" : "plugin:event|emit",
                                        payload, c.window);
    // A refused event is still an answered call, with ok false.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.sent) << c.event << " from " << c.window;
    if (c.sent) expected.push_back(c.event);
  }
  std::vector<std::string> emitted;
  for (const auto& e : shell.emitted()) emitted.push_back(e.event);
  // Compares what really left through the shell, in order, so an event sent despite a refusing
  // answer would show up here.
  EXPECT_EQ(emitted, expected);
}

}  // namespace shell_plugins_test
