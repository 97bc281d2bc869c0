#include "engine/timeclock/timeclock.hpp"

#include <sstream>

#include <date/date.h>
#include <date/tz.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "permissions/authorize.hpp"
#include "permissions/pin_check.hpp"
#include "pin/pin.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::timeclock {

using records::TimeclockClockPayload;
using records::TimeclockCorrectPayload;
using records::TimeclockAddShiftPayload;
using records::TimeclockVoidShiftPayload;
using records::ShiftClockedInPayload;
using records::ShiftClockedOutPayload;
using records::ShiftSpan;
using records::ShiftCorrectedPayload;
using records::ShiftAddedPayload;
using records::ShiftVoidedPayload;

namespace {

using records::RejectionCode;
using Code = records::RejectionCode;

constexpr std::string_view kWritePermission = "timeclock.write";

struct Person {
  std::string id;
  std::string name;
  bool active = false;
};

struct ShiftRow {
  std::string id;
  std::string staff_id;
  std::string staff_name;
  std::string in_text;
  util::Instant in;
  std::optional<std::string> out_text;
  std::optional<util::Instant> out;
  bool voided = false;
};

struct OpenShift {
  std::string id;
  util::Instant in;
};

// ---------------------------------------------------------------------------------------------
// Who may act.

Result<void> authorize_write(SQLite::Database& conn, const std::string& actor) {
  return permissions::authorize(conn, actor, Permission::TimeclockWrite);
}

// The person's own PIN. The attempt is recorded at once, outside the command's transaction, so a
// refusal that follows cannot undo the count.
Result<void> check_own_pin(SQLite::Database& conn, const std::string& staff_id,
                           const std::string& proof, util::Instant now) {
  auto stored = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = ?1 AND active = 1");
    q.bind(1, staff_id);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!stored) return std::unexpected(reject(Code::ApprovalRequired, "Wrong PIN."));
  if (auto refusal = TRY(permissions::pin_wait(conn, staff_id, now)))
    return std::unexpected(EngineError(std::move(*refusal)));
  const bool matches = pin::verify(*stored, proof);
  TRY(permissions::record_pin_attempt(conn, permissions::PinAttempt{staff_id, matches, now}));
  if (!matches) return std::unexpected(reject(Code::ApprovalRequired, "Wrong PIN."));
  return {};
}

// ---------------------------------------------------------------------------------------------
// The shared steps.

Result<void> require_timeclock_on(SQLite::Database& conn) {
  if (TRY(config::read(conn, config::row::timeclock_enabled))) return {};
  return std::unexpected(
      reject(Code::Invariant, "the Time clock module is switched off for this venue"));
}

Result<Person> require_person(SQLite::Database& conn, const std::string& staff_id) {
  auto person = TRY(db::guard([&]() -> std::optional<Person> {
    SQLite::Statement q(conn, "SELECT name, active FROM staff WHERE id = ?1");
    q.bind(1, staff_id);
    if (!q.executeStep()) return std::nullopt;
    return Person{staff_id, q.getColumn(0).getString(), q.getColumn(1).getInt64() != 0};
  }));
  if (!person) return std::unexpected(reject(Code::NotFound, "Nobody on the roster has that id."));
  return std::move(*person);
}

Result<Person> clock_subject(SQLite::Database& conn, const records::Command& command,
                             const TimeclockClockPayload& payload, util::Instant now) {
  const std::string& actor = command.staff_id;
  const std::string subject = payload.staff_id.value_or(actor);
  if (payload.pin_proof) {
    if (subject != actor)
      return std::unexpected(
          reject(Code::Forbidden, "A PIN clocks in or out only the person it belongs to."));
    TRY(check_own_pin(conn, subject, *payload.pin_proof, now));
  } else if (subject != actor) {
    TRY(authorize_write(conn, actor));
  }
  return require_person(conn, subject);
}

