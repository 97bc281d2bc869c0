// The device runtime: the profile file, the tracked open of the database, the master's start and
// the forwarders that carry the engine's broadcasts into the windows.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app_config.hpp"
#include "app_state.hpp"
#include "app_test_support.hpp"
#include "dispatcher.hpp"
#include "runtime/forward.hpp"
#include "runtime/master.hpp"
#include "runtime/profile.hpp"
#include "command_handlers.hpp"
#include "startup/startup.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"

namespace runtime_test {

namespace app = corvanto::app;
namespace runtime = corvanto::app::runtime;
namespace fs = std::filesystem;
using app::Json;
using app_test::RecordingShell;
using app_test::ScratchDir;

// Both the file and the string keep the raw bytes, so comparisons against the result are exact. A
// file that cannot be opened reads as an empty string, which fails any comparison with expected
// text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the caller's next line reads it. Existing content is replaced, and the parent folder has to be
// there already.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What a command-line tool prints, as the test's own peer.
std::string run(const std::string& command) {
  std::string out;
  // The command goes through the shell and only its standard output is collected. The final
  // newline is kept, so callers that compare the text trim it first.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  // Each fgets takes at most 255 characters plus the terminator; a longer line arrives in several
  // pieces that the loop joins again.
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out;
}

// The SQL travels through a script file instead of the command line, so it may hold quotes and
// several statements without shell escaping. ASSERT_EQ needs a function returning void, and a
// failure here leaves this helper while the calling test runs on.
void sqlite3(const fs::path& db, const std::string& sql) {
  const std::string script = (db.parent_path() / "script.sql").string();
  write_file(script, sql);
  ASSERT_EQ(std::system(fmt::format("sqlite3 '{}' < '{}'", db.string(), script).c_str()), 0) << sql;
  fs::remove(script);
}

// Here the SQL sits inside double quotes on the command line, so it must not contain double quotes
// itself. A JSON path such as '$.deviceId' passes unchanged, since the shell expands nothing for a
// dollar sign followed by a dot.
std::string query(const fs::path& db, const std::string& sql) {
  std::string out = run(fmt::format("sqlite3 '{}' \"{}\"", db.string(), sql));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // With the newline gone a single value compares directly: "0.7.0\n" becomes "0.7.0", and an
  // empty result becomes an empty string.
  return out;
}

// The answer of one command called through the dispatcher, as a page would call it.
app::Answer ask(app::AppState& state, const char* name) {
  // The last argument runs each task it is given on the spot instead of queueing it, which is what
  // lets the number of answers be checked right after invoke returns.
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
  std::vector<app::Answer> answers;
  app::Call call;
  call.name = name;
  call.window = "main";
  // The callback writes into a local vector by reference, so it must not be called after this
  // function has returned.
  call.answer = [&](app::Answer a) { answers.push_back(std::move(a)); };
  dispatcher.invoke(std::move(call));
  EXPECT_EQ(answers.size(), 1u) << name;
  // The expectation above does not stop the function, so an unanswered call still has to return
  // something; reading front() of an empty vector would be undefined.
  return answers.empty() ? app::Answer{} : answers.front();
}

// ---- the profile file ----------------------------------------------------------------------

TEST(DeviceProfile, ReadsByTheRulesAndNamesTheDatabaseFile) {
  // Each row sets exactly one of file and fault, and the loop below branches on file alone.
  struct Case {
    const char* text;
    const char* file;   // none: not set up
    const char* fault;  // the kind of fault the one warning names
  };
  // An explicit dbFile wins over everything else. Without one, the role "master" with no deviceId
  // gives corvanto.db and the remaining valid rows give replica.db; "Master" shows that the role
  // is compared by case. Null counts as absent for optional members such as masterUrl, but for the
  // required role it is a wrong type.
  const Case cases[] = {
      {R"({"role":"master"})", "corvanto.db", nullptr},
      {R"({"role":"master","deviceId":"d-1"})", "replica.db", nullptr},
      {R"({"role":"kds"})", "replica.db", nullptr},
      {R"({"role":"Master"})", "replica.db", nullptr},
      {R"({"dbFile":"training.db","role":"master","deviceId":"d-1"})", "training.db", nullptr},
      {R"({"role":"kds","masterUrl":null,"training":null,"extra":{"x":[1]}})", "replica.db", nullptr},
      {"{}", nullptr, "a required member is missing"},
      {R"({"role":null})", nullptr, "a member has the wrong type"},
      {R"({"role":"master","role":"master"})", nullptr, "a member is given twice"},
      {R"({"role":"kds","deviceToken":"tok-secret-1","deviceId":7})", nullptr, "a member has the wrong type"},
      {R"({"role":"kds","training":{"startedAt":"2026-01-01T00:00:00Z"}})", nullptr, "a required member is missing"},
      {R"({"role":"master")", nullptr, "it is not JSON"},
      {R"(["master"])", nullptr, "it is not a JSON object"},
      // The database is a file of the data folder, never a path leading elsewhere.
      {R"({"role":"master","dbFile":"/tmp/elsewhere.db"})", nullptr, "dbFile is not a file name in the data folder"},
      {R"({"role":"master","dbFile":"../corvanto.db"})", nullptr, "dbFile is not a file name in the data folder"},
      {R"({"role":"master","dbFile":"sub/corvanto.db"})", nullptr, "dbFile is not a file name in the data folder"},
      {R"({"role":"master","dbFile":".."})", nullptr, "dbFile is not a file name in the data folder"},
      {R"({"role":"master","dbFile":""})", nullptr, "dbFile is not a file name in the data folder"},
  };
  for (const Case& c : cases) {
    // A new folder and a new log capture for each row keep one row's file and warning from being
    // counted in the next.
    ScratchDir dir;
    write_file(dir.path() / "device.json", c.text);
    corvanto::util::LogCapture capture;
    auto profile = runtime::load_profile(dir.path());
    EXPECT_EQ(read_file(dir.path() / "device.json"), c.text) << "the file is left as it was";
    const auto lines = capture.lines();
    if (c.file) {
      ASSERT_TRUE(profile) << c.text;
      EXPECT_EQ(runtime::db_file(*profile), c.file) << c.text;
      EXPECT_TRUE(lines.empty()) << c.text;
      continue;
    }
    EXPECT_FALSE(profile) << c.text;
    // The count is asserted before lines[0] is read, and it also proves that a bad profile is
    // reported once and not once per faulty member.
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_NE(lines[0].message.find((dir.path() / "device.json").string()), std::string::npos) << lines[0].message;
    EXPECT_NE(lines[0].message.find(c.fault), std::string::npos) << lines[0].message;
    // This matters for the row that pairs a device token with a wrongly typed deviceId: the
    // warning may name the kind of fault but must not quote the file's content.
    EXPECT_EQ(lines[0].message.find("tok-secret-1"), std::string::npos) << lines[0].message;
  }
  // A missing file is simply "not set up", without a word.
  ScratchDir empty;
  corvanto::util::LogCapture capture;
  // The result is the same as for a damaged file, so the silent log is what tells the two
  // situations apart.
  EXPECT_FALSE(runtime::load_profile(empty.path()));
  EXPECT_TRUE(capture.lines().empty());
}

// The current training has no end time while the last one has, so a save of this profile shows
// both a member that is left out and one that is written.
runtime::DeviceProfile replica_profile() {
  return runtime::DeviceProfile{
      .role = "terminal",
      .master_url = "https://192.168.1.20:7355",
      .device_id = "dev-7",
      .device_name = "Bar till",
      .device_token = "tok-secret-1",
      .master_cert_sha256 = "ab12",
      .db_file = "training.db",
      .training = runtime::TrainingInfo{"2026-03-01T09:00:00Z", "s-1", std::nullopt},
      .last_training = runtime::TrainingInfo{"2026-02-01T09:00:00Z", "s-2", "2026-02-01T10:00:00Z"},
  };
}

TEST(DeviceProfile, SavesExactlyThroughAPrivateFileAndReadsBackTheSame) {
  ScratchDir dir;
  ASSERT_TRUE(runtime::save_profile(dir.path(), replica_profile()));
  // The whole text is pinned: the order of the members, two spaces per level and no newline at the
  // end. The running training has no endedAt line, because an unset member is omitted and not
  // written as null.
  EXPECT_EQ(read_file(dir.path() / "device.json"),
            "{\n"
            "  \"role\": \"terminal\",\n"
            "  \"masterUrl\": \"https://192.168.1.20:7355\",\n"
            "  \"deviceId\": \"dev-7\",\n"
            "  \"deviceName\": \"Bar till\",\n"
            "  \"deviceToken\": \"tok-secret-1\",\n"
            "  \"masterCertSha256\": \"ab12\",\n"
            "  \"dbFile\": \"training.db\",\n"
            "  \"training\": {\n"
            "    \"startedAt\": \"2026-03-01T09:00:00Z\",\n"
            "    \"startedByStaffId\": \"s-1\"\n"
            "  },\n"
            "  \"lastTraining\": {\n"
            "    \"startedAt\": \"2026-02-01T09:00:00Z\",\n"
            "    \"startedByStaffId\": \"s-2\",\n"
            "    \"endedAt\": \"2026-02-01T10:00:00Z\"\n"
            "  }\n"
            "}");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "device.json").c_str(), &st), 0);
  // The mask drops the file-type bits from st_mode. What remains must be read and write for the
  // owner alone, since the file holds the device token.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(runtime::load_profile(dir.path()), replica_profile());

  // A member this program does not know is read past and gone after the next save.
  write_file(dir.path() / "device.json", R"({"role":"master","legacyFlag":true})");
  auto loaded = runtime::load_profile(dir.path());
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(runtime::save_profile(dir.path(), *loaded));
  // Loading and saving again keeps what the profile type can hold, so legacyFlag disappears and
  // the members that were never set add no lines.
  EXPECT_EQ(read_file(dir.path() / "device.json"), "{\n  \"role\": \"master\"\n}");
  // Nothing but the profile is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A folder that is not there: the error comes back and no file is made.
  auto failed = runtime::save_profile(dir.path() / "missing", *loaded);
  // The error is read only after this assertion, and its text has to name the folder so that the
  // failure can be traced.
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("missing"), std::string::npos) << failed.error();
}

