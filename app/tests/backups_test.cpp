// Backups, restore, clearing, the resets, upkeep and training through the real dispatcher over a
// master in a temporary data folder: the copies, reports, profiles and stores are read back from
// disk, the databases with their own connections.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "backup/backup.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "folder_pick.hpp"
#include "pin/pin.hpp"
#include "runtime/profile.hpp"
#include "engine/staff/staff.hpp"
#include "support/live_log.hpp"
#include "support/rows.hpp"
#include "support/trading.hpp"
#include "util/digest.hpp"

namespace backups_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;
namespace support = corvanto::support;
using app::Answer;
using app::Json;

// Commands take the PIN as the SHA-256 hex of what was typed, and the stored hash is made from
// that same proof. Sign-ins and approvals match only while both sides go through this helper.
std::string proof(std::string_view typed) { return corvanto::util::sha256_hex(typed); }

// Reads the file in binary so that comparisons are byte for byte. A file that cannot be opened
// reads as "", so comparing with a non-empty text also proves that the file is there.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the permission bits alone, in octal: a private regular file with st_mode 0100600 is masked
// to 0600 and reads "600". A failed stat gives "missing", which equals no mode, so a check on a
// file that is gone fails with a readable word.
std::string mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "missing";
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", st.st_mode & 0777);
  return octal;
}

// A shell that records each restart asked for and answers the folder chooser as a test says.
class Shell final : public corvanto::app::Shell {
 public:
  bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view,
              bool) override {
    return false;
  }
  void emit(std::string_view, const nlohmann::json&, const std::optional<std::string>&) override {}
  // Only counts. The state stays as the command left it, so a test can look at the stopped device
  // before it calls the fixture's start() to play the restart.
  void restart() override { ++restarts; }
  // An empty chosen stands for a person who cancelled the chooser.
  std::optional<fs::path> pick_folder() override { return chosen; }
  int restarts = 0;
  std::optional<fs::path> chosen;
};

// An environment variable set for one test and put back afterwards.
class ScopedEnv {
 public:
  // The old value is copied into a string at once, because the pointer from getenv may not outlive
  // the setenv below. The name is kept as a bare pointer, so it must outlive the object; string
  // literals do. An empty value unsets the variable for the scope.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // A variable that was not set before is unset again rather than left as an empty string, which
  // getenv would report as set. Nested scopes on one name undo each other in reverse order.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A master in <scratch>/venue named "Corner Café". "boss" holds everything; "wes" only takes
// orders. PINs "1111" and "2222".
class Backups : public ::testing::Test {
 protected:
  // Both variables are settled before start() runs. HOME lies inside the scratch folder, so
  // exports land in its Downloads and not in those of whoever runs the tests; XDG_CONFIG_HOME is
  // unset so that the runner's own setting plays no part.
  Backups() : home_("HOME", (scratch_.path() / "home").string()), config_("XDG_CONFIG_HOME", std::nullopt) {
    start();
    conn([](SQLite::Database& db) {
      // Values in venue_config are JSON texts, which is why the venue name carries its own double
      // quotes inside the SQL quotes. The waiter role gets a single grant, so wes can serve as the
      // signed-in person who lacks data.export and data.reset.
      db.exec(R"(INSERT OR REPLACE INTO venue_config (key, value) VALUES ('permissions',
                 '{"roles":{"boss":"full","waiter":{"grants":["order.write"]}}}'),
                 ('venue.name', '"Corner Café"'))");
      for (auto [id, role, pin] : {std::tuple{"boss", "boss", "1111"}, {"wes", "waiter", "2222"}}) {
        ASSERT_TRUE(corvanto::staff::create(db, id, role, std::nullopt, id));
        // The hash is written straight into the row, made from the proof and not from the typed
        // PIN, and at cost 1.
        SQLite::Statement q(db, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
        q.bind(1, id);
        q.bind(2, corvanto::pin::store_at_cost(proof(pin), 1));
        q.exec();
      }
    });
  }

  // The program's start on what the data folder holds: also what a restart comes back to.
  void start() {
    // The order matters: the dispatcher was built on *state_, so it goes first, and the old state
    // is gone before set_up_device works on the same folder. Called a second time, this is a
    // restart on whatever the last command left on disk.
    dispatcher_.reset();
    state_.reset();
    auto state = app::set_up_device(shell_, data_dir(), true);
    // Throwing ends the test with the set-up's own error, so no test goes on with a null state_.
    if (!state) throw std::runtime_error(state.error());
    state_ = std::move(*state);
    // The last argument runs each task at once on the calling thread, so work handed to it is
    // finished when the call returns.
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                    [](std::function<void()> task) { task(); });
  }

  fs::path data_dir() const { return scratch_.path() / "venue"; }
  // The running master's database. In training the program works on training.db beside it, and
  // this path still means the real books.
  fs::path live() const { return data_dir() / "corvanto.db"; }

  // Runs work on the running master's own engine. It fails once a command has stopped the device,
  // so between a stop and start() the tests read through on_disk instead. The ASSERT leaves only
  // this helper; the test itself carries on.
  template <class Work>
  void conn(Work&& work) {
    auto engine = app::master_engine(*state_);
    ASSERT_TRUE(engine);
    engine->with_conn([&](SQLite::Database& db) { work(db); });
  }
  // The database file itself, read on a connection of the test's own.
  std::string on_disk(const fs::path& file, const std::string& sql) {
    // Read-only, so a check cannot change the file, and a wrong path throws instead of creating an
    // empty database.
    SQLite::Database db(file.native(), SQLite::OPEN_READONLY);
    return support::one(db, sql);
  }

