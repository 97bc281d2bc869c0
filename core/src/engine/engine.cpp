#include "engine/engine.hpp"

#include <cctype>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "config/store.hpp"
#include "db/transaction.hpp"
#include "db/db.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_part.hpp"
#include "engine/record.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

namespace {

constexpr std::string_view kLogTarget = "corvanto_pos_core::engine";

util::LockRecovery engine_lock_recovery() {
  return {"engine lock", std::string(kLogTarget),
          "engine lock was poisoned by an earlier panic — recovering; the interrupted command was "
          "rolled back",
          util::LockRank::engine};
}

// Mints the main terminal's id with its registry row in one transaction, or, when the id exists,
// makes sure the row does too, so a failure between the two can never leave the master unlisted.
db::Result<void> ensure_master_device(SQLite::Database& conn) {
  auto existing = TRY(read_master_id(conn));
  if (existing) {
    return db::guard([&] {
      SQLite::Statement row(conn,
                            "INSERT OR IGNORE INTO device_registry (id, name, role) "
                            "VALUES (?1, 'Master', 'master')");
      row.bind(1, *existing);
      row.exec();
    });
  }
  std::string id = util::uuid_v7();
  return db::in_transaction(conn, [&] {
    SQLite::Statement key(conn,
                          "INSERT INTO sync_state (key, value) VALUES ('master_device_id', ?1)");
    key.bind(1, id);
    key.exec();
    SQLite::Statement row(conn,
                          "INSERT OR IGNORE INTO device_registry (id, name, role) "
                          "VALUES (?1, 'Master', 'master')");
    row.bind(1, id);
    row.exec();
  });
}

// One more than the last seq stored in the epoch, or 1 when it has none.
db::Result<std::int64_t> next_seq_of(SQLite::Database& conn, std::int64_t epoch) {
  return db::guard([&] {
    SQLite::Statement q(conn, "SELECT COALESCE(MAX(seq), 0) + 1 FROM order_events WHERE epoch = ?1");
    q.bind(1, static_cast<int64_t>(epoch));
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

}  // namespace

Engine::Engine(EngineState state, EngineOptions options)
    : state_(engine_lock_recovery(), std::move(state)),
      now_(std::move(options.now)),
      dispatch_(options.dispatch ? std::move(options.dispatch) : Dispatch(validate)),
      live_(std::move(options.display_clock)),
      devices_(*this, options.device_clock ? std::move(options.device_clock)
                                           : MonotonicClock([] { return std::chrono::steady_clock::now(); })) {}

Result<std::shared_ptr<Engine>> Engine::create(SQLite::Database conn, EngineOptions options) {
  EngineState state{std::move(conn)};
  state.settings->watch(state.conn);
  state.epoch = TRY(db::venue_epoch(state.conn));
  state.next_seq = TRY(next_seq_of(state.conn, state.epoch));
  TRY(ensure_master_device(state.conn));
  return std::shared_ptr<Engine>(new Engine(std::move(state), std::move(options)));
}

Engine::Guard Engine::lock() {
  auto guard = state_.lock();
  if (!guard.recovered()) return guard;
  // The failed holder's transaction may still be open on the connection.
  if (sqlite3_get_autocommit(guard->conn.getHandle()) == 0) {
    try {
      guard->conn.exec("ROLLBACK");
    } catch (const SQLite::Exception& e) {
      util::logger(kLogTarget)->error("rolling back the interrupted command failed: {}", e.what());
    }
  }
  // Whatever the failed holder numbered was rolled back with it.
  if (auto next = next_seq_of(guard->conn, guard->epoch)) guard->next_seq = *next;
  return guard;
}

std::string new_install_id() { return util::uuid_v4(); }

util::Instant EnginePart::clock() const { return engine_.wall_clock()(); }

EngineLock::Guard EnginePart::lock() { return engine_.lock(); }

void EnginePart::announce_revoked(std::string device_id) {
  engine_.live().announce_revoked(std::move(device_id));
}

void EnginePart::announce_join_requests_changed() { engine_.live().announce_join_requests_changed(); }

Result<std::vector<records::Event>> EnginePart::change_and_record(EngineState& state, const Change& change) {
  return ::corvanto::engine::change_and_record(engine_, state, change);
}

// The decisions and their append share one hold of the engine lock, so no writer slips a newer
// revision in between.
Result<std::vector<records::Event>> EnginePart::append_decided(const Decide& decide) {
  auto guard = lock();
  CommandScope command(*guard);
  TRY(command.begin());
  auto drafts = TRY(decide(guard->conn));
  if (drafts.empty()) return std::vector<records::Event>{};
  const auto now = clock();
  const auto date = TRY(read_business_clock(guard->conn, guard->statements)).date_of(now);
  return store_as_system(command, engine_.live(), date, std::move(drafts), now);
}

std::set<std::string> EnginePart::registered_erasures() { return engine_.erasures().listed(); }

}  // namespace corvanto::engine
