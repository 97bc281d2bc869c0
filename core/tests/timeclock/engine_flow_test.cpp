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