TEST(DeviceProfile, NoPublicFormCarriesTheToken) {
  const auto profile = replica_profile();
  const Json shown = corvanto::records::to_json(profile.public_form());
  EXPECT_FALSE(shown.contains("deviceToken"));
  // The expected form is the full record minus the token. Comparing against it also catches a
  // public form that loses some other member, which a check for the token alone would let through.
  Json expected = corvanto::records::to_json(profile);
  expected.erase("deviceToken");
  EXPECT_EQ(shown, expected);

  ScratchDir dir;
  ASSERT_TRUE(runtime::save_profile(dir.path(), profile));
  // The profile is saved first, because the state is given nothing but the folder and the
  // command's answer has to come from what is stored there.
  app::AppState state(dir.path());
  const app::Answer answer = ask(state, "get_device_profile");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, expected);
  // Searching the whole text finds the token under any key or nesting, where the member comparison
  // looks at names and structure.
  EXPECT_EQ(answer.value.text().find("tok-secret-1"), std::string::npos);
}

// ---- the master's start --------------------------------------------------------------------

// Starts the master on the folder and hands back what the windows were sent once the runtime is
// released (its forwarders then end and are joined, so the record is complete).
struct Started {
  std::vector<RecordingShell::Emitted> emitted;
  std::vector<corvanto::util::LogLine> log;
  std::string model;
  std::string form_factor;
  // Holds a value exactly when start_master returned an error; the model and form factor are then
  // left empty.
  std::optional<std::string> error;
};

