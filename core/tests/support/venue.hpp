#pragma once
// The shared test fixture: a fresh venue database in a temporary folder of its own, opened as the
// program opens it; a clock the test sets; staff and settings laid down; and, when asked for, the
// engine over that database reading that clock. Hold a `Venue` as a member or a local, or derive
// a TEST_F fixture from `VenueTest`.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "engine/engine.hpp"
#include "pin/pin.hpp"
#include "queries/business_clock.hpp"
#include "engine/staff/staff.hpp"
#include "startup/startup.hpp"
#include "support/rows.hpp"
#include "util/digest.hpp"
#include "util/time.hpp"

namespace corvanto::support {

// How the program opens the venue database. Every test database is opened here, so a change to
// what runs at open is made for all of them in one place.
inline db::Connection open_venue(const std::filesystem::path& path) {
  auto conn = startup::open(path);
  if (!conn) throw std::runtime_error("cannot open the venue database: " + conn.error().message);
  return std::move(*conn);
}

// A connection to a copy of a database `open_venue` has laid out, set up as `open_venue` sets one
// up but without running the start-up list again: on the copy it would only find its work done.
inline db::Connection connect_copy(const std::filesystem::path& path) {
  auto conn = db::connect(path);
  if (!conn) throw std::runtime_error("cannot open the venue database: " + conn.error().message);
  return std::move(*conn);
}

// The instant an RFC 3339 text names; a text that does not parse is a fault of the test.
inline util::Instant instant(std::string_view rfc3339) {
  auto parsed = util::parse_rfc3339(rfc3339);
  if (!parsed) throw std::invalid_argument("not an RFC 3339 time: " + std::string(rfc3339));
  return *parsed;
}

// A temporary folder, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanto-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A venue database file in a folder of its own, not opened yet: `raw()` reaches the file without
// laying it out, to put down older table shapes before the first real open.
class VenueFile {
 public:
  explicit VenueFile(std::string file_name = "venue.db") : path_(dir_.path() / file_name) {}

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  db::Connection open() const { return open_venue(path_); }
  SQLite::Database raw() const {
    return SQLite::Database(path_.native(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  }

 private:
  TempDir dir_;
  std::filesystem::path path_;
};

// A laid-out database written whole as `dir / name` unless it is there already. A process writes
// it under a name of its own and renames it into place, so another one starting beside it never
// copies half a file.
inline std::filesystem::path laid_out_venue(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path kept = dir / name;
  if (std::filesystem::exists(kept)) return kept;
  const std::filesystem::path fresh = kept.native() + "." + std::to_string(::getpid());
  VenueFile scratch;
  auto conn = scratch.open();
  SQLite::Statement vacuum(conn, "VACUUM INTO ?1");
  vacuum.bind(1, fresh.native());
  vacuum.exec();
  std::filesystem::rename(fresh, kept);
  return kept;
}

// A database laid out once per test program and kept beside the program under a name holding the
// program's build time, so that a rebuilt program lays out its own. Each test suite runs in a
// process of its own, and laying out a database, even checking that one is laid out, takes far
// longer than most tests' own work: each venue starts from a copy of this one and connects to the
// copy without the start-up list. The tests of opening and migrating open their files through
// `open_venue`, and `Venue::restart_engine` reopens through it as the program's next start would.
// Where the program's folder cannot be written, each process lays out its own.
inline const std::filesystem::path& blank_venue() {
  static const std::filesystem::path path = [] {
    namespace fs = std::filesystem;
    try {
      const fs::path program = fs::read_symlink("/proc/self/exe");
      const std::string prefix = "." + program.filename().string() + ".blank-venue-";
      const std::string name =
          prefix + std::to_string(fs::last_write_time(program).time_since_epoch().count()) + ".db";
      for (const auto& entry : fs::directory_iterator(program.parent_path())) {
        const std::string other = entry.path().filename().string();
        if (other.starts_with(prefix) && other.ends_with(".db") && other != name)
          fs::remove(entry.path());  // an earlier build's
      }
      return laid_out_venue(program.parent_path(), name);
    } catch (const fs::filesystem_error&) {
      static const TempDir own;
      return laid_out_venue(own.path(), "blank.db");
    }
  }();
  return path;
}

// The wall clock a test controls: it stays where it was set until the test moves it.
class Clock {
 public:
  util::Instant now() const { return now_; }
  void set(util::Instant at) { now_ = at; }
  void set(std::string_view rfc3339) { now_ = instant(rfc3339); }
  void advance(std::chrono::milliseconds by) { now_ += by; }

  // This clock as the engine and the handlers take one. It reads the instant at each call, so
  // whatever holds it must not outlive the clock.
  queries::WallClock wall_clock() const {
    return [this] { return now_; };
  }

 private:
  util::Instant now_ = instant("2026-03-14T12:00:00.125Z");
};

// A staff member to add. Only the id, name and role are needed; the braces follow this order.
struct Member {
  std::string id;
  std::string name;
  std::string role;
  bool active = true;
  // A stored PIN text put in as it is: an older form, a cheap record, a damaged value.
  std::optional<std::string> stored_pin = std::nullopt;
  std::string source = "local";
  // A typed PIN, stored as a record of the proof the screens send for it, at `kPinCost`.
  std::optional<std::string> pin = std::nullopt;
};

// The stretching cost of the records `Venue::add_staff` stores for a typed PIN. A record names its
// own count, so it verifies and throttles exactly as a full-cost one; the full cost would only
// make every test with staff wait on PBKDF2. The tests of stretching and of setting a PIN store
// theirs through `pin::store` or the roster, at the real cost.
inline constexpr std::uint32_t kPinCost = 1;

// Asks a `Venue` to start its engine as it is made.
struct RunningEngine {};
inline constexpr RunningEngine running_engine{};

class Venue {
 public:
  explicit Venue(std::string file_name = "venue.db") : file_(std::move(file_name)) {
    std::filesystem::copy_file(blank_venue(), file_.path());
    conn_.emplace(connect_copy(file_.path()));
  }
  explicit Venue(RunningEngine, engine::Dispatch dispatch = {}) : Venue() { start_engine(std::move(dispatch)); }
  Venue(const Venue&) = delete;
  Venue& operator=(const Venue&) = delete;

  const std::filesystem::path& path() const { return file_.path(); }
  const std::filesystem::path& dir() const { return file_.dir(); }

  // The connection, while no engine holds it.
  SQLite::Database& conn() {
    if (engine_) throw std::logic_error("the engine holds the connection: use with_conn");
    return *conn_;
  }
  // Runs `work` on the connection, through the engine's lock once the engine is running.
  template <class F>
  decltype(auto) with_conn(F&& work) {
    if (engine_) return engine_->with_conn(std::forward<F>(work));
    return std::forward<F>(work)(*conn_);
  }
  Rows rows(const std::string& sql) {
    return with_conn([&](SQLite::Database& conn) { return support::rows(conn, sql); });
  }
  std::string one(const std::string& sql) {
    return with_conn([&](SQLite::Database& conn) { return support::one(conn, sql); });
  }
  void exec(const std::string& sql) {
    with_conn([&](SQLite::Database& conn) { conn.exec(sql); });
  }

  // --- Settings: venue_config rows, written beside the writer as a restore would leave them ---
  void store(std::string_view key, std::string_view text) {
    with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn,
                          "INSERT INTO venue_config (key, value) VALUES (?1, ?2) "
                          "ON CONFLICT(key) DO UPDATE SET value = ?2");
      q.bind(1, std::string(key));
      q.bind(2, std::string(text));
      q.exec();
    });
  }
  void erase(std::string_view key) {
    with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "DELETE FROM venue_config WHERE key = ?1");
      q.bind(1, std::string(key));
      q.exec();
    });
  }
  // Stores `text`, or removes the key when there is none.
  void store_or_erase(std::string_view key, std::optional<std::string_view> text) {
    if (text)
      store(key, *text);
    else
      erase(key);
  }
  // Every setting, key and value, by key.
  Rows settings() { return rows("SELECT key, value FROM venue_config ORDER BY key"); }
  std::optional<std::string> setting(std::string_view key) {
    return with_conn([&](SQLite::Database& conn) -> std::optional<std::string> {
      SQLite::Statement q(conn, "SELECT value FROM venue_config WHERE key = ?1");
      q.bind(1, std::string(key));
      if (!q.executeStep()) return std::nullopt;
      return q.getColumn(0).getString();
    });
  }
  // Makes every settings read fail as a database failure would.
  void break_settings() { exec("DROP TABLE venue_config"); }

  // --- Staff ----------------------------------------------------------------------------------
  // Adds the member as the roster adds a local person, then stores the PIN (or the stored PIN
  // text), the active flag and the source asked for.
  void add_staff(const Member& m) {
    with_conn([&](SQLite::Database& conn) {
      if (!staff::create(conn, m.name, m.role, std::nullopt, m.id))
        throw std::runtime_error("cannot add staff member " + m.id);
      std::optional<std::string> stored = m.stored_pin;
      if (m.pin) stored = pin::store_at_cost(util::sha256_hex(*m.pin), kPinCost);
      SQLite::Statement q(conn,
                          "UPDATE staff SET active = ?2, source = ?3, "
                          "pin_hash = COALESCE(?4, pin_hash) WHERE id = ?1");
      q.bind(1, m.id);
      q.bind(2, m.active ? 1 : 0);
      q.bind(3, m.source);
      if (stored)
        q.bind(4, *stored);
      else
        q.bind(4);
      q.exec();
    });
  }
  void set_active(const std::string& id, bool active) {
    with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "UPDATE staff SET active = ?2 WHERE id = ?1");
      q.bind(1, id);
      q.bind(2, active ? 1 : 0);
      q.exec();
    });
  }
  std::optional<std::string> pin_hash(const std::string& id) { return staff_column(id, "pin_hash"); }
  long long pin_attempts(const std::string& id) { return std::stoll(*staff_column(id, "pin_attempts")); }
  std::optional<std::string> pin_attempt_at(const std::string& id) {
    return staff_column(id, "pin_attempt_at");
  }

  // --- The engine -----------------------------------------------------------------------------
  Clock clock;
  // Changes the options the engine starts with (a monotonic clock, a recorded pause, ...).
  std::function<void(engine::EngineOptions&)> adjust_options;

  // Starts the engine over this database, reading `clock`; it holds the connection from then on.
  // Without a dispatcher the engine's own handlers run.
  engine::Engine& start_engine(engine::Dispatch dispatch = {}) {
    dispatch_ = std::move(dispatch);
    engine::EngineOptions options;
    options.now = clock.wall_clock();
    options.dispatch = dispatch_;
    if (adjust_options) adjust_options(options);
    if (!conn_) conn_.emplace(file_.open());
    auto created = engine::Engine::create(std::move(*conn_), std::move(options));
    conn_.reset();
    if (!created) throw std::runtime_error("cannot start the engine: " + created.error().display());
    engine_ = std::move(*created);
    listener_.emplace(engine_->subscribe());
    return *engine_;
  }
  // Closes the engine and its connection and starts both again on the same file, as the
  // program's next start would.
  engine::Engine& restart_engine() {
    listener_.reset();
    engine_.reset();
    return start_engine(dispatch_);
  }
  engine::Engine& engine() {
    if (!engine_) throw std::logic_error("the engine was not started");
    return *engine_;
  }
  // The engine as a server holds it.
  std::shared_ptr<engine::Engine> shared_engine() {
    if (!engine_) throw std::logic_error("the engine was not started");
    return engine_;
  }
  // Every event the engine broadcast since it started or since the last call.
  std::vector<records::Event> broadcast() {
    if (!listener_) throw std::logic_error("the engine was not started");
    std::vector<records::Event> got;
    while (auto e = listener_->try_receive()) got.push_back(*e);
    return got;
  }
  // Every stored event: seq, kind, acting staff id, device id, payload text.
  Rows events() {
    return rows("SELECT seq, type, actor_staff_id, device_id, payload FROM order_events ORDER BY seq");
  }
  long long event_count() { return std::stoll(one("SELECT COUNT(*) FROM order_events")); }

 private:
  std::optional<std::string> staff_column(const std::string& id, const std::string& column) {
    return with_conn([&](SQLite::Database& conn) -> std::optional<std::string> {
      SQLite::Statement q(conn, "SELECT " + column + " FROM staff WHERE id = ?1");
      q.bind(1, id);
      if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
      return q.getColumn(0).getString();
    });
  }

  VenueFile file_;
  std::optional<db::Connection> conn_;
  engine::Dispatch dispatch_;
  std::shared_ptr<engine::Engine> engine_;
  std::optional<util::Broadcast<records::Event>::Receiver> listener_;
};

// For TEST_F: the venue's members are the test's own.
struct VenueTest : ::testing::Test, Venue {};

// For TEST_F with a set-up shared by several files: `Seed(venue)` runs before each test.
template <auto Seed>
struct SeededVenueTest : VenueTest {
  SeededVenueTest() { Seed(*this); }
};

}  // namespace corvanto::support