  // Sign-in belongs to a window, and no test here names another one, so sign_in and the commands
  // after it act on the same screen.
  Answer ask(std::string name, Json payload = Json::object(), std::string window = "main") {
    return app_test::dispatch(*dispatcher_, std::move(name), std::move(payload), std::move(window));
  }
  // A second sign-in takes over the window without a sign-out in between; the tests switch between
  // wes and boss this way.
  void sign_in(const std::string& id, const std::string& pin) {
    ASSERT_EQ(ask("verify_staff_pin", {{"staffId", id}, {"pinProof", proof(pin)}}).value, Json("accepted"));
  }
  // Folds the shapes of a failed answer into one line to compare: a plain string as it is, a
  // rejection as code and message, such as "FORBIDDEN deleting a backup ...", and else the message
  // field. A success becomes "ok: ...", so a command that should have been refused shows up as a
  // mismatch with its value.
  static std::string failure_of(const Answer& a) {
    if (a.ok) return "ok: " + a.value.text();
    if (a.value.json().is_string()) return a.value.json().get<std::string>();
    if (a.value.json().contains("rejection"))
      return a.value.json()["rejection"]["code"].get<std::string>() + " " + a.value.json()["rejection"]["message"].get<std::string>();
    // Without a message field the whole answer is returned as text. The value must be a JSON
    // object by now, since value() throws on other kinds.
    return a.value.json().value("message", a.value.text());
  }
  // Takes more by value, so the caller's object stays as it was, and the two keys set here win
  // over the same keys in it.
  Json pin_args(const std::string& staff, const std::string& pin, Json more = Json::object()) {
    more["staffId"] = staff;
    more["pinProof"] = proof(pin);
    return more;
  }
  // The confirmation differs from "Corner Café" in case, spacing and punctuation on purpose: each
  // reset that succeeds with it also shows that those differences are forgiven. The accent is not,
  // as the clearing test shows with "Corner Cafe".
  Json reset_args(const std::string& pin = "1111", const std::string& reason = "") {
    return pin_args("boss", pin, {{"confirmVenueName", "corner  CAF\u00c9!"}, {"reason", reason}});
  }
  // The base is the folder that holds "backups", not "backups" itself: the data folder for local
  // copies, venue-backups for those of the resets.
  std::vector<std::string> copies(const fs::path& base) {
    std::vector<std::string> names;
    // The result is kept in a variable because, before C++23, a range-for over *list(base) would
    // loop over a temporary already destroyed.
    const auto listed = corvanto::backup::list(base);
    for (const auto& file : *listed) names.push_back(file.name);
    return names;
  }