Started start_and_release(const fs::path& data_dir, const std::string& file = "corvanto.db") {
  Started out;
  // The shell and the capture are declared outside the block that holds the runtime, so they
  // outlive it: the forwarders may still emit into the shell while the runtime is being released.
  RecordingShell shell;
  corvanto::util::LogCapture capture;
  {
    auto started = runtime::start_master(shell, data_dir, file);
    if (!started) {
      out.error = started.error();
    } else {
      // std::get throws if the start produced another alternative than a master runtime, so a
      // wrong kind of runtime fails the test instead of being read as a master.
      auto& master = std::get<runtime::MasterRuntime>(*started);
      master.engine->with_conn([&](SQLite::Database& conn) {
        // The row is found through the id that sync_state records for the master. A NULL column
        // reads as an empty string, so a missing model shows up as a failed comparison with the
        // host name.
        SQLite::Statement q(conn,
                            "SELECT coalesce(model, ''), coalesce(form_factor, '') FROM device_registry "
                            "WHERE id = (SELECT value FROM sync_state WHERE key = 'master_device_id')");
        if (q.executeStep()) {
          out.model = q.getColumn(0).getString();
          out.form_factor = q.getColumn(1).getString();
        }
      });
    }
  }
  // These copies must come after the block has closed. Taken earlier, they could miss events that
  // the forwarders had not passed on yet.
  out.emitted = shell.emitted();
  out.log = capture.lines();
  return out;
}

// Level and full text both have to match. Tests that know only the start of a message search the
// log themselves.
bool logged(const Started& s, spdlog::level::level_enum level, std::string_view message) {
  return std::ranges::any_of(s.log, [&](const auto& l) { return l.level == level && l.message == message; });
}