Result<util::Instant> recorded_time(const std::string& text) {
  auto instant = util::parse_rfc3339(text);
  if (!instant)
    return std::unexpected(EngineError::internal(fmt::format(
        "a shift time on record does not parse: '{}' is not an RFC 3339 instant", text)));
  return *instant;
}

Result<std::optional<OpenShift>> open_shift(SQLite::Database& conn, const std::string& staff_id) {
  auto row = TRY(db::guard([&]() -> std::optional<std::pair<std::string, std::string>> {
    SQLite::Statement q(conn,
                        "SELECT id, clocked_in_at FROM shifts WHERE staff_id = ?1 AND "
                        "clocked_out_at IS NULL AND voided_at IS NULL ORDER BY clocked_in_at "
                        "LIMIT 1");
    q.bind(1, staff_id);
    if (!q.executeStep()) return std::nullopt;
    return std::pair{q.getColumn(0).getString(), q.getColumn(1).getString()};
  }));
  if (!row) return std::optional<OpenShift>{};
  auto in = TRY(recorded_time(row->second));
  return std::optional<OpenShift>{OpenShift{row->first, in}};
}

Result<ShiftRow> require_shift(SQLite::Database& conn, const std::string& shift_id) {
  struct Stored {
    std::string staff_id, staff_name, in;
    std::optional<std::string> out;
    bool voided;
  };
  auto stored = TRY(db::guard([&]() -> std::optional<Stored> {
    SQLite::Statement q(conn,
                        "SELECT staff_id, staff_name, clocked_in_at, clocked_out_at, voided_at "
                        "FROM shifts WHERE id = ?1");
    q.bind(1, shift_id);
    if (!q.executeStep()) return std::nullopt;
    std::optional<std::string> out;
    if (!q.getColumn(3).isNull()) out = q.getColumn(3).getString();
    return Stored{q.getColumn(0).getString(), q.getColumn(1).getString(),
                  q.getColumn(2).getString(), std::move(out), !q.getColumn(4).isNull()};
  }));
  if (!stored) return std::unexpected(reject(Code::NotFound, "That shift is not on record."));
  ShiftRow row{shift_id, stored->staff_id, stored->staff_name, stored->in, {}, stored->out, {},
               stored->voided};
  row.in = TRY(recorded_time(row.in_text));
  if (row.out_text) row.out = TRY(recorded_time(*row.out_text));
  return row;
}

using util::utf8::trim;

Result<std::string> required_reason(std::string_view reason) {
  auto trimmed = trim(reason);
  if (trimmed.empty()) return std::unexpected(reject(Code::Invariant, "A reason is required."));
  return std::string(trimmed);
}

std::optional<date::local_seconds> parse_wall_time(std::string_view text) {
  for (const char* pattern : {"%Y-%m-%dT%H:%M", "%Y-%m-%dT%H:%M:%S"}) {
    std::istringstream in{std::string(text)};
    date::local_seconds local;
    in >> date::parse(pattern, local);
    if (!in.fail() && in.peek() == std::char_traits<char>::eof()) return local;
  }
  return std::nullopt;
}

Result<void> require_ends_after_start(util::Instant start, util::Instant end) {
  if (start < end) return {};
  return std::unexpected(reject(Code::Invariant, "A shift has to end after it starts."));
}

