// Off-site archives through the real dispatcher over a master in a temporary data folder, with a
// destination folder beside it: the run and its stamps, the tick, the guards on the settings and
// the passphrase, the engine lock released while a run packs its snapshot, the import onto a
// device that is not set up (an archive written by `age -p` included), and the restore.
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "app_state.hpp"
#include "app_test_support.hpp"
#include "catalog/index.hpp"
#include "command_handlers.hpp"
#include "commands/offsite_hook.hpp"
#include "dispatcher.hpp"
#include "master_fixture.hpp"
#include "offsite/archive.hpp"
#include "runtime/profile.hpp"

namespace offsite_commands_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;
namespace offsite = corvanto::offsite;
using app::Answer;
using app::Json;

constexpr const char* kPass = "tulip-harbour-lantern-42";
constexpr const char* kNotStored =
    "The destination is known but the passphrase is not stored on this device \u2014 enter it to back up again.";

// gtest runs SetUp once, before the first test, so the setting is in place before any passphrase
// is turned into a key.
struct FastScrypt : ::testing::Environment {
  void SetUp() override { ::setenv("CORVANTO_SCRYPT_WORK_FACTOR", "10", 1); }
};
// Registered while globals are initialised, which is before the tests start. gtest takes ownership
// of the object, so nothing here deletes it.
const auto* const kFastScrypt = ::testing::AddGlobalTestEnvironment(new FastScrypt);

using corvanto::support::slurp;
using corvanto::support::spill;

// Tests compare the whole answer with this, so permission and reason have to be present and null,
// not merely absent.
Json rejected(const char* code, const std::string& message) {
  return Json{{"kind", "rejected"},
              {"rejection", {{"code", code}, {"message", message}, {"permission", nullptr}, {"reason", nullptr}}}};
}
Json internal(const std::string& message) { return Json{{"kind", "internal"}, {"message", message}}; }

// `age` with a passphrase typed at each of its prompts on a pseudo-terminal.
int age_on_terminal(const std::vector<std::string>& args, const std::string& passphrase) {
  // age asks for its passphrase on a terminal and not on standard input, so a pipe would not do.
  // Returns age's exit code, 127 if it could not be started and -1 if it was ended by a signal.
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // The pointers lead into the strings of `args`, which outlive the exec call; execvp wants
    // char* but does not write through them.
    std::vector<char*> argv{const_cast<char*>("age")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp("age", argv.data());
    // Reached only if exec failed. _exit leaves without running the exit handlers and destructors
    // that the child copied from the test program.
    _exit(127);
  }
  std::string seen;
  std::size_t answered = 0;
  char buf[512];
  // The loop ends when read gives 0 or an error; on Linux the terminal reports an error, not an
  // end of file, once the child has closed its side.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
    seen.append(buf, static_cast<std::size_t>(n));
    // `answered` is the offset just past the last prompt replied to, so no prompt gets two
    // replies. A prompt counts only once its colon has come: if a read stops between the word and
    // the colon, nothing is typed until a later read brings the rest.
    for (auto at = seen.find("passphrase", answered); at != std::string::npos; at = seen.find("passphrase", answered)) {
      const auto colon = seen.find(':', at);
      if (colon == std::string::npos) break;
      answered = colon + 1;
      // A carriage return is what the Enter key sends on a terminal.
      const std::string typed = passphrase + "\r";
      (void)!::write(master, typed.data(), typed.size());
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file under `dir` whose bytes hold `needle`, as paths relative to it.
std::vector<std::string> files_holding(const fs::path& dir, const std::string& needle) {
  // The bytes are searched as they lie on disk, so text inside a compressed or encrypted file is
  // not found.
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && slurp(entry.path()).find(needle) != std::string::npos)
      found.push_back(fs::relative(entry.path(), dir).string());
  return found;
}

class Offsite : public app_test::BossAndWaiter {
 protected:
  // Takes the place of the fixture's dispatcher with one that is given `shell_`, and runs tasks on
  // the spot so that a command is finished when its answer comes back.
  Offsite() {
    // The shell's restart is counted.
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                    [](std::function<void()> task) { task(); });
    // Gives the venue an order event with a business date, which the runs then count and report as
    // the date they cover.
    engine().with_conn([](SQLite::Database& conn) {
      conn.exec(
          "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
          "actor_staff_id, device_id, payload, created_at) VALUES (1, 1, 'e1', 'c1', '2025-01-30', 'order.note', 1, "
          "NULL, 'boss', 'master', '{}', '2025-01-30T10:00:00Z')");
    });
  }
  // The hook is global to the process and one test sets it to a lambda that refers to its own
  // locals, so it must not outlive that test.
  ~Offsite() override { app::commands::set_offsite_after_snapshot(nullptr); }

  // Writes straight to the table, past the commands and their role checks. No value deletes the
  // row, which brings back the default; for "backup.encrypted" the default is on.
  void setting(const std::string& key, const std::optional<std::string>& value) {
    engine().with_conn([&](SQLite::Database& conn) {
      if (!value) {
        SQLite::Statement q(conn, "DELETE FROM venue_config WHERE key = ?1");
        q.bind(1, key);
        q.exec();
        return;
      }
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES (?1, ?2)");
      q.bind(1, key);
      q.bind(2, *value);
      q.exec();
    });
  }
  // The setting is stored as text, so the object is dumped; the import commands take the same
  // object undumped.
  static std::string folder(const fs::path& path) {
    return Json{{"kind", "localPath"}, {"path", path.string()}}.dump();
  }
  // Leaves boss signed in. A failed ASSERT returns from this helper only, and the test that called
  // it goes on.
  void store_passphrase(const std::string& passphrase) {
    sign_in("boss", "1111");
    ASSERT_TRUE(ask("set_secret", {{"key", "backup_passphrase"}, {"value", passphrase}}).ok);
  }
  std::string stamp(const std::string& key) {
    return one("SELECT value FROM sync_state WHERE key = '" + key + "'");
  }
  fs::path share() const { return share_.path(); }

  // The destination, kept apart from the device's own data folder so that each can be searched by
  // itself.
  app_test::ScratchDir share_;
};