TEST(StartMaster, TellsEveryWindowItIsLiveAndRecordsItsModelAndFormFactor) {
  ScratchDir dir;
  const Started s = start_and_release(dir.path());
  ASSERT_FALSE(s.error) << *s.error;
  // Every emit goes to every window (no label); the start event and the status both arrive.
  for (const auto& e : s.emitted) EXPECT_FALSE(e.label) << e.event;
  // The object check comes before the member is read because a payload on this event can also be
  // null, as the lag tests further down show.
  const auto event_of = [&](std::string_view type) {
    return std::ranges::count_if(s.emitted, [&](const auto& e) {
      return e.event == "corvanto://event" && e.payload.is_object() && e.payload.value("type", "") == type;
    });
  };
  EXPECT_EQ(event_of("device.started"), 1);
  EXPECT_EQ(std::ranges::count_if(s.emitted, [](const auto& e) {
              return e.event == "corvanto://status" && e.payload == Json("live");
            }),
            1);
  // The tool's output ends in a newline that the loop strips. The cast is needed because
  // std::isspace is undefined for negative char values.
  std::string host = run("hostname");
  while (!host.empty() && std::isspace(static_cast<unsigned char>(host.back()))) host.pop_back();
  EXPECT_EQ(s.model, host);
  EXPECT_EQ(s.form_factor, "computer");
  EXPECT_TRUE(logged(s, spdlog::level::info, runtime::kMultiDeviceOff));
}

// The assistant door alone: on this machine's loopback address, at agent.port.
TEST(StartMaster, TheAssistantSwitchStartsTheDoorAlone) {
  ScratchDir dir;
  // This first start creates the database and its tables; without it the inserts into venue_config
  // would have nothing to go into. The settings are then picked up by the second start.
  ASSERT_FALSE(start_and_release(dir.path()).error);
  // Binding to port 0 makes the system choose a free port, which is printed and then given to the
  // door. A fixed number could already be in use on the machine running the test.
  std::string port = run("/usr/bin/python3 -c \"import socket;s=socket.socket();s.bind(('127.0.0.1',0));print(s.getsockname()[1])\"");
  while (!port.empty() && std::isspace(static_cast<unsigned char>(port.back()))) port.pop_back();
  sqlite3(dir.path() / "corvanto.db", "INSERT INTO venue_config VALUES ('agent.enabled', 'true'); "
                                      "INSERT INTO venue_config VALUES ('agent.port', '" + port + "');");
  const Started s = start_and_release(dir.path());
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_TRUE(std::ranges::any_of(s.log, [&](const auto& l) { return l.message == "agent door listening on 127.0.0.1:" + port; }));
  EXPECT_TRUE(logged(s, spdlog::level::info, "multi-device is off \u2014 the agent door is serving and the LAN server is not"));
  // The general "off" message must give way to the one about the door, not appear beside it.
  EXPECT_FALSE(logged(s, spdlog::level::info, runtime::kMultiDeviceOff));
}

TEST(StartMaster, ADatabaseThatCannotBeOpenedFailsBeforeAnyEvent) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "corvanto.db");  // a folder where the file should be
  const Started s = start_and_release(dir.path());
  // The error has to carry a text, and the empty record below shows that no window was told the
  // device is live before the open failed.
  ASSERT_TRUE(s.error);
  EXPECT_FALSE(s.error->empty());
  EXPECT_TRUE(s.emitted.empty());
}

TEST(StartMaster, ATokenEndedSinceTheRestoredBackupWasTakenIsEndedAgain) {
  ScratchDir dir;
  const fs::path db = dir.path() / "corvanto.db";
  const fs::path backup = dir.path() / "backup.db";
  ASSERT_FALSE(start_and_release(dir.path()).error);
  // The registry row and the note of the ended token both use this hash, which is how the later
  // start recognises the restored token; the token itself is stored in neither.
  const std::string hash = corvanto::util::sha256_hex("token-of-d");
  sqlite3(db, "INSERT INTO device_registry (id, name, role, lan_token_hash) "
              "VALUES ('dev-d', 'Bar till', 'terminal', '" + hash + "');");
  // Taken while no runtime holds the database and before the token is ended, so this copy still
  // contains the active device with its hash.
  fs::copy_file(db, backup);
  {
    // Revoking D, as the registry's revoke does it: the row loses its token, the register notes it.
    RecordingShell shell;
    auto started = runtime::start_master(shell, dir.path(), "corvanto.db");
    ASSERT_TRUE(started) << started.error();
    auto& engine = *std::get<runtime::MasterRuntime>(*started).engine;
    engine.with_conn([](SQLite::Database& conn) {
      conn.exec("UPDATE device_registry SET active = 0, lan_token_hash = NULL WHERE id = 'dev-d'");
    });
    // The note is kept outside the database, in the data folder, so copying an older database back
    // does not undo it.
    engine.devices().note_ended_token("dev-d", hash);
  }
  // The runtime was released at the end of the block above, so nothing has the file open now.
  // Without overwrite_existing, copy_file would report an error for the existing target.
  fs::copy_file(backup, db, fs::copy_options::overwrite_existing);
  // Checks the starting point: the restore really brought the token back. Without this, the final
  // result could come from a copy that failed. The coalesce is needed because joining text with
  // NULL gives NULL, which would print as nothing.
  ASSERT_EQ(query(db, "SELECT active || '|' || coalesce(lan_token_hash, 'NULL') FROM device_registry "
                      "WHERE id = 'dev-d'"),
            "1|" + hash);

  const Started s = start_and_release(dir.path());
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_TRUE(logged(s, spdlog::level::warn,
                     "1 device token(s) ended earlier were back in this database (a restored "
                     "backup) and were ended again"));
  EXPECT_EQ(query(db, "SELECT active || '|' || coalesce(lan_token_hash, 'NULL') FROM device_registry "
                      "WHERE id = 'dev-d'"),
            "0|NULL");
  // The backup is older than the manual update, so this one event can only come from the restart.
  // max() merely puts the device id into the same aggregate row as the count.
  EXPECT_EQ(query(db, "SELECT count(*) || '|' || max(json_extract(payload, '$.deviceId')) "
                      "FROM order_events WHERE type = 'device.revoked'"),
            "1|dev-d");
  // A register that cannot be read is set aside and the start goes on without it.
  std::ofstream(dir.path() / "revoked-devices.json") << "{not json";
  ASSERT_FALSE(start_and_release(dir.path()).error);
  EXPECT_TRUE(fs::exists(dir.path() / "revoked-devices.json.unreadable"));
}

