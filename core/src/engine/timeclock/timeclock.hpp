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

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/timeclock.hpp"

namespace corvanto::engine::timeclock {

// ---------------------------------------------------------------------------------------------
// The handlers. Each reads only (apart from a PIN attempt it records) and returns exactly one
// draft. Every instant and business date comes from the context.

// Run before the payload is read: the module switch, and for the writers' kinds then the
// actor's "timeclock.write".
Result<void> require_on(Context& ctx);
Result<void> require_writer(Context& ctx);

Result<Drafts> clock_in(Context& ctx, const records::TimeclockClockPayload& payload);
Result<Drafts> clock_out(Context& ctx, const records::TimeclockClockPayload& payload);
Result<Drafts> correct(Context& ctx, const records::TimeclockCorrectPayload& payload);
Result<Drafts> add_shift(Context& ctx, const records::TimeclockAddShiftPayload& payload);
Result<Drafts> void_shift(Context& ctx, const records::TimeclockVoidShiftPayload& payload);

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
