// Clearing the trading history, emptying a venue's setup, the training copy, compaction, and the
// inventory and report that go with the destructive acts.
#include <gtest/gtest.h>

#include "config/rows.hpp"
#include "projection/rebuild.hpp"
#include "storage/clear.hpp"
#include "storage/outstanding.hpp"
#include "support/venue.hpp"
#include "support/trading.hpp"

namespace storage_test {

using namespace corvanto;
using support::one;
using support::add_events;
using support::add_orders;
using support::add_tender;
using support::set_epoch;

// A table name cannot be bound as a parameter, so it is quoted by hand: an inner double quote is
// doubled, turning odd"name into "odd""name". Without this the setup reset test could not count
// its oddly named table.
std::int64_t count(SQLite::Database& conn, const std::string& table) {
  std::string quoted;
  for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return conn.execAndGet("SELECT count(*) FROM \"" + quoted + "\"").getInt64();
}

// Every test gets its own venue database, which matters here because the calls under test empty
// tables, raise the epoch and compact the file.
struct Clearing : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
};

TEST_F(Clearing, TheHistoryGoesTheSetupStaysAndTheEpochRises) {
  venue.add_staff({"boss", "Boss", "owner"});
  conn.exec("INSERT INTO venue_config (key, value) VALUES ('venue.name', '\"Corner\"')");
  conn.exec("INSERT INTO device_registry (id, name, role, active) VALUES ('t1', 'Till', 'terminal', 1)");
  add_events(conn, 120);
  add_orders(conn, 30);
  add_tender(conn, "t1");
  conn.exec("INSERT INTO close_queue (business_date, payload) VALUES ('2026-01-01', '{}')");
  conn.exec("INSERT INTO offline_commands (local_order_id, command, created_at) VALUES ('l', '{}', 'x')");
  // The replica position shares sync_state with the epoch, so that table cannot simply be emptied
  // or left alone: this row has to go while venue_epoch stays and rises from 2 to 3.
  conn.exec("INSERT INTO sync_state (key, value) VALUES ('replica_cursor', '9')");
  set_epoch(conn, 2);
  // A snapshot of what must survive: the number of staff, the config keys and the device ids. It
  // is taken before and after the clearing and compared whole, so a row lost or added in these
  // tables shows up.
  const auto setup = [&] {
    return support::rows(conn, "SELECT 'staff', count(*) FROM staff UNION ALL SELECT 'config', group_concat(key) "
                               "FROM venue_config UNION ALL SELECT 'devices', group_concat(id) FROM device_registry");
  };
  const auto before = setup();

  // The caller passes in the list of projected tables. The result reports the rows removed, 120
  // events and 30 orders, together with the epoch now in force.
  auto cleared = storage::clear_trading_history(conn, projection::kProjectedTables);
  ASSERT_TRUE(cleared) << cleared.error().message;
  EXPECT_EQ(cleared->events, 120);
  EXPECT_EQ(cleared->orders, 30);
  EXPECT_EQ(cleared->new_epoch, 3);
  for (const char* table : {"order_events", "orders", "tenders", "close_queue", "offline_commands"})
    EXPECT_EQ(count(conn, table), 0) << table;
  EXPECT_EQ(one(conn, "SELECT value FROM sync_state WHERE key = 'venue_epoch'"), "3");
  EXPECT_EQ(one(conn, "SELECT count(*) FROM sync_state WHERE key = 'replica_cursor'"), "0");
  EXPECT_EQ(setup(), before);

  // A second clearing finds nothing and still raises the epoch.
  auto again = storage::clear_trading_history(conn, projection::kProjectedTables);
  // Success with zero events shows that an empty history is not an error. The epoch still goes
  // from 3 to 4, so two clearings never share a number.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->events, 0);
  EXPECT_EQ(again->new_epoch, 4);
}

TEST_F(Clearing, AFailureLeavesEverythingAsItWas) {
  add_events(conn, 3);
  add_orders(conn, 2);
  // The missing table stands behind a real one, so any rows already deleted from orders when the
  // second name fails must come back. Checking order_events as well shows that the whole act is
  // undone, not just one table.
  const std::vector<std::string> tables = {"orders", "no_such_table"};
  ASSERT_FALSE(storage::clear_trading_history(conn, tables));
  EXPECT_EQ(count(conn, "orders"), 2);
  EXPECT_EQ(count(conn, "order_events"), 3);
}