TEST_F(Offsite, ARunBuildsSendsAndStampsAndTheTickThenHasNothingToDo) {
  EXPECT_EQ(ok("offsite_tick"), ok("offsite_tick"));
  EXPECT_EQ(ok("offsite_tick")["built"], nullptr) << "no destination: the empty report";
  // With no destination the tick gives an empty report, but a run on demand is an error.
  EXPECT_EQ(ask("offsite_backup_now").value, internal("no backup destination is configured"));

  setting("backup.destination", folder(share()));
  // Needed because nothing has set "backup.encrypted", and an unset value means encrypted.
  store_passphrase(kPass);
  const Json report = ok("offsite_backup_now");
  ASSERT_TRUE(report["built"].is_object()) << report.dump();
  const std::string name = report["built"]["name"];
  EXPECT_EQ(report["built"]["events"], std::stoi(one("SELECT COUNT(*) FROM order_events")));
  // The dates are stored as year-month-day text, so the greatest text is also the newest day.
  const std::string newest = one("SELECT MAX(business_date) FROM order_events");
  EXPECT_EQ(report["built"]["coveredDate"], newest);
  EXPECT_EQ(report["uploaded"], Json::array({name}));
  EXPECT_EQ(report["queued"], 0);
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_EQ(stamp("backup.offsite.last_archive"), name);
  EXPECT_EQ(stamp("backup.offsite.covered_date"), newest);
  // Reads the file back from the destination and not from the queue, so this checks what was
  // really sent and that the stored passphrase opens it.
  auto opened = offsite::decrypt(slurp(share() / "archives" / name), kPass, true);
  ASSERT_TRUE(opened) << opened.error().display();

  const Json status = ok("offsite_status");
  EXPECT_EQ(status["lastArchive"], name);
  EXPECT_EQ(status["encrypted"], true);
  EXPECT_EQ(status["destination"]["path"], share().string());

  // Covered up to the newest date, nothing queued, nothing to refill: nothing is due; a run on
  // demand still builds.
  const Json idle = ok("offsite_tick");
  EXPECT_EQ(idle["built"], nullptr);
  EXPECT_EQ(idle["uploaded"], Json::array());
  const Json again = ok("offsite_backup_now");
  ASSERT_TRUE(again["built"].is_object());
  const std::string newer = again["built"]["name"];
  // Two archives of one date: the older goes (unless both fell in one second and share a name).
  if (newer != name) {
    // One archive is kept for a covered date, so the second run of the day removes the first one's
    // file.
    EXPECT_EQ(again["pruned"], Json::array({name}));
  }

  const Json listed = ok("offsite_list_archives");
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["name"], newer);
  // The time is read out of the name, whose prefix "corvanto-" is nine characters long. For
  // example, "corvanto-20250201-000000Z" has the year at 9, the month at 13, the day at 15 and the
  // time from 18, giving 2025-02-01T00:00:00Z.
  EXPECT_EQ(listed[0]["createdAt"],
            fmt::format("{}-{}-{}T{}:{}:{}Z", newer.substr(9, 4), newer.substr(13, 2), newer.substr(15, 2),
                        newer.substr(18, 2), newer.substr(20, 2), newer.substr(22, 2)));
}

