// Rebuilding the read tables from the log gives what live application gave, reports what it had
// to skip, and leaves everything as it was when it fails.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "projection/rebuild.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::projection {
namespace {

using support::Json;
using support::LiveLog;

struct Rebuild : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  LiveLog log{conn};

  // A day of the time clock, labels and the kiosk, with replacements and deletions in it.
  void store_fixture_day() {
    log.add("timeclock.clocked_in",
            {{"shiftId", "s1"}, {"staffId", "ana"}, {"staffName", "Ana"}, {"actorStaffId", "ana"},
             {"deviceId", "t1"}, {"at", "2025-03-01T08:00:00.000Z"}, {"businessDate", "2025-03-01"}});
    log.add("kiosk.paused", {{"reason", "rush"}, {"byStaffId", "m"}});
    log.add("shelf_label.bound", {{"connectionId", "c"}, {"code", "L1"}, {"brand", "b"},
                                  {"itemId", "i1"}, {"actorStaffId", "m"}});
    log.add("shelf_label.bound", {{"connectionId", "c"}, {"code", "L2"}, {"brand", "b"},
                                  {"itemId", "i2"}, {"actorStaffId", "m"}});
    log.add("shelf_label.unbound", {{"connectionId", "c"}, {"code", "L1"}});
    log.add("config.updated", Json::object());
    log.add("timeclock.clocked_out",
            {{"shiftId", "s1"}, {"staffId", "ana"}, {"actorStaffId", "ana"}, {"deviceId", "t2"},
             {"at", "2025-03-01T16:00:00.000Z"}, {"minutes", 480}});
    log.add("price_label.printed",
            {{"how", "printed"},
             {"labels", {{{"brand", "b"}, {"itemId", "i2"}, {"layoutId", "l"}, {"key", "k"},
                          {"name", "Bun"}, {"priceMinor", 120}, {"barcode", "4006381333931"},
                          {"copies", 2}}}},
             {"actorStaffId", "m"}});
    log.add("timeclock.shift_added",
            {{"shiftId", "s2"}, {"staffId", "bo"}, {"staffName", "Bo"}, {"actorStaffId", "m"},
             {"deviceId", "o"}, {"in", "2025-03-01T09:00:00.000Z"},
             {"out", "2025-03-01T10:00:00.000Z"}, {"businessDate", "2025-03-01"}, {"reason", "r"}});
    log.add("timeclock.shift_voided", {{"shiftId", "s2"}, {"staffId", "bo"},
                                       {"actorStaffId", "m"}, {"deviceId", "o"}, {"reason", "dup"}});
    log.add("kiosk.resumed", {{"byStaffId", "m"}});
  }
};

TEST_F(Rebuild, GivesTheSameTablesAsLiveApplication) {
  store_fixture_day();
  const auto live = support::projected_rows(conn);
  venue.add_staff({"ana", "Ana", "waiter"});

  auto report = rebuild(conn);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(*report, (RebuildReport{11, 0, {}}));
  EXPECT_EQ(support::projected_rows(conn), live);
  // Tables that are not projected keep their rows.
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM staff"), "1");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM order_events"), "11");

  // Read tables that drifted from the log are brought back to it.
  conn.exec("DELETE FROM shifts WHERE id = 's1'");
  conn.exec("INSERT OR REPLACE INTO kiosk_pause VALUES (1, 1, 'stale', 'x', 'y')");
  ASSERT_TRUE(rebuild(conn));
  EXPECT_EQ(support::projected_rows(conn), live);
}

TEST_F(Rebuild, AnEmptyLogEmptiesTheTables) {
  conn.exec("INSERT INTO kiosk_pause VALUES (1, 1, NULL, 'x', 'y')");
  auto report = rebuild(conn);
  ASSERT_TRUE(report);
  EXPECT_EQ(records::to_text(*report), R"({"applied":0,"skipped":0,"skippedByType":[]})");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM kiosk_pause"), "0");
}