  // The declaration order is needed. home_ is built from the path of scratch_, and destruction
  // runs backwards: the dispatcher goes before the state and shell it uses, and the scratch folder
  // goes last.
  app_test::ScratchDir scratch_;
  ScopedEnv home_;
  ScopedEnv config_;
  Shell shell_;
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

// --- Local copies -------------------------------------------------------------------------------------

TEST_F(Backups, CopiesAreTakenByWhoMaySeeThemAndDeletedOnlyByAHolderOfDataReset) {
  // A copy prunes the oldest: a signed-out window, or one who may not see the backups, takes none.
  EXPECT_EQ(failure_of(ask("create_backup")), "UNAUTHENTICATED sign in on this screen first");
  // wes is signed in but holds only order.write, so the refusal changes from UNAUTHENTICATED to
  // FORBIDDEN.
  sign_in("wes", "2222");
  EXPECT_EQ(failure_of(ask("create_backup")), "FORBIDDEN taking a backup needs someone who may data.export");
  // Checked after both refusals, so neither of them left a copy behind.
  EXPECT_TRUE(copies(data_dir()).empty());
  sign_in("boss", "1111");
  const Answer manual = ask("create_backup");
  ASSERT_TRUE(manual.ok) << manual.value.text();
  // The name carries the program's version and the reason, so this text and the appVersion below
  // change together with the version.
  EXPECT_TRUE(manual.value.json()["name"].get<std::string>().ends_with("-v0.7.0-manual.db")) << manual.value.text();
  EXPECT_EQ(manual.value.json()["reason"], "manual");
  EXPECT_EQ(manual.value.json()["appVersion"], "0.7.0");
  // The reason becomes part of a file name, so the space and the exclamation mark each turn into
  // an underscore: "before update!" gives "before_update_".
  const Answer named = ask("create_backup", {{"reason", "before update!"}});
  ASSERT_TRUE(named.ok);
  EXPECT_EQ(named.value.json()["reason"], "before_update_");
  // A copy is a sound venue database of its own.
  EXPECT_EQ(on_disk(named.value.json()["path"].get<std::string>(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(on_disk(named.value.json()["path"].get<std::string>(), "SELECT count(*) FROM staff"), "2");
  EXPECT_EQ(ask("list_backups").value.json().size(), 2u);

  sign_in("wes", "2222");
  const std::string name = manual.value.json()["name"];
  EXPECT_EQ(failure_of(ask("delete_backup", {{"name", name}, {"actorStaffId", "wes"}})),
            "FORBIDDEN deleting a backup needs someone who may data.reset");
  sign_in("boss", "1111");
  // A name with a path separator is turned down as a name, so a request cannot point outside the
  // backups folder.
  EXPECT_EQ(failure_of(ask("delete_backup", {{"name", "a/b.db"}, {"actorStaffId", "boss"}})),
            "could not delete backup: not a backup file name: a/b.db");
  ASSERT_TRUE(ask("delete_backup", {{"name", name}, {"actorStaffId", "boss"}}).ok);
  EXPECT_FALSE(fs::exists(data_dir() / "backups" / name));
  // The copy named by its reason is the one left; deleting takes only the file asked for.
  EXPECT_EQ(ask("list_backups").value.json().size(), 1u);
}

TEST_F(Backups, BeforeSetUpCopiesCannotBeTakenButAreListed) {
  // A state on a folder that set_up_device has not run on, with a dispatcher of its own; the
  // fixture's master plays no part in it.
  app::AppState bare(scratch_.path() / "unset");
  app::Dispatcher dispatcher(app::built_in_handlers(), bare, &shell_, [](std::function<void()> task) { task(); });
  // Nobody is signed in here, yet the answer is not UNAUTHENTICATED: the missing device is what is
  // reported.
  EXPECT_EQ(failure_of(app_test::dispatch(dispatcher, "create_backup", Json::object())), "could not create backup");
  // Listing gives an empty array rather than an error, so a screen can show it before set-up.
  EXPECT_EQ(app_test::dispatch(dispatcher, "list_backups", Json::object()).value, Json::array());
  EXPECT_EQ(failure_of(app_test::dispatch(dispatcher, "database_stats", Json::object())), "device not set up");
  // Acknowledging without a profile changes nothing.
  EXPECT_TRUE(app_test::dispatch(dispatcher, "acknowledge_training_ended", Json::object()).ok);
  EXPECT_FALSE(fs::exists(bare.data_dir / "device.json"));
}

TEST_F(Backups, ExportingOneCopyThriceNumbersTheFilesAndTakesTheReportAlong) {
  sign_in("boss", "1111");
  const std::string name = ask("create_backup").value.json()["name"];
  std::string report = name;
  // Swaps the last three characters, ".db", for ".txt": "x-manual.db" becomes "x-manual.txt". A
  // report belongs to a copy only by sharing its stem in the same folder.
  report.replace(report.size() - 3, 3, ".txt");
  std::ofstream(data_dir() / "backups" / report) << "CORVANTO RESET REPORT\n";
  // boss is signed in and may export, and is still refused: the command wants the PIN again and
  // does not rely on the sign-in.
  EXPECT_EQ(failure_of(ask("export_backup", {{"name", name}, {"actorStaffId", "boss"}, {"pinProof", proof("9999")}})),
            "APPROVAL_REQUIRED exporting the database needs someone who may data.export, and their PIN");
  const fs::path downloads = scratch_.path() / "home" / "Downloads";
  const std::string stem = name.substr(0, name.size() - 3);
  // The same request runs three times. The first file keeps its name, and the next two get -1 and
  // -2 because the names before them are taken. The report follows its copy's number, so "x-1.db"
  // comes with "x-1.txt", and no earlier export is overwritten.
  for (const std::string& expected : {name, stem + "-1.db", stem + "-2.db"}) {
    const Answer a = ask("export_backup", {{"name", name}, {"actorStaffId", "boss"}, {"pinProof", proof("1111")}});
    ASSERT_TRUE(a.ok) << a.value.text();
    EXPECT_EQ(a.value, (downloads / expected).string());
    EXPECT_EQ(file_text(downloads / expected), file_text(data_dir() / "backups" / name));
    std::string txt = expected;
    txt.replace(txt.size() - 3, 3, ".txt");
    EXPECT_EQ(file_text(downloads / txt), "CORVANTO RESET REPORT\n") << txt;
  }
  EXPECT_EQ(failure_of(ask("export_backup", {{"name", "y.db"}, {"actorStaffId", "boss"}, {"pinProof", proof("1111")}})),
            "no such backup: no backup named y.db");
}

// --- Restore ------------------------------------------------------------------------------------------

TEST_F(Backups, ARestorePutsTheCopyInPlaceAndTheProgramComesBackOnIt) {
  // The marker tells the two states apart: the copy holds "yesterday", while the live database
  // moves on to "today" before the restore.
  conn([](SQLite::Database& db) { db.exec("INSERT INTO venue_config (key, value) VALUES ('marker', '\"yesterday\"')"); });
  sign_in("boss", "1111");
  const std::string name = ask("create_backup").value.json()["name"];
  conn([](SQLite::Database& db) { db.exec("UPDATE venue_config SET value = '\"today\"' WHERE key = 'marker'"); });

  // A wrong PIN counts against the person and changes nothing.
  EXPECT_EQ(failure_of(ask("restore_backup", pin_args("boss", "9999", {{"name", name}}))),
            "APPROVAL_REQUIRED restoring a backup needs someone who may data.reset, and their PIN");
  conn([](SQLite::Database& db) { EXPECT_EQ(support::one(db, "SELECT pin_attempts FROM staff WHERE id = 'boss'"), "1"); });
  // wes gives the right PIN but may not data.reset. The words are the same as for a wrong PIN, so
  // the answer does not tell which of the two was at fault.
  EXPECT_EQ(failure_of(ask("restore_backup", pin_args("wes", "2222", {{"name", name}}))),
            "APPROVAL_REQUIRED restoring a backup needs someone who may data.reset, and their PIN");

  const Answer restored = ask("restore_backup", pin_args("boss", "1111", {{"name", name}}));
  ASSERT_TRUE(restored.ok) << restored.value.text();
  EXPECT_EQ(shell_.restarts, 1);
  // Stopped until the restart: nothing reaches the replaced file meanwhile.
  EXPECT_EQ(failure_of(ask("database_stats")), "device not set up");
  // A write-ahead log left over from the replaced database must not lie beside the restored file,
  // where SQLite would take it for that file's own.
  EXPECT_FALSE(fs::exists(live().native() + "-wal"));
  // Two copies: the one restored from and the one the restore took of the database it replaced.
  // The later one is listed first, and it holds "today", so a restore can itself be undone.
  const auto kept = *corvanto::backup::list(data_dir());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.front().reason, "pre_restore");
  EXPECT_EQ(on_disk(kept.front().path, "SELECT value FROM venue_config WHERE key = 'marker'"), "\"today\"");

  // The restart. Only now does an engine run again, so conn works and reads the restored marker.
  start();
  conn([](SQLite::Database& db) {
    EXPECT_EQ(support::one(db, "SELECT value FROM venue_config WHERE key = 'marker'"), "\"yesterday\"");
  });
  EXPECT_EQ(on_disk(live(), "PRAGMA integrity_check"), "ok");
}

TEST_F(Backups, ANameThatNamesNoCopyStopsNothing) {
  fs::create_directories(data_dir() / "backups");
  // The link has an acceptable file name but points at the live database. It is not counted as a
  // copy; otherwise a restore could put the live file in place of itself.
  fs::create_symlink(live(), data_dir() / "backups" / "live.db");
  struct Case {
    const char* name;
    const char* refusal;
  };
  // The first name fails on its form, because of the separator; the other two are well formed and
  // fail when looked up.
  for (const Case& c : {Case{"../corvanto.db", "restore failed: not a backup file name: ../corvanto.db"},
                        Case{"absent.db", "restore failed: no backup named absent.db"},
                        Case{"live.db", "restore failed: no backup named live.db"}}) {
    EXPECT_EQ(failure_of(ask("restore_backup", pin_args("boss", "1111", {{"name", c.name}}))), c.refusal);
    // The device still answers after each refusal, so the name is checked before anything is
    // stopped. An unsound copy, in the next test, is found only after the stop.
    EXPECT_TRUE(ask("database_stats").ok) << c.name;
  }
  EXPECT_EQ(shell_.restarts, 0);
}

TEST_F(Backups, AnUnsoundCopyIsRefusedAndTheDeviceStaysStopped) {
  fs::create_directories(data_dir() / "backups");
  {
    // The inner scope closes this connection before the restore opens the file. Three tables are
    // there and staff is not, so the file is a valid SQLite database and only the check for the
    // venue's tables can refuse it.
    SQLite::Database partial((data_dir() / "backups" / "partial.db").native(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    partial.exec("CREATE TABLE order_events (x); CREATE TABLE venue_config (x); CREATE TABLE device_registry (x)");
  }
  // Puts all settings into one string, so that one comparison before and after covers every key
  // and value.
  const std::string kVenue = "SELECT group_concat(key || '=' || value) FROM venue_config";
  const std::string before = on_disk(live(), kVenue);
  EXPECT_EQ(failure_of(ask("restore_backup", pin_args("boss", "1111", {{"name", "partial.db"}}))),
            "restore failed: not a sound backup: no staff table");
  // No pre_restore copy has appeared: the check comes before the live database is copied or
  // replaced.
  EXPECT_EQ(copies(data_dir()), std::vector<std::string>{"partial.db"});
  EXPECT_EQ(on_disk(live(), kVenue), before);
  EXPECT_EQ(on_disk(live(), "SELECT count(*) FROM staff"), "2");
  EXPECT_EQ(shell_.restarts, 0);
  // The check came after the device was stopped, and a refusal does not start it again or ask for
  // a restart.
  EXPECT_EQ(failure_of(ask("database_stats")), "device not set up");
}

TEST_F(Backups, InTrainingTheActsThatReplaceTheDatabaseAreRefusedBeforeAnyPin) {
  // The training mark is written to disk under the running master, without start(). The commands
  // below see it, so they read the profile from disk when they are asked.
  auto profile = *app::runtime::load_profile(data_dir());
  profile.training = app::runtime::TrainingInfo{"2026-01-01T00:00:00Z", "boss", std::nullopt};
  ASSERT_TRUE(app::runtime::save_profile(data_dir(), profile));
  struct Case {
    const char* command;
    Json args;
    const char* refusal;
  };
  // Where a PIN is given it is the wrong one, 9999. An answer of ILLEGAL_STATE instead of
  // APPROVAL_REQUIRED shows that training is checked first.
  const Case cases[] = {
      {"restore_backup", pin_args("boss", "9999", {{"name", "x.db"}}),
       "ILLEGAL_STATE restore backup is not possible in training \u2014 leave training first"},
      {"clear_trading_history", reset_args("9999"),
       "ILLEGAL_STATE clear trading history is not possible in training \u2014 leave training first"},
      {"setup_master", Json::object(),
       "ILLEGAL_STATE setup master is not possible in training \u2014 leave training first"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(ask(c.command, c.args)), c.refusal) << c.command;
  // The resets check the PIN first, then the training.
  EXPECT_EQ(failure_of(ask("reset_venue_setup", reset_args("1111"))),
            "ILLEGAL_STATE reset master data is not possible in training \u2014 leave training first");
  // Still 0 after the two wrong PINs above: a request refused for training does not count as a
  // failed attempt.
  conn([](SQLite::Database& db) { EXPECT_EQ(support::one(db, "SELECT pin_attempts FROM staff WHERE id = 'boss'"), "0"); });
}

// --- Clearing the trading history ---------------------------------------------------------------------

TEST_F(Backups, ClearingKeepsTheSetupRaisesTheEpochAndLeavesACopyWithItsReport) {
  // Set-up writes events of its own, so the test adds just what is missing: with 2 there already
  // it adds 118. The 120 is checked later in the answer, the copy and the report.
  conn([](SQLite::Database& db) {
    // 120 in all, with those the set-up recorded.
    support::add_events(db, 120 - db.execAndGet("SELECT count(*) FROM order_events").getInt());
    support::add_orders(db, 30);
    support::add_tender(db, "t1");
    db.exec("INSERT INTO close_queue (business_date, payload, status) VALUES ('2026-01-01', '{}', 'accepted')");
    db.exec("INSERT INTO device_registry (id, name, role, active) VALUES ('t1', 'Till', 'terminal', 1)");
    support::set_epoch(db, 2);
  });
  // Joins the ids and keys of the three tables that must survive into one string. In SQL, joining
  // with NULL gives NULL, and group_concat over no rows is NULL, so each table needs a row for the
  // comparison to mean something; t1 makes sure of that for device_registry.
  const std::string setup_before = on_disk(live(), "SELECT (SELECT group_concat(id) FROM staff) || '|' || "
                                                   "(SELECT group_concat(key) FROM venue_config) || '|' || "
                                                   "(SELECT group_concat(id) FROM device_registry)");
  // Only the accent is missing, and that is enough for a refusal.
  EXPECT_EQ(failure_of(ask("clear_trading_history",
                           pin_args("boss", "1111", {{"confirmVenueName", "Corner Cafe"}, {"reason", ""}}))),
            "INVARIANT the venue name does not match");

  // The reason is empty here and accepted, because none of this work is unfinished.
  const Answer a = ask("clear_trading_history", reset_args());
  ASSERT_TRUE(a.ok) << a.value.text();
  // The counts are those of the deleted rows, and the epoch goes up by one, from the 2 set above
  // to 3.
  EXPECT_EQ(a.value.json()["cleared"], (Json{{"events", 120}, {"orders", 30}, {"newEpoch", 3}}));
  EXPECT_EQ(shell_.restarts, 1);
  for (const char* table : {"order_events", "orders", "tenders", "close_queue", "offline_commands"})
    EXPECT_EQ(on_disk(live(), std::string("SELECT count(*) FROM ") + table), "0") << table;
  EXPECT_EQ(on_disk(live(), "SELECT value FROM sync_state WHERE key = 'venue_epoch'"), "3");
  EXPECT_EQ(on_disk(live(), "SELECT (SELECT group_concat(id) FROM staff) || '|' || "
                            "(SELECT group_concat(key) FROM venue_config) || '|' || "
                            "(SELECT group_concat(id) FROM device_registry)"),
            setup_before);

  const std::string backup_name = a.value.json()["backupName"];
  EXPECT_TRUE(backup_name.ends_with("-pre_clear.db"));
  // The copy was taken before the deletion, so it still holds all 120 events.
  EXPECT_EQ(on_disk(data_dir() / "backups" / backup_name, "SELECT count(*) FROM order_events"), "120");
  const std::string report_path = a.value.json()["reportPath"];
  // Copy and report share a stem, which is also how an export finds the report that goes with a
  // copy.
  EXPECT_EQ(fs::path(report_path).filename(), backup_name.substr(0, backup_name.size() - 3) + ".txt");
  const std::string report = file_text(report_path);
  EXPECT_TRUE(report.starts_with("CORVANTO RESET REPORT\nAction:      Clear trading history\n")) << report;
  EXPECT_NE(report.find("Database:    corvanto.db (epoch 2 \u2192 3)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("120 event(s), 30 order(s), 1 tender(s), 0 register session(s).\n"), std::string::npos);
  // The empty reason is written out in words, so the section of the report is not left blank.
  EXPECT_NE(report.find("REASON GIVEN\n(none required)\n"), std::string::npos) << report;
}

TEST_F(Backups, UnfinishedWorkNeedsAReasonAndTheVenueItsName) {
  conn([](SQLite::Database& db) { support::add_orders(db, 1, "open"); });
  // Spaces and a tab count as no reason at all. The single open order is what makes a reason
  // necessary, and the message lists each kind of unfinished work with its count.
  EXPECT_EQ(failure_of(ask("clear_trading_history", reset_args("1111", " \t "))),
            "ILLEGAL_STATE unfinished work needs a stated reason before it is deleted (open checks: 1, uncounted "
            "drawers: 0, closes not accepted upstream: 0, offline orders not replayed: 0)");
  // Refused before the backup step: no copy was made and the order is still there.
  EXPECT_TRUE(copies(data_dir()).empty());
  EXPECT_EQ(on_disk(live(), "SELECT count(*) FROM orders"), "1");

  // With no stored name there is nothing to compare the confirmation with, so the reset is
  // refused, not let through. The reason "moving" is given so that the open order is not what
  // stops it.
  conn([](SQLite::Database& db) { db.exec("DELETE FROM venue_config WHERE key = 'venue.name'"); });
  EXPECT_EQ(failure_of(ask("reset_venue_setup", reset_args("1111", "moving"))),
            "INVARIANT this venue has no name to confirm yet");
  EXPECT_EQ(shell_.restarts, 0);
}

// --- Resets -------------------------------------------------------------------------------------------

TEST_F(Backups, ASetupResetEmptiesTheVenueKeepsTheProfileAndForgetsTheCredentials) {
  conn([](SQLite::Database& db) {
    support::add_events(db, 3);
    // The upsert works whether or not set-up already wrote this key. A fixed date lets the test
    // recognise the value after the reset.
    db.exec("INSERT INTO sync_state (key, value) VALUES ('db.created_at', '2026-01-01T00:00:00Z') "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    support::set_epoch(db, 4);
  });
  sign_in("boss", "1111");
  ASSERT_TRUE(ask("set_secret", {{"key", "backup_passphrase"}, {"value", "s3cret"}, {"actorStaffId", "boss"}}).ok);
  ASSERT_TRUE(ask("set_secret", {{"key", "b2b_credential"}, {"value", "tok"}, {"actorStaffId", "boss"}}).ok);
  // Opened through the running program's own stores, so the reset has to deal with a store that is
  // in use, not just with a file on disk.
  auto* store = *state_->stores().open("pos-storage.json");
  ASSERT_TRUE(store->set("locale", "en"));
  const std::string profile_before = file_text(data_dir() / "device.json");

  const Answer a = ask("reset_venue_setup", reset_args());
  ASSERT_TRUE(a.ok) << a.value.text();
  // Copies from a reset go beside the data folder, named after it: "venue" gives "venue-backups".
  // That way they also outlast a factory reset, which removes the data folder.
  const fs::path folder = scratch_.path() / "venue-backups" / "backups";
  ASSERT_EQ(fs::path(a.value.json().get<std::string>()).parent_path(), folder);
  const std::string name = fs::path(a.value.json().get<std::string>()).filename();
  EXPECT_TRUE(name.ends_with("-pre_setup_reset.db"));
  EXPECT_EQ(on_disk(folder / name, "SELECT count(*) FROM staff"), "2");
  const std::string report = file_text(folder / (name.substr(0, name.size() - 3) + ".txt"));
  EXPECT_NE(report.find("Action:      Reset venue setup\n"), std::string::npos) << report;
  EXPECT_EQ(shell_.restarts, 1);

  // The table list comes from the database itself, so a table added to the schema later is covered
  // without a change here. Views and virtual tables are left out by the type, and SQLite's
  // internal tables by their name.
  SQLite::Database db(live().native(), SQLite::OPEN_READONLY);
  for (const auto& row : support::rows(db, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = "
                                           "'table' AND name NOT LIKE 'sqlite_%' AND name <> 'sync_state'"))
    EXPECT_EQ(support::one(db, "SELECT count(*) FROM \"" + row[0] + "\""), "0") << row[0];
  // Exactly two rows may remain: the creation date as it was and the epoch raised from 4 to 5. The
  // comparison covers the whole table, so any other key left behind fails the test.
  EXPECT_EQ(support::rows(db, "SELECT key, value FROM sync_state ORDER BY key"),
            (support::Rows{{"db.created_at", "2026-01-01T00:00:00Z"}, {"venue_epoch", "5"}}));
  EXPECT_EQ(file_text(data_dir() / "device.json"), profile_before);
  // The file is emptied to {} rather than removed, and it keeps its private mode of 600.
  EXPECT_EQ(Json::parse(file_text(data_dir() / "secrets.json")), Json::object());
  EXPECT_EQ(mode_of(data_dir() / "secrets.json"), "600");
  EXPECT_EQ(Json::parse(file_text(data_dir() / "pos-storage.json")), Json::object());
}

TEST_F(Backups, AFactoryResetLeavesOnlyTheBackupsBesideTheDataFolder) {
  const fs::path config = scratch_.path() / "config";
  // Lies over the fixture's own setting of the same variable and is undone first, at the end of
  // the test. The install id thus sits in a config folder outside the data folder.
  ScopedEnv xdg("XDG_CONFIG_HOME", config.string());
  fs::create_directories(config / "com.corvanto.pos");
  std::ofstream(config / "com.corvanto.pos" / "install-id") << "install-1";
  sign_in("boss", "1111");
  ASSERT_TRUE(ask("set_secret", {{"key", "backup_passphrase"}, {"value", "s3cret"}, {"actorStaffId", "boss"}}).ok);
  // A file the program knows nothing of: the reset removes the whole folder, not a list of known
  // files.
  std::ofstream(data_dir() / "notes.txt") << "gone with the folder";
  // A link inside the folder goes as a link: what it points at outside stays.
  fs::create_directories(scratch_.path() / "elsewhere");
  std::ofstream(scratch_.path() / "elsewhere" / "keep.txt") << "not the venue's";
  fs::create_directory_symlink(scratch_.path() / "elsewhere", data_dir() / "linked");

  const Answer a = ask("factory_reset_master", reset_args());
  ASSERT_TRUE(a.ok) << a.value.text();
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_EQ(file_text(scratch_.path() / "elsewhere" / "keep.txt"), "not the venue's");
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(scratch_.path() / "venue-backups" / "backups"))
    kept.push_back(entry.path().filename());
  EXPECT_EQ(kept.size(), 2u);  // the copy and its report
  // The install id belongs to the machine's config folder, not to the venue, so it survives even
  // this reset.
  EXPECT_EQ(file_text(config / "com.corvanto.pos" / "install-id"), "install-1");
  EXPECT_TRUE(a.value.json().get<std::string>().ends_with("-pre_factory_reset.db"));
  EXPECT_EQ(on_disk(a.value.json().get<std::string>(), "SELECT count(*) FROM staff"), "2");
  EXPECT_EQ(shell_.restarts, 1);
}

TEST_F(Backups, AFactoryResetNeverRemovesTheHomeFolder) {
  std::ofstream(data_dir() / "thesis.odt") << "years of work";
  // The data folder as the home folder, and as a folder above it.
  for (const fs::path& home : {data_dir(), data_dir() / "user"}) {
    // Undone at the end of each round, so the second home replaces the fixture's value and not the
    // first round's. In that round home is venue/user, and removing venue would take it along.
    ScopedEnv at_home("HOME", home.string());
    // PIN and venue name are right, so the only thing that can refuse is the rule about the home
    // folder.
    const Answer a = ask("factory_reset_master", reset_args());
    EXPECT_FALSE(a.ok) << home;
    EXPECT_NE(failure_of(a).find("the home folder or a folder above it"), std::string::npos) << failure_of(a);
  }
  EXPECT_EQ(file_text(data_dir() / "thesis.odt"), "years of work");
  EXPECT_TRUE(fs::exists(live()));
  // Even the backup folder is missing: this check comes before the copy is written, unlike the one
  // for credentials in the next test.
  EXPECT_FALSE(fs::exists(scratch_.path() / "venue-backups"));
  EXPECT_EQ(shell_.restarts, 0);
  EXPECT_TRUE(ask("database_stats").ok);
}

TEST_F(Backups, CredentialsThatCannotBeClearedStopTheResetAfterItsBackup) {
  // A folder where the secret file belongs cannot be replaced by an empty file.
  fs::create_directories(data_dir() / "secrets.json" / "held");
  const Answer a = ask("factory_reset_master", reset_args());
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(failure_of(a).starts_with("this terminal's stored credentials could not be cleared, so nothing was "
                                        "removed \u2014 the backup was written and the venue is untouched."))
      << failure_of(a);
  EXPECT_TRUE(fs::exists(live()));
  // Shows the order of a factory reset: copy first, then credentials, and only then the stop and
  // the removal. Failing at the second step leaves one copy and a venue that still runs.
  EXPECT_EQ(copies(scratch_.path() / "venue-backups").size(), 1u);
  EXPECT_EQ(shell_.restarts, 0);
  EXPECT_TRUE(ask("database_stats").ok);  // still running
}

// --- Upkeep -------------------------------------------------------------------------------------------

TEST_F(Backups, CompactionGivesSpaceBackAndARebuildGivesTheLiveTablesAgain) {
  conn([](SQLite::Database& db) {
    db.exec("CREATE TABLE filler (x BLOB)");
    // 200 rows of 4000 bytes fill about 800,000 bytes. Deleting them frees pages inside the file
    // without shrinking it, and that is the space counted as reclaimable below.
    for (int i = 0; i < 200; ++i) db.exec("INSERT INTO filler VALUES (randomblob(4000))");
    db.exec("DELETE FROM filler");
  });
  EXPECT_GT(ask("database_stats").value.json()["size"]["reclaimableBytes"].get<std::int64_t>(), 0);
  const Answer compacted = ask("compact_database");
  ASSERT_TRUE(compacted.ok) << compacted.value.text();
  EXPECT_EQ(compacted.value.json()["size"]["reclaimableBytes"], 0);

  std::vector<std::vector<std::string>> live_rows;
  conn([&](SQLite::Database& db) {
    support::LiveLog log(db);
    log.add("kiosk.paused", {{"reason", "rush"}, {"byStaffId", "boss"}});
    log.add("timeclock.clocked_in",
            {{"shiftId", "s1"}, {"staffId", "wes"}, {"staffName", "Wes"}, {"actorStaffId", "wes"},
             {"deviceId", "t1"}, {"at", "2025-03-01T08:00:00.000Z"}, {"businessDate", "2025-03-01"}});
    // The expected rows are taken while the tables are still right. Deleting the shifts afterwards
    // gives the rebuild something to repair; without that, a rebuild that did nothing would pass.
    live_rows = support::projected_rows(db);
    db.exec("DELETE FROM shifts");
  });
  const Answer rebuilt = ask("rebuild_projections");
  ASSERT_TRUE(rebuilt.ok) << rebuilt.value.text();
  // Every event in the log was applied, whatever number set-up added, so the count is read from
  // the file and not written down here.
  EXPECT_EQ(rebuilt.value.json()["applied"].get<std::int64_t>(),
            std::stoll(on_disk(live(), "SELECT count(*) FROM order_events")));
  EXPECT_EQ(rebuilt.value.json()["skipped"], 0);
  conn([&](SQLite::Database& db) { EXPECT_EQ(support::projected_rows(db), live_rows); });

  // A master promoted from a till that took its tables from a snapshot keeps that till's log, and
  // so the note of where it begins: its rebuild is refused and changes nothing.
  conn([&](SQLite::Database& db) {
    db.exec("INSERT INTO sync_state (key, value) VALUES ('replica_log_from', '0:40')");
    // Emptied again so that the refusal can be told from a rebuild: the clock-in event is still in
    // the log, and replaying it would bring the shift back and give 1 instead of 0.
    db.exec("DELETE FROM shifts");
  });
  EXPECT_EQ(failure_of(ask("rebuild_projections")),
            "rebuild failed: this database's read tables came with a master's snapshot at 0:40, whose events its own "
            "log does not hold \u2014 rebuilding from that log would lose them");
  conn([&](SQLite::Database& db) { EXPECT_EQ(support::one(db, "SELECT COUNT(*) FROM shifts"), "0"); });
}

// --- Training -----------------------------------------------------------------------------------------

TEST_F(Backups, TrainingRunsOnACopyAndLeavingPutsTheRealProfileBack) {
  conn([](SQLite::Database& db) {
    support::add_events(db, 5);
    support::set_epoch(db, 3);
    // One setting that training must drop and one that it must switch off; both are looked for in
    // the copy below.
    db.exec("INSERT INTO venue_config (key, value) VALUES ('backup.offsite.path', '\"/mnt\"'), ('lan.enabled', 'true')");
  });
  auto real = *app::runtime::load_profile(data_dir());
  real.device_name = "Front till";
  ASSERT_TRUE(app::runtime::save_profile(data_dir(), real));
  // These exact bytes must be found again twice: in device.real.json during training, and in
  // device.json once the end has been acknowledged.
  const std::string real_text = file_text(data_dir() / "device.json");

  EXPECT_EQ(failure_of(ask("enter_training", {{"staffId", "boss"}})), "UNAUTHENTICATED sign in on this screen first");
  sign_in("boss", "1111");
  const Answer entered = ask("enter_training", {{"staffId", "boss"}});
  ASSERT_TRUE(entered.ok) << entered.value.text();
  EXPECT_EQ(shell_.restarts, 1);
  // Stopped, so the real file is whole on disk from here on.
  const std::string real_db = file_text(live());
  const std::string real_events = on_disk(live(), "SELECT count(*) FROM order_events");
  // Makes the later count of 0 events in the copy mean something, as the real log is not empty.
  EXPECT_NE(real_events, "0");
  // The real profile is set aside unchanged before device.json is rewritten for training; leaving
  // depends on this file.
  EXPECT_EQ(file_text(data_dir() / "device.real.json"), real_text);
  EXPECT_EQ(mode_of(data_dir() / "device.real.json"), "600");
  const auto training = *app::runtime::load_profile(data_dir());
  EXPECT_EQ(training.role, "master");
  EXPECT_EQ(training.db_file, "training.db");
  EXPECT_EQ(training.device_name, "Front till");
  ASSERT_TRUE(training.training);
  EXPECT_EQ(training.training->started_by_staff_id, "boss");
  // What ties the terminal to its real identity is not carried into the training profile.
  EXPECT_FALSE(training.device_token || training.device_id || training.last_training);

  const fs::path copy = data_dir() / "training.db";
  // Each of the 13 keys must be present with an off value; one that is merely missing lowers the
  // count and fails. A new setting that reaches outside the terminal would belong in this list
  // too.
  EXPECT_EQ(on_disk(copy, "SELECT count(*) FROM venue_config WHERE key IN ('lan.enabled', 'lan.advertise', "
                          "'agent.enabled', 'intake.enabled', 'email.enabled', 'b2b.enabled', 'fiscal.path', "
                          "'payments.terminals', 'kiosk.enabled', 'telemetry.enabled', 'cameras.enabled', "
                          "'shelfLabels.enabled', 'updates.autoCheck') AND value IN ('false', '\"none\"', '[]')"),
            "13");
  // The backup settings are deleted rather than switched off, so the copy knows no off-site path.
  EXPECT_EQ(on_disk(copy, "SELECT count(*) FROM venue_config WHERE key LIKE 'backup.%'"), "0");
  EXPECT_EQ(on_disk(copy, "SELECT count(*) FROM order_events"), "0");
  EXPECT_EQ(on_disk(copy, "SELECT (SELECT count(*) FROM email_outbox) + (SELECT count(*) FROM b2b_documents)"), "0");
  // One above the real epoch of 3, so the copy's events cannot pass for a continuation of the real
  // ones.
  EXPECT_EQ(on_disk(copy, "SELECT value FROM sync_state WHERE key = 'venue_epoch'"), "4");
  // The staff come along with their PIN hashes, which is why boss can sign in after the restart.
  EXPECT_EQ(on_disk(copy, "SELECT count(*) FROM staff"), "2");

  // After the restart the device runs on the copy; the real books are untouched.
  start();
  sign_in("boss", "1111");
  EXPECT_EQ(failure_of(ask("enter_training", {{"staffId", "boss"}})),
            "ILLEGAL_STATE this terminal is already in training");
  // These two events go into training.db, since conn follows the running engine. The check of the
  // real file below would fail if they reached it.
  conn([](SQLite::Database& db) { support::add_events(db, 2); });
  // A plain truth check, as EXPECT_EQ would print both database files in full when they differ.
  EXPECT_TRUE(file_text(live()) == real_db);  // byte for byte

  const Answer left = ask("leave_training");
  ASSERT_TRUE(left.ok) << left.value.text();
  EXPECT_EQ(shell_.restarts, 2);
  EXPECT_FALSE(fs::exists(data_dir() / "device.real.json"));
  auto back = *app::runtime::load_profile(data_dir());
  ASSERT_TRUE(back.last_training);
  EXPECT_EQ(back.last_training->started_at, training.training->started_at);
  EXPECT_EQ(back.last_training->started_by_staff_id, "boss");
  EXPECT_TRUE(back.last_training->ended_at);
  // The note of the ended training is the only difference allowed, so once it is removed the
  // profile must equal the real one in every field.
  back.last_training.reset();
  EXPECT_EQ(back, real);
  EXPECT_EQ(mode_of(data_dir() / "device.json"), "600");

  start();
  EXPECT_EQ(failure_of(ask("leave_training")), "ILLEGAL_STATE this terminal is not in training");
  // Sent twice because the second finds no note to remove and must still succeed without changing
  // the file.
  ASSERT_TRUE(ask("acknowledge_training_ended").ok);
  ASSERT_TRUE(ask("acknowledge_training_ended").ok);
  EXPECT_EQ(file_text(data_dir() / "device.json"), real_text);
}

TEST_F(Backups, OnlyATerminalGoesIntoTrainingAndLeavingNeedsTheRealProfile) {
  sign_in("boss", "1111");
  // The request names wes while boss is signed in: the person starting training must be the one on
  // this screen.
  EXPECT_EQ(failure_of(ask("enter_training", {{"staffId", "wes"}})),
            "UNAUTHENTICATED this screen is signed in as someone else");
  auto profile = *app::runtime::load_profile(data_dir());
  profile.role = "kds";
  ASSERT_TRUE(app::runtime::save_profile(data_dir(), profile));
  EXPECT_EQ(failure_of(ask("enter_training", {{"staffId", "boss"}})),
            "ILLEGAL_STATE only a terminal can go into training");
  // Neither refusal got as far as making the copy.
  EXPECT_FALSE(fs::exists(data_dir() / "training.db"));

  profile.role = "master";
  // Marked as in training by hand, so no device.real.json was ever set aside.
  profile.training = app::runtime::TrainingInfo{"2026-01-01T00:00:00Z", "boss", std::nullopt};
  ASSERT_TRUE(app::runtime::save_profile(data_dir(), profile));
  EXPECT_EQ(failure_of(ask("leave_training")),
            "the real profile is missing (No such file or directory); device.real.json holds it");
  // The training profile stays in place: with nothing to put back, leaving must not drop the only
  // profile there is.
  EXPECT_TRUE(app::runtime::load_profile(data_dir())->training);
  EXPECT_EQ(shell_.restarts, 0);
}

// --- Replicas, folders and the phone's commands -----------------------------------------------------------

// A till's profile with no running role (its start failed): every act waits for the device to be
// set up, and nothing is removed. A running till's acts are in replica_upkeep_test.
TEST_F(Backups, ATillsProfileWithoutARunningRoleStopsEveryAct) {
  // Only a profile is saved and set_up_device is not called, so this state has a role on paper and
  // no engine.
  app::AppState replica(scratch_.path() / "replica");
  fs::create_directories(replica.data_dir);
  ASSERT_TRUE(app::runtime::save_profile(replica.data_dir, {.role = "terminal", .db_file = std::string("replica.db")}));
  app::Dispatcher dispatcher(app::built_in_handlers(), replica, &shell_, [](std::function<void()> task) { task(); });
  const auto call = [&](const char* name, Json args) { return failure_of(app_test::dispatch(dispatcher, name, args)); };
  for (const char* name : {"database_stats", "compact_database", "rebuild_projections"})
    EXPECT_EQ(call(name, Json::object()), "device not set up") << name;
  // Neither the PIN nor the missing x.db is mentioned: the running role is looked for first.
  EXPECT_EQ(call("restore_backup", pin_args("boss", "1111", {{"name", "x.db"}})), "device not set up");
  EXPECT_EQ(call("factory_reset_master", reset_args()), "device not set up");
  EXPECT_EQ(call("reset_venue_setup", reset_args()), "device not set up");
  EXPECT_TRUE(fs::exists(replica.data_dir / "device.json"));
  EXPECT_EQ(shell_.restarts, 0);
}

TEST_F(Backups, TheFolderChooserAndThePhonesCommands) {
  EXPECT_EQ(ask("pick_folder").value, Json(nullptr));  // cancelled
  // The byte E9 on its own is not valid UTF-8, which JSON text needs. A Linux path may hold it all
  // the same, so it reaches the screen as the replacement character U+FFFD instead of failing the
  // command.
  shell_.chosen = fs::path("/srv/caf\xe9");
  EXPECT_EQ(ask("pick_folder").value, "/srv/caf\ufffd");
  EXPECT_EQ(failure_of(ask("backup_pick_folder")), "a backup folder is chosen this way only on a phone");
  EXPECT_EQ(failure_of(ask("save_to_downloads", {{"name", "a"}, {"data", "b"}, {"mime", "c"}})),
            "saved through the file system on this platform");
  // The missing argument is reported ahead of the refusal for the platform, which the complete
  // request above gets.
  EXPECT_NE(failure_of(ask("save_to_downloads", {{"name", "a"}, {"mime", "c"}})).find("missing required key data"),
            std::string::npos);

  struct Case {
    const char* url;
    std::optional<fs::path> folder;
  };
  // A file URL is local with an empty host or with localhost, and its escapes are decoded: "a%20b"
  // becomes "a b". Another host or another scheme names no local folder and gives an empty result.
  for (const Case& c : {Case{"file:///srv/backups", "/srv/backups"}, Case{"file://localhost/a%20b", "/a b"},
                        Case{"file://nas/share", std::nullopt}, Case{"smb://nas/share", std::nullopt}})
    EXPECT_EQ(app::local_folder_of(c.url), c.folder) << c.url;
}

}  // namespace backups_test