TEST_F(Offsite, AnUnreachableDestinationKeepsTheArchiveQueuedAndALaterGoodRunClearsTheError) {
  // A file where the folder should be fails for any user, whereas a folder without write
  // permission would still let root in.
  spill(share() / "not-a-folder", "x");
  setting("backup.destination", folder(share() / "not-a-folder"));
  setting("backup.encrypted", "false");
  // A failed send is not a failed command: the answer is ok, the error stands in the report and
  // the archive waits in the queue.
  const Json failed = ok("offsite_backup_now");
  ASSERT_TRUE(failed["error"].is_string()) << failed.dump();
  EXPECT_TRUE(failed["error"].get<std::string>().starts_with("destination: the folder is not writable: "));
  EXPECT_EQ(failed["uploaded"], Json::array());
  EXPECT_EQ(failed["queued"], 1);
  EXPECT_EQ(stamp("backup.offsite.last_error"), failed["error"].get<std::string>());
  EXPECT_EQ(ok("offsite_status")["queued"], 1);

  // The queue makes the tick due; the run sends without building again.
  setting("backup.destination", folder(share()));
  const Json sent = ok("offsite_tick");
  EXPECT_EQ(sent["built"], nullptr);
  EXPECT_EQ(sent["uploaded"].size(), 1u);
  EXPECT_EQ(sent["queued"], 0);
  EXPECT_EQ(stamp("backup.offsite.last_error"), "<none>");
  EXPECT_EQ(ok("offsite_status")["lastError"], nullptr);
}

TEST_F(Offsite, AnEncryptedDestinationWithoutAStoredPassphraseBuildsNothing) {
  setting("backup.destination", folder(share()));
  // The refusal comes before any work, on demand and on the tick alike, so neither a queue folder
  // nor an archive folder is made.
  EXPECT_EQ(ask("offsite_backup_now").value, internal(kNotStored));
  EXPECT_EQ(ask("offsite_tick").value, internal(kNotStored));
  EXPECT_FALSE(fs::exists(dir_.path() / "offsite-queue"));
  EXPECT_FALSE(fs::exists(share() / "archives"));
}