TEST(StartMaster, ARegisterPassThatFailsIsLoggedAndTheStartGoesOn) {
  ScratchDir dir;
  const fs::path db = dir.path() / "corvanto.db";
  ASSERT_FALSE(start_and_release(dir.path()).error);
  // The entry's device id and token hash equal those of the row inserted next, so the pass finds a
  // token to end and its update runs into the trigger.
  std::ofstream(dir.path() / "revoked-devices.json")
      << R"({"version":1,"ended":[{"deviceId":"d","tokenHash":"h","endedAt":"2026-01-01T00:00:00.000Z"}]})";
  // A trigger that refuses the pass's update stands in for a database that fails under it.
  sqlite3(db, "INSERT INTO device_registry (id, name, role, lan_token_hash) VALUES ('d', 'Till', 'terminal', 'h');"
              "CREATE TRIGGER no_revoke BEFORE UPDATE OF active ON device_registry "
              "BEGIN SELECT RAISE(ABORT, 'registry is read-only'); END;");
  const Started s = start_and_release(dir.path());
  ASSERT_FALSE(s.error) << *s.error;
  // The middle of the message is left open, but it must contain the trigger's own text: the log
  // has to give the database's reason and not just say that the pass failed.
  EXPECT_TRUE(std::ranges::any_of(s.log, [](const auto& l) {
    return l.level == spdlog::level::err &&
           l.message.starts_with("could not re-apply the revoked-device register: ") &&
           l.message.find("registry is read-only") != std::string::npos;
  }));
  EXPECT_TRUE(std::ranges::any_of(s.emitted, [](const auto& e) {
    return e.event == "corvanto://status" && e.payload == Json("live");
  }));
}

// ---- the tracked open ----------------------------------------------------------------------

