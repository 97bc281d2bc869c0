#pragma once
// Checking a PIN proof against the roster, and the throttle that makes a person wait after
// repeated wrong PINs (1 s after the 4th failure, doubling up to 16 s from the 8th on).
//
// The throttle must count a wrong PIN even when the command that carried it is refused, so the
// count is never written inside a command's transaction: `record_pin_attempt` writes on its own
// (autocommit) and refuses to run while a transaction is open on the connection, rather than
// have a rollback silently forget the attempt. A caller that checks a PIN while it holds a
// transaction open uses `check_pin_counted`, which only reads and hands back the attempt, and
// records it with `record_pin_attempt` once its transaction has ended (committed or rolled back).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "permissions/failure.hpp"
#include "permissions/permission.hpp"
#include "util/time.hpp"

namespace corvanto::permissions {

inline util::Instant clock_now() { return util::system_now(); }

// Whole seconds still to wait before the next PIN check, or none when no wait runs.
std::expected<std::optional<long long>, DbError> pin_delay_remaining(
    SQLite::Database& conn, std::string_view staff_id, util::Instant now = clock_now());

// The INVARIANT refusal "too many wrong PINs — wait {}s and try again".
Refusal pin_wait_refusal(long long seconds);

// What refuses a counted PIN check of `staff_id` now, before the PIN is looked at: the wait of the
// place the try comes from (try_source.hpp), then the person's own; none when it may go ahead.
std::expected<std::optional<Refusal>, DbError> pin_wait(SQLite::Database& conn, std::string_view staff_id,
                                                        util::Instant now = clock_now());

// Refuses while a wait runs.
std::expected<void, Failure> pin_throttle_gate(SQLite::Database& conn, std::string_view staff_id,
                                               util::Instant now = clock_now());

// The outcome of one counted PIN check, to be written to the staff row.
struct PinAttempt {
  std::string staff_id;
  bool succeeded = false;
  util::Instant at;
};

// A success resets the counter; a failure adds one and stamps the time (and counts for the place
// the try came from, when one is open). An unknown id changes nothing. Durable at once: outside any transaction, or inside the engine's command transaction
// before the command has written anything; refused inside any other transaction.
std::expected<void, DbError> record_pin_attempt(SQLite::Database& conn, const PinAttempt& attempt);

// Whether the proof is the person's PIN and the person holds the permission; the throttle is
// neither consulted nor changed.
std::expected<bool, DbError> verify_proof(SQLite::Database& conn, std::string_view staff_id,
                                          std::string_view proof, Permission permission);

// The PIN part of a counted check, writing nothing: the throttle refusal while a wait runs, else
// the attempt to record (none when the person has no row or no PIN; `succeeded` tells whether the
// proof matched). The caller records it once its transaction has ended and asks `holds` itself.
std::expected<std::optional<PinAttempt>, Failure> check_pin_counted(SQLite::Database& conn,
                                                                    std::string_view staff_id,
                                                                    std::string_view proof,
                                                                    util::Instant now = clock_now());

// The counted check for callers outside any transaction (command handlers, roster operations):
// checks, then records the attempt at once, so a refusal that follows cannot undo the count.
// A matching PIN of someone lacking the permission still counts as a success.
std::expected<bool, Failure> verify_proof_counting(SQLite::Database& conn, std::string_view staff_id,
                                                   std::string_view proof, Permission permission,
                                                   util::Instant now = clock_now());

}  // namespace corvanto::permissions
