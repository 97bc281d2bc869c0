// A till's upkeep of its own copy of the venue: statistics, compaction, the rebuild of its read
// tables from its own log, its backups and restore, and the acts that empty it, leave the venue or
// take it into training. The master is not there (nothing listens at its address): none of these
// asks it anything.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <SQLiteCpp/Statement.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "backup/backup.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "offsite/archive.hpp"
#include "pin/pin.hpp"
#include "records/json_text.hpp"
#include "runtime/replica.hpp"
#include "util/digest.hpp"

namespace replica_upkeep_test {

using namespace corvanto;
using app::Json;
using app_test::RecordingShell;
using app_test::ScratchDir;
namespace fs = std::filesystem;

std::string proof(std::string_view typed) { return util::sha256_hex(typed); }

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

records::Event kiosk_paused(std::int64_t epoch, std::int64_t seq, const std::string& reason) {
  records::Event e;
  e.epoch = epoch;
  e.seq = seq;
  e.event_id = fmt::format("ev-{}-{}", epoch, seq);
  e.command_id = fmt::format("cmd-{}", seq);
  e.type = "kiosk.paused";
  e.business_date = "2026-01-01";
  e.payload = Json{{"reason", reason}, {"byStaffId", "boss"}};
  e.created_at = "2026-01-01T10:00:00.000Z";
  return e;
}

// Boss owns the venue (PIN 1111); Wes waits tables (PIN 2222). The copy already follows epoch 1
// from its start: an empty snapshot at (1, 0), then one kiosk pause streamed.
class ReplicaUpkeep : public ::testing::Test {
 protected:
  ReplicaUpkeep() {
    fs::create_directories(data_dir_);
    profile_ = app::runtime::DeviceProfile{.role = "terminal",
                                           .master_url = "https://127.0.0.1:" + std::to_string(app_test::unused_port()),
                                           .device_id = std::string("till-2"),
                                           .device_name = std::string("Till 2"),
                                           .device_token = std::string("token"),
                                           .master_cert_sha256 = std::string(64, 'a'),
                                           .db_file = std::string("replica.db")};
    EXPECT_TRUE(app::runtime::save_profile(data_dir_, profile_));
    app::runtime::LinkPauses pauses{std::chrono::minutes(10), std::chrono::minutes(10), std::chrono::minutes(10)};
    auto started = app::runtime::start_replica(shell_, data_dir_, profile_, pauses);
    if (!started) throw std::runtime_error(started.error());
    side_ = started->side;
    state_ = std::make_unique<app::AppState>(data_dir_, app::runtime::Runtime{std::move(*started)});
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                    [](std::function<void()> task) { task(); });
    exec(R"(INSERT INTO venue_config (key, value) VALUES ('venue.name', 'Rosa'),
            ('permissions', '{"roles":{"boss":"full","waiter":{"grants":["order.write"]}}}'))");
    for (auto [id, role, pin] : {std::tuple{"boss", "boss", "1111"}, {"wes", "waiter", "2222"}})
      side_->store->with([&](replica::Replica& r) {
        SQLite::Statement q(r.conn(), "INSERT INTO staff (id, name, role, pin_hash, active, source) "
                                      "VALUES (?1, ?1, ?2, ?3, 1, 'local')");
        q.bind(1, id);
        q.bind(2, role);
        q.bind(3, pin::store_at_cost(proof(pin), 1));
        q.exec();
      });
    store([](replica::Replica& r) {
      ASSERT_TRUE(r.load_snapshot(records::Snapshot{1, 0, {}}));
      ASSERT_TRUE(r.apply(kiosk_paused(1, 1, "lunch")));
    });
  }
  ~ReplicaUpkeep() override {
    dispatcher_.reset();
    side_.reset();
    state_.reset();
  }