TEST(OpenTracked, AnOlderDatabaseIsCopiedAsItWasBeforeItIsUpgradedOnce) {
  ScratchDir dir;
  const fs::path db = dir.path() / "corvanto.db";
  ASSERT_FALSE(start_and_release(dir.path()).error);
  // remove_all returns the number of entries it deleted, so zero proves that the first start made
  // no backups folder. The single copy counted later therefore belongs to the upgrade.
  ASSERT_TRUE(fs::remove_all(dir.path() / "backups") == 0);
  // As version 0.5.0 left it: its stamp, two events of its own and no model column yet.
  sqlite3(db,
          "UPDATE sync_state SET value = '0.5.0' WHERE key = 'schema.app_version';"
          "DELETE FROM order_events;"
          "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES (1, 1, 'e1', 'c1', '2026-01-05', 'order.opened', 1, 'o1', 's', 'd', "
          "'{}', '2026-01-05T10:00:00.000Z');"
          "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES (1, 2, 'e2', 'c2', '2026-01-05', 'order.opened', 1, 'o2', 's', 'd', "
          "'{}', '2026-01-05T10:01:00.000Z');"
          "ALTER TABLE device_registry DROP COLUMN model;");

  const Started first = start_and_release(dir.path());
  ASSERT_FALSE(first.error) << *first.error;
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(dir.path() / "backups")) copies.push_back(entry.path());
  // Exactly one copy is required before copies[0] is used.
  ASSERT_EQ(copies.size(), 1u);
  const std::string name = copies[0].filename().string();
  // The name carries the version being migrated to, not the old one. The part between prefix and
  // suffix is left unchecked.
  EXPECT_TRUE(name.starts_with("corvanto-") && name.ends_with("-v0.7.0-migration.db")) << name;
  EXPECT_TRUE(logged(first, spdlog::level::info, fmt::format("backed up to {} before migrating to v0.7.0", name)));
  // The copy is the old file: its rows, its stamp and its shape.
  EXPECT_EQ(query(copies[0], "SELECT group_concat(event_id) FROM order_events"), "e1,e2");
  EXPECT_EQ(query(copies[0], "SELECT value FROM sync_state WHERE key = 'schema.app_version'"), "0.5.0");
  EXPECT_EQ(query(copies[0], "SELECT count(*) FROM pragma_table_info('device_registry') WHERE name = 'model'"), "0");
  // The live file is upgraded and stamped with the running version.
  EXPECT_EQ(query(db, "SELECT count(*) FROM pragma_table_info('device_registry') WHERE name = 'model'"), "1");
  // The new stamp is what the second start below relies on: it matches the running version, so no
  // upgrade is due.
  EXPECT_EQ(query(db, "SELECT value FROM sync_state WHERE key = 'schema.app_version'"), "0.7.0");

  // Starting again on the upgraded file must neither add a copy nor log one; otherwise each start
  // would leave another file in the folder.
  const Started second = start_and_release(dir.path());
  ASSERT_FALSE(second.error);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "backups"), fs::directory_iterator()), 1);
  EXPECT_FALSE(std::ranges::any_of(second.log, [](const auto& l) { return l.message.starts_with("backed up"); }));
}

TEST(OpenTracked, ANewDatabaseGetsNoCopyNoUpgradeReportAndBothStamps) {
  ScratchDir dir;
  const Started s = start_and_release(dir.path());
  ASSERT_FALSE(s.error) << *s.error;
  // There is no older content to preserve in a database that has just been made, so not even the
  // folder is created.
  EXPECT_FALSE(fs::exists(dir.path() / "backups"));
  const fs::path db = dir.path() / "corvanto.db";
  EXPECT_EQ(query(db, "SELECT value FROM sync_state WHERE key = 'schema.app_version'"), "0.7.0");
  EXPECT_EQ(query(db, "SELECT count(*) FROM sync_state WHERE key = 'db.created_at'"), "1");
  // Creating the tables of a new file must not be reported as columns or tables added to an old
  // one.
  EXPECT_FALSE(std::ranges::any_of(s.log, [](const auto& l) { return l.message.starts_with("db: added"); }));
}

// ---- the forwarders ------------------------------------------------------------------------

std::shared_ptr<corvanto::engine::Engine> bare_engine(const fs::path& dir) {
  // Opens the database and builds an engine without the master's start, so the events in these
  // tests are the ones they send themselves. Failures are thrown because ASSERT macros cannot be
  // used in a function that returns a value. The caller gets the pointer it later resets to close
  // the broadcasts.
  auto conn = corvanto::startup::open(dir / "corvanto.db");
  if (!conn) throw std::runtime_error(conn.error().message);
  auto engine = corvanto::engine::Engine::create(std::move(*conn));
  if (!engine) throw std::runtime_error(engine.error().display());
  return std::move(*engine);
}

// The epoch and type are fixed, so seq alone tells these events apart and shows their order.
corvanto::records::Event event_numbered(std::int64_t seq) {
  corvanto::records::Event event;
  event.epoch = 1;
  event.seq = seq;
  event.type = "order.opened";
  return event;
}

TEST(Forwarders, AnEventForwarderThatFellBehindSendsOneNullThenWhatIsLeftInOrder) {
  ScratchDir dir;
  auto engine = bare_engine(dir.path());
  RecordingShell shell;
  runtime::Forwarders forwarders;
  // The receiver subscribes before the sending and is not read until the forwarder gets it. All
  // 1100 events therefore pass an idle receiver, and the lag does not depend on thread timing.
  auto receiver = engine->subscribe();
  for (std::int64_t seq = 1; seq <= 1100; ++seq) engine->live().send_event(event_numbered(seq));
  forwarders.events(shell, std::move(receiver));
  engine.reset();  // the broadcast closes; the forwarder reads what is left and ends
  forwarders.join();

  const auto emitted = shell.emitted();
  // The backlog keeps 1024 events, so 1100 - 1024 = 76 are lost. One null stands for the whole
  // gap, however many events it covers.
  ASSERT_EQ(emitted.size(), 1 + 1024u);
  EXPECT_EQ(emitted[0].event, "corvanto://event");
  EXPECT_TRUE(emitted[0].payload.is_null());
  for (std::size_t i = 1; i < emitted.size(); ++i) {
    ASSERT_EQ(emitted[i].event, "corvanto://event");
    // The oldest event kept is number 77: index 1 gives 1100 - 1024 + 1 = 77, and the last index,
    // 1024, gives 1100.
    ASSERT_EQ(emitted[i].payload["seq"], 1100 - 1024 + static_cast<std::int64_t>(i)) << i;
  }
}

