#pragma once
// The time clock's shifts as the back office lists them: any list by conditions, the shifts of a
// range of business dates (open ones always included), the open ones, and the labour list with
// the reasons managers gave for shifts added or corrected by hand.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"

namespace corvanto::queries {

// A shift as every list of them names it: whose, which business date, and from when to when
// (no clock-out while open). Written flat into each list's record.
struct ShiftHead {
  std::string shift_id;
  std::string staff_id;
  std::string staff_name;
  std::string business_date;
  std::string clocked_in_at;
  std::optional<std::string> clocked_out_at;
  bool operator==(const ShiftHead&) const = default;
};

constexpr auto describe(records::Tag<ShiftHead>) {
  using namespace records;
  using S = ShiftHead;
  return record<S>("ShiftHead", skip_unknown, field("shiftId", &S::shift_id),
                   field("staffId", &S::staff_id), field("staffName", &S::staff_name),
                   field("businessDate", &S::business_date),
                   field("clockedInAt", &S::clocked_in_at),
                   field("clockedOutAt", &S::clocked_out_at).defaulted());
}

struct ShiftView {
  ShiftHead head;
  // Whole minutes from clock-in to clock-out; none while open or when a time does not read.
  std::optional<std::int64_t> minutes;
  std::string in_device_id;
  std::optional<std::string> out_device_id;
  bool corrected = false;
  std::optional<std::string> voided_at;
  std::optional<std::string> void_reason;
  std::string created_by_staff_id;
  // Open for longer than the venue's long-shift threshold.
  bool probably_forgotten = false;
  bool operator==(const ShiftView&) const = default;
};

constexpr auto describe(records::Tag<ShiftView>) {
  using namespace records;
  using S = ShiftView;
  return record<S>("ShiftView", skip_unknown, flat(&S::head), field("minutes", &S::minutes).defaulted(),
                   field("inDeviceId", &S::in_device_id),
                   field("outDeviceId", &S::out_device_id).defaulted(),
                   field("corrected", &S::corrected),
                   field("voidedAt", &S::voided_at).defaulted(),
                   field("voidReason", &S::void_reason).defaulted(),
                   field("createdByStaffId", &S::created_by_staff_id),
                   field("probablyForgotten", &S::probably_forgotten));
}

// The shifts meeting every condition (SQL over the shifts table's columns with positional
// parameters ?1, ?2, … bound from `params` in order; none: every shift), open ones first, then
// business date and clock-in time, newest first, then id. `now` judges the open shifts.
db::Result<std::vector<ShiftView>> shift_rows(SQLite::Database& conn,
                                              const std::vector<std::string>& conditions,
                                              const std::vector<std::string>& params,
                                              util::Instant now);

// With a first and/or last business date (inclusive), the shifts in that window and every open
// one; with a staff id, only that person's; with nothing, every shift.
db::Result<std::vector<ShiftView>> shifts(SQLite::Database& conn, const std::optional<std::string>& from,
                                          const std::optional<std::string>& to,
                                          const std::optional<std::string>& staff_id,
                                          util::Instant now = util::system_now());

// Neither clocked out nor voided.
db::Result<std::vector<ShiftView>> open_shifts(SQLite::Database& conn,
                                               util::Instant now = util::system_now());

struct LabourShiftReason {
  std::string kind;  // "added" or "corrected"
  std::string reason;
  std::string at;
  bool operator==(const LabourShiftReason&) const = default;
};

constexpr auto describe(records::Tag<LabourShiftReason>) {
  using namespace records;
  using R = LabourShiftReason;
  return record<R>("LabourShiftReason", skip_unknown, field("kind", &R::kind),
                   field("reason", &R::reason), field("at", &R::at));
}

struct LabourShiftRow {
  ShiftHead head;
  std::vector<LabourShiftReason> reasons;
  bool operator==(const LabourShiftRow&) const = default;
};

constexpr auto describe(records::Tag<LabourShiftRow>) {
  using namespace records;
  using R = LabourShiftRow;
  return record<R>("LabourShiftRow", skip_unknown, flat(&R::head), field("reasons", &R::reasons));
}

// The unvoided shifts of the business dates from `from` (none: no lower bound) to `to`, by
// business date, staff id, clock-in time and id, each with the reasons of the
// "timeclock.shift_added" and "timeclock.corrected" events that name it, in log order.
db::Result<std::vector<LabourShiftRow>> labour_shifts(SQLite::Database& conn,
                                                      const std::optional<std::string>& from,
                                                      const std::string& to);

}  // namespace corvanto::queries