TEST_F(Rebuild, ReportsSkippedEventsByKindWithTheFirstReason) {
  util::LogCapture capture;
  Json clock_out = {{"shiftId", "s1"}, {"staffId", "a"}, {"actorStaffId", "a"},
                    {"deviceId", "d"}, {"at", "2025-03-01T10:00:00.000Z"}};
  // Logs that the projection would refuse now: stored as written by an older, looser writer.
  log.insert(log.next("timeclock.clocked_out", clock_out), clock_out.dump());
  log.insert(log.next("kiosk.paused", nullptr), "{not json");
  log.insert(log.next("timeclock.clocked_out", nullptr), R"({"shiftId": 5})");
  log.insert(log.next("drawer.opened", nullptr), "{not json");
  log.insert(log.next("Kiosk.Paused", nullptr), "{}");
  log.insert(log.next("timeclock.clocked_out", nullptr), "[]");
  log.add("kiosk.paused", {{"byStaffId", "m"}});

  auto report = rebuild(conn);
  ASSERT_TRUE(report) << report.error().display();
  const std::string first_reason =
      "bad payload for timeclock.clocked_out (epoch 1, seq 1): missing field `minutes`";
  const std::string kiosk_reason =
      "bad payload for kiosk.paused (epoch 1, seq 2): invalid type: null, expected struct "
      "KioskPauseChangedPayload";
  EXPECT_EQ(*report, (RebuildReport{3, 4,
                                    {{"timeclock.clocked_out", 3, first_reason},
                                     {"kiosk.paused", 1, kiosk_reason}}}));
  auto warnings = capture.messages("corvanto_pos_core::projection");
  ASSERT_GE(warnings.size(), 5u);
  EXPECT_EQ(warnings[0], "rebuild: skipping unreadable event \u2014 " + first_reason);
  EXPECT_EQ(warnings[1], "rebuild: skipping unreadable event \u2014 " + kiosk_reason);
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return w.starts_with("rebuild: skipping"); }),
            4);
  EXPECT_EQ(support::one(conn, "SELECT paused FROM kiosk_pause"), "1");
  EXPECT_EQ(records::to_json(*report)["skippedByType"][0],
            (Json{{"count", 3}, {"eventType", "timeclock.clocked_out"}, {"reason", first_reason}}));
}

// Stored texts that the value parser reads more loosely than the strict text reader: each must
// give what live application of its parsed value gave.
TEST_F(Rebuild, ReadsLooseStoredTextsAsTheirParsedValues) {
  auto clock_in = [](const std::string& shift, const std::string& name_member) {
    return R"({"shiftId":")" + shift + R"(","staffId":"ana",)" + name_member +
           R"(,"actorStaffId":"ana","deviceId":"t1","at":"2025-03-01T08:00:00.000Z",)"
           R"("businessDate":"2025-03-01"})";
  };
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"timeclock.clocked_in", clock_in("s1", R"("staffName":"first","staffName":"last")")},
      {"timeclock.clocked_in", "\xEF\xBB\xBF" + clock_in("s2", R"("staffName":"Bom")")},
      {"timeclock.clocked_in",
       clock_in("s3", R"("staffName":"caf\u00e9 \/ \ud83d\ude00 \"q\"")")},
      {"timeclock.clocked_in", clock_in("s4", R"( "staffName" : "Spaced" )")},
      {"timeclock.clocked_out",
       R"({"shiftId":"s4","staffId":"ana","actorStaffId":"ana","deviceId":"t2",)"
       R"("at":"2025-03-01T16:00:00.000Z","minutes":-0})"},
  };
  for (const auto& [type, text] : texts) {
    auto stored = log.store(log.next(type, Json::parse(text)), text);
    ASSERT_TRUE(stored) << text << ": " << stored.error().display();
  }
  const auto live = support::projected_rows(conn);
  EXPECT_EQ(support::one(conn, "SELECT staff_name FROM shifts WHERE id = 's1'"), "last");

  auto report = rebuild(conn);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(*report, (RebuildReport{texts.size(), 0, {}}));
  EXPECT_EQ(support::projected_rows(conn), live);
}

// Rows stored out of log order (a replica's late arrivals) are still applied by (epoch, seq).
TEST_F(Rebuild, AppliesTheLogInEpochAndSeqOrderWhateverOrderItWasStoredIn) {
  auto paused = log.next("kiosk.paused", {{"reason", "rush"}, {"byStaffId", "m"}});
  auto resumed = log.next("kiosk.resumed", {{"byStaffId", "m"}});
  auto later_epoch = log.next("kiosk.paused", {{"reason", "epoch two"}, {"byStaffId", "m"}});
  later_epoch.epoch = 2;
  later_epoch.seq = 1;
  for (const auto* e : {&later_epoch, &resumed, &paused}) log.insert(*e, e->payload.dump());

  auto report = rebuild(conn);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->applied, 3u);
  EXPECT_EQ(support::one(conn, "SELECT paused || ' ' || reason FROM kiosk_pause"), "1 epoch two");

  // Of two rows that cannot be read, the one first in the log is named.
  conn.exec("UPDATE order_events SET payload = X'00' WHERE epoch = 2");
  conn.exec("UPDATE order_events SET created_at = X'01' WHERE epoch = 1 AND seq = 2");
  auto failed = rebuild(conn);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "db: Invalid column type Blob at index: 9, name: created_at");
}

