// The read transaction the snapshot and the reference data are read in.
#include <sqlite3.h>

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

}  // namespace corvanto::engine