  template <class F>
  void store(F&& f) {
    side_->store->with(std::forward<F>(f));
  }
  void exec(const std::string& sql) {
    store([&](replica::Replica& r) { r.conn().exec(sql); });
  }
  std::string one(const std::string& sql) {
    std::string found = "<none>";
    store([&](replica::Replica& r) {
      SQLite::Statement q(r.conn(), sql);
      if (q.executeStep() && !q.getColumn(0).isNull()) found = q.getColumn(0).getString();
    });
    return found;
  }
  static std::string one_in(const fs::path& file, const std::string& sql) {
    SQLite::Database db(file.string());
    SQLite::Statement q(db, sql);
    return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : "<none>";
  }
  app::Answer ask(std::string name, Json payload = Json::object()) {
    return app_test::dispatch(*dispatcher_, std::move(name), std::move(payload));
  }
  static std::string failure_of(const app::Answer& a) {
    if (a.ok) return "ok: " + a.value.text();
    const Json j = a.value.json();
    if (j.is_string()) return j.get<std::string>();
    if (j.contains("rejection"))
      return j["rejection"]["code"].get<std::string>() + " " + j["rejection"]["message"].get<std::string>();
    if (j.contains("message")) return j["message"].get<std::string>();
    return j.dump();
  }
  void sign_in(const std::string& id, const std::string& pin) {
    ASSERT_EQ(ask("verify_staff_pin", {{"staffId", id}, {"pinProof", proof(pin)}}).value, Json("accepted"));
  }
  Json pin_args(const std::string& staff, const std::string& pin, Json more = Json::object()) {
    more["staffId"] = staff;
    more["pinProof"] = proof(pin);
    return more;
  }
  Json reset_args(const std::string& pin = "1111") {
    return pin_args("boss", pin, {{"confirmVenueName", "ROSA"}, {"reason", "moving the till"}});
  }
  fs::path live() const { return data_dir_ / "replica.db"; }

