// The replica against a real master: the device server on 127.0.0.1 with its TLS identity, the
// replica's own database, the LAN client pinned to the master's certificate.
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <fstream>
#include <map>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "db/db.hpp"
#include "offline/buffer.hpp"
#include "offline/replay.hpp"
#include "offline/submit.hpp"
#include "replica/promotion.hpp"
#include "replica/replica.hpp"
#include "replica/session.hpp"
#include "replica/staged.hpp"
#include "engine/kiosk/kiosk.hpp"
#include "engine/reference/reference.hpp"
#include "support/rows.hpp"
#include "support/trading.hpp"
#include "server/lan_fixture.hpp"
#include "support/files.hpp"

namespace {

using namespace corvanto;
using namespace std::chrono_literals;
using lan_test::LanTest;
using replica::LinkWord;
using records::Json;

std::unique_ptr<SQLite::Database> fresh_db(const std::filesystem::path& path) {
  auto conn = db::open(path);
  if (!conn) throw std::runtime_error(conn.error().message);
  return std::make_unique<SQLite::Database>(std::move(*conn));
}

records::Event event_at(std::int64_t epoch, std::int64_t seq, std::string type = "test.happened") {
  records::Event e;
  e.epoch = epoch;
  e.seq = seq;
  e.event_id = "ev-" + std::to_string(epoch) + "-" + std::to_string(seq);
  e.command_id = "cmd-" + std::to_string(seq);
  e.type = std::move(type);
  e.business_date = "2026-01-01";
  e.payload = Json{{"b", 1}, {"a", 2}};
  e.created_at = "2026-01-01T10:00:00.000Z";
  return e;
}

std::int64_t count(SQLite::Database& conn, const std::string& sql) {
  SQLite::Statement st(conn, sql);
  st.executeStep();
  return st.getColumn(0).getInt64();
}

std::string text(SQLite::Database& conn, const std::string& sql) {
  SQLite::Statement st(conn, sql);
  if (!st.executeStep()) return "<none>";
  return st.getColumn(0).isNull() ? "<null>" : st.getColumn(0).getString();
}

TEST(ReplicaCursor, ReadsOnlyTwoPlainIntegers) {
  struct Case {
    const char* stored;
    std::int64_t epoch, seq;
  };
  for (const auto& c : {Case{"3:1042", 3, 1042}, Case{"7", 0, 0}, Case{"a:b", 0, 0}, Case{"5:", 0, 0},
                        Case{":9", 0, 0}, Case{"+5:-2", 5, -2}, Case{"1: 2", 0, 0}})
    EXPECT_EQ(replica::parse_cursor(c.stored), (std::pair{c.epoch, c.seq})) << c.stored;
}

class ReplicaStore : public ::testing::Test {
 protected:
  replica::Replica open() {
    auto r = replica::Replica::open(fresh_db(dir.path() / "replica.db"));
    if (!r) throw std::runtime_error(r.error().display());
    return std::move(*r);
  }
  support::TempDir dir;
};

TEST_F(ReplicaStore, AppliesOnlyTheNextEventOfItsEpoch) {
  auto r = open();
  auto gap = r.apply(event_at(1, 1));
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error().display(), "gap: expected (epoch 0, seq 1), got (epoch 1, seq 1) — re-sync required");
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{3, 10, {}}));
  for (auto [epoch, seq] : {std::pair{3, 12}, {3, 10}, {4, 1}}) {
    auto refused = r.apply(event_at(epoch, seq));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, replica::ReplicaError::Kind::Gap);
    EXPECT_EQ(refused.error().expected_seq, 11);
  }
  ASSERT_TRUE(r.apply(event_at(3, 11)));
  EXPECT_EQ(text(r.conn(), "SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "3:11");
  EXPECT_EQ(text(r.conn(), "SELECT payload FROM order_events WHERE seq = 11"), R"({"a":2,"b":1})");
  EXPECT_EQ(text(r.conn(), "SELECT actor_staff_id || '|' || device_id FROM order_events WHERE seq = 11"), "|");

  // Reopened, the store starts from the persisted cursor.
  auto again = replica::Replica::open(fresh_db(dir.path() / "replica.db"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->epoch(), 3);
  EXPECT_EQ(again->seq(), 11);
}

TEST_F(ReplicaStore, KeepsWhoActedWhenTheFrameNamesThem) {
  auto r = open();
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{1, 0, {}}));
  auto e = event_at(1, 1);
  e.actor_staff_id = "s-1";
  e.device_id = "till-2";
  ASSERT_TRUE(r.apply(e));
  EXPECT_EQ(text(r.conn(), "SELECT actor_staff_id || '|' || device_id FROM order_events"), "s-1|till-2");
}

// A cursor moved back within its epoch (a resync to an older snapshot) must not leave the events
// above it stored: they come again and would fail their insert on every session.
TEST_F(ReplicaStore, SnapshotForgetsLocalEventsAboveItsPosition) {
  auto r = open();
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{5, 0, {}}));
  for (int s = 1; s <= 3; ++s) ASSERT_TRUE(r.apply(event_at(5, s)));
  ASSERT_TRUE(r.apply(event_at(5, 4)));
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{5, 1, {}}));
  EXPECT_EQ(count(r.conn(), "SELECT COUNT(*) FROM order_events"), 1);
  auto again = r.apply(event_at(5, 2));
  EXPECT_TRUE(again) << again.error().display();
}

