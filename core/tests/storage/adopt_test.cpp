// A venue brought in from its off-site backup becomes this device's: new epoch, the lost master
// demoted, no token left, the old master's identity and replica position gone.
#include <gtest/gtest.h>

#include "storage/adopt.hpp"
#include "support/trading.hpp"
#include "support/venue.hpp"

namespace storage_adopt_test {

using namespace corvanto;

TEST(AdoptImportedVenue, RaisesTheEpochDemotesTheMasterAndClearsEveryToken) {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  support::set_epoch(conn, 4);
  conn.exec(
      "INSERT INTO device_registry (id, name, role, lan_token_hash, active) VALUES "
      "('old', 'Old till', 'master', 'h1', 1), ('pad', 'Pad', 'terminal', 'h2', 1)");
  conn.exec(
      "INSERT OR REPLACE INTO sync_state (key, value) VALUES ('master_device_id', 'old'), ('replica_cursor', '9')");
  auto epoch = storage::adopt_imported_venue(conn);
  ASSERT_TRUE(epoch) << epoch.error().message;
  EXPECT_EQ(*epoch, 5);
  EXPECT_EQ(conn.execAndGet("SELECT value FROM sync_state WHERE key = 'venue_epoch'").getString(), "5");
  EXPECT_EQ(conn.execAndGet("SELECT role || ' ' || active FROM device_registry WHERE id = 'old'").getString(),
            "terminal 0");
  EXPECT_EQ(conn.execAndGet("SELECT active FROM device_registry WHERE id = 'pad'").getInt(), 1);
  EXPECT_EQ(conn.execAndGet("SELECT COUNT(*) FROM device_registry WHERE lan_token_hash IS NOT NULL").getInt(), 0);
  EXPECT_EQ(conn.execAndGet("SELECT COUNT(*) FROM sync_state WHERE key IN ('master_device_id', 'replica_cursor')")
                .getInt(),
            0);
}

}  // namespace storage_adopt_test
