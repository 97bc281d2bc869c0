/*
 * Checks staff PINs and makes repeated wrong ones wait. The counted path runs in a fixed order:
 * pin_wait, comparison with the stored PIN, then record_pin_attempt. verify_proof_counting does
 * all of it, while check_pin_counted stops before recording and leaves that to its caller. The
 * wait is worked out from the failure count and last failure time in the staff row, adjusted by
 * what TrySource knows about the current source.
 */
#include "permissions/pin_check.hpp"

#include <algorithm>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include "db/transaction.hpp"
#include "permissions/authorize.hpp"
#include "permissions/try_source.hpp"
#include "pin/pin.hpp"
#include "util/try.hpp"

namespace corvanto::permissions {
namespace {

// The stored PIN value, none for no row or a NULL value.
std::expected<std::optional<std::string>, DbError> stored_pin(SQLite::Database& conn, std::string_view staff_id) {
  try {
    SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = ?1");
    q.bind(1, std::string(staff_id));
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
}

}  // namespace

std::expected<std::optional<long long>, DbError> pin_delay_remaining(SQLite::Database& conn,
                                                                     std::string_view staff_id,
                                                                     util::Instant now) {
  long long failures = 0;
  std::optional<std::string> last_failure;
  try {
    SQLite::Statement q(conn, "SELECT pin_attempts, pin_attempt_at FROM staff WHERE id = ?1");
    q.bind(1, std::string(staff_id));
    // An unknown id has no wait and is not an error.
    if (!q.executeStep()) return std::nullopt;
    failures = q.getColumn(0).getInt64();
    if (!q.getColumn(1).isNull()) last_failure = q.getColumn(1).getString();
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
  // A screen is not kept waiting by the wrong PINs another screen typed.
  if (auto* persons = TrySource::persons()) failures = std::max(0LL, failures - persons->elsewhere(staff_id));
  // The first three failures cost nothing. With 6 stored and 2 of them from elsewhere, 4 remain
  // and the wait starts at one second.
  if (failures <= 3) return std::nullopt;
  // The wait doubles with each failure and stops at 16 seconds: 4 failures give 1, 5 give 2, 6
  // give 4, 7 give 8, and 8 or more give 16. The cap also keeps the shift small however high the
  // count climbs.
  long long wait = 1LL << std::min(failures - 4, 4LL);
  // A damaged instant disables the wait until the next failure stamps a fresh one.
  auto at = last_failure ? util::parse_rfc3339(*last_failure) : std::nullopt;
  if (!at) return std::nullopt;
  // A failure stamped later than now, as after a clock change, counts as no time elapsed, so the
  // wait never exceeds its full length. Part seconds are dropped, so the wait does not end early:
  // after 6 failures, 3.9 seconds elapsed count as 3 and leave 1.
  long long elapsed = std::max(0LL, static_cast<long long>(
                                        std::chrono::duration_cast<std::chrono::seconds>(now - *at).count()));
  if (wait - elapsed > 0) return wait - elapsed;
  return std::nullopt;
}

Refusal pin_wait_refusal(long long seconds) {
  return reject(fmt::format("too many wrong PINs — wait {}s and try again", seconds));
}

std::expected<std::optional<Refusal>, DbError> pin_wait(SQLite::Database& conn, std::string_view staff_id,
                                                        util::Instant now) {
  // A refusal from TrySource comes first, and the staff row is then not read.
  if (auto refusal = TrySource::refusal()) return refusal;
  if (auto wait = TRY(pin_delay_remaining(conn, staff_id, now))) return pin_wait_refusal(*wait);
  return std::nullopt;
}

// Moves the refusal from pin_wait into the error channel, so a caller can stop on a wait and on a
// database error in the same way.
std::expected<void, Failure> pin_throttle_gate(SQLite::Database& conn, std::string_view staff_id, util::Instant now) {
  if (auto refusal = TRY(pin_wait(conn, staff_id, now))) return std::unexpected(std::move(*refusal));
  return {};
}

std::expected<void, DbError> record_pin_attempt(SQLite::Database& conn, const PinAttempt& attempt) {
  // The TrySource tallies are updated ahead of the database write and do not depend on its result.
  if (!attempt.succeeded) TrySource::tally_wrong_pin();
  if (auto* persons = TrySource::persons()) {
    if (attempt.succeeded)
      persons->right(attempt.staff_id);
    else
      persons->wrong(attempt.staff_id);
  }
  // Durable at once: a refusal that follows must not undo the count.
  return db::write_durably(conn, [&] {
    if (attempt.succeeded) {
      // A right PIN clears both the count and the time, so the next wrong one starts again at 1.
      SQLite::Statement q(conn, "UPDATE staff SET pin_attempts = 0, pin_attempt_at = NULL WHERE id = ?1");
      q.bind(1, attempt.staff_id);
      q.exec();
    } else {
      // The increment happens inside the statement, so no count read earlier can overwrite a newer
      // one. An id without a row updates nothing and raises no error.
      SQLite::Statement q(conn, "UPDATE staff SET pin_attempts = pin_attempts + 1, pin_attempt_at = ?2 WHERE id = ?1");
      q.bind(1, attempt.staff_id);
      q.bind(2, util::rfc3339_millis(attempt.at));
      q.exec();
    }
  });
}

// Neither waits nor counts; verify_proof_counting is the variant that does both. A missing PIN, a
// wrong PIN and a missing permission all come back as false.
std::expected<bool, DbError> verify_proof(SQLite::Database& conn, std::string_view staff_id,
                                          std::string_view proof, Permission permission) {
  auto stored = TRY(stored_pin(conn, staff_id));
  if (!stored || !pin::verify(*stored, proof)) return false;
  // An inactive member holds nothing, so a right PIN alone is not enough.
  PermissionSet set = TRY(of_staff(conn, staff_id));
  return set.contains(permission);
}

// Writes nothing itself: the caller must pass the returned attempt to record_pin_attempt, or the
// failure goes uncounted. A wrong PIN is an attempt with succeeded false, while none means no PIN
// is stored and there is nothing to count.
std::expected<std::optional<PinAttempt>, Failure> check_pin_counted(SQLite::Database& conn,
                                                                    std::string_view staff_id,
                                                                    std::string_view proof,
                                                                    util::Instant now) {
  // Nothing is counted during a wait, so the count cannot grow while the person is locked out.
  if (auto refusal = TRY(pin_wait(conn, staff_id, now))) return std::unexpected(std::move(*refusal));
  auto stored = TRY(stored_pin(conn, staff_id));
  if (!stored) return std::nullopt;
  return PinAttempt{std::string(staff_id), pin::verify(*stored, proof), now};
}

std::expected<bool, Failure> verify_proof_counting(SQLite::Database& conn, std::string_view staff_id,
                                                   std::string_view proof, Permission permission,
                                                   util::Instant now) {
  auto attempt = TRY(check_pin_counted(conn, staff_id, proof, now));
  if (!attempt) return false;
  // Recorded before the outcome is examined, so a wrong PIN counts even though the answer is just
  // false. If recording fails, the error is returned in place of a verdict. A right PIN resets the
  // count even when the permission check below then fails.
  TRY(record_pin_attempt(conn, *attempt));
  if (!attempt->succeeded) return false;
  return TRY(holds(conn, staff_id, permission));
}

}  // namespace corvanto::permissions