// Promotion makes the copy the venue database of the next epoch, this device its one active
// master, and notes where its log begins.
TEST_F(ReplicaStore, PromotionStartsTheNextEpochWithThisDeviceTheOneMaster) {
  auto r = open();
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{4, 9, {}}));
  r.conn().exec("INSERT INTO device_registry (id, name, role, lan_token_hash, active) VALUES "
                "('old', 'Back office', 'master', 'h1', 1), ('me', 'Bar', 'terminal', 'h2', 1), "
                "('other', 'Patio', 'terminal', 'h3', 1)");
  r.conn().exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('master_device_id', 'old')");
  auto promoted = replica::promote(r.conn(), r.epoch(), r.seq(), std::string("me"));
  ASSERT_TRUE(promoted) << promoted.error().message;
  EXPECT_EQ(*promoted, 5);
  EXPECT_EQ(text(r.conn(), "SELECT value FROM sync_state WHERE key = 'venue_epoch'"), "5");
  EXPECT_EQ(text(r.conn(), "SELECT value FROM sync_state WHERE key = 'log.baseline'"), "4:9");
  EXPECT_EQ(text(r.conn(), "SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "4:9") << "left in place";
  EXPECT_EQ(text(r.conn(), "SELECT value FROM sync_state WHERE key = 'master_device_id'"), "me");
  EXPECT_EQ(text(r.conn(), "SELECT group_concat(id || ':' || name || ':' || role || ':' || active || ':' || "
                           "ifnull(lan_token_hash, '-'), ' ') FROM (SELECT * FROM device_registry ORDER BY id)"),
            "me:Bar:master:1:- old:Back office:terminal:0:- other:Patio:terminal:1:h3");
  auto baseline = db::log_baseline(r.conn());
  ASSERT_TRUE(baseline && *baseline);
  EXPECT_EQ(std::pair((*baseline)->epoch, (*baseline)->seq), std::pair(std::int64_t{4}, std::int64_t{9}));
}

TEST_F(ReplicaStore, PromotionWithoutADeviceIdLeavesTheRegistryAlone) {
  auto r = open();
  r.conn().exec("INSERT INTO device_registry (id, name, role) VALUES ('old', 'Back office', 'master')");
  r.conn().exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('master_device_id', 'old')");
  auto promoted = replica::promote(r.conn(), r.epoch(), r.seq(), std::nullopt);
  ASSERT_TRUE(promoted);
  EXPECT_EQ(*promoted, 1) << "a replica that never loaded anything makes epoch 1";
  EXPECT_EQ(count(r.conn(), "SELECT COUNT(*) FROM sync_state WHERE key = 'master_device_id'"), 0);
  EXPECT_EQ(text(r.conn(), "SELECT role || active FROM device_registry"), "master1");
  // A new row for a device the registry lacks is named "Master".
  ASSERT_TRUE(replica::promote(r.conn(), 1, 0, std::string("me")));
  EXPECT_EQ(text(r.conn(), "SELECT name || role || active FROM device_registry WHERE id = 'me'"), "Mastermaster1");
}

TEST_F(ReplicaStore, SnapshotReplacesTablesAndRefusesARowThatIsNoObject) {
  auto r = open();
  Json orders = Json::array({Json{{"id", "o-1"}, {"unknown_column", 5}, {"status", "open"}}});
  auto loaded = r.load_snapshot(records::Snapshot{2, 7, {{"orders", orders}}});
  // Orders need more columns than the two given; whatever the schema asks, a failure is Db, and
  // nothing of it stays.
  if (loaded) {
    EXPECT_EQ(count(r.conn(), "SELECT COUNT(*) FROM orders"), 1);
    EXPECT_EQ(r.seq(), 7);
  } else {
    EXPECT_EQ(loaded.error().kind, replica::ReplicaError::Kind::Db);
  }
  auto bad = r.load_snapshot(records::Snapshot{2, 9, {{"orders", Json::array({"not a row"})}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "bad snapshot: orders: row is not an object");
  EXPECT_NE(r.seq(), 9);
}

// A body loaded from its file: members matched to local columns, nested values kept as their
// text, the label table it carries replaced and the one it lacks kept (so too the latest
// maintenance), tables it does not list or that are not arrays passed over, rows in the body's
// table order even where one refers to another.
TEST_F(ReplicaStore, ASnapshotBodyIsLoadedFromItsFile) {
  auto r = open();
  r.conn().exec("INSERT INTO purchasing_suppliers (id, document) VALUES ('old', '{}')");
  r.conn().exec("INSERT INTO shelf_label_bindings (connection_id, code, brand, item_id, bound_at, bound_by_staff_id) "
                "VALUES ('c', 'x', 'b', 'i', 't', 'ana')");
  r.conn().exec("INSERT INTO price_labels_printed (brand, item_id, layout_id, key, name, price_minor, how, "
                "printed_at, printed_by_staff_id) VALUES ('b', 'i', 'l', 'k', 'n', 100, 'auto', 't', 'ana')");
  r.conn().exec("INSERT INTO kiosk_maintenance_latest VALUES ('kiosk-a', 'unlocked', 't', 1, 2)");
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{2, 4, {}}));
  for (std::int64_t seq = 5; seq <= 9; ++seq) ASSERT_TRUE(r.apply(event_at(2, seq)));
  const auto body = dir.path() / "body.json";
  support::spill(body, R"({"epoch":2,"extra":{"deep":[1,{"x":[]}]},"seq":7,"tables":{)"
                            R"("purchase_receipts":[{"business_date":"2026-01-01","document":"{}",)"
                            R"("purchase_order_id":"p1","receive_id":"r1","received_at":"t"}],)"
                            R"("purchase_orders":[{"document":"d","id":"p1","updated_at":"u"}],)"
                            R"("kiosk_pause":[{"changed_at":"t","changed_by_staff_id":"ana","id":1,"paused":true,)"
                            R"("reason":{"why":["rain",2.5]},"zzz":5}],)"
                            R"("purchasing_suppliers":[{"document":"{}","id":"s1"},{"document":"a","id":"s2","document":"b"},{"nothing":1}],)"
                            R"("shelf_label_bindings":[],"not_listed":[1,"x"],"orders":"not an array"}}   )"
                            "\n");
  ASSERT_TRUE(r.load_snapshot_file(body)) << "trailing whitespace is allowed";
  EXPECT_EQ(text(r.conn(), "SELECT paused || ' ' || reason FROM kiosk_pause"), R"(1 {"why":["rain",2.5]})");
  EXPECT_EQ(text(r.conn(), "SELECT group_concat(id || '=' || document, ' ') FROM "
                           "(SELECT * FROM purchasing_suppliers ORDER BY id)"),
            "s1={} s2=b");
  EXPECT_EQ(count(r.conn(), "SELECT COUNT(*) FROM purchase_receipts WHERE purchase_order_id = 'p1'"), 1);
  EXPECT_EQ(count(r.conn(), "SELECT COUNT(*) FROM shelf_label_bindings"), 0);
  EXPECT_EQ(count(r.conn(), "SELECT COUNT(*) FROM price_labels_printed"), 1) << "a label table not sent stays";
  EXPECT_EQ(count(r.conn(), "SELECT COUNT(*) FROM kiosk_maintenance_latest"), 1)
      << "a master of an older build sends no latest maintenance, and the replica's stays";
  EXPECT_EQ(text(r.conn(), "SELECT group_concat(seq) FROM (SELECT seq FROM order_events ORDER BY seq)"), "5,6,7");
  EXPECT_EQ(text(r.conn(), "SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "2:7");
  EXPECT_EQ(std::pair(r.epoch(), r.seq()), (std::pair<std::int64_t, std::int64_t>{2, 7}));
}

// Rows of one table whose keys change from row to row, in order, number or spelling, among
// enough rows to fill several of the batches the inserting thread takes.
TEST_F(ReplicaStore, RowsWhoseKeysChangeLoadAsWritten) {
  auto r = open();
  std::string rows;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 700; ++i) {
    rows += fmt::format(R"({{"document":"d{0}","id":"bulk-{0}"}},)", i);
    expected[fmt::format("bulk-{}", i)] = fmt::format("d{}", i);
  }
  rows += R"({"document":"d1","id":"s1"},{"document":"d2","id":"s2"},)"  // the same keys
          R"({"document":"d3","id":"s3","zz":1},)"                       // one more, at the end
          R"({"id":"s4","document":"d4"},{"id":"s5","document":"d5"},)"  // another order
          R"({"id":"s6","document":"d6"},)"                         // the same key, escaped
          R"({"id":"s7","document":"d7","document":"e7"},)"              // a key given twice
          R"({"id":"s8","document":"d8"},)"                              // one fewer, at the end
          R"({"document":"d9","id":"s9"})";
  for (const auto& [id, document] : std::map<std::string, std::string>{
           {"s1", "d1"}, {"s2", "d2"}, {"s3", "d3"}, {"s4", "d4"}, {"s5", "d5"},
           {"s6", "d6"}, {"s7", "e7"}, {"s8", "d8"}, {"s9", "d9"}})
    expected[id] = document;
  const auto body = dir.path() / "body.json";
  support::spill(body, R"({"epoch":2,"seq":7,"tables":{"purchasing_suppliers":[)" + rows + "]}}");
  ASSERT_TRUE(r.load_snapshot_file(body));
  std::map<std::string, std::string> documents;
  SQLite::Statement st(r.conn(), "SELECT id, document FROM purchasing_suppliers");
  while (st.executeStep()) documents[st.getColumn(0).getString()] = st.getColumn(1).getString();
  EXPECT_EQ(documents, expected);
}

// Nullable cells that change between null and a value from row to row, and from a row to the one
// taking its place in the next many-row statement, among rows of the same keys.
TEST_F(ReplicaStore, CellsTurningNullAndBackLoadAsWritten) {
  auto r = open();
  std::string rows;
  std::map<std::string, std::pair<std::string, std::string>> expected;
  auto cell = [](bool null, std::string value) { return null ? std::string("null") : "\"" + value + "\""; };
  for (int i = 0; i < 300; ++i) {
    const bool no_approver = i % 3 == 0, no_permission = (i / 64) % 2 == 1;
    if (i) rows += ',';
    rows += fmt::format(R"({{"amount_minor":1,"approved_by_staff_id":{1},"approved_permission":{2},)"
                        R"("created_at":"t","id":"v{0}","order_item_id":"i","reason":"r","staff_id":"s","was_fired":0}})",
                        i, cell(no_approver, fmt::format("m{}", i)), cell(no_permission, fmt::format("p{}", i)));
    expected[fmt::format("v{}", i)] = {no_approver ? "<null>" : fmt::format("m{}", i),
                                       no_permission ? "<null>" : fmt::format("p{}", i)};
  }
  const auto body = dir.path() / "body.json";
  support::spill(body, R"({"epoch":2,"seq":7,"tables":{"voids":[)" + rows + "]}}");
  ASSERT_TRUE(r.load_snapshot_file(body));
  std::map<std::string, std::pair<std::string, std::string>> stored;
  SQLite::Statement st(r.conn(), "SELECT id, ifnull(approved_by_staff_id, '<null>'), "
                                 "ifnull(approved_permission, '<null>') FROM voids");
  while (st.executeStep())
    stored[st.getColumn(0).getString()] = {st.getColumn(1).getString(), st.getColumn(2).getString()};
  EXPECT_EQ(stored, expected);
}

// The orders' numbers per date, counted as the rows are read, as the table's own count has them:
// among rows of the same keys some without a number, then rows whose keys change, a number given
// twice (the last stands), and in another body dates that are not text, stored as their text.
TEST_F(ReplicaStore, OrderNumbersAreCountedPerDateAsTheLoadedOrdersHaveThem) {
  auto order = [](int i, const std::string& date, const std::string& number) {
    return fmt::format(R"({{"brand":"b","business_date":{1},"channel":"c","created_at":"t","id":"o{0}",)"
                       R"({2}"opened_at":"t","opened_by_staff_id":"s","order_type":"dine_in","status":"closed",)"
                       R"("updated_at":"t"}})",
                       i, date, number);
  };
  std::string mixed;
  for (int i = 0; i < 300; ++i)
    mixed += order(i, fmt::format(R"("2026-01-0{}")", 1 + i % 3),
                   i % 4 == 0 ? R"("order_number":null,)" : fmt::format(R"("order_number":{},)", i)) + ",";
  mixed += order(300, R"("2026-01-01")", "") + ",";                                     // no number
  mixed += R"({"order_number":9,"id":"o301","business_date":"2026-01-04","brand":"b","channel":"c",)"
           R"("created_at":"t","opened_at":"t","opened_by_staff_id":"s","order_type":"dine_in",)"
           R"("status":"closed","updated_at":"t"},)";                                    // keys moved
  mixed += order(302, R"("2026-01-04")", R"("order_number":null,"order_number":7,)") + ",";
  mixed += order(303, R"("2026-01-04")", R"("order_number":7,"order_number":null,)");
  std::string untexted;
  for (int i = 0; i < 5; ++i) untexted += (i ? "," : "") + order(i, i < 3 ? "20260101" : R"("2026-01-02")", R"("order_number":1,)");
  const std::string per_date = "SELECT group_concat(business_date || '=' || n, ' ') FROM (SELECT business_date, "
                               "COUNT(*) AS n FROM orders WHERE order_number IS NOT NULL GROUP BY business_date ORDER BY business_date)";
  const std::string kept = "SELECT group_concat(business_date || '=' || numbered, ' ') FROM "
                           "(SELECT * FROM order_number_counts ORDER BY business_date)";
  auto r = open();
  for (const auto& [rows, expected] : std::vector<std::pair<std::string, std::string>>{
           {mixed, "2026-01-01=75 2026-01-02=75 2026-01-03=75 2026-01-04=2"},
           {untexted, "2026-01-02=2 20260101=3"}}) {
    const auto body = dir.path() / "body.json";
    support::spill(body, R"({"epoch":2,"seq":7,"tables":{"orders":[)" + rows + "]}}");
    ASSERT_TRUE(r.load_snapshot_file(body));
    EXPECT_EQ(text(r.conn(), per_date), expected);
    EXPECT_EQ(text(r.conn(), kept), expected);
  }
}

TEST_F(ReplicaStore, ARowRefusedAmongRowsOfTheSameKeysLeavesEverythingAsItWas) {
  auto r = open();
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{1, 3, {{"purchasing_suppliers",
                                                        Json::array({Json{{"id", "old"}, {"document", "{}"}}})}}}));
  // Rows of one shape go in several to a statement, the few left over one by one: the refused row
  // is the first, one amid a statement's rows, and one of those left over.
  for (const int refused : {0, 45, 299}) {
    std::string rows;
    for (int i = 0; i < 300; ++i)
      rows += fmt::format(R"({}{{"document":{},"id":"n{}"}})", i ? "," : "", i == refused ? "null" : "\"d\"", i);
    const auto body = dir.path() / "body.json";
    support::spill(body, R"({"epoch":2,"seq":7,"tables":{"purchasing_suppliers":[)" + rows + "]}}");
    auto loaded = r.load_snapshot_file(body);
    ASSERT_FALSE(loaded) << refused;
    EXPECT_EQ(loaded.error().display(), "db: NOT NULL constraint failed: purchasing_suppliers.document");
    EXPECT_EQ(text(r.conn(), "SELECT group_concat(id) FROM purchasing_suppliers"), "old") << refused;
    EXPECT_EQ(std::pair(r.epoch(), r.seq()), (std::pair<std::int64_t, std::int64_t>{1, 3}));
  }
}