TEST(Forwarders, AWindowGetsTheEventRecordWithoutWhoActedOrOnWhichDevice) {
  ScratchDir dir;
  auto engine = bare_engine(dir.path());
  RecordingShell shell;
  runtime::Forwarders forwarders;
  auto receiver = engine->subscribe();
  // The event is sent with an actor and a device on it, so their absence below comes from the
  // forwarder and not from an event that never had them.
  engine->live().send_event(corvanto::engine::stamped(event_numbered(1), {"s-1", "till-1"}));
  forwarders.events(shell, std::move(receiver));
  engine.reset();
  forwarders.join();

  const auto emitted = shell.emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].payload["seq"], 1);
  // The keys themselves must be missing; an empty or null value would fail here too.
  EXPECT_FALSE(emitted[0].payload.contains("actorStaffId")) << emitted[0].payload;
  EXPECT_FALSE(emitted[0].payload.contains("deviceId")) << emitted[0].payload;
}

TEST(Forwarders, AFocusForwarderThatFellBehindSendsEveryCurrentFocusAgain) {
  ScratchDir dir;
  auto engine = bare_engine(dir.path());
  RecordingShell shell;
  runtime::Forwarders forwarders;
  // This reference points into the engine and must not be used after the reset. That is why the
  // list of current focuses is captured by value when the lambda is made.
  auto& live = engine->live();
  auto receiver = live.subscribe_focus();
  // Till B changes once, before the flood from till A, so its change is among the oldest and is
  // lost first.
  live.publish_focus({"till-b", "order-b"});
  // The till A moves on often enough to push till B's change out of the backlog.
  for (int i = 0; i < 70; ++i) live.publish_focus({"till-a", fmt::format("order-a{}", i)});
  // What the engine holds now stands for what it holds when the forwarder asks: the engine is
  // released below to end the forwarder, perhaps before it asks.
  forwarders.focus(shell, std::move(receiver), [held = live.focus_list()] { return held; });
  engine.reset();
  forwarders.join();

  const auto emitted = shell.emitted();
  // The exact number is left open, since it depends on both the resent focuses and the backlog
  // that follows. The lower bound covers one message per till and makes back() valid.
  ASSERT_GE(emitted.size(), 2u);
  const Json b{{"deviceId", "till-b"}, {"orderId", "order-b"}};
  EXPECT_TRUE(std::ranges::any_of(emitted, [&](const auto& e) { return e.payload == b; }))
      << "till B's display would stay on its previous order";
  // The loop's last value is 69. A window keeps what it was told last, so the sequence must end on
  // the newest focus of till A and not on an older one from the backlog.
  EXPECT_EQ(emitted.back().payload, (Json{{"deviceId", "till-a"}, {"orderId", "order-a69"}}));
  for (const auto& e : emitted) EXPECT_EQ(e.event, "corvanto://display-focus");
}

TEST(Forwarders, JoinRequestChangesLostToALagStillReachTheWindows) {
  ScratchDir dir;
  auto engine = bare_engine(dir.path());
  RecordingShell shell;
  runtime::Forwarders forwarders;
  auto receiver = engine->live().subscribe_join_requests();
  // Twenty announcements against a backlog of sixteen lose four. They carry no data, so one extra
  // signal makes up for all four: 1 + 16 = 17.
  for (int i = 0; i < 20; ++i) engine->live().announce_join_requests_changed();
  forwarders.join_requests(shell, std::move(receiver));
  engine.reset();
  forwarders.join();
  const auto emitted = shell.emitted();
  // One for the lag, then the sixteen kept.
  ASSERT_EQ(emitted.size(), 17u);
  for (const auto& e : emitted) {
    EXPECT_EQ(e.event, "corvanto://join-requests");
    EXPECT_TRUE(e.payload.is_null());
  }
}