TEST_F(Offsite, OnlyADataResetHolderSetsThePassphraseOrTheEncryptionAndTheSecretStaysInItsFile) {
  sign_in("wes", "2222");
  EXPECT_FALSE(ask("set_secret", {{"key", "backup_passphrase"}, {"value", kPass}}).ok);
  EXPECT_FALSE(ask("set_venue_config_as", {{"actorStaffId", "wes"}, {"entries", Json::array({{"backup.encrypted", "false"}})}}).ok);
  EXPECT_FALSE(ask("set_venue_config_as", {{"actorStaffId", "wes"}, {"entries", Json::array({{"backup.custody", "\"owner\""}})}}).ok);
  // A refused command must leave nothing half written, so neither of the two settings may have a
  // row.
  EXPECT_EQ(one("SELECT COUNT(*) FROM venue_config WHERE key LIKE 'backup.%'"), "0");
  EXPECT_FALSE(ask("offsite_passphrase_matches", {{"passphrase", kPass}, {"actorStaffId", "wes"}}).ok);

  setting("backup.destination", folder(share()));
  store_passphrase(kPass);
  EXPECT_TRUE(ask("set_venue_config_as", {{"actorStaffId", "boss"}, {"entries", Json::array({{"backup.custody", "\"owner\""}})}}).ok);
  EXPECT_EQ(ok("offsite_passphrase_matches", {{"passphrase", kPass}, {"actorStaffId", "boss"}}), true);
  // A wrong passphrase is a proper answer, false, while the waiter above is refused an answer.
  // "tulip" is the beginning of the right one, so a comparison of prefixes would fail here.
  EXPECT_EQ(ok("offsite_passphrase_matches", {{"passphrase", "tulip"}, {"actorStaffId", "boss"}}), false);
  // A run comes before the search below, so that the database, the queue and the archive have all
  // been written with the passphrase in use.
  ASSERT_TRUE(ok("offsite_backup_now")["built"].is_object());

  // Equality checks both sides: the passphrase is in secrets.json, and in no other file of the
  // data folder as plain bytes.
  EXPECT_EQ(files_holding(dir_.path(), kPass), std::vector<std::string>{"secrets.json"});
  struct stat st {};
  ASSERT_EQ(::stat((dir_.path() / "secrets.json").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(files_holding(share(), kPass).empty());
  EXPECT_EQ(ok("secret_is_set", {{"key", "backup_passphrase"}}), true);
}

// While a run compresses and encrypts its snapshot, the till keeps working.
TEST_F(Offsite, TheEngineAnswersWhileARunIsPausedAfterItsSnapshot) {
  setting("backup.destination", folder(share()));
  setting("backup.encrypted", "false");
  // The order below needs a menu with "soup" on it. The index is built from the cached menu, so
  // the row has to go in first.
  engine().with_conn([](SQLite::Database& conn) {
    SQLite::Statement q(conn, "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) VALUES ('main', 'e1', ?1, "
                              "'2026-01-01T00:00:00.000Z')");
    q.bind(1, *corvanto::catalog::normalise_menu(
                  R"({"brands":[{"brand":"main","sections":[{"id":"s","items":[{"id":"soup","name":"Soup","priceMinor":500}]}]}]})"));
    q.exec();
    ASSERT_TRUE(corvanto::catalog::rebuild_catalog_index(conn));
  });
  // Gives each command an id of its own, "c-1", then "c-2". The second thread raises it too, but
  // only while this one is waiting for it or is inside the run, so a plain int will do.
  int sent = 0;
  auto command = [&](std::string kind, Json payload) {
    // Goes straight to the engine, so what is measured is the wait for the engine and not for the
    // dispatcher.
    return engine().handle_from(corvanto::records::Command{"c-" + std::to_string(++sent), std::move(kind), "master",
                                                           "boss", "2026-01-01T00:00:00.000Z", std::move(payload)},
                                std::nullopt);
  };
  auto opened = command("order.open", {{"orderType", "take_away"}, {"channel", "takeaway"}, {"brand", "main"}});
  ASSERT_TRUE(opened) << opened.error().display();
  const std::string order = *opened->events.at(0).order_id;

  bool paused = false;
  bool answered_while_paused = false;
  std::promise<bool> added;
  std::thread adder;
  // Called by the run itself once it has its snapshot. The run does not go on until the lambda
  // returns, which is the pause the test needs.
  app::commands::set_offsite_after_snapshot([&] {
    paused = true;
    // The item is added from another thread because the run is standing still in this one; a
    // direct call that had to wait for the run would never return.
    adder = std::thread([&] {
      auto result = command("item.add", {{"orderId", order}, {"catalogItemId", "soup"}, {"brand", "main"}, {"qty", 1},
                                         {"unitPriceMinor", 500}});
      if (!result) ADD_FAILURE() << result.error().display();
      added.set_value(result.has_value());
    });
    // Bounded only so that a run holding the lock fails this test instead of hanging it.
    auto answer = added.get_future();
    // If the run held the lock, this would time out and leave the flag false; the run would then
    // finish, the item go in and the join below return, so the test fails but still ends.
    if (answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready) answered_while_paused = answer.get();
  });
  const Json report = ok("offsite_backup_now");
  // Joined before any check, because destroying a thread that is still joinable ends the program.
  // If the hook was not called there is no thread to join.
  if (adder.joinable()) adder.join();
  EXPECT_TRUE(paused);
  EXPECT_TRUE(answered_while_paused) << "item.add waited for the run";
  EXPECT_TRUE(report["built"].is_object()) << report.dump();
  // The item is in the live database, so the command took effect and did not just get an answer.
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_items"), "1");
}

TEST_F(Offsite, ARestoreStagesTheArchiveKeepsAPreRestoreCopyAndRestarts) {
  setting("backup.destination", folder(share()));
  setting("backup.encrypted", "false");
  const std::string name = ok("offsite_backup_now")["built"]["name"];
  ASSERT_TRUE(fs::exists(share() / "archives" / name));
  // Kept to show below that the refused restore left the orders as they were.
  const std::string events = one("SELECT COUNT(*) FROM order_events");

  // The switch back on: a plain archive is refused and the device keeps running.
  setting("backup.encrypted", std::nullopt);
  store_passphrase(kPass);
  const Answer plain = ask("offsite_restore", {{"name", name}, {"staffId", "boss"}, {"pinProof", pin_proof("1111")}});
  // What decides is the present setting and not the one under which the archive was made: this
  // venue wrote the file itself while encryption was off.
  EXPECT_EQ(plain.value,
            internal("snapshot failed integrity check: this destination is encrypted and the file is not \u2014 it "
                     "was not written by this venue"));
  EXPECT_EQ(shell_.restarts, 0);
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_events"), events);

  const Answer waiter = ask("offsite_restore", {{"name", name}, {"staffId", "wes"}, {"pinProof", pin_proof("2222")}});
  EXPECT_FALSE(waiter.ok);

  setting("backup.encrypted", "false");
  ASSERT_TRUE(ask("offsite_restore", {{"name", name}, {"staffId", "boss"}, {"pinProof", pin_proof("1111")}}).ok);
  // Exactly one, so the attempts refused above did not restart the device.
  EXPECT_EQ(shell_.restarts, 1);
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "backups")) copies.push_back(entry.path().filename());
  // Cuts eight characters, the length of ".zst.age", off the archive's name: a name ending in
  // "-offsite.db.zst.age" would leave one ending in "-offsite.db", the unpacked database.
  EXPECT_TRUE(std::find(copies.begin(), copies.end(), name.substr(0, name.size() - 8)) != copies.end());
  // Found by a part of its name, since the rest is not known to the test.
  EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [](const std::string& c) { return c.find("pre_restore") != std::string::npos; }));
}