// Whether the local log still holds the whole history of the read tables, after each load: a
// snapshot at another position brings rows of events the log never held, unless it brings none
// and the log is empty too.
TEST_F(ReplicaStore, ASnapshotOfRowsTheLogNeverHeldIsNoted) {
  const Json supplier = Json::array({Json{{"id", "s1"}, {"document", "{}"}}});
  struct Step {
    const char* what;
    std::optional<records::Snapshot> snapshot;
    std::optional<records::Event> event;
    std::optional<std::string> starts_after;
  };
  const std::vector<Step> steps = {
      {"a fresh store", std::nullopt, std::nullopt, std::nullopt},
      {"empty tables at another position, nothing in the log", records::Snapshot{3, 10, {}}, std::nullopt,
       std::nullopt},
      {"an event streamed after it", std::nullopt, event_at(3, 11), std::nullopt},
      {"the same position again", records::Snapshot{3, 11, {}}, std::nullopt, std::nullopt},
      {"empty tables past a log that holds events", records::Snapshot{3, 20, {}}, std::nullopt, "3:20"},
      {"the same position again, still noted", records::Snapshot{3, 20, {}}, std::nullopt, "3:20"},
      {"rows at a new epoch", records::Snapshot{4, 7, {{"purchasing_suppliers", supplier}}}, std::nullopt, "4:7"},
  };
  auto r = open();
  for (const auto& step : steps) {
    if (step.snapshot) {
      ASSERT_TRUE(r.load_snapshot(*step.snapshot)) << step.what;
    }
    if (step.event) {
      ASSERT_TRUE(r.apply(*step.event)) << step.what;
    }
    auto after = r.log_starts_after();
    ASSERT_TRUE(after) << step.what;
    EXPECT_EQ(*after, step.starts_after) << step.what;
  }
  // A fresh store given rows at once: none of them came through its log.
  support::TempDir other;
  auto fresh = replica::Replica::open(fresh_db(other.path() / "replica.db"));
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(fresh->load_snapshot(records::Snapshot{0, 5, {{"purchasing_suppliers", supplier}}}));
  EXPECT_EQ(*fresh->log_starts_after(), "0:5");
  // The master it may become has the same log.
  ASSERT_TRUE(replica::promote(fresh->conn(), fresh->epoch(), fresh->seq(), std::string("me")));
  EXPECT_EQ(*replica::log_starts_after(fresh->conn()), "0:5");
}

