// The time clock end to end through the engine: admission, dispatch, append and projection.
#include <gtest/gtest.h>

#include "db/fresh_db.hpp"
#include "engine/engine.hpp"
#include "pin/pin.hpp"
#include "util/digest.hpp"

using namespace corvanto;

TEST(TimeclockThroughTheEngine, ClockInWithOwnPinWritesTheShiftAndAWrongPinIsCountedAnyway) {
  dbtest::FreshDb fresh;
  auto conn = fresh.open();
  const std::string proof = util::sha256_hex("4321");
  {
    conn.exec("INSERT INTO venue_config (key, value) VALUES ('timeclock.enabled', 'true')");
    SQLite::Statement staff(conn,
                            "INSERT INTO staff (id, name, role, pin_hash) VALUES ('ana', 'Ana', "
                            "'waiter', ?1)");
    staff.bind(1, pin::store(proof));
    staff.exec();
  }
  auto engine = *engine::Engine::create(std::move(conn));
  auto command = [](std::string id, std::string proof) {
    return records::Command{std::move(id), "timeclock.clock_in", "till-1", "ana",
                            "2026-01-01T00:00:00.000Z", records::Json{{"pinProof", proof}}};
  };

  auto wrong = engine->handle_from(command("c-1", util::sha256_hex("0000")), std::nullopt);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "ApprovalRequired: Wrong PIN.");
  // Counted although the command that carried it was refused.
  engine->with_conn([&](SQLite::Database& db) {
    EXPECT_EQ(dbtest::rows(db, "SELECT pin_attempts FROM staff WHERE id = 'ana'")[0][0], "1");
  });

  auto right = engine->handle_from(command("c-2", proof), std::nullopt);
  ASSERT_TRUE(right) << right.error().display();
  ASSERT_EQ(right->events.size(), 1u);
  EXPECT_EQ(right->events[0].type, "timeclock.clocked_in");

  engine->with_conn([&](SQLite::Database& db) {
    EXPECT_EQ(dbtest::rows(db, "SELECT staff_id, staff_name, in_device_id FROM shifts"),
              (std::vector<std::vector<std::string>>{{"ana", "Ana", "till-1"}}));
    // The right PIN cleared the count.
    EXPECT_EQ(dbtest::rows(db, "SELECT pin_attempts FROM staff WHERE id = 'ana'")[0][0], "0");
  });
}