  ScratchDir dir_;
  fs::path data_dir_ = dir_.path() / "till";
  app::runtime::DeviceProfile profile_;
  RecordingShell shell_;
  std::shared_ptr<app::runtime::ReplicaSide> side_;
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

// The read tables come back from the till's own log under the replica lock, whatever had been
// done to them. Once a snapshot brought rows of events that log never held, the rebuild is refused
// and nothing changes: it would have dropped them.
TEST_F(ReplicaUpkeep, ATillRebuildsItsTablesFromItsOwnLog) {
  exec("UPDATE kiosk_pause SET reason = 'tampered'");
  exec("INSERT INTO purchasing_suppliers (id, document) VALUES ('stray', '{}')");
  const app::Answer rebuilt = ask("rebuild_projections");
  ASSERT_TRUE(rebuilt.ok) << rebuilt.value.text();
  EXPECT_EQ(rebuilt.value.json(), Json::parse(R"({"applied":1,"skipped":0,"skippedByType":[]})"));
  EXPECT_EQ(one("SELECT reason FROM kiosk_pause"), "lunch");
  EXPECT_EQ(one("SELECT COUNT(*) FROM purchasing_suppliers"), "0");
  EXPECT_EQ(one("SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "1:1");

  const Json supplier = Json::array({Json{{"id", "s1"}, {"document", "{}"}}});
  store([&](replica::Replica& r) {
    ASSERT_TRUE(r.load_snapshot(records::Snapshot{1, 9, {{"purchasing_suppliers", supplier}}}));
  });
  EXPECT_EQ(failure_of(ask("rebuild_projections")),
            "rebuild failed: this database's read tables came with a master's snapshot at 1:9, whose events its own "
            "log does not hold \u2014 rebuilding from that log would lose them");
  EXPECT_EQ(one("SELECT id FROM purchasing_suppliers"), "s1");
}

// Statistics, compaction and a backup all read the till's own file, not the master's.
TEST_F(ReplicaUpkeep, StatisticsCompactionAndBackupsAreOfTheTillsOwnFile) {
  const app::Answer stats = ask("database_stats");
  ASSERT_TRUE(stats.ok) << stats.value.text();
  EXPECT_EQ(stats.value.json()["dbFile"], "replica.db");
  EXPECT_EQ(stats.value.json()["counts"]["events"], 1);
  EXPECT_EQ(stats.value.json()["counts"]["staff"], 2);
  exec("CREATE TABLE filler (x BLOB); INSERT INTO filler VALUES (zeroblob(200000)); DROP TABLE filler");
  const app::Answer compacted = ask("compact_database");
  ASSERT_TRUE(compacted.ok) << compacted.value.text();
  EXPECT_EQ(compacted.value.json()["dbFile"], "replica.db");
  EXPECT_EQ(compacted.value.json()["size"]["reclaimableBytes"], 0);

  sign_in("wes", "2222");
  EXPECT_EQ(failure_of(ask("create_backup")), "FORBIDDEN taking a backup needs someone who may data.export");
  sign_in("boss", "1111");
  const app::Answer taken = ask("create_backup");
  ASSERT_TRUE(taken.ok) << taken.value.text();
  const fs::path copy = taken.value.json()["path"].get<std::string>();
  EXPECT_EQ(copy.parent_path(), data_dir_ / "backups");
  EXPECT_EQ(one_in(copy, "SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "1:1");
  EXPECT_EQ(one_in(copy, "SELECT reason FROM kiosk_pause"), "lunch");

  // An off-site restore reads the destination from the till's own copy of the settings.
  const fs::path share = dir_.path() / "share";
  fs::create_directories(share / "archives");
  exec(fmt::format(R"(INSERT INTO venue_config (key, value) VALUES
                      ('backup.destination', '{{"kind":"localPath","path":"{}"}}'), ('backup.encrypted', 'false'))",
                   share.string()));
  EXPECT_EQ(failure_of(ask("offsite_restore", pin_args("boss", "1111", {{"name", "corvanto-20260101-000000Z-v0.7.0-offsite.db.zst.age"}}))),
            "io: cannot read " + (share / "archives" / "corvanto-20260101-000000Z-v0.7.0-offsite.db.zst.age").string() +
                ": No such file or directory");
  EXPECT_EQ(shell_.restarts, 0);

  // Put back in place of the till's file, which then starts again from that copy's position.
  store([](replica::Replica& r) { ASSERT_TRUE(r.apply(kiosk_paused(1, 2, "later"))); });
  EXPECT_EQ(failure_of(ask("restore_backup", pin_args("wes", "2222", {{"name", copy.filename().string()}}))),
            "APPROVAL_REQUIRED restoring a backup needs someone who may data.reset, and their PIN");
  const app::Answer restored = ask("restore_backup", pin_args("boss", "1111", {{"name", copy.filename().string()}}));
  ASSERT_TRUE(restored.ok) << restored.value.text();
  EXPECT_EQ(shell_.restarts, 1);
  EXPECT_EQ(failure_of(ask("database_stats")), "device not set up");
  EXPECT_EQ(one_in(live(), "SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "1:1");
  EXPECT_EQ(app::runtime::load_profile(data_dir_)->role, "terminal");
}

// An off-site archive is put back over the till's own file, as on the master: the archive here is
// one of the till's own copy, the till then moves on, and after the restore it stands where the
// archive stood, still a terminal of the same master.
TEST_F(ReplicaUpkeep, AnOffsiteArchiveIsRestoredOverTheTillsOwnFile) {
  const fs::path share = dir_.path() / "share";
  const fs::path packer = dir_.path() / "packer";
  fs::create_directories(share / "archives");
  std::string name;
  store([&](replica::Replica& r) {
    auto built = offsite::build_to_queue(r.conn(), packer, "", "2026-01-01T00:00:00Z", "0.7.0");
    ASSERT_TRUE(built.has_value()) << built.error().display();
    name = built->name;
  });
  ASSERT_FALSE(name.empty());
  fs::copy_file(packer / "offsite-queue" / name, share / "archives" / name);
  exec(fmt::format(R"(INSERT INTO venue_config (key, value) VALUES
                      ('backup.destination', '{{"kind":"localPath","path":"{}"}}'), ('backup.encrypted', 'false'))",
                   share.string()));
  store([](replica::Replica& r) { ASSERT_TRUE(r.apply(kiosk_paused(1, 2, "later"))); });

  EXPECT_EQ(failure_of(ask("offsite_restore", pin_args("wes", "2222", {{"name", name}}))),
            "APPROVAL_REQUIRED restoring a backup needs someone who may data.reset, and their PIN");
  EXPECT_EQ(shell_.restarts, 0);
  EXPECT_EQ(one("SELECT reason FROM kiosk_pause"), "later");
  const app::Answer restored = ask("offsite_restore", pin_args("boss", "1111", {{"name", name}}));
  ASSERT_TRUE(restored.ok) << restored.value.text();
  EXPECT_EQ(shell_.restarts, 1);
  EXPECT_EQ(one_in(live(), "SELECT reason FROM kiosk_pause"), "lunch");
  EXPECT_EQ(one_in(live(), "SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "1:1");
  EXPECT_EQ(one_in(live(), "SELECT COUNT(*) FROM order_events"), "1");
  EXPECT_EQ(app::runtime::load_profile(data_dir_)->role, "terminal");
  // The till's own file as it was before is kept beside the backups.
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(data_dir_ / "backups"))
    kept = kept || entry.path().filename().string().find("pre_restore") != std::string::npos;
  EXPECT_TRUE(kept);
}

// Clearing the trading history empties the till's copy and forgets its place in the master's
// stream (and where its log began), after a copy of it is taken; the venue-setup reset stays the
// master's own.
TEST_F(ReplicaUpkeep, ATillClearsItsOwnHistory) {
  store([](replica::Replica& r) { ASSERT_TRUE(r.load_snapshot(records::Snapshot{1, 9, {}})); });
  ASSERT_EQ(one("SELECT value FROM sync_state WHERE key = 'replica_log_from'"), "1:9");
  EXPECT_EQ(failure_of(ask("reset_venue_setup", reset_args())), "master-only operation");
  EXPECT_EQ(failure_of(ask("clear_trading_history", reset_args("2222"))),
            "APPROVAL_REQUIRED clearing the trading history needs someone who may data.reset, and their PIN");
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'boss'"), "0") << "the throttle is the master's";
  const app::Answer cleared = ask("clear_trading_history", reset_args());
  ASSERT_TRUE(cleared.ok) << cleared.value.text();
  EXPECT_EQ(shell_.restarts, 1);
  EXPECT_EQ(one_in(live(), "SELECT COUNT(*) FROM order_events"), "0");
  EXPECT_EQ(one_in(live(), "SELECT COUNT(*) FROM kiosk_pause"), "0");
  EXPECT_EQ(one_in(live(), "SELECT COUNT(*) FROM sync_state WHERE key IN ('replica_cursor', 'replica_log_from')"),
            "0");
  const fs::path copy = data_dir_ / "backups" / cleared.value.json()["backupName"].get<std::string>();
  EXPECT_EQ(one_in(copy, "SELECT COUNT(*) FROM order_events"), "1");
}

// Erasing the till takes its copy beside the data folder first, then removes the folder.
TEST_F(ReplicaUpkeep, ATillIsErased) {
  const app::Answer erased = ask("factory_reset_master", reset_args());
  ASSERT_TRUE(erased.ok) << erased.value.text();
  EXPECT_FALSE(fs::exists(data_dir_));
  const fs::path copy = erased.value.json().get<std::string>();
  EXPECT_EQ(copy.parent_path(), dir_.path() / "till-backups" / "backups");
  EXPECT_EQ(one_in(copy, "SELECT reason FROM kiosk_pause"), "lunch");
  EXPECT_EQ(shell_.restarts, 1);
}

// Training copies the till's own store and starts it as a master on its own, with no master
// address, token, certificate or id; leaving puts the till's profile back.
TEST_F(ReplicaUpkeep, ATillGoesIntoTrainingOnACopyOfItsOwn) {
  sign_in("boss", "1111");
  const app::Answer entered = ask("enter_training", {{"staffId", "boss"}});
  ASSERT_TRUE(entered.ok) << entered.value.text();
  EXPECT_EQ(shell_.restarts, 1);
  const auto training = *app::runtime::load_profile(data_dir_);
  EXPECT_EQ(training.role, "master");
  EXPECT_EQ(training.db_file, "training.db");
  EXPECT_FALSE(training.master_url || training.device_token || training.master_cert_sha256 || training.device_id);
  EXPECT_EQ(one_in(data_dir_ / "training.db", "SELECT COUNT(*) FROM staff"), "2");
  EXPECT_EQ(one_in(data_dir_ / "training.db", "SELECT COUNT(*) FROM order_events"), "0");
  EXPECT_EQ(records::read_text<app::runtime::DeviceProfile>(text_of(data_dir_ / "device.real.json"))->role,
            "terminal");
  ASSERT_TRUE(ask("leave_training").ok);
  EXPECT_EQ(app::runtime::load_profile(data_dir_)->master_url, profile_.master_url);
}

}  // namespace replica_upkeep_test