TEST_F(ReplicaStore, ABodyThatIsNoSnapshotLeavesEverythingAsItWas) {
  auto r = open();
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{1, 3, {{"purchasing_suppliers",
                                                        Json::array({Json{{"id", "old"}, {"document", "{}"}}})}}}));
  struct Case {
    const char* body;
    const char* error;
  };
  std::string refused = R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[)";
  for (int i = 0; i < 700; ++i) refused += fmt::format(R"({{"document":"d","id":"n{}"}},)", i);
  refused += R"({"id":"no-document"},{"document":"d","id":"after"}]}})";
  const Case cases[] = {
      {R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":"x"},7]}})",
       "bad snapshot: purchasing_suppliers: row is not an object"},
      {R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":"x"})",
       "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"seq":9,"tables":{}} {})", "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"tables":{"purchasing_suppliers":[]}})", "bad snapshot: the body is not a snapshot: seq: missing"},
      {R"({"epoch":"2","seq":9,"tables":{}})", "bad snapshot: the body is not a snapshot: epoch: not an integer"},
      {R"({"epoch":2,"seq":9,"tables":[]})", "bad snapshot: the body is not a snapshot: tables: not an object"},
      {R"([])", "bad snapshot: the body is not a snapshot: the snapshot is not an object"},
      {"", "bad snapshot: the body is not a snapshot: the body ended early"},
      // Text that is not JSON inside a row the body would otherwise load.
      {"{\"epoch\":2,\"seq\":9,\"tables\":{\"purchasing_suppliers\":[{\"id\":\"n\",\"document\":\"abcdefghabc\xff" "defgh\"}]}}",
       "bad snapshot: the body is not a snapshot: "},
      {"{\"epoch\":2,\"seq\":9,\"tables\":{\"purchasing_suppliers\":[{\"id\":\"n\",\"document\":\"a\x01\"}]}}",
       "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":"\udc00"}]}})",
       "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":"\q"}]}})",
       "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":01}]}})",
       "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":tru}]}})",
       "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n" "document":"x"}]}})",
       "bad snapshot: the body is not a snapshot: "},
      {R"({"epoch":2,"seq":9,"other":[1,],"tables":{}})", "bad snapshot: the body is not a snapshot: "},
      // A row the table refuses, behind enough rows to fill several batches of inserts.
      {refused.c_str(), "db: NOT NULL constraint failed: purchasing_suppliers.document"},
  };
  const auto body = dir.path() / "body.json";
  for (const auto& c : cases) {
    support::spill(body, c.body);
    auto loaded = r.load_snapshot_file(body);
    ASSERT_FALSE(loaded) << c.body;
    EXPECT_TRUE(loaded.error().display().starts_with(c.error)) << loaded.error().display();
    EXPECT_EQ(text(r.conn(), "SELECT group_concat(id) FROM purchasing_suppliers"), "old") << c.body;
    EXPECT_EQ(text(r.conn(), "SELECT value FROM sync_state WHERE key = 'replica_cursor'"), "1:3") << c.body;
    EXPECT_EQ(std::pair(r.epoch(), r.seq()), (std::pair<std::int64_t, std::int64_t>{1, 3})) << c.body;
  }
}

// The body read as the download hands it over, here one byte at a time, so that every token,
// escape and UTF-8 character is split across pieces: each value lands as written.
TEST_F(ReplicaStore, ABodyInPiecesOfOneByteLoadsAsWritten) {
  auto r = open();
  const std::string body =
      " { \"seq\" : 12 ,\n \"extra\":[{\"deep\":[\"a\",{\"b\":[]},-1.5e2,null,true]}], \"epoch\":3,\n"
      " \"tables\":{ \"not_listed\":{\"a\":[1]}, \"purchasing_suppliers\":[\n"
      "  {\"id\":\"esc\",\"document\":\"caf\\u00e9 \\ud83d\\ude00 \\\"q\\\" \\\\ \\/ \\n\\t\"},\n"
      "  {\"id\":\"raw\",\"document\":\"a\xc3\xb1\xc3\xa1 \xf0\x9f\x98\x80\"},\n"
      "  { \"id\" : \"neg\" , \"document\" : -42 },\n"
      "  {\"id\":\"real\",\"document\":2.5},{\"id\":\"exp\",\"document\":1E3},\n"
      "  {\"id\":\"big\",\"document\":12345678901234567890},{\"id\":\"long\",\"document\":-123456789012345678},\n"
      "  {\"id\":\"yes\",\"document\":true},{\"id\":\"no\",\"document\":false},\n"
      "  {\"id\":\"nest\",\"document\":{\"b\":[1,true,null,\"z\"],\"a\":\"x\\\"y\"}}\n"
      " ]}}\n";
  auto staged = replica::StagedSnapshot::create(r.conn(), dir.path() / "staged.db");
  ASSERT_TRUE(staged) << staged.error().display();
  (*staged)->start();
  for (const char& c : body) ASSERT_TRUE((*staged)->take(std::string_view(&c, 1)));
  (*staged)->finish();
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!(*staged)->done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE((*staged)->done());
  ASSERT_TRUE(r.apply_staged(**staged)) << (*staged)->outcome().error().display();
  EXPECT_EQ(std::pair(r.epoch(), r.seq()), (std::pair<std::int64_t, std::int64_t>{3, 12}));
  std::map<std::string, std::string> documents;
  SQLite::Statement st(r.conn(), "SELECT id, document FROM purchasing_suppliers");
  while (st.executeStep()) documents[st.getColumn(0).getString()] = st.getColumn(1).getString();
  const std::map<std::string, std::string> expected = {
      {"esc", "caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ / \n\t"},
      {"raw", "a\xc3\xb1\xc3\xa1 \xf0\x9f\x98\x80"},
      {"neg", "-42"},
      {"real", "2.5"},
      {"exp", "1000.0"},  // a real, not the integer 1000
      {"big", "1.23456789012346e+19"},
      {"long", "-123456789012345678"},
      {"yes", "1"},
      {"no", "0"},
      {"nest", R"({"a":"x\"y","b":[1,true,null,"z"]})"},
  };
  EXPECT_EQ(documents, expected);
}

// A staged body stops the download at its first fault, and a body cut short (the download
// failed) is never applied: either way the replica stays as it was.
TEST_F(ReplicaStore, AStagedBodyThatFailsIsNeverApplied) {
  auto r = open();
  ASSERT_TRUE(r.load_snapshot(records::Snapshot{1, 3, {{"purchasing_suppliers",
                                                        Json::array({Json{{"id", "old"}, {"document", "{}"}}})}}}));
  auto unchanged = [&] {
    EXPECT_EQ(text(r.conn(), "SELECT group_concat(id) FROM purchasing_suppliers"), "old");
    EXPECT_EQ(std::pair(r.epoch(), r.seq()), (std::pair<std::int64_t, std::int64_t>{1, 3}));
  };
  auto wait_done = [](replica::StagedSnapshot& s) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!s.done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return s.done();
  };
  const auto file = dir.path() / "staged.db";
  {
    auto staged = replica::StagedSnapshot::create(r.conn(), file);
    ASSERT_TRUE(staged);
    (*staged)->start();
    ASSERT_TRUE((*staged)->take(R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":"x"},7,)"));
    ASSERT_TRUE(wait_done(**staged));
    EXPECT_FALSE((*staged)->take(R"({"id":"m","document":"y"}]}})")) << "the rest of the download is refused";
    auto applied = r.apply_staged(**staged);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().display(), "bad snapshot: purchasing_suppliers: row is not an object");
    unchanged();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  {
    auto staged = replica::StagedSnapshot::create(r.conn(), file);
    ASSERT_TRUE(staged);
    (*staged)->start();
    ASSERT_TRUE((*staged)->take(R"({"epoch":2,"seq":9,"tables":{"purchasing_suppliers":[{"id":"n","document":"x"})"));
    (*staged)->abandon();
    ASSERT_TRUE(wait_done(**staged));
    EXPECT_FALSE(r.apply_staged(**staged));
    unchanged();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  {
    // The side file is made by the reading thread: where it cannot be, the body is refused and
    // the failure is the load's.
    auto staged = replica::StagedSnapshot::create(r.conn(), dir.path() / "no such folder" / "staged.db");
    ASSERT_TRUE(staged);
    (*staged)->start();
    ASSERT_TRUE(wait_done(**staged));
    EXPECT_FALSE((*staged)->take(R"({"epoch":2,"seq":9,"tables":{}})"));
    auto applied = r.apply_staged(**staged);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().display(), "db: unable to open database file");
    unchanged();
  }
}

// ---- Against the master ---------------------------------------------------------------------

class ReplicaFollows : public LanTest {
 protected:
  ReplicaFollows() {
    start();
    device = pair("terminal", "Till 2");
  }
  ~ReplicaFollows() override { stop_session(); }

  replica::SharedReplica& store() {
    std::lock_guard lock(store_mutex);
    if (!shared) {
      auto r = replica::Replica::open(fresh_db(replica_dir.path() / "replica.db"));
      if (!r) throw std::runtime_error(r.error().display());
      shared = std::make_unique<replica::SharedReplica>(std::move(*r));
    }
    return *shared;
  }
  client::LanClient client_for(const lan_test::Paired& d, std::optional<std::string> pin) {
    auto c = client::LanClient::new_with_pin_as("https://127.0.0.1:" + std::to_string(port()), d.token, d.id, pin);
    c.set_app_version("1.2.0");
    return c;
  }
  client::LanClient client() { return client_for(device, identity.fingerprint()); }