TEST_F(Rebuild, AFailingStatementRollsEverythingBack) {
  store_fixture_day();
  const auto before = support::projected_rows(conn);
  conn.exec("CREATE TRIGGER refuse BEFORE INSERT ON shifts WHEN NEW.id = 's2' BEGIN "
            "SELECT RAISE(ABORT, 'refused by trigger'); END");
  auto report = rebuild(conn);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(), "db: refused by trigger");
  EXPECT_EQ(support::projected_rows(conn), before);
  EXPECT_FALSE(conn.getHandle() == nullptr);
  EXPECT_EQ(sqlite3_get_autocommit(conn.getHandle()), 1);  // no transaction left open
}

// Indexes only the screens read, and the wide index of an order's lines (a narrow stand-in serves
// the arms meanwhile), are set aside while the log is replayed and made again at the end, as they
// were, with no stand-in left, also when the rebuild fails.
TEST_F(Rebuild, TheIndexesItSetsAsideAreMadeAgainAsTheyWere) {
  store_fixture_day();
  const auto indexes =
      support::rows(conn, "SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name");
  ASSERT_TRUE(rebuild(conn));
  EXPECT_EQ(support::rows(conn, "SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                                "ORDER BY name"),
            indexes);
  EXPECT_EQ(support::one(conn, "SELECT sql FROM sqlite_master WHERE name = 'idx_orders_open'"),
            "CREATE INDEX idx_orders_open ON orders (business_date, opened_at) "
            "WHERE status = 'open'");
  EXPECT_EQ(support::one(conn, "SELECT sql FROM sqlite_master WHERE name = 'idx_order_items_order'"),
            "CREATE INDEX idx_order_items_order ON order_items (order_id, status, line_total_minor, id)");

  conn.exec("CREATE TRIGGER refuse BEFORE INSERT ON shifts BEGIN SELECT RAISE(ABORT, 'no'); END");
  ASSERT_FALSE(rebuild(conn));
  EXPECT_EQ(support::rows(conn, "SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                                "ORDER BY name"),
            indexes);
}

// The sums kept by triggers are counted once at the end; the triggers are back afterwards, as
// they were, so the next write moves the sums again.
TEST_F(Rebuild, TheTriggersItSetsAsideAreMadeAgainAsTheyWere) {
  const std::string triggers = "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name";
  const auto before = support::rows(conn, triggers);
  ASSERT_GE(before.size(), 20u);
  ASSERT_TRUE(rebuild(conn));
  EXPECT_EQ(support::rows(conn, triggers), before);
  conn.exec("PRAGMA foreign_keys = OFF");
  conn.exec("INSERT INTO tenders (id, order_id, business_date, method, amount_minor, tip_minor, "
            "staff_id, created_at) VALUES ('t', 'o', '2025-03-01', 'card', 700, 0, 's', 'x')");
  EXPECT_EQ(support::one(conn, "SELECT payments_minor FROM grand_totals"), "700");
}

TEST_F(Rebuild, ARowOfTheWrongTypeStopsTheRebuild) {
  store_fixture_day();
  const auto before = support::projected_rows(conn);
  conn.exec("UPDATE order_events SET payload = X'00' WHERE seq = 3");
  auto report = rebuild(conn);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(), "db: Invalid column type Blob at index: 8, name: payload");
  EXPECT_EQ(support::projected_rows(conn), before);
}

// A promoted master's log holds only what streamed after its snapshot: replaying it would empty
// every table the snapshot filled.
TEST_F(Rebuild, RefusedOnALogThatStartsAtASnapshot) {
  store_fixture_day();
  const auto before = support::projected_rows(conn);
  conn.exec("INSERT INTO sync_state (key, value) VALUES ('log.baseline', '3:40')");
  auto report = rebuild(conn);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(), "db: this venue's log starts at a snapshot");
  EXPECT_EQ(support::projected_rows(conn), before);
  conn.exec("DELETE FROM sync_state WHERE key = 'log.baseline'");
  EXPECT_TRUE(rebuild(conn)) << "a log from the venue's beginning is rebuilt";
}