TEST(Engine, RecordsATrimmedModelOfAtMostEightyCharacters) {
  ScratchDir dir;
  auto engine = bare_engine(dir.path());
  const std::string id = engine->devices().master_device_id();
  // Leading and trailing whitespace must go before the cut; otherwise the two spaces here would
  // use up two of the eighty characters.
  std::string long_name = "  ";
  for (int i = 0; i < 100; ++i) long_name += "\xc3\xa9";  // é, two bytes each
  long_name += " \n";
  engine->devices().record_model(id, long_name);
  engine->devices().record_model(id, std::string("   "));  // nothing left: the model stays
  engine->devices().record_form_factor(id, std::string("laptop"));
  const auto row = engine->with_conn([&](SQLite::Database& conn) {
    // "laptop" is not an accepted form factor, so the column has to be NULL still and the second
    // value reads 1.
    SQLite::Statement q(conn, "SELECT model, form_factor IS NULL FROM device_registry WHERE id = ?1");
    q.bind(1, id);
    q.executeStep();
    return std::make_pair(q.getColumn(0).getString(), q.getColumn(1).getInt());
  });
  std::string expected;
  // Eighty of these characters are 160 bytes. A limit counted in bytes would keep forty of them,
  // and an odd limit would split one in half.
  for (int i = 0; i < 80; ++i) expected += "\xc3\xa9";
  EXPECT_EQ(row.first, expected);
  EXPECT_EQ(row.second, 1) << "only computer, tablet and phone are stored";
}

// ---- the set-up step -----------------------------------------------------------------------

TEST(SetUpDevice, AReplicaProfileIsCheckedThenRefusedAndLeftAsItWas) {
  // Each row leaves out a different one of the three members that a replica needs, so each error
  // can be traced to one check.
  struct Case {
    const char* profile;
    const char* error;
  };
  const Case cases[] = {
      {R"({"role":"kds","deviceToken":"t","deviceId":"d"})", "profile has no master url"},
      {R"({"role":"kds","masterUrl":"https://m:7355","deviceId":"d"})", "profile has no device token"},
      {R"({"role":"terminal","masterUrl":"https://m:7355","deviceToken":"t"})", "profile has no device id"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path() / "device.json", c.profile);
    RecordingShell shell;
    auto state = app::set_up_device(shell, dir.path());
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), c.error);
    // The refusal must come before anything is made or sent: the profile is unchanged, no replica
    // database exists and the windows heard nothing.
    EXPECT_EQ(read_file(dir.path() / "device.json"), c.profile);
    EXPECT_FALSE(fs::exists(dir.path() / "replica.db"));
    EXPECT_TRUE(shell.emitted().empty());
  }
}

TEST(SetUpDevice, MasterIfUnsetWritesTheProfileOnlyAfterASuccessfulStart) {
  ScratchDir dir;
  RecordingShell shell;
  // The database cannot be made: the start fails and no profile is left behind.
  fs::create_directory(dir.path() / "corvanto.db");
  EXPECT_FALSE(app::set_up_device(shell, dir.path(), true));
  EXPECT_FALSE(fs::exists(dir.path() / "device.json"));

  // fs::remove deletes a folder only when it is empty, which clears the way for a real database
  // file at the same path.
  fs::remove(dir.path() / "corvanto.db");
  {
    // The state lives only inside this block, so the master's runtime is released before the
    // folder is set up again further down.
    auto state = app::set_up_device(shell, dir.path(), true);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE((*state)->runtime);
  }
  EXPECT_EQ(read_file(dir.path() / "device.json"), "{\n  \"role\": \"master\"\n}");

  // An existing file, even a damaged one, is not replaced.
  write_file(dir.path() / "device.json", "{damaged");
  auto state = app::set_up_device(shell, dir.path(), true);
  // A damaged profile is not a failure of the set-up: a state comes back, but without a runtime,
  // and the request to become master is not acted on.
  ASSERT_TRUE(state);
  EXPECT_FALSE((*state)->runtime);
  EXPECT_EQ(read_file(dir.path() / "device.json"), "{damaged");
}

TEST(LanCommands, AnswerUnconfiguredBeforeSetUpAndLiveOnTheMaster) {
  ScratchDir dir;
  RecordingShell shell;
  // With no profile and without the third argument the device stays unset, yet it gets a state
  // that can answer commands.
  auto unset = app::set_up_device(shell, dir.path());
  ASSERT_TRUE(unset);
  EXPECT_EQ(ask(**unset, "lan_status").value, "unconfigured");
  EXPECT_EQ(ask(**unset, "lan_master").value, Json(nullptr));
  auto master = app::set_up_device(shell, dir.path(), true);
  ASSERT_TRUE(master) << master.error();
  // lan_master is null in both states, so lan_status is the answer that tells a page whether the
  // device has been set up.
  EXPECT_EQ(ask(**master, "lan_status").value, "live");
  EXPECT_EQ(ask(**master, "lan_master").value, Json(nullptr));
}

}  // namespace runtime_test