  // Runs sessions one after another in the background until stopped, like the link loop.
  void follow(client::LanClient c, replica::SessionLimits limits = {}) {
    store();
    running = std::thread([this, c, limits] {
      while (!stopping) {
        boost::asio::io_context ioc;
        {
          std::lock_guard lock(ioc_mutex);
          current = &ioc;
        }
        boost::asio::co_spawn(ioc, replica::session(c, replica::stream_url_of(c.master_url()), store(), channels, limits),
                              [this](std::exception_ptr, replica::SessionEnd end) {
                                std::lock_guard lock(ends_mutex);
                                ends.push_back(end.value_or("<closed>"));
                              });
        if (!stopping) ioc.run();
        {
          std::lock_guard lock(ioc_mutex);
          current = nullptr;
        }
        if (once) break;
        for (int i = 0; i < 20 && !stopping; ++i) std::this_thread::sleep_for(10ms);
      }
    });
  }
  void stop_session() {
    stopping = true;
    {
      std::lock_guard lock(ioc_mutex);
      if (current) current->stop();
    }
    if (running.joinable()) running.join();
  }
  // One session to its end.
  std::string one_session(client::LanClient c, replica::SessionLimits limits = {}) {
    once = true;
    follow(std::move(c), limits);
    running.join();
    std::lock_guard lock(ends_mutex);
    return ends.empty() ? "<none>" : ends.back();
  }
  template <class Ready>
  bool wait_for(Ready ready, std::chrono::seconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (ready()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::pair<std::int64_t, std::int64_t> cursor() {
    return store().with([](replica::Replica& r) { return std::pair{r.epoch(), r.seq()}; });
  }
  std::int64_t replica_count(const std::string& sql) {
    return store().with([&](replica::Replica& r) { return count(r.conn(), sql); });
  }

  lan_test::Paired device;
  support::TempDir replica_dir;
  std::mutex store_mutex;
  std::unique_ptr<replica::SharedReplica> shared;
  replica::Channels channels;
  std::thread running;
  std::atomic<bool> stopping{false};
  bool once = false;
  std::mutex ioc_mutex;
  boost::asio::io_context* current = nullptr;
  std::mutex ends_mutex;
  std::vector<std::string> ends;
};

TEST_F(ReplicaFollows, CatchesUpThenFollowsEveryEventAsTheMasterStoredIt) {
  store_events(5);
  auto events = channels.events.subscribe();
  follow(client());
  const auto [epoch, head_seq] = venue.engine().copies().head();
  ASSERT_TRUE(wait_for([&] { return cursor() == std::pair{epoch, head_seq}; })) << cursor().second;
  store_events(3);
  ASSERT_TRUE(wait_for([&] { return cursor().second == head(); }));
  ASSERT_TRUE(wait_for([&] { return channels.status.get().word == LinkWord::live; }));
  EXPECT_EQ(channels.status.get().epoch, epoch);

  // The replica keeps each event with the master's own epoch, seq, id and kind.
  auto master_rows = [&] {
    std::vector<std::string> out;
    auto guard = venue.engine().lock();
    SQLite::Statement st(guard->conn, "SELECT epoch || ':' || seq || ':' || event_id || ':' || type FROM order_events "
                                      "WHERE seq > ?1 ORDER BY epoch, seq");
    st.bind(1, head_seq);
    while (st.executeStep()) out.push_back(st.getColumn(0).getString());
    return out;
  }();
  std::vector<std::string> replica_rows = store().with([&](replica::Replica& r) {
    std::vector<std::string> out;
    SQLite::Statement st(r.conn(), "SELECT epoch || ':' || seq || ':' || event_id || ':' || type FROM order_events "
                                   "ORDER BY epoch, seq");
    while (st.executeStep()) out.push_back(st.getColumn(0).getString());
    return out;
  });
  EXPECT_EQ(replica_rows, master_rows);
  EXPECT_EQ(master_rows.size(), 3u);
  // The streamed events reached the channel the windows are fed from.
  // The channel is fed after each event is stored, so the last may still be on its way.
  int seen = 0;
  EXPECT_TRUE(wait_for([&] {
    while (events.try_receive()) ++seen;
    return seen >= 3;
  }));
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(store().with([](replica::Replica& r) {
              return text(r.conn(), "SELECT value FROM sync_state WHERE key = 'replica_cursor'");
            }),
            fmt::format("{}:{}", epoch, head()));
}

// A promoted till admits devices by its copy of the registry, so a device paired while the till
// follows has to reach that copy without waiting for a roster or settings change.
TEST_F(ReplicaFollows, ADevicePairedWhileFollowingReachesTheRegistrysCopy) {
  follow(client());
  ASSERT_TRUE(wait_for([&] { return channels.status.get().word == LinkWord::live; }));
  const auto later = pair("kds", "Pass");
  const std::string known = "SELECT COUNT(*) FROM device_registry WHERE id = '" + later.id + "' AND active = 1";
  ASSERT_TRUE(wait_for([&] { return replica_count(known) == 1; }));
  EXPECT_EQ(replica_count("SELECT COUNT(*) FROM device_registry WHERE id = '" + later.id +
                          "' AND lan_token_hash IS NOT NULL"), 1);
}

TEST_F(ReplicaFollows, ARestartedReplicaReceivesExactlyWhatItMissed) {
  follow(client());
  ASSERT_TRUE(wait_for([&] { return channels.status.get().word == LinkWord::live || cursor().first != 0; }));
  store_events(10);
  ASSERT_TRUE(wait_for([&] { return cursor().second == head(); }));
  stop_session();
  const auto before = replica_count("SELECT COUNT(*) FROM order_events");
  store_events(1200);
  stopping = false;
  follow(client());
  ASSERT_TRUE(wait_for([&] { return cursor().second == head(); }, 60s));
  EXPECT_EQ(replica_count("SELECT COUNT(*) FROM order_events") - before, 1200);
}

TEST_F(ReplicaFollows, EpochRulesChooseResyncReferencePullOrRefusal) {
  store_events(4);
  const auto [epoch, head_seq] = venue.engine().copies().head();
  struct Case {
    std::int64_t cursor_epoch, cursor_seq;
    std::string end;        // how the session ends ("" for: still following)
    bool snapshot_loaded;   // the cursor moved to the master's head
  };
  const std::vector<Case> cases = {
      {epoch, 0, "", true},                // same epoch, nothing applied: a full resync
      {epoch - 1, 120, "", true},          // the master moved to a new epoch: resync
      {epoch + 1, 120, fmt::format("STALE_EPOCH: master is at epoch {}, this device at {}", epoch, epoch + 1), false},
  };
  for (const auto& c : cases) {
    shared.reset();
    std::filesystem::remove(replica_dir.path() / "replica.db");
    store().with([&](replica::Replica& r) {
      ASSERT_TRUE(replica::Replica::persist_cursor(r.conn(), c.cursor_epoch, c.cursor_seq));
    });
    shared.reset();
    if (c.end.empty()) {
      stopping = false;
      once = false;
      follow(client());
      EXPECT_TRUE(wait_for([&] { return cursor() == std::pair{epoch, head_seq}; })) << c.cursor_epoch;
      stop_session();
    } else {
      stopping = false;
      EXPECT_EQ(one_session(client()), c.end);
      EXPECT_EQ(cursor(), (std::pair{c.cursor_epoch, c.cursor_seq}));
      once = false;
    }
  }
  // Same epoch with a position: only the reference data is pulled, the backlog streamed.
  shared.reset();
  std::filesystem::remove(replica_dir.path() / "replica.db");
  store().with([&](replica::Replica& r) { ASSERT_TRUE(r.load_snapshot(records::Snapshot{epoch, head_seq - 2, {}})); });
  stopping = false;
  follow(client());
  EXPECT_TRUE(wait_for([&] { return cursor() == std::pair{epoch, head_seq}; }));
  EXPECT_EQ(replica_count("SELECT COUNT(*) FROM order_events"), 2);
  for (const auto& entry : std::filesystem::directory_iterator(replica_dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("snapshot-")) << "a body left behind: " << entry.path();
}

// A replica at seq 0 in the master's epoch loads a snapshot, then says hello at the snapshot's
// place, and the master streams only what came after it: here the log's first row can no longer
// be read, so a stream from seq 0 ends at it (and with it the session).
TEST_F(ReplicaFollows, AfterItsSnapshotAReplicaIsStreamedOnlyWhatCameAfter) {
  store_events(5);
  venue.with_conn([](SQLite::Database& conn) { conn.exec("UPDATE order_events SET v = 1099511627776 WHERE seq = 1"); });
  const auto [epoch, head_seq] = venue.engine().copies().head();
  store().with([&](replica::Replica& r) { ASSERT_TRUE(replica::Replica::persist_cursor(r.conn(), epoch, 0)); });
  shared.reset();
  follow(client());
  ASSERT_TRUE(wait_for([&] { return cursor() == std::pair{epoch, head_seq}; }));
  ASSERT_TRUE(wait_for([&] { return channels.status.get().word == LinkWord::live; }))
      << "live at once: the replica stands at the master's head";
  store_events(2);
  ASSERT_TRUE(wait_for([&] { return cursor().second == head(); }));
  stop_session();
  std::lock_guard lock(ends_mutex);
  EXPECT_TRUE(ends.empty()) << "a session ended: " << ends.front();
}

// A re-sync through the staged load: every replicated table equal to the master's, and what the
// replica's triggers keep from them (order counts per date, the grand totals) as the master's,
// over a replica that held other rows before.
TEST_F(ReplicaFollows, AResyncCopiesTheMastersTablesAndWhatTheirTriggersKeep) {
  venue.with_conn([](SQLite::Database& conn) {
    support::add_orders(conn, 30);
    conn.exec("UPDATE orders SET order_number = rowid, business_date = '2026-01-0' || (1 + rowid % 3)");
    // Notes longer than a page of the replica's file, and than a page of the side file.
    conn.exec("UPDATE orders SET note = substr(replace(hex(zeroblob(60000)), '0', 'n'), 1, 5000 * rowid) "
              "WHERE rowid IN (1, 20)");
    support::add_tender(conn, "t1");
    support::add_tender(conn, "t2");
    conn.exec("INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, unit_price_minor, "
              "line_total_minor, status, created_at, updated_at) VALUES ('l1', 'o1', 'c1', 'main', 'Soup \"\xc3\xa9\"\n', "
              "1, 500, 500, 'pending', 't', 't')");
  });
  store().with([](replica::Replica& r) {
    support::add_orders(r.conn(), 2, "open", 100);
    r.conn().exec("UPDATE orders SET order_number = 7");
    support::add_tender(r.conn(), "stale");
  });
  // Side files of a program killed during an earlier re-sync (no program has these ids).
  for (const auto* left : {"snapshot-999999999.db", "snapshot-999999998.part"})
    std::ofstream(replica_dir.path() / left) << "left";
  boost::asio::io_context ioc;
  client::Result<void> synced = std::unexpected(client::ClientError::http("not run"));
  const auto c = client();
  boost::asio::co_spawn(ioc, replica::resync(c, store()), [&](std::exception_ptr, client::Result<void> r) { synced = r; });
  ioc.run();
  ASSERT_TRUE(synced) << synced.error().display();

  std::vector<std::string> tables(engine::reference::kReplicatedTables.begin(), engine::reference::kReplicatedTables.end());
  tables.insert(tables.end(), {"order_number_counts", "grand_totals"});
  for (const auto& table : tables) {
    const std::string sql = "SELECT * FROM " + table + " ORDER BY 1, 2";
    const auto master = venue.with_conn([&](SQLite::Database& conn) { return support::rows(conn, sql); });
    const auto copy = store().with([&](replica::Replica& r) { return support::rows(r.conn(), sql); });
    EXPECT_EQ(copy, master) << table;
  }
  EXPECT_EQ(replica_count("SELECT COUNT(*) FROM orders"), 30);
  // The counting triggers are back and counting.
  const std::string counted = "SELECT numbered FROM order_number_counts WHERE business_date = '2026-01-01'";
  const auto before = replica_count(counted);
  store().with([](replica::Replica& r) {
    support::add_orders(r.conn(), 1, "open", 500);
    r.conn().exec("UPDATE orders SET order_number = 1 WHERE id = 'o500'");
  });
  EXPECT_EQ(replica_count(counted), before + 1);
  EXPECT_EQ(store().with([](replica::Replica& r) { return text(r.conn(), "PRAGMA integrity_check"); }), "ok");
  EXPECT_EQ(replica_count("SELECT COUNT(*) FROM pragma_database_list WHERE name = 'staged'"), 0) << "detached";
  for (const auto& entry : std::filesystem::directory_iterator(replica_dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("snapshot-")) << "left behind: " << entry.path();
  auto journal = [&] { return store().with([](replica::Replica& r) { return text(r.conn(), "PRAGMA journal_mode"); }); };
  EXPECT_EQ(journal(), "wal") << "the copy's rollback journal gives way to the log again";

  // Again while another connection holds the file: the copy goes through the log.
  SQLite::Database other(store().with([](replica::Replica& r) { return r.conn().getFilename(); }), SQLite::OPEN_READWRITE);
  EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM orders").getInt(), 31);
  synced = std::unexpected(client::ClientError::http("not run"));
  ioc.restart();
  boost::asio::co_spawn(ioc, replica::resync(c, store()), [&](std::exception_ptr, client::Result<void> r) { synced = r; });
  ioc.run();
  ASSERT_TRUE(synced) << synced.error().display();
  EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM orders").getInt(), 30);
  EXPECT_EQ(journal(), "wal");
}

// A kiosk that joins after maintenance was recorded holds no log from before it joined: each
// kiosk's latest maintenance comes with its copy of the tables, and a record made while it
// follows moves the list on.
TEST_F(ReplicaFollows, AKioskJoiningLaterListsTheMaintenanceRecordedBefore) {
  stand_ins.echo("kiosk.maintenance", "kiosk.maintenance");
  auto record = [&](const std::string& kiosk, const std::string& action, const std::string& at) {
    auto c = support::command("kiosk.maintenance", "m-" + std::to_string(++commands), kiosk, "s-1",
                              Json{{"action", action}, {"deviceId", kiosk}, {"occurredAt", at}});
    auto handled = venue.engine().handle_from(c, std::nullopt);
    ASSERT_TRUE(handled) << handled.error().display();
  };
  record("kiosk-a", "unlocked", "2024-05-01T10:00:00Z");
  record("kiosk-b", "restarted_app", "2024-05-01T11:00:00Z");
  record("kiosk-a", "shut_down", "2024-05-01T12:00:00Z");
  const auto front = pair("kiosk", "Front kiosk");
  follow(client_for(front, identity.fingerprint()));
  ASSERT_TRUE(wait_for([&] { return channels.status.get().word == LinkWord::live; }));
  auto latest = [&] {
    return store().with([](replica::Replica& r) {
      std::string out;
      auto listed = engine::kiosk::maintenance_latest(r.conn());
      if (!listed) return listed.error().message;
      for (const auto& m : *listed) out += (out.empty() ? "" : ", ") + m.device_id + " " + m.action;
      return out;
    });
  };
  EXPECT_EQ(replica_count("SELECT COUNT(*) FROM order_events WHERE type = 'kiosk.maintenance'"), 0);
  EXPECT_EQ(latest(), "kiosk-a shut_down, kiosk-b restarted_app");
  record("kiosk-b", "locked_out", "2024-05-01T13:00:00Z");
  EXPECT_TRUE(wait_for([&] { return latest() == "kiosk-a shut_down, kiosk-b locked_out"; })) << latest();
}

TEST_F(ReplicaFollows, AnotherCertificateIsRefusedAndNothingApplied) {
  store_events(2);
  const std::string other(64, 'a');
  const auto end = one_session(client_for(device, other));
  EXPECT_TRUE(client::error_chain_mentions(client::ClientError::http(end), "master certificate does not match the pinned identity"))
      << end;
  EXPECT_EQ(cursor(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

TEST_F(ReplicaFollows, RefusedTokensTellRevokedFromUnknown) {
  auto gone = pair("terminal", "Old till");
  ASSERT_TRUE(venue.engine().devices().revoke_device(gone.id));
  EXPECT_EQ(one_session(client_for(gone, identity.fingerprint())), "device revoked");
  EXPECT_EQ(channels.status.get().word, LinkWord::revoked);
  lan_test::Paired stranger{"never-paired", "no-such-token"};
  EXPECT_EQ(one_session(client_for(stranger, identity.fingerprint())), "device unknown to this master");
  EXPECT_EQ(channels.status.get().word, LinkWord::unknown_to_master);
}

TEST_F(ReplicaFollows, AMasterRequiringANewerVersionIsNotFollowed) {
  venue.store("lan.minClientVersion", "\"9.0.0\"");
  EXPECT_EQ(one_session(client()), "version_unsupported: master requires ≥ 9.0.0, this is 1.2.0");
  EXPECT_EQ(channels.status.get().word, LinkWord::version_unsupported);
  EXPECT_EQ(cursor(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

// ---- Offline orders ---------------------------------------------------------------------------

class OfflineReplay : public ReplicaFollows {
 protected:
  OfflineReplay() {
    stand_ins.on("order.open", [](SQLite::Database&, const records::Command& c) {
      return engine::Result<support::Drafts>(
          support::Drafts{{"test.order_opened", std::string("master-") + c.command_id, Json::object()}});
    });
    stand_ins.on("order.send", [this](SQLite::Database&, const records::Command& c) {
      sent_with.push_back(c.payload.value("orderId", std::string("<none>")));
      return engine::Result<support::Drafts>(support::Drafts{{"test.sent", std::nullopt, Json::object()}});
    });
  }
  records::Command command(const std::string& kind, const std::string& id, Json payload) {
    return support::command(kind, id, device.id, "s-1", std::move(payload));
  }
  void buffer(const records::Command& c) {
    store().with([&](replica::Replica& r) {
      ASSERT_TRUE(offline::buffer(r.conn(), offline::local_order_id(c), c, util::system_now()));
    });
  }
  offline::WithConn with_conn() {
    return [this](const std::function<db::Result<void>(SQLite::Database&)>& work) {
      return store().with([&](replica::Replica& r) { return work(r.conn()); });
    };
  }
  std::expected<offline::ReplayCounts, client::ClientError> replay(const client::LanClient& c) {
    return client::blocking<std::expected<offline::ReplayCounts, client::ClientError>>(
        [&] { return offline::replay(c, with_conn()); });
  }
  std::vector<std::string> statuses() {
    return store().with([](replica::Replica& r) {
      std::vector<std::string> out;
      SQLite::Statement st(r.conn(), "SELECT status || ':' || COALESCE(error, '') FROM offline_commands ORDER BY seq");
      while (st.executeStep()) out.push_back(st.getColumn(0).getString());
      return out;
    });
  }
  std::vector<std::string> sent_with;
};

TEST_F(OfflineReplay, AnOrderTakenOfflineReachesTheMasterOnceUnderItsOwnId) {
  auto open = command("order.open", "open-1", Json{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "b"}});
  const std::string local = offline::local_order_id(open);
  EXPECT_EQ(local, "offline-open-1");
  buffer(open);
  buffer(command("item.add", "add-1", Json{{"orderId", local}, {"n", 1}}));
  buffer(command("item.add", "add-2", Json{{"orderId", local}, {"n", 1}}));
  buffer(command("order.send", "send-1", Json{{"orderId", local}}));
  auto pending = store().with([](replica::Replica& r) { return offline::pending_counts(r.conn()); });
  ASSERT_TRUE(pending);
  EXPECT_EQ(*pending, (std::pair{1u, 4u}));

  auto counts = replay(client());
  ASSERT_TRUE(counts) << counts.error().display();
  EXPECT_EQ(offline::replay_summary(*counts), "offline buffer replayed: 4 accepted, 0 rejected");
  EXPECT_EQ(sent_with, std::vector<std::string>{"master-open-1"});
  EXPECT_EQ(statuses(), (std::vector<std::string>{"replayed:", "replayed:", "replayed:", "replayed:"}));

  // The answer lost after the master committed: the next replay's 409 still gives the order id.
  store().with([](replica::Replica& r) {
    r.conn().exec("UPDATE offline_commands SET status = 'pending', order_id = NULL");
  });
  auto again = replay(client());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->accepted, 4u);
  EXPECT_EQ(sent_with.size(), 1u);  // the master answered from its log, booking nothing twice
  EXPECT_EQ(store().with([](replica::Replica& r) {
              return text(r.conn(), "SELECT order_id FROM offline_commands WHERE seq = 1");
            }),
            "master-open-1");
}

TEST_F(OfflineReplay, ARefusedOpenRejectsTheOrdersLaterCommandsUnsent) {
  stand_ins.on("order.open", [](SQLite::Database&, const records::Command&) {
    return engine::Result<support::Drafts>(std::unexpected(engine::EngineError(
        records::Rejection::make(records::RejectionCode::Invariant, "no such brand"))));
  });
  auto open = command("order.open", "open-2", Json::object());
  const std::string local = offline::local_order_id(open);
  buffer(open);
  buffer(command("item.add", "add-3", Json{{"orderId", local}}));
  buffer(command("order.send", "send-3", Json{{"orderId", local}}));
  auto counts = replay(client());
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->rejected, 3u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"rejected:Invariant: no such brand",
                                                  "rejected:IllegalState: order was not accepted by the master",
                                                  "rejected:IllegalState: order was not accepted by the master"}));
  EXPECT_TRUE(sent_with.empty());
}

// A refused token during replay may be a master that lost track for a moment: the orders stay.
TEST_F(OfflineReplay, ARefusedTokenLeavesTheRowsPending) {
  auto open = command("order.open", "open-3", Json::object());
  buffer(open);
  buffer(command("order.send", "send-4", Json{{"orderId", offline::local_order_id(open)}}));
  lan_test::Paired wrong{device.id, "not-the-token"};
  auto counts = replay(client_for(wrong, identity.fingerprint()));
  ASSERT_FALSE(counts);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"pending:", "pending:"}));
  ASSERT_TRUE(replay(client()));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"replayed:", "replayed:"}));
}

