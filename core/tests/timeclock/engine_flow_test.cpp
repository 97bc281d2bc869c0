// The time clock end to end through the engine: admission, dispatch, append and projection.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"

using namespace corvanto;

TEST(TimeclockThroughTheEngine, ClockInWithOwnPinWritesTheShiftAndAWrongPinIsCountedAnyway) {
  support::Venue venue;
  const std::string proof = util::sha256_hex("4321");
  venue.store("timeclock.enabled", "true");
  venue.add_staff({.id = "ana", .name = "Ana", .role = "waiter", .pin = "4321"});
  engine::Engine* engine = &venue.start_engine();
  auto command = [](std::string id, std::string proof) {
    return records::Command{std::move(id), "timeclock.clock_in", "till-1", "ana",
                            "2026-01-01T00:00:00.000Z", records::Json{{"pinProof", proof}}};
  };

  auto wrong = engine->handle_from(command("c-1", util::sha256_hex("0000")), std::nullopt);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "ApprovalRequired: Wrong PIN.");
  // Counted although the command that carried it was refused.
  engine->with_conn([&](SQLite::Database& db) {
    EXPECT_EQ(support::rows(db, "SELECT pin_attempts FROM staff WHERE id = 'ana'")[0][0], "1");
  });

  auto right = engine->handle_from(command("c-2", proof), std::nullopt);
  ASSERT_TRUE(right) << right.error().display();
  ASSERT_EQ(right->events.size(), 1u);
  EXPECT_EQ(right->events[0].type, "timeclock.clocked_in");

  engine->with_conn([&](SQLite::Database& db) {
    EXPECT_EQ(support::rows(db, "SELECT staff_id, staff_name, in_device_id FROM shifts"),
              (std::vector<std::vector<std::string>>{{"ana", "Ana", "till-1"}}));
    // The right PIN cleared the count.
    EXPECT_EQ(support::rows(db, "SELECT pin_attempts FROM staff WHERE id = 'ana'")[0][0], "0");
  });
}

// The recorded time, the event's time and every business date come from the engine's one clock
// reading: 04:30 in Riga on 2 March is still the trading day of 1 March (roll-over at 06:00).
TEST(TimeclockThroughTheEngine, AShiftTakesItsTimeAndBusinessDateFromTheEnginesClock) {
  support::Venue venue;
  venue.store("timeclock.enabled", "true");
  venue.store("venue.timezone", "Europe/Riga");
  venue.store("businessDate.rolloverHour", "6");
  venue.add_staff({.id = "ana", .name = "Ana", .role = "waiter"});
  venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
  venue.clock.set("2025-03-02T02:30:00.000Z");
  engine::Engine& engine = venue.start_engine();

  auto send = [&](std::string id, std::string kind, records::Json payload) {
    return engine.handle_from(records::Command{std::move(id), std::move(kind), "till-1", "mgr",
                                               "2026-01-01T00:00:00.000Z", std::move(payload)},
                              std::nullopt);
  };
  auto in = send("c-1", "timeclock.clock_in", {{"staffId", "ana"}});
  ASSERT_TRUE(in) << in.error().display();
  const auto& event = in->events.at(0);
  EXPECT_EQ(event.created_at, "2025-03-02T02:30:00.000Z");
  EXPECT_EQ(event.business_date, "2025-03-01");
  EXPECT_EQ(event.payload["at"], "2025-03-02T02:30:00.000Z");
  EXPECT_EQ(event.payload["businessDate"], "2025-03-01");

  // A typed shift is dated by the same clock's rules: 05:00 local on 1 March is 28 February's.
  auto added = send("c-2", "timeclock.add_shift",
                    {{"staffId", "mgr"},
                     {"in", "2025-03-01T05:00"},
                     {"out", "2025-03-01T05:30"},
                     {"reason", "forgot"}});
  ASSERT_TRUE(added) << added.error().display();
  EXPECT_EQ(added->events.at(0).payload["businessDate"], "2025-02-28");
  EXPECT_EQ(added->events.at(0).business_date, "2025-03-01");

  EXPECT_EQ(venue.rows("SELECT clocked_in_at FROM shifts WHERE staff_id = 'ana'"),
            (std::vector<std::vector<std::string>>{{"2025-03-02T02:30:00.000Z"}}));
}