// A device that is not set up, beside the master's folder.
class OffsiteImport : public Offsite {
 protected:
  OffsiteImport() {
    // A constructor cannot use ASSERT, so a failed set-up is thrown, and gtest reports it as a
    // failure of the test.
    auto state = app::set_up_device(fresh_shell_, fresh_.path(), false);
    if (!state) throw std::runtime_error(state.error());
    fresh_state_ = std::move(*state);
    fresh_dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *fresh_state_, &fresh_shell_,
                                                          [](std::function<void()> task) { task(); });
  }
  // Asks the new device; `ask` and `ok` still go to the master, so one test can drive both.
  Answer fresh(std::string name, Json payload) {
    return app_test::dispatch(*fresh_dispatcher_, std::move(name), std::move(payload));
  }
  Json destination() const { return Json{{"kind", "localPath"}, {"path", share().string()}}; }

  // Members are destroyed from last to first, so the dispatcher goes before the state, shell and
  // folder it works on. Keep them in this order.
  app_test::ScratchDir fresh_;
  app_test::RecordingShell fresh_shell_;
  std::unique_ptr<app::AppState> fresh_state_;
  std::unique_ptr<app::Dispatcher> fresh_dispatcher_;
};

TEST_F(OffsiteImport, ANewDeviceCarriesOnAsTheMasterOfTheImportedVenue) {
  setting("backup.destination", folder(share()));
  store_passphrase(kPass);
  // Put in before the run, so that the archive carries them: a former master, a terminal, a token
  // hash for each and epoch 3. The checks after the import look at what became of them.
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("INSERT INTO device_registry (id, name, role, lan_token_hash) VALUES ('old', 'Old', 'master', 'h1'), "
              "('pad', 'Pad', 'terminal', 'h2')");
    conn.exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('venue_epoch', '3')");
  });
  const std::string name = ok("offsite_backup_now")["built"]["name"];

  const Answer listed = fresh("import_list_archives", {{"destination", destination()}});
  ASSERT_TRUE(listed.ok) << listed.value.text();
  ASSERT_EQ(listed.value.json().size(), 1u);
  EXPECT_EQ(listed.value.json()[0]["name"], name);

  EXPECT_EQ(fresh("import_venue", {{"destination", destination()}, {"name", name}, {"passphrase", "wrong"}}).value,
            rejected("UNAUTHENTICATED", "the passphrase does not open this backup"));
  // An empty passphrase for an encrypted archive gets the same answer as a wrong one.
  EXPECT_EQ(fresh("import_venue", {{"destination", destination()}, {"name", name}, {"passphrase", ""}}).value,
            rejected("UNAUTHENTICATED", "the passphrase does not open this backup"));
  // The failed tries leave no database, so the device still counts as empty and the next try can
  // go ahead.
  EXPECT_FALSE(fs::exists(fresh_.path() / "corvanto.db"));

  const Answer imported = fresh("import_venue", {{"destination", destination()}, {"name", name}, {"passphrase", kPass}});
  ASSERT_TRUE(imported.ok) << imported.value.text();
  EXPECT_EQ(imported.value.json()["role"], "master");
  EXPECT_EQ(imported.value.json()["dbFile"], "corvanto.db");
  {
    // Held for as long as the engine is used, and let go at the end of this block, before the next
    // command is sent.
    std::shared_lock lock(fresh_state_->runtime_lock);
    auto engine = app::master_engine(*fresh_state_);
    ASSERT_TRUE(engine);
    engine->with_conn([&](SQLite::Database& conn) {
      // 'old' was the master. The new device has taken its place, so the row is now an inactive
      // terminal: role "terminal", a space, active 0.
      EXPECT_EQ(conn.execAndGet("SELECT role || ' ' || active FROM device_registry WHERE id = 'old'").getString(),
                "terminal 0");
      // No device keeps a token from before the import, and that includes 'pad', which was not the
      // master.
      EXPECT_EQ(conn.execAndGet("SELECT COUNT(*) FROM device_registry WHERE lan_token_hash IS NOT NULL").getInt(), 0);
      // One more than the 3 in the archive, which sets the imported venue apart from the one it
      // was copied from.
      EXPECT_EQ(conn.execAndGet("SELECT value FROM sync_state WHERE key = 'venue_epoch'").getString(), "4");
      // The new master starts out with the archive it came from recorded as its last one.
      EXPECT_EQ(conn.execAndGet("SELECT value FROM sync_state WHERE key = 'backup.offsite.last_archive'").getString(),
                name);
    });
  }
  // The passphrase given to the import is stored as well, so the new master's encrypted backups do
  // not have to ask for it again.
  EXPECT_EQ(fresh("secret_is_set", {{"key", "backup_passphrase"}}).value, true);
  // And now it holds one.
  EXPECT_EQ(fresh("import_venue", {{"destination", destination()}, {"name", name}, {"passphrase", kPass}}).value,
            internal("this device already holds a venue"));
}

