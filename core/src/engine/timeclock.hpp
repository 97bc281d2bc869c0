#pragma once
// The time clock: staff clock themselves in and out (with their own PIN when they give one), and
// holders of "timeclock.write" clock others in and out and correct, add and void shifts. Each
// handler reads the shifts table and returns exactly one event draft; the projection keeps the
// shifts table from those events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "queries/business_clock.hpp"
#include "records/codec.hpp"
#include "records/command.hpp"

namespace corvanto::engine::timeclock {

// ---------------------------------------------------------------------------------------------
// Command payloads: unknown keys are refused.

// "timeclock.clock_in" and "timeclock.clock_out". Both keys may be left off the end of the array.
struct TimeclockClockPayload {
  std::optional<std::string> staff_id;  // none: the command's actor
  std::optional<std::string> pin_proof;
  bool operator==(const TimeclockClockPayload&) const = default;
};

struct TimeclockCorrectPayload {
  std::string shift_id;
  std::optional<std::string> in;   // typed venue-local time; none: the start stays
  std::optional<std::string> out;  // none: the end stays
  std::string reason;
  bool operator==(const TimeclockCorrectPayload&) const = default;
};

struct TimeclockAddShiftPayload {
  std::string staff_id;
  std::string in;
  std::string out;
  std::string reason;
  bool operator==(const TimeclockAddShiftPayload&) const = default;
};

struct TimeclockVoidShiftPayload {
  std::string shift_id;
  std::string reason;
  bool operator==(const TimeclockVoidShiftPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Event payloads: every key written, every key required, unknown keys ignored (newer writers may
// add some). The labour report reads "shiftId" and "reason" of stored events by name.

struct ShiftClockedInPayload {
  std::string shift_id;
  std::string staff_id;
  std::string staff_name;
  std::string actor_staff_id;
  std::string device_id;
  std::string at;
  std::string business_date;
  bool operator==(const ShiftClockedInPayload&) const = default;
};

struct ShiftClockedOutPayload {
  std::string shift_id;
  std::string staff_id;
  std::string actor_staff_id;
  std::string device_id;
  std::string at;
  std::int64_t minutes = 0;  // whole minutes from the start; a part of a minute is dropped
  bool operator==(const ShiftClockedOutPayload&) const = default;
};

// Compared as texts: "…06:30:00Z" and "…06:30:00.000Z" are different spans.
struct ShiftSpan {
  std::string in;
  std::optional<std::string> out;  // none while the shift is open
  bool operator==(const ShiftSpan&) const = default;
};

struct ShiftCorrectedPayload {
  std::string shift_id;
  std::string staff_id;
  std::string actor_staff_id;
  std::string device_id;
  ShiftSpan before;  // as stored before the correction, text unchanged
  ShiftSpan after;
  std::string business_date;
  std::string reason;
  bool operator==(const ShiftCorrectedPayload&) const = default;
};

struct ShiftAddedPayload {
  std::string shift_id;
  std::string staff_id;
  std::string staff_name;
  std::string actor_staff_id;
  std::string device_id;
  std::string in;
  std::string out;
  std::string business_date;
  std::string reason;
  bool operator==(const ShiftAddedPayload&) const = default;
};

struct ShiftVoidedPayload {
  std::string shift_id;
  std::string staff_id;
  std::string actor_staff_id;
  std::string device_id;
  std::string reason;
  bool operator==(const ShiftVoidedPayload&) const = default;
};

constexpr auto describe(records::Tag<TimeclockClockPayload>) {
  using namespace records;
  using P = TimeclockClockPayload;
  return record<P>("TimeclockClockPayload", refuse_unknown,
                   field("staffId", &P::staff_id).defaulted(),
                   field("pinProof", &P::pin_proof).defaulted());
}
constexpr auto describe(records::Tag<TimeclockCorrectPayload>) {
  using namespace records;
  using P = TimeclockCorrectPayload;
  return record<P>("TimeclockCorrectPayload", refuse_unknown, field("shiftId", &P::shift_id),
                   field("in", &P::in), field("out", &P::out), field("reason", &P::reason));
}
constexpr auto describe(records::Tag<TimeclockAddShiftPayload>) {
  using namespace records;
  using P = TimeclockAddShiftPayload;
  return record<P>("TimeclockAddShiftPayload", refuse_unknown, field("staffId", &P::staff_id),
                   field("in", &P::in), field("out", &P::out), field("reason", &P::reason));
}
constexpr auto describe(records::Tag<TimeclockVoidShiftPayload>) {
  using namespace records;
  using P = TimeclockVoidShiftPayload;
  return record<P>("TimeclockVoidShiftPayload", refuse_unknown, field("shiftId", &P::shift_id),
                   field("reason", &P::reason));
}
constexpr auto describe(records::Tag<ShiftClockedInPayload>) {
  using namespace records;
  using P = ShiftClockedInPayload;
  return record<P>("ShiftClockedInPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("staffName", &P::staff_name),
                   field("actorStaffId", &P::actor_staff_id), field("deviceId", &P::device_id),
                   field("at", &P::at), field("businessDate", &P::business_date));
}
constexpr auto describe(records::Tag<ShiftClockedOutPayload>) {
  using namespace records;
  using P = ShiftClockedOutPayload;
  return record<P>("ShiftClockedOutPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id), field("at", &P::at),
                   field("minutes", &P::minutes));
}
constexpr auto describe(records::Tag<ShiftSpan>) {
  using namespace records;
  return record<ShiftSpan>("ShiftSpan", skip_unknown, field("in", &ShiftSpan::in),
                           field("out", &ShiftSpan::out));
}
constexpr auto describe(records::Tag<ShiftCorrectedPayload>) {
  using namespace records;
  using P = ShiftCorrectedPayload;
  return record<P>("ShiftCorrectedPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id), field("before", &P::before),
                   field("after", &P::after), field("businessDate", &P::business_date),
                   field("reason", &P::reason));
}
constexpr auto describe(records::Tag<ShiftAddedPayload>) {
  using namespace records;
  using P = ShiftAddedPayload;
  return record<P>("ShiftAddedPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("staffName", &P::staff_name),
                   field("actorStaffId", &P::actor_staff_id), field("deviceId", &P::device_id),
                   field("in", &P::in), field("out", &P::out),
                   field("businessDate", &P::business_date), field("reason", &P::reason));
}
constexpr auto describe(records::Tag<ShiftVoidedPayload>) {
  using namespace records;
  using P = ShiftVoidedPayload;
  return record<P>("ShiftVoidedPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id), field("reason", &P::reason));
}

// ---------------------------------------------------------------------------------------------
// The handlers. Each reads only (apart from a PIN attempt it records) and returns exactly one
// draft. `now` is read once, before the time checks.

using Drafts = std::vector<records::EventDraft>;

Result<Drafts> clock_in(SQLite::Database& conn, const records::Command& command,
                        const queries::WallClock& now = queries::system_now);
Result<Drafts> clock_out(SQLite::Database& conn, const records::Command& command,
                         const queries::WallClock& now = queries::system_now);
Result<Drafts> correct(SQLite::Database& conn, const records::Command& command,
                       const queries::WallClock& now = queries::system_now);
Result<Drafts> add_shift(SQLite::Database& conn, const records::Command& command,
                         const queries::WallClock& now = queries::system_now);
Result<Drafts> void_shift(SQLite::Database& conn, const records::Command& command);

// A time a person typed ("2025-03-01T08:30", optionally with seconds; blanks around it ignored)
// as an instant in the zone (null: UTC). A wall time the clocks skipped is refused; one they
// passed twice is the first of the two. An instant after `now`, or before the first recordable
// one, is refused.
Result<util::Instant> typed_time(std::string_view text, const date::time_zone* zone,
                                 util::Instant now);

// An instant as venue-local wall time for messages: "08:30" on the reference's local date,
// "2025-03-01 22:10" on any other.
std::string local_near(util::Instant instant, util::Instant reference,
                       const date::time_zone* zone);

}  // namespace corvanto::engine::timeclock
