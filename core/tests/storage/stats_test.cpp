/*
 * Builds venue databases on disk, gathers their figures through storage::stats and compares the
 * record with exact JSON or single fields. Sizes depend on the page layout, so they are checked by
 * their relations and taken out before the JSON is compared. The creation stamp is tested along
 * with the figures because it decides the age: a stamp comes first, then the first event, and with
 * neither the database counts as unused. The remaining tests cover files that were copied, cannot
 * be examined or have odd names, and a query that fails.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "storage/stamp.hpp"
#include "storage/stats.hpp"
#include "support/venue.hpp"

using namespace corvanto;
using support::VenueFile;
using nlohmann::ordered_json;

namespace {

// The record as JSON with its sizes checked and taken out (they depend on the page layout).
std::string without_size(const storage::DatabaseStats& stats) {
  // These are EXPECT checks, so a wrong size is reported and the caller still goes on to compare
  // the rest of the record.
  EXPECT_GT(stats.size.db_bytes, 0);
  EXPECT_EQ(stats.size.total_bytes, stats.size.db_bytes + stats.size.wal_bytes);
  auto json = storage::to_json(stats);
  // Overwriting the existing key leaves it in its place, so the dumped text still checks the order
  // of the keys as well as their values.
  json["size"] = "checked";
  return json.dump();
}

// The record of a database that has its tables but no rows: counts and sizes are zero, and dates
// that cannot be known are null and not empty strings.
constexpr const char* kEmpty = R"({"dbFile":"venue.db","size":"checked",)"
    R"("content":{"logBytes":0,"imagesBytes":0,"catalogBytes":0,"closeQueueBytes":0},)"
    R"("counts":{"events":0,"orders":0,"tenders":0,"registerSessions":0,"staff":0,)"
    R"("activeDevices":0,"cachedImages":0,"pendingCloses":0,"pendingOfflineCommands":0,)"
    R"("openOrders":0,"openRegisterSessions":0},"ageBasis":"unused","since":null,)"
    R"("lastEventAt":null,"firstBusinessDate":null,"lastBusinessDate":null,"epoch":0,)"
    R"("schemaAppVersion":null})";

// The event id is made from epoch and seq, so each pair may be used once per database. The
// payload's length matters to callers, because it feeds logBytes.
void add_event(SQLite::Database& conn, int epoch, int seq, const char* business_date,
               const char* created_at, const char* payload) {
  SQLite::Statement q(conn,
                      "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES (?1, ?2, ?3, 'c', ?4, 'order.opened', 1, "
                      "NULL, 's', 'd', ?5, ?6)");
  q.bind(1, epoch);
  q.bind(2, seq);
  q.bind(3, fmt::format("e{}-{}", epoch, seq));
  q.bind(4, business_date);
  q.bind(5, payload);
  q.bind(6, created_at);
  q.exec();
}

}  // namespace

TEST(Stats, ANewDatabaseIsUnusedUntilStampedAndTheStampStays) {
  VenueFile fresh;
  auto conn = fresh.open();
  auto stats = storage::stats(conn, fresh.path());
  ASSERT_TRUE(stats) << stats.error().message;
  EXPECT_EQ(without_size(*stats), kEmpty);

  ASSERT_TRUE(storage::stamp_created(conn, "2026-03-01T09:00:00Z"));
  // A second stamp reports success but changes nothing, so stamping can be repeated without moving
  // the database's age.
  ASSERT_TRUE(storage::stamp_created(conn, "2027-01-01T00:00:00Z"));
  stats = storage::stats(conn, fresh.path());
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->age_basis, storage::AgeBasis::Created);
  EXPECT_EQ(stats->since, "2026-03-01T09:00:00Z");

  // A stamp wins even over an older first event.
  add_event(conn, 1, 1, "2026-02-01", "2026-02-01T10:00:00.000Z", "{}");
  stats = storage::stats(conn, fresh.path());
  EXPECT_EQ(storage::to_json(*stats)["ageBasis"], "created");
  EXPECT_EQ(storage::to_json(*stats)["since"], "2026-03-01T09:00:00Z");
}

TEST(Stats, APopulatedDatabaseIsCountedWithTheExactRecord) {
  VenueFile fresh;
  auto conn = fresh.open();
  // The payloads are 7, 2 and 7 bytes long, which gives the logBytes of 16.
  add_event(conn, 1, 1, "2026-03-01", "2026-03-01T10:00:00.000Z", R"({"a":1})");
  add_event(conn, 1, 2, "2026-03-02", "2026-03-02T11:00:00.000Z", "{}");
  // The last event written has the earliest business date. Business dates must therefore come from
  // the smallest and largest value, while lastEventAt follows the creation time.
  add_event(conn, 2, 1, "2026-02-28", "2026-03-03T08:00:00.000Z", "[1,2,3]");
  // One order for each status; open, sent and paid count as open, which gives 3 of 6. Images add
  // up to 10 + 4 + 6 = 20 bytes, a missing thumbnail adding nothing. The close queue counts the
  // bytes of both rows, 4 + 2 = 6, but only one of them as pending.
  conn.exec(R"sql(
INSERT INTO orders (id, business_date, order_type, channel, brand, status, opened_by_staff_id,
                    opened_at, created_at, updated_at)
SELECT 'o' || status, 'd', 'dine_in', 'dine_in', 'b', status, 's', 't', 't', 't'
  FROM (SELECT 'open' AS status UNION ALL SELECT 'sent' UNION ALL SELECT 'paid'
        UNION ALL SELECT 'closed' UNION ALL SELECT 'voided' UNION ALL SELECT 'written_off');
INSERT INTO tenders (id, order_id, business_date, method, amount_minor, staff_id, created_at)
VALUES ('t1', 'oclosed', 'd', 'cash', 100, 's', 't'), ('t2', 'oclosed', 'd', 'card', 50, 's', 't');
INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, opened_at,
                               opening_float_minor, closed_at)
VALUES ('r1', 'd', 'dev', 's', 't', 0, 't2'), ('r2', 'd', 'dev', 's', 't', 0, NULL);
INSERT INTO staff (id, name, role) VALUES ('s1', 'A', 'manager'), ('s2', 'B', 'server'),
                                          ('s3', 'C', 'server');
INSERT INTO device_registry (id, name, role, active) VALUES ('d1', 'Till', 'terminal', 1),
  ('d2', 'KDS', 'kds', 1), ('d3', 'Old', 'terminal', 0);
INSERT INTO image_cache (url, content_type, bytes, fetched_at, thumb_bytes, thumb_content_type)
VALUES ('https://img/1', 'image/jpeg', zeroblob(10), 't', zeroblob(4), 'image/jpeg'),
       ('https://img/2', 'image/png', zeroblob(6), 't', NULL, NULL);
INSERT INTO catalog_cache VALUES ('b', 'etag', '{"brands":[]}', 't');
INSERT INTO close_queue (business_date, payload, status) VALUES ('d1', 'abcd', 'pending'),
                                                               ('d2', 'xy', 'pushed');
INSERT INTO offline_commands (local_order_id, command, status, created_at)
VALUES ('o', '{}', 'pending', 't'), ('o', '{}', 'pending', 't'), ('o', '{}', 'replayed', 't');
INSERT INTO sync_state VALUES ('venue_epoch', '2'), ('schema.app_version', '0.9.1');
)sql");
  auto stats = storage::stats(conn, fresh.path());
  ASSERT_TRUE(stats) << stats.error().message;
  // No creation stamp exists here, so the age rests on the first event and says so with
  // first_activity.
  EXPECT_EQ(without_size(*stats),
            R"({"dbFile":"venue.db","size":"checked",)"
            R"("content":{"logBytes":16,"imagesBytes":20,"catalogBytes":13,"closeQueueBytes":6},)"
            R"("counts":{"events":3,"orders":6,"tenders":2,"registerSessions":2,"staff":3,)"
            R"("activeDevices":2,"cachedImages":2,"pendingCloses":1,"pendingOfflineCommands":2,)"
            R"("openOrders":3,"openRegisterSessions":1},"ageBasis":"first_activity",)"
            R"("since":"2026-03-01T10:00:00.000Z","lastEventAt":"2026-03-03T08:00:00.000Z",)"
            R"("firstBusinessDate":"2026-02-28","lastBusinessDate":"2026-03-02","epoch":2,)"
            R"("schemaAppVersion":"0.9.1"})");
  // While the connection is open its writes sit in the log beside the file.
  EXPECT_GT(stats->size.wal_bytes, 0);
  // The size part was cut out of the comparison above, so its keys and their order are checked
  // here. Doubled braces are how fmt writes a literal one.
  EXPECT_EQ(storage::to_json(*stats)["size"].dump(),
            fmt::format(R"({{"dbBytes":{},"walBytes":{},"totalBytes":{},"reclaimableBytes":{}}})",
                        stats->size.db_bytes, stats->size.wal_bytes, stats->size.total_bytes,
                        stats->size.reclaimable_bytes));

  // A database already in use is never stamped.
  ASSERT_TRUE(storage::stamp_created(conn, "2026-04-01T00:00:00Z"));
  // The call still succeeds although it writes nothing, so a caller cannot tell from its result
  // whether a stamp was set.
  EXPECT_EQ(support::one(conn, "SELECT COUNT(*) FROM sync_state WHERE key = 'db.created_at'"), "0");
}

TEST(Stats, FileSizesAndReclaimableSpace) {
  VenueFile fresh;
  const auto copy = fresh.dir() / "copy.db";
  {
    // The inner scope closes this connection before the copy is made. Copied earlier, the main
    // file could lack writes that were still in the log.
    auto conn = fresh.open();
    // 200 rows of 4000 hex characters each, enough that deleting them frees whole pages.
    conn.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
              "INSERT INTO close_queue (business_date, payload) "
              "SELECT 'd' || i, hex(randomblob(2000)) FROM n");
    conn.exec("DELETE FROM close_queue");
    auto stats = storage::stats(conn, fresh.path());
    ASSERT_TRUE(stats);
    EXPECT_GT(stats->size.reclaimable_bytes, 0);
    // Free space is counted in whole pages, so with pages of 4096 bytes there is never a
    // remainder.
    EXPECT_EQ(stats->size.reclaimable_bytes % 4096, 0);
    conn.exec("VACUUM");
    EXPECT_EQ(storage::stats(conn, fresh.path())->size.reclaimable_bytes, 0);
  }
  // Closed, the log is folded into the file and removed; a copy has none beside it.
  std::filesystem::copy_file(fresh.path(), copy);
  // The open connection belongs to the original file while the path names the copy, which shows
  // that name and byte sizes are taken from the path.
  auto conn = fresh.open();
  auto stats = storage::stats(conn, copy);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->db_file, "copy.db");
  EXPECT_EQ(stats->size.db_bytes, static_cast<std::int64_t>(std::filesystem::file_size(copy)));
  EXPECT_EQ(stats->size.wal_bytes, 0);
  EXPECT_EQ(stats->size.total_bytes, stats->size.db_bytes);

  // A path that cannot be examined counts no bytes and names no file.
  stats = storage::stats(conn, fresh.dir() / "gone" / "");
  // The path ends in a separator, so it has no file name part. A missing file is not an error: the
  // gathering succeeds with zeros.
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->db_file, "");
  EXPECT_EQ(stats->size.db_bytes, 0);
  EXPECT_EQ(stats->size.total_bytes, 0);
}

TEST(Stats, AFileNameThatIsNotUtf8IsShownWithReplacements) {
  // The byte E9 does not form valid UTF-8 before a space, while the four bytes after the space do
  // encode one character. Only the bad byte may be replaced, by the three bytes EF BF BD.
  VenueFile fresh("caf\xE9 \xF0\x9F\x8D\x95.db");
  auto conn = fresh.open();
  auto stats = storage::stats(conn, fresh.path());
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->db_file, "caf\xEF\xBF\xBD \xF0\x9F\x8D\x95.db");
  // By default the JSON library throws when it dumps text that is not valid UTF-8, so the name has
  // to be mended before it gets into the record.
  EXPECT_NO_THROW(storage::to_json(*stats).dump());
}

TEST(Stats, AFailingStatementEndsTheGathering) {
  VenueFile fresh;
  auto conn = fresh.open();
  // With one table gone a single count fails. The whole call then returns an error carrying
  // SQLite's own message, not a partly filled record.
  conn.exec("DROP TABLE tenders");
  auto stats = storage::stats(conn, fresh.path());
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().message, "no such table: tenders");
}

TEST(Stats, ClearedHistoryJson) {
  // The values are given by position, so this also ties the field order to events, orders and
  // epoch: swapping two fields would change the text.
  EXPECT_EQ(storage::to_json(storage::ClearedHistory{120, 15, 3}).dump(),
            R"({"events":120,"orders":15,"newEpoch":3})");
}