// Half-open spans; a missing end is later than every instant, so two open shifts overlap and a
// shift may start exactly when another ends.
Result<void> require_no_overlap(SQLite::Database& conn, const std::string& staff_id,
                                const std::string& staff_name,
                                const std::optional<std::string>& leave_out, util::Instant start,
                                std::optional<util::Instant> end, const date::time_zone* zone,
                                util::Instant now) {
  using Row = std::tuple<std::string, std::string, std::optional<std::string>>;
  auto rows = TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT id, clocked_in_at, clocked_out_at FROM shifts WHERE staff_id = ?1 "
                        "AND voided_at IS NULL ORDER BY clocked_in_at");
    q.bind(1, staff_id);
    std::vector<Row> out;
    while (q.executeStep()) {
      std::optional<std::string> end_text;
      if (!q.getColumn(2).isNull()) end_text = q.getColumn(2).getString();
      out.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString(), end_text);
    }
    return out;
  }));
  for (const auto& [id, in_text, out_text] : rows) {
    if (leave_out && id == *leave_out) continue;
    const auto recorded_in = TRY(recorded_time(in_text));
    std::optional<util::Instant> recorded_out;
    if (out_text) recorded_out = TRY(recorded_time(*out_text));
    const bool starts_before_end = !end || recorded_in < *end;
    const bool ends_after_start = !recorded_out || start < *recorded_out;
    if (starts_before_end && ends_after_start)
      return std::unexpected(reject(
          Code::Invariant,
          fmt::format("That would overlap {}'s shift from {} to {}.", staff_name,
                      local_near(recorded_in, now, zone),
                      recorded_out ? local_near(*recorded_out, now, zone) : "now")));
  }
  return {};
}

}  // namespace

Result<util::Instant> typed_time(std::string_view text, const date::time_zone* zone,
                                 util::Instant now) {
  const std::string trimmed(trim(text));
  auto local = parse_wall_time(trimmed);
  if (!local)
    return std::unexpected(reject(
        Code::Invariant,
        fmt::format("'{}' is not a time \u2014 expected YYYY-MM-DDTHH:MM, venue-local", trimmed)));
  util::Instant instant;
  if (!zone) {
    instant = util::Instant(local->time_since_epoch());
  } else {
    const auto info = zone->get_info(*local);
    if (info.result == date::local_info::nonexistent)
      return std::unexpected(reject(
          Code::Invariant, fmt::format("{} did not happen in {} \u2014 the clocks went forward "
                                       "over it.",
                                       trimmed, zone->name())));
    // Passed twice when the clocks went back: the first time, under the offset before the change.
    instant = util::Instant((*local - info.first.offset).time_since_epoch());
  }
  if (instant > now)
    return std::unexpected(reject(Code::Invariant, "That time has not happened yet."));
  // The year may have fewer digits or a sign ("-999"); such an instant fits, but has no text.
  if (instant < util::kFirstRecordable)
    return std::unexpected(reject(
        Code::Invariant,
        fmt::format("'{}' is before the earliest time that can be recorded, 0001-01-01T00:00 UTC",
                    trimmed)));
  return instant;
}

std::string local_near(util::Instant instant, util::Instant reference,
                       const date::time_zone* zone) {
  auto local = [&](util::Instant t) {
    const auto s = date::floor<std::chrono::seconds>(t);
    return zone ? zone->to_local(s) : date::local_seconds(s.time_since_epoch());
  };
  const auto shown = local(instant);
  const bool same_day =
      date::floor<date::days>(shown) == date::floor<date::days>(local(reference));
  return date::format(same_day ? "%H:%M" : "%Y-%m-%d %H:%M", shown);
}

Result<void> require_on(Context& ctx) { return require_timeclock_on(ctx.conn); }

Result<void> require_writer(Context& ctx) {
  TRY(require_timeclock_on(ctx.conn));
  return authorize_write(ctx.conn, ctx.actor());
}