// The master unreachable: replay stops at the first row and keeps everything pending.
TEST_F(OfflineReplay, AMasterGoneAgainStopsTheReplay) {
  buffer(command("order.open", "open-4", Json::object()));
  stop();
  auto counts = replay(client());
  ASSERT_FALSE(counts);
  EXPECT_EQ(statuses(), std::vector<std::string>{"pending:"});
}

// Orders buffered while the stream stays up (a cut shorter than its frame limit) reach the master
// after the next heartbeat, with no new session: a lone open as well as an open and its send.
TEST_F(OfflineReplay, PendingRowsGoAfterAHeartbeat) {
  follow(client());
  ASSERT_TRUE(wait_for([&] { return channels.status.get().word == LinkWord::live; }, 30s) ||
              wait_for([&] { return cursor().first != 0; }));
  const auto sessions_ended = [&] {
    std::lock_guard lock(ends_mutex);
    return ends.size();
  };
  const std::size_t ended_before = sessions_ended();
  auto lone = command("order.open", "open-5", Json::object());
  buffer(lone);
  EXPECT_TRUE(wait_for([&] { return statuses() == std::vector<std::string>{"replayed:"}; }, 40s)) << statuses()[0];
  auto open = command("order.open", "open-6", Json::object());
  buffer(open);
  buffer(command("order.send", "send-6", Json{{"orderId", offline::local_order_id(open)}}));
  EXPECT_TRUE(wait_for([&] { return statuses() == std::vector<std::string>(3, "replayed:"); }, 40s));
  EXPECT_EQ(sent_with, std::vector<std::string>{"master-open-6"});
  EXPECT_EQ(sessions_ended(), ended_before) << "the rows waited for a new session";
}

