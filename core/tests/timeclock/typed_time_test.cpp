// Typed shift times at the edges of what an instant can hold, through the engine: each time is
// typed once as a new shift's start and once as a correction of an existing shift's start.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/venue.hpp"
#include "util/time.hpp"

using namespace corvanto;

namespace {

struct Venue {
  support::Venue venue;
  int sent = 0;

  Venue() {
    venue.store("timeclock.enabled", "true");
    venue.store("venue.timezone", "Europe/Berlin");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    venue.add_staff({.id = "ana", .name = "Ana", .role = "waiter"});
    venue.add_staff({.id = "bob", .name = "Bob", .role = "waiter"});
    venue.clock.set("2026-04-01T12:00:00Z");
    venue.start_engine();
  }

  engine::Result<engine::Handled> send(std::string type, records::Json payload) {
    return venue.engine().handle_from(records::Command{"c-" + std::to_string(++sent), std::move(type),
                                                "till-1", "mgr", "2026-04-01T12:00:00.000Z",
                                                std::move(payload)},
                               std::nullopt);
  }

  // The stored start of the person's shift and its business date, or the refusal.
  std::string outcome(const engine::Result<engine::Handled>& handled, const std::string& staff) {
    if (!handled) {
      const auto* refusal = handled.error().rejection();
      return refusal ? std::string(records::wire(refusal->code)) + ": " + refusal->message
                     : handled.error().display();
    }
    auto row =
        venue.rows("SELECT clocked_in_at, business_date FROM shifts WHERE staff_id = '" + staff + "'");
    return row.size() == 1 ? row[0][0] + " " + row[0][1] : "<not one shift>";
  }
};

constexpr const char* kFuture = "INVARIANT: That time has not happened yet.";

std::string too_early(const char* typed) {
  return fmt::format(
      "INVARIANT: '{}' is before the earliest time that can be recorded, 0001-01-01T00:00 UTC",
      typed);
}

}  // namespace

TEST(TypedShiftTimes, EveryYearTheTextCanHoldIsStoredOrRefusedWithoutWrapping) {
  struct Case {
    const char* typed;
    std::string outcome;  // stored start and business date, or the refusal
  };
  // Berlin kept its local mean time, 0:53:28 ahead of UTC, before 1893; the business day rolls
  // over at 06:00.
  const Case cases[] = {
      {"2026-03-02T08:00", "2026-03-02T07:00:00.000Z 2026-03-02"},
      {"2026-03-29T02:30",
       "INVARIANT: 2026-03-29T02:30 did not happen in Europe/Berlin \u2014 the clocks went "
       "forward over it."},
      // Either side of what a count of nanoseconds could hold.
      {"1677-09-21T00:00", "1677-09-20T23:06:32.000Z 1677-09-20"},
      {"1000-01-01T08:00", "1000-01-01T07:06:32.000Z 1000-01-01"},
      {"2261-12-31T23:59", kFuture},
      {"2262-04-12T00:00", kFuture},
      {"2300-01-01T08:00", kFuture},
      {"9999-12-31T23:59:59", kFuture},
      // The first instant that can be recorded, and the second before it.
      {"0001-01-01T00:53:28", "0001-01-01T00:00:00.000Z 0000-12-31"},
      {"0001-01-01T00:53:27", too_early("0001-01-01T00:53:27")},
      {"0000-06-01T08:00", too_early("0000-06-01T08:00")},
      {"-999-01-01T08:00", too_early("-999-01-01T08:00")},
  };
  for (const Case& c : cases) {
    Venue venue;
    auto added = venue.send("timeclock.add_shift", {{"staffId", "ana"},
                                                    {"in", c.typed},
                                                    {"out", "2026-03-31T16:00"},
                                                    {"reason", "paper sheet"}});
    EXPECT_EQ(venue.outcome(added, "ana"), c.outcome) << "added from " << c.typed;

    auto existing = venue.send("timeclock.add_shift", {{"staffId", "bob"},
                                                       {"in", "2026-03-31T08:00"},
                                                       {"out", "2026-03-31T16:00"},
                                                       {"reason", "paper sheet"}});
    ASSERT_TRUE(existing) << existing.error().display();
    const std::string shift_id = existing->events.at(0).payload.at("shiftId");
    auto corrected = venue.send(
        "timeclock.correct",
        {{"shiftId", shift_id}, {"in", c.typed}, {"out", nullptr}, {"reason", "forgot"}});
    EXPECT_EQ(venue.outcome(corrected, "bob"), c.outcome) << "corrected to " << c.typed;
  }
}

TEST(TypedShiftTimes, AFarFutureEndIsRefusedAsNotYetHappened) {
  // Once stored as a day in 1715, which passed every check.
  Venue venue;
  auto added = venue.send("timeclock.add_shift", {{"staffId", "ana"},
                                                  {"in", "2026-03-31T08:00"},
                                                  {"out", "2300-01-01T08:00"},
                                                  {"reason", "paper sheet"}});
  EXPECT_EQ(venue.outcome(added, "ana"), kFuture);
}