Result<Drafts> clock_in(Context& ctx, const TimeclockClockPayload& payload) {
  auto& conn = ctx.conn;
  const auto person = TRY(clock_subject(conn, ctx.command, payload, ctx.now));
  if (!person.active)
    return std::unexpected(
        reject(Code::IllegalState, fmt::format("{} is not active on the roster.", person.name)));
  const auto* zone = ctx.zone();
  const auto now = ctx.now;
  if (auto open = TRY(open_shift(conn, person.id)))
    return std::unexpected(reject(Code::IllegalState,
                                  fmt::format("{} is already clocked in, since {}.", person.name,
                                              local_near(open->in, now, zone))));
  TRY(require_no_overlap(conn, person.id, person.name, std::nullopt, now, std::nullopt, zone, now));
  ShiftClockedInPayload event{util::uuid_v7(), person.id,    person.name,
                              ctx.actor(),     ctx.device(), util::rfc3339_millis(now),
                              ctx.business_date};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> clock_out(Context& ctx, const TimeclockClockPayload& payload) {
  auto& conn = ctx.conn;
  const auto person = TRY(clock_subject(conn, ctx.command, payload, ctx.now));
  const auto* zone = ctx.zone();
  const auto open = TRY(open_shift(conn, person.id));
  if (!open)
    return std::unexpected(
        reject(Code::IllegalState, fmt::format("{} is not clocked in.", person.name)));
  const auto now = ctx.now;
  TRY(require_ends_after_start(open->in, now));
  TRY(require_no_overlap(conn, person.id, person.name, open->id, open->in, now, zone, now));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - open->in).count();
  ShiftClockedOutPayload event{open->id,    person.id,    ctx.actor(),
                               ctx.device(), util::rfc3339_millis(now), seconds / 60};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> correct(Context& ctx, const TimeclockCorrectPayload& payload) {
  auto& conn = ctx.conn;
  auto reason = TRY(required_reason(payload.reason));
  const auto shift = TRY(require_shift(conn, payload.shift_id));
  if (shift.voided)
    return std::unexpected(
        reject(Code::IllegalState, "That shift was voided, and a voided shift is not changed."));
  if (!payload.in && !payload.out)
    return std::unexpected(reject(Code::Invariant, "Give a new in time, out time or both."));
  const auto* zone = ctx.zone();
  const auto now = ctx.now;
  const auto start = payload.in ? TRY(typed_time(*payload.in, zone, now)) : shift.in;
  std::optional<util::Instant> end = shift.out;
  if (payload.out) end = TRY(typed_time(*payload.out, zone, now));
  if (end) TRY(require_ends_after_start(start, *end));
  TRY(require_no_overlap(conn, shift.staff_id, shift.staff_name, shift.id, start, end, zone, now));
  ShiftSpan before{shift.in_text, shift.out_text};
  ShiftSpan after{util::rfc3339_millis(start),
                  end ? std::optional(util::rfc3339_millis(*end)) : std::nullopt};
  if (before == after)
    return std::unexpected(reject(Code::Invariant, "That is what the shift already says."));
  ShiftCorrectedPayload event{shift.id,     shift.staff_id,    ctx.actor(),
                              ctx.device(), std::move(before), std::move(after),
                              ctx.business_date_of(start), std::move(reason)};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> add_shift(Context& ctx, const TimeclockAddShiftPayload& payload) {
  auto& conn = ctx.conn;
  auto reason = TRY(required_reason(payload.reason));
  const auto person = TRY(require_person(conn, payload.staff_id));
  const auto* zone = ctx.zone();
  const auto now = ctx.now;
  const auto start = TRY(typed_time(payload.in, zone, now));
  const auto end = TRY(typed_time(payload.out, zone, now));
  TRY(require_ends_after_start(start, end));
  TRY(require_no_overlap(conn, person.id, person.name, std::nullopt, start, end, zone, now));
  ShiftAddedPayload event{util::uuid_v7(),
                          person.id,
                          person.name,
                          ctx.actor(),
                          ctx.device(),
                          util::rfc3339_millis(start),
                          util::rfc3339_millis(end),
                          ctx.business_date_of(start),
                          std::move(reason)};
  return Drafts{draft(std::nullopt, event)};
}

Result<Drafts> void_shift(Context& ctx, const TimeclockVoidShiftPayload& payload) {
  auto reason = TRY(required_reason(payload.reason));
  const auto shift = TRY(require_shift(ctx.conn, payload.shift_id));
  if (shift.voided)
    return std::unexpected(reject(Code::IllegalState, "That shift is already voided."));
  ShiftVoidedPayload event{shift.id, shift.staff_id, ctx.actor(), ctx.device(), std::move(reason)};
  return Drafts{draft(std::nullopt, event)};
}

}  // namespace corvanto::engine::timeclock
