/*
 * Leaves a mark in sync_state while a scrub is owed, and pays it off by rebuilding the database
 * file and emptying the write-ahead log. The mark goes only after the rebuild worked, so an
 * interrupted or failed scrub is found again at the next open.
 */
#include "erasure/scrub.hpp"

#include <SQLiteCpp/Statement.h>

#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::erasure {
namespace {

constexpr const char* kMark = "erasure.scrub_pending";

auto log() { return util::logger("corvanto_pos_core::erasure"); }

}  // namespace

db::Result<void> mark_scrub_pending(SQLite::Database& conn) {
  return db::guard([&] {
    // Marking twice leaves a single row.
    SQLite::Statement q(conn,
                        "INSERT INTO sync_state (key, value) VALUES (?1, '1') "
                        "ON CONFLICT(key) DO UPDATE SET value = '1'");
    q.bind(1, kMark);
    q.exec();
  });
}

void truncate_log(SQLite::Database& conn) {
  auto busy = db::guard([&] {
    SQLite::Statement q(conn, "PRAGMA wal_checkpoint(TRUNCATE)");
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
  if (!busy)
    log()->error("erasure: the log could not be checkpointed: {}", busy.error());
  else if (*busy != 0)
    log()->warn(
        "erasure: the log could not be truncated (a reader was busy); retried at the next open");
}

// SQLite refuses VACUUM inside a transaction, so the erasing transaction must have ended before
// this is called.
void scrub_files(SQLite::Database& conn) {
  // A failed compaction keeps the mark so that the next open tries again.
  if (auto compacted = db::guard([&] { conn.exec("VACUUM"); }); !compacted) {
    log()->error("erasure: the database could not be compacted, retried at the next open: {}",
                 compacted.error());
  } else if (auto cleared = db::guard([&] {
               SQLite::Statement q(conn, "DELETE FROM sync_state WHERE key = ?1");
               q.bind(1, kMark);
               q.exec();
             });
             !cleared) {
    log()->error("erasure: the scrub mark could not be cleared: {}", cleared.error());
  }
  // Last, because in write-ahead mode both the rebuild and the mark's deletion go through the log
  // themselves.
  truncate_log(conn);
}

db::Result<void> scrub_at_open(SQLite::Database& conn) {
  bool pending = TRY(db::guard([&] {
    SQLite::Statement q(conn, "SELECT EXISTS (SELECT 1 FROM sync_state WHERE key = ?1)");
    q.bind(1, kMark);
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  }));
  if (pending)
    scrub_files(conn);
  else
    truncate_log(conn);
  return {};
}

}  // namespace corvanto::erasure