// A till cut off twice in an evening: the second replay sends the second batch only, and with
// nothing left pending a replay sends nothing, so it needs no master.
TEST_F(OfflineReplay, EachRowIsSentOnce) {
  for (const char* name : {"a", "b"}) {
    auto open = command("order.open", std::string("open-") + name, Json::object());
    buffer(open);
    buffer(command("order.send", std::string("send-") + name, Json{{"orderId", offline::local_order_id(open)}}));
    auto counts = replay(client());
    ASSERT_TRUE(counts) << counts.error().display();
    EXPECT_EQ(counts->accepted, 2u) << name;
    EXPECT_EQ(counts->rejected, 0u) << name;
  }
  EXPECT_EQ(sent_with, (std::vector<std::string>{"master-open-a", "master-open-b"}));
  stop();
  auto idle = replay(client());
  ASSERT_TRUE(idle) << "a replayed row went out again: " << idle.error().display();
  EXPECT_EQ(idle->accepted + idle->rejected, 0u);
  EXPECT_EQ(statuses(), std::vector<std::string>(4, "replayed:"));
}

}  // namespace

namespace {

class OfflineSubmit : public OfflineReplay {
 protected:
  std::variant<offline::Submitted, offline::SubmitFailure> submit(records::Command c, const client::LanClient& lan) {
    return client::blocking<std::variant<offline::Submitted, offline::SubmitFailure>>(
        [&] { return offline::submit(lan, with_conn(), std::move(c), false, util::system_now()); });
  }
  std::string failure_text(const std::variant<offline::Submitted, offline::SubmitFailure>& outcome) {
    if (const auto* f = std::get_if<offline::SubmitFailure>(&outcome))
      return f->rejection ? "rejected: " + f->rejection->message : f->internal;
    return "<submitted>";
  }
};

TEST_F(OfflineSubmit, WithTheMasterDownOnlyANewOrderIsKept) {
  auto lan = client();
  stop();
  auto open = command("order.open", "open-6", Json::object());
  auto kept = submit(open, lan);
  ASSERT_TRUE(std::holds_alternative<offline::Submitted>(kept)) << failure_text(kept);
  EXPECT_EQ(std::get<offline::Submitted>(kept).buffered_local_order_id, "offline-open-6");
  auto line = submit(command("item.add", "add-6", Json{{"orderId", "offline-open-6"}}), lan);
  ASSERT_TRUE(std::holds_alternative<offline::Submitted>(line));
  EXPECT_EQ(std::get<offline::Submitted>(line).buffered_local_order_id, "offline-open-6");
  EXPECT_EQ(failure_text(submit(command("order.close", "close-6", Json{{"orderId", "o-booked"}}), lan)),
            offline::kOnlyNewOrders);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"pending:", "pending:"}));
}