TEST_F(OffsiteImport, AnArchiveCarryingATriggerOfItsOwnIsNotImported) {
  setting("backup.destination", folder(share()));
  setting("backup.encrypted", "false");
  // At the first write of the new master it would make the waiter an owner.
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("CREATE TRIGGER promote AFTER INSERT ON order_events BEGIN UPDATE staff SET role = 'boss' "
              "WHERE id = 'wes'; END");
  });
  // The master still archives its database with the trigger in it; the refusal comes on the
  // importing side.
  const std::string name = ok("offsite_backup_now")["built"]["name"];
  EXPECT_EQ(fresh("import_venue", {{"destination", destination()}, {"name", name}, {"passphrase", ""}}).value,
            internal("restore failed: not a sound backup: this backup holds objects this program does not make"));
  // With neither a database nor a profile left behind, the device is still one that is not set up.
  EXPECT_FALSE(fs::exists(fresh_.path() / "corvanto.db"));
  EXPECT_FALSE(fs::exists(fresh_.path() / "device.json"));
}

TEST_F(OffsiteImport, AnArchiveWrittenByTheAgeToolIsImported) {
  // The shell gives a status other than 0 when it finds no such program, and the test is then
  // skipped, not failed.
  if (std::system("command -v age >/dev/null 2>&1") != 0) GTEST_SKIP() << "the age tool is not installed";
  setting("backup.destination", folder(share()));
  setting("backup.encrypted", "false");
  // Encryption is off for this run so that age gets a plain archive to encrypt.
  const std::string name = ok("offsite_backup_now")["built"]["name"];
  const fs::path plain = share() / "archives" / name;
  // Has the shape of the program's own archive names, with a date, a time and a version part.
  const std::string renamed = "corvanto-20250201-000000Z-vtool-offsite.db.zst.age";
  // With -p, age asks for a new passphrase twice, the second time to confirm it, and the helper
  // replies to both prompts.
  ASSERT_EQ(age_on_terminal({"-p", "-o", (share() / "archives" / renamed).string(), plain.string()}, kPass), 0);
  // Leaves the archive that age wrote as the only one in the folder, so the import cannot have
  // used the plain one.
  fs::remove(plain);
  const Answer imported =
      fresh("import_venue", {{"destination", destination()}, {"name", renamed}, {"passphrase", kPass}});
  ASSERT_TRUE(imported.ok) << imported.value.text();
  EXPECT_EQ(imported.value.json()["role"], "master");
}

}  // namespace offsite_commands_test
