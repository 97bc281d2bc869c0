// Making this device the venue's master from the set-up screen, and the install id it pairs with.
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "runtime/install_id.hpp"

namespace master_setup_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;
using app::Json;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SetupMaster : public ::testing::Test {
 protected:
  app::Answer ask(const char* name) {
    app::Dispatcher dispatcher(app::built_in_handlers(), state_, &shell_, [](auto task) { task(); });
    return app_test::dispatch(dispatcher, name, Json::object());
  }
  int started_events() {
    SQLite::Database db((dir_.path() / "corvanto.db").string());
    return db.execAndGet("SELECT COUNT(*) FROM order_events WHERE type = 'device.started'").getInt();
  }

  app_test::ScratchDir dir_;
  app_test::RecordingShell shell_;
  app::AppState state_{dir_.path()};
};

TEST_F(SetupMaster, MakesAPrivateMasterProfileOnceAndRefusesAgain) {
  EXPECT_EQ(ask("get_device_profile").value, Json(nullptr));
  const Json master = {{"role", "master"}, {"dbFile", "corvanto.db"}};
  auto made = ask("setup_master");
  ASSERT_TRUE(made.ok) << made.value.text();
  EXPECT_EQ(made.value, master);
  EXPECT_EQ(ask("get_device_profile").value, master);
  EXPECT_EQ(Json::parse(read_text(dir_.path() / "device.json")), master);
  struct stat st {};
  ASSERT_EQ(::stat((dir_.path() / "device.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(app::master_engine(state_));

  auto again = ask("setup_master");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, (Json{{"kind", "internal"}, {"message", "device already set up"}}));
  EXPECT_EQ(started_events(), 1);
}

TEST_F(SetupMaster, AProfileInTrainingRefusesEvenWithoutARuntime) {
  const std::string training =
      R"({"role":"terminal","training":{"startedAt":"2026-01-01T10:00:00Z","startedByStaffId":"s"}})";
  std::ofstream(dir_.path() / "device.json") << training;
  auto refused = ask("setup_master");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value.json()["rejection"]["code"], "ILLEGAL_STATE");
  EXPECT_EQ(refused.value.json()["rejection"]["message"],
            "setup master is not possible in training \u2014 leave training first");
  EXPECT_EQ(read_text(dir_.path() / "device.json"), training);
  EXPECT_FALSE(fs::exists(dir_.path() / "corvanto.db"));

  // A damaged profile records no training: the set-up writes over it.
  std::ofstream(dir_.path() / "device.json", std::ios::trunc) << "{role";
  EXPECT_TRUE(ask("setup_master").ok);
}

TEST_F(SetupMaster, TwoAtOnceStartOneMaster) {
  std::vector<app::Answer> answers(2);
  {
    std::vector<std::jthread> setups;
    for (auto& answer : answers) setups.emplace_back([&] { answer = ask("setup_master"); });
  }
  EXPECT_NE(answers[0].ok, answers[1].ok);
  for (const auto& answer : answers)
    if (!answer.ok) {
      EXPECT_EQ(answer.value.json()["message"], "device already set up");
    }
  state_.runtime.reset();
  EXPECT_EQ(started_events(), 1);
}

TEST(InstallId, KeepsWhatTheFileHoldsAndReplacesBlanksWithAFreshIdWithoutANewline) {
  struct Case {
    std::optional<const char*> stored;  // none: no file
    std::optional<const char*> answer;  // none: a fresh id
  };
  const Case cases[] = {
      {" id\n", "id"}, {"\t9f2c\r\n", "9f2c"}, {"", std::nullopt}, {" \n\t ", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    app_test::ScratchDir scratch;
    const fs::path folder = scratch.path() / "config" / "com.corvanto.pos";
    if (c.stored) {
      fs::create_directories(folder);
      std::ofstream(folder / "install-id") << *c.stored;
    }
    auto id = corvanto::app::runtime::install_id(folder);
    ASSERT_TRUE(id);
    if (c.answer) {
      EXPECT_EQ(*id, *c.answer);
      EXPECT_EQ(read_text(folder / "install-id"), *c.stored) << "a kept id is left as it was";
    } else {
      EXPECT_EQ(id->size(), 36u) << *id;
      EXPECT_EQ(read_text(folder / "install-id"), *id);
    }
    EXPECT_EQ(corvanto::app::runtime::install_id(folder), id) << "the next call answers the same";
  }
}

// An environment variable set for one scope and put back as it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) saved_ = before;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Each data folder is a device of its own: its id lives in the configuration folder, outlives
// the data folder, and is not another folder's. The one id older builds kept for every folder is
// carried on by one folder only: the first that registered with it or is the default folder.
TEST(InstallId, EachDataFolderHasItsOwnIdThatOutlivesIt) {
  namespace runtime = corvanto::app::runtime;
  app_test::ScratchDir scratch;
  ScopedVariable config_home("XDG_CONFIG_HOME", scratch.path() / "config");
  ScopedVariable data_home("XDG_DATA_HOME", scratch.path() / "share");
  const fs::path config = scratch.path() / "config" / "com.corvanto.pos";
  EXPECT_EQ(runtime::config_folder(), config);
  EXPECT_EQ(runtime::default_data_folder(), scratch.path() / "share" / "com.corvanto.pos");

  const fs::path data = scratch.path() / "data";
  const auto first = runtime::install_id_of_data_folder(data);
  ASSERT_TRUE(first);
  {
    // A set-up and a device that leaves the venue take the data folder with them, not the id.
    app_test::RecordingShell shell;
    auto state = app::set_up_device(shell, data, true);
    ASSERT_TRUE(state) << state.error();
    state->reset();
    fs::remove_all(data);
  }
  EXPECT_EQ(runtime::install_id_of_data_folder(data), first);
  EXPECT_EQ(runtime::install_id_of_data_folder(scratch.path() / "." / "data" / ""), first) << "one folder, two spellings";
  const auto second = runtime::install_id_of_data_folder(scratch.path() / "second");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);

  // The id of older builds: a fresh folder never takes it; a registered one does, and only once.
  std::ofstream(config / "install-id") << "shared-id\n";
  EXPECT_NE(runtime::install_id_of_data_folder(scratch.path() / "fresh"), "shared-id");
  const fs::path registered = scratch.path() / "registered";
  fs::create_directories(registered);
  std::ofstream(registered / "device.json") << R"({"role":"terminal","masterUrl":"https://10.0.0.1:8443",)"
                                            << R"("deviceId":"d-1","deviceToken":"t","dbFile":"replica.db"})";
  EXPECT_EQ(runtime::install_id_of_data_folder(registered), "shared-id");
  EXPECT_EQ(runtime::install_id_of_data_folder(registered), "shared-id");
  EXPECT_NE(runtime::install_id_of_data_folder(scratch.path() / "share" / "com.corvanto.pos"), "shared-id")
      << "already carried on by the registered folder";

  // A relative XDG_CONFIG_HOME does not count: the home folder's .config is used.
  ScopedVariable relative("XDG_CONFIG_HOME", "relative");
  const char* home = std::getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(corvanto::app::runtime::config_folder(), fs::path(home) / ".config" / "com.corvanto.pos");
  }
}

// With nothing adopted yet, the default data folder carries the older builds' id on.
TEST(InstallId, TheDefaultDataFolderCarriesOnTheOlderSharedId) {
  namespace runtime = corvanto::app::runtime;
  app_test::ScratchDir scratch;
  const fs::path config = scratch.path() / "config" / "com.corvanto.pos";
  fs::create_directories(config);
  std::ofstream(config / "install-id") << "shared-id";
  ScopedVariable config_home("XDG_CONFIG_HOME", scratch.path() / "config");
  ScopedVariable data_home("XDG_DATA_HOME", scratch.path() / "share");
  EXPECT_NE(runtime::install_id_of_data_folder(scratch.path() / "other"), "shared-id");
  EXPECT_EQ(runtime::install_id_of_data_folder(scratch.path() / "share" / "com.corvanto.pos"), "shared-id");
}

}  // namespace master_setup_test
