// The read transaction the snapshot and the reference data are read in, and the log read after it.
#include <sqlite3.h>

#include "engine/event_rows.hpp"
#include "engine/reference/reference.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

namespace {
constexpr int kReadViewBusyMs = 5000;
}  // namespace

Result<ReadView> VenueCopies::read_view() {
  const std::string path = lock()->conn.getFilename();
  // Opened before the lock is taken: only the start of the transaction needs it.
  auto conn = TRY(db::guard([&] {
    SQLite::Database opened(path, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX, kReadViewBusyMs);
    sqlite3_extended_result_codes(opened.getHandle(), 1);
    return opened;
  }));
  // Preparing reads the whole schema, which takes a while on a new connection: done before the
  // lock too, so that commands wait only for the transaction's start. (A schema changed in
  // between is read again by the step.)
  auto pin = TRY(db::guard([&] { return std::make_unique<SQLite::Statement>(conn, "SELECT count(*) FROM sqlite_schema"); }));
  auto guard = lock();
  // No command holds a transaction open while the engine lock is free, so the first read pins
  // the last committed state: the one after event (epoch, next_seq - 1).
  TRY(db::guard([&] {
    conn.exec("BEGIN DEFERRED");
    pin->executeStep();
  }));
  pin.reset();
  return ReadView{std::move(conn), guard->epoch, guard->next_seq - 1};
}

std::int64_t VenueCopies::epoch() { return lock()->epoch; }

std::pair<std::int64_t, std::int64_t> VenueCopies::head() {
  auto guard = lock();
  return {guard->epoch, guard->next_seq - 1};
}

Result<std::vector<records::Event>> VenueCopies::events_after(std::int64_t epoch, std::int64_t seq,
                                                              std::int64_t limit) {
  auto guard = lock();
  std::vector<records::Event> events;
  TRY(db::guard([&]() -> db::Result<void> {
    SQLite::Statement q(guard->conn, std::string(kSelectEvents) +
                                         "FROM order_events WHERE epoch = ?1 AND seq > ?2 "
                                         "ORDER BY seq LIMIT ?3");
    q.bind(1, static_cast<int64_t>(epoch));
    q.bind(2, static_cast<int64_t>(seq));
    q.bind(3, static_cast<int64_t>(limit));
    while (q.executeStep()) events.push_back(TRY(row_to_event(q)));
    return {};
  }));
  return events;
}

}  // namespace corvanto::engine
