#pragma once
// The time clock's command and event payloads. Command payloads refuse unknown keys; event
// payloads write every key, require every key and ignore unknown ones (newer writers may add
// some). The labour report reads "shiftId" and "reason" of stored events by name.
#include <cstdint>
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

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

constexpr auto describe(Tag<TimeclockClockPayload>) {
  using P = TimeclockClockPayload;
  return record<P>("TimeclockClockPayload", refuse_unknown,
                   field("staffId", &P::staff_id).defaulted(),
                   field("pinProof", &P::pin_proof).defaulted());
}
constexpr auto describe(Tag<TimeclockCorrectPayload>) {
  using P = TimeclockCorrectPayload;
  return record<P>("TimeclockCorrectPayload", refuse_unknown, field("shiftId", &P::shift_id),
                   field("in", &P::in), field("out", &P::out), field("reason", &P::reason));
}
constexpr auto describe(Tag<TimeclockAddShiftPayload>) {
  using P = TimeclockAddShiftPayload;
  return record<P>("TimeclockAddShiftPayload", refuse_unknown, field("staffId", &P::staff_id),
                   field("in", &P::in), field("out", &P::out), field("reason", &P::reason));
}
constexpr auto describe(Tag<TimeclockVoidShiftPayload>) {
  using P = TimeclockVoidShiftPayload;
  return record<P>("TimeclockVoidShiftPayload", refuse_unknown, field("shiftId", &P::shift_id),
                   field("reason", &P::reason));
}
constexpr auto describe(Tag<ShiftClockedInPayload>) {
  using P = ShiftClockedInPayload;
  return record<P>("ShiftClockedInPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("staffName", &P::staff_name),
                   field("actorStaffId", &P::actor_staff_id), field("deviceId", &P::device_id),
                   field("at", &P::at), field("businessDate", &P::business_date));
}
constexpr auto describe(Tag<ShiftClockedOutPayload>) {
  using P = ShiftClockedOutPayload;
  return record<P>("ShiftClockedOutPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id), field("at", &P::at),
                   field("minutes", &P::minutes));
}
constexpr auto describe(Tag<ShiftSpan>) {
  return record<ShiftSpan>("ShiftSpan", skip_unknown, field("in", &ShiftSpan::in),
                           field("out", &ShiftSpan::out));
}
constexpr auto describe(Tag<ShiftCorrectedPayload>) {
  using P = ShiftCorrectedPayload;
  return record<P>("ShiftCorrectedPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id), field("before", &P::before),
                   field("after", &P::after), field("businessDate", &P::business_date),
                   field("reason", &P::reason));
}
constexpr auto describe(Tag<ShiftAddedPayload>) {
  using P = ShiftAddedPayload;
  return record<P>("ShiftAddedPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("staffName", &P::staff_name),
                   field("actorStaffId", &P::actor_staff_id), field("deviceId", &P::device_id),
                   field("in", &P::in), field("out", &P::out),
                   field("businessDate", &P::business_date), field("reason", &P::reason));
}
constexpr auto describe(Tag<ShiftVoidedPayload>) {
  using P = ShiftVoidedPayload;
  return record<P>("ShiftVoidedPayload", skip_unknown, field("shiftId", &P::shift_id),
                   field("staffId", &P::staff_id), field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id), field("reason", &P::reason));
}

}  // namespace corvanto::records