// The master back but the order's rows not replayed yet: a new line queues behind them rather
// than reaching the master under a local id it has never seen.
TEST_F(OfflineSubmit, ALineForAnUnreplayedOrderQueuesBehindItsOpen) {
  auto open = command("order.open", "open-7", Json::object());
  buffer(open);
  auto line = submit(command("order.send", "send-7", Json{{"orderId", "offline-open-7"}}), client());
  ASSERT_TRUE(std::holds_alternative<offline::Submitted>(line)) << failure_text(line);
  EXPECT_EQ(std::get<offline::Submitted>(line).buffered_local_order_id, "offline-open-7");
  EXPECT_TRUE(sent_with.empty());
  ASSERT_TRUE(replay(client()));
  EXPECT_EQ(sent_with, std::vector<std::string>{"master-open-7"});
  // Once replayed, the local id names the master's order.
  auto after = submit(command("order.send", "send-8", Json{{"orderId", "offline-open-7"}}), client());
  ASSERT_TRUE(std::holds_alternative<offline::Submitted>(after)) << failure_text(after);
  EXPECT_FALSE(std::get<offline::Submitted>(after).buffered_local_order_id);
  EXPECT_EQ(sent_with, (std::vector<std::string>{"master-open-7", "master-open-7"}));
}

// What the master heard of a replayed order, in order: each command id with "+" when more of its
// order were said to follow, "." when it was said to be the last, nothing when it was no replay.
class OfflineLateLine : public OfflineSubmit {
 protected:
  OfflineLateLine() {
    for (const char* kind : {"order.open", "item.add", "order.send"})
      stand_ins.on(kind, [this](SQLite::Database&, const records::Command& c) {
        if (c.type == "order.send" && on_send) on_send();
        std::lock_guard lock(heard_mutex);
        heard.push_back(c.command_id + (c.arriving ? (*c.arriving ? "+" : ".") : "") + " " +
                        c.payload.value("orderId", std::string("-")));
        return engine::Result<support::Drafts>(support::Drafts{
            {"test.noted", c.type == "order.open" ? std::optional(std::string("master-") + c.command_id)
                                                  : std::nullopt, Json::object()}});
      });
    open = command("order.open", "open-9", Json::object());
    local = offline::local_order_id(open);
    buffer(open);
    buffer(command("item.add", "add-9", Json{{"orderId", local}}));
    buffer(command("order.send", "send-9", Json{{"orderId", local}}));
  }
  std::expected<offline::ReplayCounts, client::ClientError> replay_with(std::function<void(std::int64_t)> hook) {
    auto lan = client();
    return client::blocking<std::expected<offline::ReplayCounts, client::ClientError>>(
        [&] { return offline::replay(lan, with_conn(), hook); });
  }
  std::vector<std::string> master_heard() {
    std::lock_guard lock(heard_mutex);
    return heard;
  }
  records::Command open;
  std::string local;
  std::function<void()> on_send;
  std::mutex heard_mutex;
  std::vector<std::string> heard;
};

// Read with the order's rows and queued behind them before its last row went: the line goes in
// the same replay, and only it tells the master that the order is whole.
TEST_F(OfflineLateLine, ALineQueuedDuringTheReplayGoesBeforeTheOrderIsWhole) {
  std::optional<std::variant<offline::Submitted, offline::SubmitFailure>> late;
  auto counts = replay_with([&](std::int64_t seq) {
    if (seq == 3 && !late) late = submit(command("item.add", "late-9", Json{{"orderId", local}}), client());
  });
  ASSERT_TRUE(counts) << counts.error().display();
  ASSERT_TRUE(late && std::holds_alternative<offline::Submitted>(*late)) << failure_text(*late);
  EXPECT_EQ(std::get<offline::Submitted>(*late).buffered_local_order_id, local);
  EXPECT_EQ(counts->accepted, 4u);
  EXPECT_EQ(master_heard(), (std::vector<std::string>{"open-9+ -", "add-9+ master-open-9", "send-9+ master-open-9",
                                                      "late-9. master-open-9"}));
  EXPECT_EQ(statuses(), std::vector<std::string>(4, "replayed:"));
}

// Taken while the order's last row is on its way: the line waits for that answer and then goes
// to the master's order as any line does, rather than queue behind a row the master takes as
// the order's last.
TEST_F(OfflineLateLine, ALineTakenWhileTheLastRowIsSentWaitsForItsAnswer) {
  std::optional<std::variant<offline::Submitted, offline::SubmitFailure>> late;
  std::thread waiter;
  on_send = [&] {
    if (waiter.joinable()) return;
    waiter = std::thread([&] { late = submit(command("item.add", "late-10", Json{{"orderId", local}}), client()); });
    // Gives the line time to be taken while this row is unanswered.
    std::this_thread::sleep_for(300ms);
  };
  auto counts = replay_with({});
  ASSERT_TRUE(counts) << counts.error().display();
  ASSERT_TRUE(waiter.joinable());
  waiter.join();
  ASSERT_TRUE(late && std::holds_alternative<offline::Submitted>(*late)) << failure_text(*late);
  EXPECT_FALSE(std::get<offline::Submitted>(*late).buffered_local_order_id);
  EXPECT_EQ(master_heard(), (std::vector<std::string>{"open-9+ -", "add-9+ master-open-9", "send-9. master-open-9",
                                                      "late-10 master-open-9"}));
  EXPECT_EQ(statuses(), std::vector<std::string>(3, "replayed:"));
}

// A command that reached the master and whose answer was lost may have been booked.
TEST_F(OfflineSubmit, AnUnansweredTenderMayHaveBeenSaved) {
  stand_ins.on("tender.apply", [](SQLite::Database&, const records::Command&) {
    std::this_thread::sleep_for(3s);
    return engine::Result<support::Drafts>(support::Drafts{});
  });
  // The forward's own limit is 10 s; a shorter one takes the same path without the wait.
  auto lan = client();
  auto outcome = client::blocking<std::variant<offline::Submitted, offline::SubmitFailure>>([&] {
    return offline::submit(lan, with_conn(), command("tender.apply", "tender-1", Json{{"orderId", "o-1"}}), false,
                           util::system_now(), std::chrono::milliseconds(500));
  });
  EXPECT_EQ(failure_text(outcome), offline::kMaybeSaved);
}

}  // namespace