TEST_F(Rebuild, RefusedWhenATransactionIsAlreadyOpen) {
  conn.exec("BEGIN");
  auto report = rebuild(conn);
  ASSERT_FALSE(report);
  EXPECT_TRUE(std::holds_alternative<ProjectionError::Db>(report.error().cause));
  conn.exec("ROLLBACK");
}

// The tables a rebuild leaves as they are: the log itself and what is not made from it, and the
// two label tables whose replay replaces by key. Every other table is a projection, so one added
// later is emptied by the test below unless it is named here.
const std::set<std::string> kTablesNotProjected = {
    "arriving_orders",      "b2b_account_answers",  "b2b_document_history", "b2b_documents",
    "catalog_barcodes",     "catalog_cache",        "catalog_items",        "close_queue",
    "command_digests",      "device_registry",      "email_outbox",         "email_outbox_attachments",
    "image_cache",
    "offline_commands",     "order_events",         "price_labels_printed", "shelf_label_bindings",
    "staff",                "sync_state",           "venue_config",
};

// Adds one row with a value in every column, whatever the table's constraints say; the caller
// has switched foreign keys and CHECK constraints off.
void plant_stray_row(SQLite::Database& conn, const std::string& table) {
  std::vector<std::string> names, values;
  for (auto& column : support::rows(conn, "SELECT name, upper(type) FROM pragma_table_info('" +
                                              table + "') ORDER BY cid")) {
    names.push_back(column[0]);
    values.push_back(column[1].starts_with("INT") ? "424242"
                     : column[1] == "BLOB"         ? "X'00'"
                                                   : "'stray'");
  }
  conn.exec(fmt::format("INSERT INTO {} ({}) VALUES ({})", table, fmt::join(names, ", "),
                        fmt::join(values, ", ")));
}

std::vector<std::string> table_names(SQLite::Database& conn) {
  std::vector<std::string> names;
  // The customer list's search index follows the customers table by its triggers.
  for (auto& row : support::rows(conn, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'customer_search%' "
                                       "ORDER BY name"))
    names.push_back(row[0]);
  return names;
}

TEST(ClearProjections, ARebuildFromAnEmptyLogEmptiesEveryProjectedTable) {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  conn.exec("PRAGMA foreign_keys = OFF");
  conn.exec("PRAGMA ignore_check_constraints = ON");
  std::map<std::string, std::string> kept_counts;
  for (const auto& table : table_names(conn)) {
    if (table == "order_events") continue;  // the log stays empty
    // Their rows follow the rows of the others.
    if (table == "grand_totals" || table == "order_number_counts") continue;
    plant_stray_row(conn, table);
    if (kTablesNotProjected.contains(table))
      kept_counts[table] = support::one(conn, "SELECT count(*) FROM " + table);
    else
      ASSERT_EQ(support::one(conn, "SELECT count(*) FROM " + table), "1") << table;
  }
  ASSERT_EQ(kept_counts.size(), kTablesNotProjected.size() - 1) << "a kept table is gone";

  auto report = rebuild(conn);
  ASSERT_TRUE(report) << report.error().display();
  // The stray money rows went out one by one and took what they added with them.
  EXPECT_EQ(support::one(conn, "SELECT payments_minor || '/' || refunds_minor || '/' || "
                               "moved_minor FROM grand_totals"),
            "0/0/0");
  EXPECT_EQ(support::one(conn, "SELECT group_concat(business_date || '=' || numbered) "
                               "FROM order_number_counts"),
            "stray=0");
  for (const auto& table : table_names(conn)) {
    if (table == "grand_totals" || table == "order_number_counts") continue;
    auto kept = kept_counts.find(table);
    EXPECT_EQ(support::one(conn, "SELECT count(*) FROM " + table),
              kept == kept_counts.end() ? "0" : kept->second)
        << table;
  }
}

TEST(ClearProjections, EmptiesTheListedTablesOnly) {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  EXPECT_EQ(kProjectedTables.size(), 43u);
  conn.exec("INSERT INTO kiosk_pause VALUES (1, 1, NULL, 'x', 'y')");
  conn.exec("INSERT INTO shelf_label_bindings (connection_id, code, brand, item_id, bound_at, "
            "bound_by_staff_id) VALUES ('c', 'L', 'b', 'i', 't', 's')");
  ASSERT_TRUE(clear_projections(conn));
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM kiosk_pause"), "0");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM shelf_label_bindings"), "1");
}

}  // namespace
}  // namespace corvanto::projection