TEST_F(Clearing, ASetupResetEmptiesEveryTableButTheCreationStampAndRaisesTheEpoch) {
  venue.add_staff({"boss", "Boss", "owner"});
  add_events(conn, 4);
  add_orders(conn, 2);
  conn.exec("INSERT INTO device_registry (id, name, role, active) VALUES ('t1', 'Till', 'terminal', 1)");
  // Two stamps that look alike but fare differently: the creation time outlives the reset, while
  // the app version is dropped with the other keys.
  conn.exec("INSERT INTO sync_state (key, value) VALUES ('db.created_at', '2026-01-01T00:00:00Z')");
  conn.exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('schema.app_version', '0.7.0')");
  set_epoch(conn, 4);
  // A table whose name needs quoting is emptied like any other.
  conn.exec("CREATE TABLE \"odd\"\"name\" (x)");
  conn.exec("INSERT INTO \"odd\"\"name\" VALUES (1)");

  ASSERT_TRUE(storage::reset_venue_setup(conn));
  // The tables are read from the database itself, so one added to the schema later is checked
  // without touching this test. SQLite's own tables are skipped, and sync_state is left out
  // because it keeps two rows, compared next.
  for (const auto& row : support::rows(conn, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = "
                                             "'table' AND name NOT LIKE 'sqlite_%' AND name <> 'sync_state'"))
    EXPECT_EQ(count(conn, row[0]), 0) << row[0];
  // The full content of sync_state is compared, so a leftover key fails the test too. The epoch
  // has gone from 4 to 5 and was not started again.
  EXPECT_EQ(support::rows(conn, "SELECT key, value FROM sync_state ORDER BY key"),
            (support::Rows{{"db.created_at", "2026-01-01T00:00:00Z"}, {"venue_epoch", "5"}}));
}

TEST_F(Clearing, TheTrainingCopyRunsCutOffFromEverythingOutside) {
  // Three fates in one insert: lan.enabled must be switched to false, both backup keys must
  // disappear, and venue.name must stay untouched.
  conn.exec("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('lan.enabled', 'true'), "
            "('backup.offsite.path', '\"/mnt\"'), ('backup.schedule', '\"daily\"'), ('venue.name', '\"Corner\"')");
  // A mail waiting to go out would leave from the copy as well, so the outbox has to end up empty.
  conn.exec("INSERT INTO email_outbox (id, idempotency_key, kind, recipient, language, message, requested_by, "
            "requested_at) VALUES ('m', 'k', 'receipt', 'a@b', 'en', '{}', 'boss', 'x')");
  add_events(conn, 5);
  set_epoch(conn, 7);

  auto cleared = storage::prepare_training_copy(conn, projection::kProjectedTables, config::kTrainingSettings);
  ASSERT_TRUE(cleared) << cleared.error().message;
  EXPECT_EQ(cleared->new_epoch, 8);
  // Everything but the venue name is compared, in key order, so a setting added to or taken from
  // kTrainingSettings needs the same change here. Values are JSON text, which is why the string
  // none carries its own quotes.
  EXPECT_EQ(support::rows(conn, "SELECT key, value FROM venue_config WHERE key <> 'venue.name' ORDER BY key"),
            (support::Rows{{"agent.enabled", "false"},
                           {"b2b.enabled", "false"},
                           {"cameras.enabled", "false"},
                           {"email.enabled", "false"},
                           {"fiscal.path", "\"none\""},
                           {"intake.enabled", "false"},
                           {"kiosk.enabled", "false"},
                           {"lan.advertise", "false"},
                           {"lan.enabled", "false"},
                           {"payments.terminals", "[]"},
                           {"shelfLabels.enabled", "false"},
                           {"telemetry.enabled", "false"},
                           {"updates.autoCheck", "false"}}));
  EXPECT_EQ(one(conn, "SELECT value FROM venue_config WHERE key = 'venue.name'"), "\"Corner\"");
  for (const char* table : {"email_outbox", "b2b_documents", "b2b_account_answers", "order_events"})
    EXPECT_EQ(count(conn, table), 0) << table;
}

TEST_F(Clearing, CompactionGivesTheFreePagesBack) {
  conn.exec("CREATE TABLE filler (x BLOB)");
  // About 800,000 bytes of random blobs are written and then deleted. SQLite keeps the emptied
  // pages inside the file for reuse, so they count as reclaimable until compaction returns them.
  for (int i = 0; i < 200; ++i) conn.exec("INSERT INTO filler VALUES (randomblob(4000))");
  conn.exec("DELETE FROM filler");
  EXPECT_GT(storage::stats(conn, venue.path())->size.reclaimable_bytes, 0);
  ASSERT_TRUE(storage::compact(conn));
  EXPECT_EQ(storage::stats(conn, venue.path())->size.reclaimable_bytes, 0);
}

