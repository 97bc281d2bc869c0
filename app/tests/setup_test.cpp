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

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(SetUpDevice, MakesThePrivateFolderAndStartsNothingWithoutAProfile) {
  app_test::ScratchDir scratch;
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
  state = app::set_up_device(shell, dir);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_FALSE((*state)->runtime);
  std::ifstream in(dir / "device.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{role: master");
}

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

  std::vector<app::Answer> answers;
  app::Dispatcher dispatcher(app::built_in_handlers(), **state, nullptr, [](auto task) { task(); });
  for (const char* name : {"database_stats", "get_business_date", "get_device_profile"}) {
    app::Call call;
    call.name = name;
    call.window = "main";
    call.answer = [&](app::Answer a) { answers.push_back(std::move(a)); };
    dispatcher.invoke(std::move(call));
  }
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[0].ok) << answers[0].value.dump();
  EXPECT_EQ(answers[0].value["dbFile"], "venue.db");
  ASSERT_TRUE(answers[1].ok) << answers[1].value.dump();
  EXPECT_TRUE(answers[1].value.is_string());
  EXPECT_EQ(answers[2].value, (Json{{"role", "master"}, {"dbFile", "venue.db"}}));
}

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
    fs::remove(scratch.path() / "device.json");
    if (c.profile) write_file(scratch.path() / "device.json", c.profile);
    EXPECT_EQ(app::db_path(state), scratch.path() / c.file) << (c.profile ? c.profile : "no profile");
  }
}

TEST(SetUpDevice, NowIsUtcToTheSecond) {
  const std::string now = app::now_iso();
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)"))) << now;
}

TEST(CommandFailure, HidesLowerLayersBehindFixedTexts) {
  corvanto::util::LogCapture capture;
  using corvanto::records::Rejection;
  using corvanto::records::RejectionCode;
  Rejection refusal{RejectionCode::Forbidden, "adding a colleague needs someone who may staff.write",
                    "staff.write", std::nullopt};
  auto passed = app::from_engine(corvanto::engine::EngineError(refusal));
  EXPECT_EQ(passed, app::CommandFailure::rejected(refusal));
  EXPECT_EQ(passed.to_json()["rejection"]["permission"], "staff.write");
  EXPECT_TRUE(capture.messages().empty());

  auto engine = app::from_engine(corvanto::engine::EngineError::internal("sequence gap at 41"));
  EXPECT_EQ(engine.to_json(), (Json{{"kind", "internal"}, {"message", "internal error"}}));
  auto database = app::from_database(corvanto::db::Error::other("disk I/O error", 10));
  EXPECT_EQ(database.to_json(), (Json{{"kind", "internal"}, {"message", "internal error"}}));

  // The LAN client's errors, by the shape they offer.
  struct ClientError {
    std::optional<Rejection> refusal;
    std::string text;
    const Rejection* rejection() const { return refusal ? &*refusal : nullptr; }
    std::string display() const { return text; }
  };
  EXPECT_EQ(app::from_client(ClientError{refusal, "refused"}), app::CommandFailure::rejected(refusal));
  EXPECT_EQ(app::from_client(ClientError{std::nullopt, "timed out after 5s talking to https://m"}).to_json(),
            (Json{{"kind", "internal"}, {"message", "master unreachable"}}));

  const auto lines = capture.lines();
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
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].value, Json(nullptr));
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[2].value, Json("0.7.0"));
  EXPECT_EQ(answers[3].value, Json("Corvanto POS"));
  EXPECT_EQ(answers[4].value, Json("com.corvanto.pos"));
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(lines[0].logger, "webview");
  EXPECT_EQ(lines[0].message, "x (load@index.js:7:9)");
}

}  // namespace shell_plugins_test
