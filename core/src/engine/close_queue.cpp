/*
 * Keeps one row per business date in the close_queue table and changes it only through single SQL
 * statements. A put makes the row pending under a new revision, and an attempt settles it only
 * while date, revision and pending status all still match, so the revision a caller read from the
 * list ties its result to that document. The Feeds methods take the engine lock and pass its
 * connection down.
 */
#include "engine/close_queue.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/nullable.hpp"
#include "db/statement_cache.hpp"
#include "engine/feeds.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

using records::RejectionCode;

namespace close_queue {

namespace {

// What each outcome does to the pending entry: ?3 is the detail, ?4 the present time.
const char* attempt_update(std::string_view outcome) {
  // Only this text uses ?4. SQLite refuses a bind to an index the statement does not have, so the
  // caller binds the time for this outcome alone.
  if (outcome == "pushed")
    return "UPDATE close_queue SET status = 'pushed', attempts = attempts + 1, last_error = NULL, "
           "warnings = ?3, pushed_at = ?4 ";
  // The status stays pending, so a further attempt at the same revision still matches; the other
  // two outcomes end that.
  if (outcome == "retry") return "UPDATE close_queue SET attempts = attempts + 1, last_error = ?3 ";
  if (outcome == "rejected")
    return "UPDATE close_queue SET status = 'rejected', attempts = attempts + 1, last_error = ?3 ";
  return nullptr;
}

}  // namespace

Result<void> put(SQLite::Database& conn, std::string_view business_date, std::string_view payload) {
  auto changed = TRY(db::guard([&] {
    // The WHERE belongs to the update, so a row already at the largest revision is left untouched
    // and the change count is 0. Otherwise a second put takes revision 4 to 5, and a late result
    // for 4 no longer finds its row.
    SQLite::Statement q(
        conn,
        "INSERT INTO close_queue (business_date, payload, status, revision) "
        "VALUES (?1, ?2, 'pending', 1) "
        "ON CONFLICT(business_date) DO UPDATE SET payload = excluded.payload, status = 'pending', "
        "last_error = NULL, warnings = NULL, pushed_at = NULL, revision = close_queue.revision + 1 "
        "WHERE close_queue.revision < ?3");
    q.bind(1, std::string(business_date));
    q.bind(2, std::string(payload));
    q.bind(3, static_cast<int64_t>(max_revision));
    return q.exec();
  }));
  if (changed == 0) return std::unexpected(invariant("close revision exceeds the safe integer range"));
  return {};
}

Result<std::vector<CloseQueueRow>> list(SQLite::Database& conn) {
  return TRY(db::guard([&] {
    std::vector<CloseQueueRow> rows;
    SQLite::Statement q(conn,
                        "SELECT business_date, payload, status, attempts, last_error, warnings, "
                        "pushed_at, revision FROM close_queue ORDER BY business_date DESC");
    // The fields are filled by position: revision is the second field but the last column
    // selected, hence column 7 after column 0.
    while (q.executeStep())
      rows.push_back(CloseQueueRow{q.getColumn(0).getString(), q.getColumn(7).getInt64(),
                                   q.getColumn(1).getString(), q.getColumn(2).getString(),
                                   q.getColumn(3).getInt64(), db::optional_text(q.getColumn(4)),
                                   db::optional_text(q.getColumn(5)),
                                   db::optional_text(q.getColumn(6))});
    return rows;
  }));
}

Result<bool> record_attempt(SQLite::Database& conn, std::string_view business_date,
                            std::int64_t revision, std::string_view outcome,
                            const std::optional<std::string>& detail, util::Instant now) {
  const char* update = attempt_update(outcome);
  if (!update)
    return std::unexpected(invariant(fmt::format("unknown close-queue outcome {}", outcome)));
  const std::string date(business_date);
  auto changed = TRY(db::guard([&] {
    SQLite::Statement q(conn, std::string(update) +
                                  "WHERE business_date = ?1 AND revision = ?2 AND "
                                  "status = 'pending'");
    q.bind(1, date);
    q.bind(2, static_cast<int64_t>(revision));
    // The one-argument bind stores NULL, so a missing detail also clears an older last_error or
    // warnings text.
    if (detail)
      q.bind(3, *detail);
    else
      q.bind(3);
    if (outcome == "pushed") q.bind(4, util::rfc3339_millis(now));
    return q.exec();
  }));
  if (changed > 0) return true;
  // No row changed means an unknown date, another revision or a settled entry. Only the first is
  // an error, so a second read tells it apart. Both statements need the caller's lock to see the
  // same state.
  auto queued = TRY(db::guard([&] {
    SQLite::Statement q(conn, "SELECT EXISTS(SELECT 1 FROM close_queue WHERE business_date = ?1)");
    q.bind(1, date);
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
  if (!queued)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("no queued close for {}", business_date)));
  return false;
}

}  // namespace close_queue

Result<queries::DailyCloseView> Feeds::daily_close(const std::string& business_date) {
  auto guard = lock();
  // Declared after the guard, so it is destroyed first, while the lock is still held.
  const db::ActiveStatements kept(guard->conn, guard->statements);
  return TRY(queries::daily_close(guard->conn, business_date));
}

Result<void> Feeds::close_queue_put(std::string_view business_date, std::string_view payload) {
  auto guard = lock();
  return close_queue::put(guard->conn, business_date, payload);
}

Result<std::vector<CloseQueueRow>> Feeds::close_queue_list() {
  auto guard = lock();
  return close_queue::list(guard->conn);
}

Result<bool> Feeds::close_queue_record_attempt(std::string_view business_date, std::int64_t revision,
                                               std::string_view outcome,
                                               const std::optional<std::string>& detail) {
  auto guard = lock();
  return close_queue::record_attempt(guard->conn, business_date, revision, outcome, detail, clock());
}

}  // namespace corvanto::engine