// --- The inventory and the report --------------------------------------------------------------

TEST_F(Clearing, TheInventoryCountsOnlyWhatIsUnfinished) {
  add_orders(conn, 2, "closed");
  add_orders(conn, 1, "open", 10);
  add_orders(conn, 1, "voided", 20);
  // The later date goes in first, so the expected list proves that the dates are sorted. Rows
  // without a status count as pending; the accepted one does not.
  conn.exec("INSERT INTO close_queue (business_date, payload) VALUES ('2026-01-02', '{}'), ('2026-01-01', '{}')");
  conn.exec("INSERT INTO close_queue (business_date, payload, status) VALUES ('2025-12-31', '{}', 'accepted')");
  // Only the pending command counts, as a replayed one has already been dealt with.
  conn.exec("INSERT INTO offline_commands (local_order_id, command, created_at, status) VALUES "
            "('a', '{}', 'x', 'pending'), ('b', '{}', 'x', 'replayed')");
  auto o = storage::outstanding(conn);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->pending_close_dates, (std::vector<std::string>{"2026-01-01", "2026-01-02"}));
  EXPECT_EQ(o->pending_closes, 2);
  EXPECT_EQ(o->pending_offline_commands, 1);
  EXPECT_EQ(o->open_orders, 1);
  EXPECT_EQ(o->open_register_sessions, 0);
}

// The report is rendered from plain structs, so no database is needed. Its figures have to be
// gathered before the deletion, since it tells what was there, and it shows the epoch as the old
// number and that number plus one.
TEST(ResetReport, ASettledVenue) {
  storage::DatabaseStats stats;
  stats.db_file = "corvanto.db";
  stats.counts.events = 12;
  stats.counts.orders = 3;
  stats.counts.tenders = 4;
  stats.counts.register_sessions = 1;
  stats.first_business_date = "2026-01-01";
  stats.last_business_date = "2026-02-28";
  // The reason is only a space and a tab, which counts as none given. An Outstanding with nothing
  // set turns the unfinished part into a single line instead of a list.
  EXPECT_EQ(storage::render_reset_report("Clear trading history", "2026-03-14T21:07:45Z", "0.7.0", "boss", " \t",
                                         stats, storage::Outstanding{}),
            "CORVANTO RESET REPORT\n"
            "Action:      Clear trading history\n"
            "Performed:   2026-03-14T21:07:45Z by staff boss\n"
            "App version: 0.7.0\n"
            "Database:    corvanto.db (epoch 0 \u2192 1)\n"
            "\n"
            "WHAT WAS DELETED\n"
            "12 event(s), 3 order(s), 4 tender(s), 1 register session(s).\n"
            "Business dates 2026-01-01 \u2026 2026-02-28.\n"
            "\n"
            "UNFINISHED AT THE TIME\n"
            "Nothing \u2014 the venue was settled and closed.\n"
            "\n"
            "REASON GIVEN\n"
            "(none required)\n"
            "\n"
            "The backup taken immediately before this reset sits beside this file.\n"
            "Restore it from Settings \u2192 This database, or replace the database file by hand.\n");
}

TEST(ResetReport, UnfinishedWorkListsOnlyItsCountsInTheirOrder) {
  storage::DatabaseStats stats;
  stats.db_file = "replica.db";
  stats.epoch = 4;
  stats.first_business_date = "2026-01-01";  // no last date: no range
  storage::Outstanding o;
  // The dates are printed behind their count, joined by commas. Pending offline commands and open
  // orders stay at zero and must therefore get no line of their own.
  o.pending_close_dates = {"2026-01-01", "2026-01-02"};
  o.pending_closes = 2;
  o.open_register_sessions = 1;
  const std::string report =
      storage::render_reset_report("Erase this terminal", "t", "v", "s", "  moving venue ", stats, o);
  EXPECT_NE(report.find("Database:    replica.db (epoch 4 \u2192 5)\n"), std::string::npos);
  EXPECT_NE(report.find("No business dates recorded.\n"), std::string::npos);
  // One unbroken search text from the heading to the reason, so a stray line for a zero count or a
  // change of order would break the match. The reason is also trimmed: the spaces around moving
  // venue are gone.
  EXPECT_NE(report.find("UNFINISHED AT THE TIME \u2014 this is what the reason below was given for\n"
                        "\u2022 2 day-end close(s) never accepted by the backoffice: 2026-01-01, 2026-01-02\n"
                        "\u2022 1 register session(s) never counted\n"
                        "\n"
                        "REASON GIVEN\n"
                        "moving venue\n"),
            std::string::npos)
      << report;
}

}  // namespace storage_test
