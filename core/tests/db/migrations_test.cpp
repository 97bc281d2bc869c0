// Databases written by earlier releases, built here with their old table shapes, brought forward
// by the opening: each one-off step does its work once and keeps every value.
#include <algorithm>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/db.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;
using support::VenueFile;
using support::one;
using support::rows;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// The log target whose lines are picked out of a capture, by db_lines_with and by the stock test.
constexpr const char* kDb = "corvanto_pos_core::db";

// Name, type, NOT NULL, default and key position of each column, in table order.
Rows shape(SQLite::Database& conn, const std::string& table) {
  // NOTNULL is a keyword in SQLite, so the column of that name has to be quoted. Because the rows
  // come in cid order, two shapes are equal only when their columns also stand in the same places.
  // A rebuilt table can meet that; a table extended by ALTER TABLE gets its new columns at the end
  // and may not, which is why some tests below compare in another way.
  return rows(conn, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                        table + "') ORDER BY cid");
}

// The reference is read from a database the program has just created, not written out here, so the
// expectations follow the current declarations by themselves when a table changes.
Rows fresh_shape(const std::string& table) {
  VenueFile fresh;
  auto conn = fresh.open();
  return shape(conn, table);
}

// Keeps the order in which the lines were logged, so a caller can compare the result with a whole
// expected list and thereby check the order of the steps as well as their number.
std::vector<std::string> db_lines_with(const util::LogCapture& capture, std::string_view part) {
  std::vector<std::string> out;
  for (auto& message : capture.messages(kDb))
    if (message.find(part) != std::string::npos) out.push_back(message);
  return out;
}

// Call this after an opening that has completed and been closed. It passes no target, unlike
// db_lines_with. A step that found work again would log its line again, so an empty capture shows
// that the first opening left those steps nothing to do.
void expect_reopen_is_quiet(const VenueFile& fresh) {
  util::LogCapture capture;
  auto conn = fresh.open();
  EXPECT_EQ(capture.messages(), std::vector<std::string>{});
}

// The shape from when brand was still NOT NULL. Row x1 fills all the columns, while x2 leaves each
// nullable one NULL, so a copy that turned NULL into an empty text or a zero would show. One index
// comes with the table; the other one expected after the upgrade does not exist yet.
constexpr const char* kLegacyExternalOrders = R"sql(
CREATE TABLE external_orders (
  id TEXT PRIMARY KEY,
  platform TEXT NOT NULL,
  display_code TEXT,
  brand TEXT NOT NULL,
  status TEXT NOT NULL,
  payment_type TEXT NOT NULL,
  customer_name TEXT,
  total_minor INTEGER NOT NULL,
  payload TEXT NOT NULL,
  local_order_id TEXT,
  received_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  picked_delta_minor INTEGER,
  state_history TEXT
);
CREATE INDEX idx_external_orders_received ON external_orders (received_at);
INSERT INTO external_orders VALUES
  ('x1', 'wolt', 'A-17', 'burgers', 'accepted', 'online', 'Nino', 2450, '{"items":[]}', 'o1',
   '2026-02-01T12:00:00.000Z', '2026-02-01T12:05:00.000Z', -150, '[{"state":"accepted"}]'),
  ('x2', 'glovo', NULL, 'pizza', 'pending', 'cash', NULL, 990, '{}', NULL,
   '2026-02-01T13:00:00.000Z', '2026-02-01T13:00:00.000Z', NULL, NULL);
)sql";

// Names the fourteen old columns instead of using *, since the upgraded table has more of them.
// The same query can then run before and after the upgrade, and its two answers can be compared
// directly.
constexpr const char* kExternalOrderValues =
    "SELECT id, platform, display_code, brand, status, payment_type, customer_name, total_minor, "
    "payload, local_order_id, received_at, updated_at, picked_delta_minor, state_history "
    "FROM external_orders ORDER BY id";

}  // namespace

TEST(Migrations, RequiredBrandIsRelaxedOnceKeepingEveryColumnAndValue) {
  VenueFile fresh;
  Rows before;
  {
    auto raw = fresh.raw();
    raw.exec(kLegacyExternalOrders);
    before = rows(raw, kExternalOrderValues);
  }
  // Taken before the capture starts, so that the lines captured come from opening the old file and
  // not from creating this second database.
  const auto new_shape = fresh_shape("external_orders");
  util::LogCapture capture;
  {
    auto conn = fresh.open();
    EXPECT_EQ(shape(conn, "external_orders"), new_shape);
    EXPECT_EQ(rows(conn, kExternalOrderValues), before);
    // Leaves brand out, which the old table would have refused with a NOT NULL error. The insert
    // therefore tests the relaxed rule itself, not just what the table's declaration says.
    conn.exec("INSERT INTO external_orders (id, platform, status, payment_type, total_minor, "
              "payload, received_at, updated_at) VALUES ('x3', 'wolt', 'pending', 'online', 1, "
              "'{}', 'x', 'x')");
    EXPECT_EQ(one(conn, "SELECT brand IS NULL FROM external_orders WHERE id = 'x3'"), "1");
    // An index belongs to its table: it follows the table through a rename and disappears when the
    // table is dropped. Checking tbl_name as well as the name shows that both indexes ended up on
    // the table now in use.
    EXPECT_EQ(rows(conn, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND "
                         "name LIKE 'idx_external_orders_%' ORDER BY name"),
              (Rows{{"idx_external_orders_local", "external_orders"},
                    {"idx_external_orders_received", "external_orders"}}));
    EXPECT_FALSE(db::has_table(conn, "external_orders_old").value());
    // This setting belongs to the connection and changes how ALTER TABLE RENAME treats references
    // to the renamed table. A rebuild that switched it on and left it so would alter later renames
    // on the connection handed to the caller.
    EXPECT_EQ(one(conn, "PRAGMA legacy_alter_table"), "0");
  }
  // The twelve missing columns are added first, in this order, and the rebuild comes last, so it
  // copies from a table that already has them. The comparison is of whole lists, so a second
  // rebuild or a column added out of turn fails the test.
  std::vector<std::string> expected;
  for (const char* column : {"prep_time_minutes", "accepted_at", "prep_lead_minutes",
                             "bridge_venue_id", "end_reason", "decision_request", "ready_soon",
                             "cancel_request", "courier_name", "courier_phone", "courier_eta_at",
                             "staff_notice"})
    expected.push_back(std::string("db: added missing column external_orders.") + column);
  expected.push_back("db: rebuilt external_orders so brand may be absent");
  EXPECT_EQ(db_lines_with(capture, "external_orders"), expected);
  expect_reopen_is_quiet(fresh);
}

TEST(Migrations, AFailedBrandRebuildLeavesTheOldTableAndOpensOnceMended) {
  VenueFile fresh;
  {
    // The bare opening runs no migration, so the old table can be laid down and then given a row
    // that the new one cannot take.
    auto raw = fresh.raw();
    std::string legacy = kLegacyExternalOrders;
    // The 21 characters replaced are exactly "payload TEXT NOT NULL". Without that constraint the
    // old table accepts the NULL payload set below, which the new table still forbids.
    legacy.replace(legacy.find("payload TEXT NOT NULL"), 21, "payload TEXT");
    raw.exec(legacy);
    // An old row the new table refuses: the copy fails inside the rebuild.
    raw.exec("UPDATE external_orders SET payload = NULL WHERE id = 'x2'");
  }
  // Calls db::open directly because the failure is what is being tested: the result carries the
  // error, and its extended code tells a NOT NULL violation from other constraint failures.
  auto failed = db::open(fresh.path());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().extended_code, SQLITE_CONSTRAINT_NOTNULL);
  {
    // Looked at through a bare opening, since a real one would start the migration again. Brand
    // still required, both rows present and no external_orders_old together show that the failed
    // rebuild was undone as a whole and not abandoned between the rename and the copy.
    auto raw = fresh.raw();
    EXPECT_EQ(one(raw, "SELECT \"notnull\" FROM pragma_table_info('external_orders') "
                       "WHERE name = 'brand'"),
              "1");
    EXPECT_EQ(one(raw, "SELECT COUNT(*) FROM external_orders"), "2");
    EXPECT_EQ(one(raw, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'external_orders_old'"),
              "0");
    raw.exec("UPDATE external_orders SET payload = '{}' WHERE id = 'x2'");
  }
  // With the payload of x2 mended, the same step now runs to its end. The shape matches a new
  // database in full, so payload is required again although the old table had been loosened.
  auto conn = fresh.open();
  EXPECT_EQ(shape(conn, "external_orders"), fresh_shape("external_orders"));
  EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM external_orders"), "2");
}

TEST(Migrations, ABrandRebuildThatWouldLoseAColumnIsNotRun) {
  VenueFile fresh;
  {
    auto raw = fresh.raw();
    raw.exec(kLegacyExternalOrders);
    // A column the program has no declaration for. A rebuild that copies the known columns into a
    // new table would drop it along with its values, so the expected outcome is the old table left
    // in place, with brand still required.
    raw.exec("ALTER TABLE external_orders ADD COLUMN legacy_note TEXT");
    raw.exec("UPDATE external_orders SET legacy_note = 'keep me'");
  }
  util::LogCapture capture;
  auto conn = fresh.open();
  EXPECT_EQ(one(conn, "SELECT \"notnull\" FROM pragma_table_info('external_orders') "
                      "WHERE name = 'brand'"),
            "1");
  EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM external_orders WHERE legacy_note = 'keep me'"), "2");
  auto lines = capture.lines();
  // Searches by level and not by text, so the first warning logged during the opening has to be
  // this one. The message names the unknown column, which tells whoever reads the log why brand
  // stayed required.
  auto warning = std::find_if(lines.begin(), lines.end(),
                              [](auto& line) { return line.level == spdlog::level::warn; });
  ASSERT_NE(warning, lines.end());
  EXPECT_EQ(warning->message,
            "db: external_orders keeps brand required: it has a column this program does not "
            "know (legacy_note)");
  EXPECT_EQ(db_lines_with(capture, "rebuilt"), std::vector<std::string>{});
}

TEST(Migrations, WholeUnitStockIsRescaledToThousandthsOnce) {
  VenueFile fresh;
  {
    auto raw = fresh.raw();
    // Quantities here are whole units, under column names without the _milli ending. The rows
    // cover a plain value, a zero, a negative change and NULLs, because scaling has to treat each
    // correctly: on_hand 3 becomes 3000, delta -2 becomes -2000, reserved 0 stays 0, and an
    // unknown on_hand stays NULL and does not turn into 0.
    raw.exec(R"sql(
CREATE TABLE stock_units (
  id TEXT PRIMARY KEY, brand TEXT, catalog_item_id TEXT, name TEXT, unit TEXT,
  on_hand INTEGER, reserved INTEGER NOT NULL DEFAULT 0, counted_at TEXT, updated_at TEXT
);
CREATE TABLE stock_movements (
  id TEXT PRIMARY KEY, stock_unit_id TEXT NOT NULL, kind TEXT NOT NULL, delta INTEGER,
  counted INTEGER, reason TEXT, note TEXT, reference TEXT, lot TEXT, staff_id TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX idx_stock_movements_unit ON stock_movements (stock_unit_id, created_at);
INSERT INTO stock_units VALUES
  ('u1', 'b', 'c1', 'Flour', 'kg', 3, 1, '2026-01-01', '2026-01-02'),
  ('u2', 'b', NULL, 'Salt', 'kg', NULL, 0, NULL, NULL);
INSERT INTO stock_movements VALUES
  ('m1', 'u1', 'adjust', -2, NULL, 'spill', NULL, NULL, NULL, 's1', '2026-01-01T09:00:00Z'),
  ('m2', 'u1', 'count', NULL, 5, NULL, 'shelf', 'ref', 'lot7', 's1', '2026-01-01T10:00:00Z');
)sql");
  }
  util::LogCapture capture;
  {
    auto conn = fresh.open();
    // Full equality, positions included, is possible because both tables are rebuilt and not
    // merely extended. The old whole-unit columns must therefore be gone too, or a later reader
    // could mix up the two scales.
    EXPECT_EQ(shape(conn, "stock_units"), fresh_shape("stock_units"));
    EXPECT_EQ(shape(conn, "stock_movements"), fresh_shape("stock_movements"));
    EXPECT_EQ(rows(conn, "SELECT id, brand, catalog_item_id, name, unit, on_hand_milli, "
                         "reserved_milli, counted_at, updated_at FROM stock_units ORDER BY id"),
              (Rows{{"u1", "b", "c1", "Flour", "kg", "3000", "1000", "2026-01-01", "2026-01-02"},
                    {"u2", "b", "NULL", "Salt", "kg", "NULL", "0", "NULL", "NULL"}}));
    EXPECT_EQ(rows(conn, "SELECT id, stock_unit_id, kind, delta_milli, counted_milli, reason, "
                         "note, reference, lot, staff_id, created_at FROM stock_movements "
                         "ORDER BY id"),
              (Rows{{"m1", "u1", "adjust", "-2000", "NULL", "spill", "NULL", "NULL", "NULL", "s1",
                     "2026-01-01T09:00:00Z"},
                    {"m2", "u1", "count", "NULL", "5000", "NULL", "shelf", "ref", "lot7", "s1",
                     "2026-01-01T10:00:00Z"}}));
    // An index name is unique within a database, so the old table's index has to be out of the way
    // before the new table can have one of the same name. This checks that the name now belongs to
    // the new table.
    EXPECT_EQ(one(conn, "SELECT tbl_name FROM sqlite_master WHERE name = "
                        "'idx_stock_movements_unit'"),
              "stock_movements");
    EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'stock_%_old'"), "0");
  }
  auto messages = capture.messages(kDb);
  // The position of this line matters, not just its presence. It ends the range counted below, so
  // the eighteen column additions of the two tables are counted only if they were logged before
  // the rescale.
  auto rescaled = std::find(messages.begin(), messages.end(),
                            "db: rescaled stock_units/stock_movements to thousandths");
  ASSERT_NE(rescaled, messages.end());
  // The old tables first gained the columns of the column list, then were rebuilt.
  EXPECT_EQ(std::count_if(messages.begin(), rescaled,
                          [](auto& m) { return m.find("column stock_") != std::string::npos; }),
            18);
  // Scaling twice would turn 3 units into 3000000 thousandths, and nothing in the stored number
  // would reveal it. Hence the check for a single run here, and for a quiet opening afterwards.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), *rescaled), 1);
  expect_reopen_is_quiet(fresh);
}

TEST(Migrations, DevicesWithJobListsAreGivenLabelsOnce) {
  VenueFile fresh;
  {
    auto raw = fresh.raw();
    // Each row is one form a policy can take: a list without labels, a list that has it, no list,
    // text that is not JSON, NULL, jobs that is not a list, a top level that is an array, and an
    // empty list. Only d1 and d8 hold a list that lacks labels, so they alone are rewritten, which
    // is the 2 in the logged line.
    raw.exec(R"sql(
CREATE TABLE device_registry (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL, lan_token_hash TEXT,
  active INTEGER NOT NULL DEFAULT 1, last_seen_at TEXT, app_version TEXT, platform TEXT,
  actor_staff_id TEXT, model TEXT, payments TEXT, form_factor TEXT, policy TEXT, install_id TEXT,
  cert_sha256 TEXT
);
INSERT INTO device_registry (id, name, role, policy) VALUES
  ('d1', 'Till', 'terminal', '{"leave":"manager","jobs":["print"]}'),
  ('d2', 'Stock', 'terminal', '{"jobs":["labels","orders"]}'),
  ('d3', 'Bar', 'terminal', '{"leave":"manager"}'),
  ('d4', 'Odd', 'terminal', 'not json'),
  ('d5', 'Plain', 'terminal', NULL),
  ('d6', 'Text jobs', 'terminal', '{"jobs":"orders"}'),
  ('d7', 'Array', 'terminal', '["jobs"]'),
  ('d8', 'Empty', 'kds', '{"jobs":[]}');
)sql");
  }
  const auto new_shape = fresh_shape("device_registry");
  util::LogCapture capture;
  {
    auto conn = fresh.open();
    // The policies are compared as exact text. The rewritten d1 comes back with jobs ahead of
    // leave, because it was parsed and written out anew, while the odd ones such as d4 and d6 must
    // return unchanged. All eight rows have jobs_rev 1, including those whose policy was left
    // alone.
    EXPECT_EQ(rows(conn, "SELECT id, policy, jobs_rev FROM device_registry ORDER BY id"),
              (Rows{{"d1", R"({"jobs":["print","labels"],"leave":"manager"})", "1"},
                    {"d2", R"({"jobs":["labels","orders"]})", "1"},
                    {"d3", R"({"leave":"manager"})", "1"},
                    {"d4", "not json", "1"},
                    {"d5", "NULL", "1"},
                    {"d6", R"({"jobs":"orders"})", "1"},
                    {"d7", R"(["jobs"])", "1"},
                    {"d8", R"({"jobs":["labels"]})", "1"}}));
    conn.exec("INSERT INTO device_registry (id, name, role) VALUES ('d9', 'Later', 'kds')");
    // A device added later gets the column's default of 0, so the 1 on the earlier rows was
    // written by the step and does not come from the declaration. Its policy is not touched by the
    // next opening either, which has to stay quiet.
    EXPECT_EQ(one(conn, "SELECT jobs_rev FROM device_registry WHERE id = 'd9'"), "0");
    EXPECT_EQ(shape(conn, "device_registry"), new_shape);
  }
  EXPECT_EQ(db_lines_with(capture, "labels"),
            std::vector<std::string>{"db: device job lists given labels: 2"});
  expect_reopen_is_quiet(fresh);
}

namespace {

// Four documents that test the order and content of the history made for them. C was requested
// first and already has an entry; A and D share the request time t1, so their ids decide; B is
// still queued and names A as the document before it. Neither simulated nor seller_tin exists in
// this shape.
constexpr const char* kLegacyDocuments = R"sql(
CREATE TABLE b2b_documents (
  id TEXT PRIMARY KEY, idempotency_key TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, order_id TEXT,
  customer_id TEXT, buyer_tin TEXT, buyer_name TEXT, buyer_verified INTEGER NOT NULL DEFAULT 0,
  business_date TEXT NOT NULL, draft TEXT NOT NULL, gross_total INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'queued', attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at TEXT, last_error TEXT, rsge_id TEXT, rsge_number TEXT, prev_document_id TEXT,
  requested_by TEXT NOT NULL, requested_at TEXT NOT NULL, issued_at TEXT,
  updated_at TEXT NOT NULL
);
CREATE TABLE b2b_document_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT, document_id TEXT NOT NULL, at TEXT NOT NULL, actor TEXT,
  act TEXT NOT NULL, status TEXT NOT NULL, detail TEXT
);
INSERT INTO b2b_documents (id, idempotency_key, kind, business_date, draft, gross_total, status,
                           rsge_number, prev_document_id, requested_by, requested_at, updated_at)
VALUES
  ('A', 'k-a', 'waybill', '2026-01-01', '{}', 1000, 'issued', 'RS-1', NULL, 's1', 't1', 'u1'),
  ('B', 'k-b', 'waybill', '2026-01-02', '{}', 900, 'queued', NULL, 'A', 's2', 't2', 'u2'),
  ('C', 'k-c', 'invoice', '2026-01-01', '{}', 500, 'issued', 'RS-0', NULL, 's1', 't0', 'u0'),
  ('D', 'k-d', 'invoice', '2026-01-03', '{}', 700, 'rejected', NULL, NULL, 's3', 't1', 'u3');
INSERT INTO b2b_document_history (document_id, at, actor, act, status, detail)
VALUES ('C', 't0', 's1', 'requested', 'queued', NULL);
)sql";

}  // namespace

// A document without history gets a "requested" entry at its request time, and a second,
// "recorded", at its update time if it has moved on from queued. A, issued, gets two entries, D,
// rejected, gets two, and B, queued, gets one. With the entry C already had, that makes six.
TEST(Migrations, EarlierBusinessDocumentsAreMarkedSimulatedAndGetTheirHistoryOnce) {
  VenueFile fresh;
  fresh.raw().exec(kLegacyDocuments);
  util::LogCapture capture;
  {
    auto conn = fresh.open();
    EXPECT_EQ(shape(conn, "b2b_documents"), fresh_shape("b2b_documents"));
    EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM b2b_documents WHERE simulated = 1 "
                        "AND seller_tin IS NULL"),
              "4");
    // Documents in order of request (ties by id); C already had a history.
    EXPECT_EQ(rows(conn, "SELECT document_id, at, actor, act, status, detail "
                         "FROM b2b_document_history ORDER BY id"),
              (Rows{{"C", "t0", "s1", "requested", "queued", "NULL"},
                    {"A", "t1", "s1", "requested", "queued", R"({"corrects":null})"},
                    {"A", "u1", "NULL", "recorded", "issued", R"({"number":"RS-1"})"},
                    {"D", "t1", "s3", "requested", "queued", R"({"corrects":null})"},
                    {"D", "u3", "NULL", "recorded", "rejected", R"({"number":null})"},
                    {"B", "t2", "s2", "requested", "queued", R"({"corrects":"A"})"}}));
    conn.exec("INSERT INTO b2b_documents (id, idempotency_key, kind, business_date, draft, "
              "gross_total, requested_by, requested_at, updated_at) "
              "VALUES ('E', 'k-e', 'waybill', 'd', '{}', 1, 's', 't9', 'u9')");
    // The mark on the four earlier rows must not become the default for new ones: a document
    // inserted after the upgrade starts as not simulated.
    EXPECT_EQ(one(conn, "SELECT simulated FROM b2b_documents WHERE id = 'E'"), "0");
  }
  EXPECT_EQ(db_lines_with(capture, "b2b_documents"),
            (std::vector<std::string>{"db: added missing column b2b_documents.rsge_details",
                                      "db: b2b_documents.simulated added; 4 earlier rows marked "
                                      "simulated"}));
  capture.clear();
  // The history step logs nothing even when it has work, as E shows, so the empty capture alone
  // would prove little. The count does: six entries from before and one "requested" for the queued
  // E make seven, and a second pass over A to D would have raised it further.
  auto conn = fresh.open();
  EXPECT_EQ(capture.messages(), std::vector<std::string>{});
  // E had no history and got its own; nothing else was added again.
  EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM b2b_document_history"), "7");
}

// A step that fails half-way leaves neither its work nor its mark behind, so the next open does
// it again in full rather than taking it as done.
TEST(Migrations, AnInterruptedStepIsRedoneWholeAtTheNextOpen) {
  // Each case pairs an old database with a trigger that stops one step after part of its work is
  // done. One query then looks for traces of that part, and another reads the result once the step
  // has been allowed to finish.
  struct Case {
    const char* what;
    const char* legacy;
    // Has to create a trigger named interrupt, since the loop drops it by that name. RAISE(ABORT)
    // undoes only the statement that fired it and leaves an open transaction standing, so earlier
    // statements of the step disappear only if the step is rolled back as a whole.
    const char* interruption;
    const char* after_failure;  // query whose answer shows that nothing of the step stayed
    std::string expected_after_failure;
    const char* after_redo;
    std::string expected_after_redo;
  } cases[] = {
      {"labels grant",
       R"sql(CREATE TABLE device_registry (
               id TEXT PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL, lan_token_hash TEXT,
               active INTEGER NOT NULL DEFAULT 1, last_seen_at TEXT, app_version TEXT,
               platform TEXT, actor_staff_id TEXT, policy TEXT);
             INSERT INTO device_registry (id, name, role, policy)
             VALUES ('d1', 'Till', 'terminal', '{"jobs":["print"]}');)sql",
       // lets the policy rewrite through and stops the jobs_rev update after it
       "CREATE TRIGGER interrupt BEFORE UPDATE ON device_registry WHEN NEW.policy IS OLD.policy "
       "BEGIN SELECT RAISE(ABORT, 'interrupted'); END",
       "SELECT (SELECT COUNT(*) FROM pragma_table_info('device_registry') WHERE name = "
       "'jobs_rev') || ' ' || policy FROM device_registry",
       R"(0 {"jobs":["print"]})",
       "SELECT jobs_rev || ' ' || policy FROM device_registry",
       R"(1 {"jobs":["print","labels"]})"},
      {"simulated documents", kLegacyDocuments,
       "CREATE TRIGGER interrupt BEFORE UPDATE ON b2b_documents "
       "BEGIN SELECT RAISE(ABORT, 'interrupted'); END",
       "SELECT COUNT(*) FROM pragma_table_info('b2b_documents') WHERE name = 'simulated'", "0",
       "SELECT SUM(simulated) FROM b2b_documents", "4"},
      {"document history", kLegacyDocuments,
       "CREATE TRIGGER interrupt BEFORE INSERT ON b2b_document_history WHEN NEW.act = 'recorded' "
       "BEGIN SELECT RAISE(ABORT, 'interrupted'); END",
       "SELECT COUNT(*) FROM b2b_document_history WHERE document_id = 'A'", "0",
       "SELECT group_concat(act, ',') FROM (SELECT act FROM b2b_document_history "
       "WHERE document_id = 'A' ORDER BY id)",
       "requested,recorded"},
  };
  // Take the document history case: the "requested" entry of A goes in before its "recorded" one,
  // which the trigger refuses. Had the first entry stayed, A would count as having a history and
  // would never get the second. The count of 0 after the failure rules that out, and the redo ends
  // with both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VenueFile fresh;
    {
      auto raw = fresh.raw();
      raw.exec(c.legacy);
      raw.exec(c.interruption);
    }
    auto failed = db::open(fresh.path());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "interrupted");
    // The code SQLite gives for an error raised by a trigger. Together with the message it proves
    // that the opening failed at the planned point and not from some other problem with the old
    // tables.
    EXPECT_EQ(failed.error().extended_code, SQLITE_CONSTRAINT_TRIGGER);
    {
      // Opened bare, so that the state left by the failure is seen before any migration touches it
      // again. The trigger must go before the real opening below, which would otherwise stop at
      // the same place.
      auto raw = fresh.raw();
      EXPECT_EQ(one(raw, c.after_failure), c.expected_after_failure);
      raw.exec("DROP TRIGGER interrupt");
    }
    auto conn = fresh.open();
    EXPECT_EQ(one(conn, c.after_redo), c.expected_after_redo);
  }
}

TEST(Migrations, UnitCostsComeFromTheLatestReceiptOnce) {
  VenueFile fresh;
  {
    // Starts from a current database and not an old shape, because this step is driven by the rows
    // and not by a missing column. The opening here runs before the rows exist, so the backfill
    // has work only at the next one.
    auto conn = fresh.open();
    conn.exec(R"sql(
INSERT INTO stock_units (id, name, cost_milli, cost_source) VALUES
  ('u1', 'tie', NULL, NULL), ('u2', 'latest', NULL, NULL), ('u3', 'own cost', 5, NULL),
  ('u4', 'no cost', NULL, NULL);
INSERT INTO stock_movements (id, stock_unit_id, kind, unit_cost_minor, staff_id, created_at) VALUES
  ('m1', 'u1', 'receive', 100, 's', '2026-01-01T10:00:00Z'),
  ('m2', 'u1', 'receive', 200, 's', '2026-01-01T10:00:00Z'),
  ('m3', 'u1', 'adjust', 999, 's', '2026-01-02T10:00:00Z'),
  ('a', 'u2', 'receive', 300, 's', '2026-01-03T10:00:00Z'),
  ('b', 'u2', 'receive', 400, 's', '2026-01-02T10:00:00Z'),
  ('c', 'u4', 'receive', NULL, 's', '2026-01-02T10:00:00Z');
)sql");
  }
  util::LogCapture capture;
  {
    auto conn = fresh.open();
    // Costs go from minor units to thousandths of them, so 200 becomes 200000. For u1 the two
    // receipts tie on time and m2 is taken, while the later m3 is ignored because it is no
    // receipt. For u2 the time decides and not the id, giving 300 from a. The cost u3 already had
    // stays, without a source, and a receipt without a cost gives u4 nothing.
    EXPECT_EQ(rows(conn, "SELECT id, cost_milli, cost_source FROM stock_units ORDER BY id"),
              (Rows{{"u1", "200000", "receive"},
                    {"u2", "300000", "receive"},
                    {"u3", "5", "NULL"},
                    {"u4", "NULL", "NULL"}}));
  }
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"db: backfilled the current unit cost of 2 stock units"});
  expect_reopen_is_quiet(fresh);
}

TEST(Migrations, UnitCostBackfillWaitsQuietlyUntilAUnitQualifies) {
  VenueFile fresh;
  // The connection is a temporary, closed at the end of the statement, so the next opening is a
  // separate one. The unit has no cost and no receipt, which must neither be logged nor counted as
  // the backfill having been done.
  fresh.open().exec("INSERT INTO stock_units (id, name) VALUES ('u1', 'flour')");
  expect_reopen_is_quiet(fresh);
  // Now the unit has a receipt with a cost, and the following opening must pick it up: 7 becomes
  // 7000. A mark set by the earlier, idle openings would have prevented this.
  fresh.open().exec("INSERT INTO stock_movements (id, stock_unit_id, kind, unit_cost_minor, "
                    "staff_id, created_at) VALUES ('m1', 'u1', 'receive', 7, 's', 't')");
  util::LogCapture capture;
  auto conn = fresh.open();
  EXPECT_EQ(one(conn, "SELECT cost_milli || ' ' || cost_source FROM stock_units"), "7000 receive");
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"db: backfilled the current unit cost of 1 stock units"});
}

TEST(Migrations, OlderTablesGainTheirColumnsWithTheDeclarationsOfANewDatabase) {
  VenueFile fresh;
  // A table of ten columns with one row in it, since a column added to a filled table has to give
  // the existing rows a value too.
  fresh.raw().exec(
      "CREATE TABLE orders (id TEXT PRIMARY KEY, business_date TEXT NOT NULL, order_type TEXT "
      "NOT NULL, channel TEXT NOT NULL, brand TEXT NOT NULL, status TEXT NOT NULL, "
      "opened_by_staff_id TEXT NOT NULL, opened_at TEXT NOT NULL, created_at TEXT NOT NULL, "
      "updated_at TEXT NOT NULL);"
      "INSERT INTO orders VALUES ('o1', '2026-01-01', 'dine_in', 'dine_in', 'b', 'open', 's', "
      "'t', 't', 't');");
  auto conn = fresh.open();
  auto created = fresh_shape("orders");
  // Every column the old table has now, added or not, is declared as a new database declares it;
  // only positions differ.
  auto upgraded = shape(conn, "orders");
  // The ten columns above and the 26 the opening adds. The count guards the loop below, which
  // would pass over a column that was never added.
  EXPECT_EQ(upgraded.size(), 10u + 26u);
  for (auto& column : upgraded) {
    // Compares the first four fields, namely name, type, NOT NULL and default, and leaves out the
    // key position, the fifth. Searching the whole new table, not the same index, is what allows
    // the columns to stand in another order.
    auto same = std::find_if(created.begin(), created.end(), [&](auto& row) {
      return std::equal(row.begin(), row.begin() + 4, column.begin());
    });
    EXPECT_NE(same, created.end()) << column[0];
  }
  // The existing row reads 0 and not NULL, as it takes the default declared for the added column.
  EXPECT_EQ(one(conn, "SELECT customer_vat_exempt FROM orders WHERE id = 'o1'"), "0");
  // The old file was created without any index of its own, so this one was made by the opening,
  // after the table had already been found in place.
  EXPECT_EQ(one(conn, "SELECT tbl_name FROM sqlite_master WHERE name = 'idx_orders_parent'"),
            "orders");
}

namespace {

// The tables as the oldest release this program upgrades created them, before any column of the
// column list existed. Written out rather than derived from that list, so that a column dropped
// from it leaves an upgraded table short.
const struct {
  // Names the table in the final comparison, so it must match the one its statement creates.
  const char* table;
  const char* create;
} kOldestTables[] = {
    {"orders",
     "CREATE TABLE orders (id TEXT PRIMARY KEY, business_date TEXT NOT NULL, order_type TEXT NOT "
     "NULL, channel TEXT NOT NULL, brand TEXT NOT NULL, table_id TEXT, tab_name TEXT, status TEXT "
     "NOT NULL, source TEXT NOT NULL DEFAULT 'pos', external_ref TEXT, opened_by_staff_id TEXT NOT "
     "NULL, closed_by_staff_id TEXT, opened_at TEXT NOT NULL, closed_at TEXT, guest_count "
     "INTEGER, note TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)"},
    {"tenders",
     "CREATE TABLE tenders (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, business_date TEXT NOT "
     "NULL, method TEXT NOT NULL, platform TEXT, amount_minor INTEGER NOT NULL, tip_minor INTEGER "
     "NOT NULL DEFAULT 0, change_minor INTEGER NOT NULL DEFAULT 0, staff_id TEXT NOT NULL, "
     "fiscal_receipt_ref TEXT, created_at TEXT NOT NULL)"},
    {"order_items",
     "CREATE TABLE order_items (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, catalog_item_id TEXT "
     "NOT NULL, brand TEXT NOT NULL, name TEXT NOT NULL, name_i18n TEXT, qty INTEGER NOT NULL, "
     "unit_price_minor INTEGER NOT NULL, line_total_minor INTEGER NOT NULL, daypart TEXT, course "
     "INTEGER, seat INTEGER, status TEXT NOT NULL, note TEXT, created_at TEXT NOT NULL, "
     "updated_at TEXT NOT NULL)"},
    {"staff",
     "CREATE TABLE staff (id TEXT PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL, pin_hash "
     "TEXT, active INTEGER NOT NULL DEFAULT 1, source TEXT NOT NULL DEFAULT 'sync')"},
    {"device_registry",
     "CREATE TABLE device_registry (id TEXT PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL, "
     "lan_token_hash TEXT, active INTEGER NOT NULL DEFAULT 1, last_seen_at TEXT, app_version "
     "TEXT)"},
    {"customers",
     "CREATE TABLE customers (id TEXT PRIMARY KEY, kind TEXT NOT NULL, display_name TEXT NOT "
     "NULL, legal_name TEXT, legal_name_intl TEXT, id_number TEXT, vat_treatment TEXT NOT NULL "
     "DEFAULT 'standard', vat_payer TEXT, phone TEXT, email TEXT, address TEXT, contact_person "
     "TEXT, contact_phone TEXT, note TEXT, archived INTEGER NOT NULL DEFAULT 0, created_at TEXT "
     "NOT NULL, updated_at TEXT NOT NULL)"},
    {"offline_commands",
     "CREATE TABLE offline_commands (seq INTEGER PRIMARY KEY AUTOINCREMENT, local_order_id TEXT "
     "NOT NULL, command TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', error TEXT, "
     "created_at TEXT NOT NULL)"},
};

// Column names are unique within a table and come first in each row, so sorting lines the columns
// up by name. What is lost is their position alone: type, NOT NULL, default and key are still
// compared.
Rows sorted_shape(SQLite::Database& conn, const std::string& table) {
  auto columns = shape(conn, table);
  std::sort(columns.begin(), columns.end());
  return columns;
}

}  // namespace

TEST(Migrations, TheOldestTablesEndWithTheColumnsOfANewDatabase) {
  VenueFile old;
  {
    auto raw = old.raw();
    // Created before the first real opening, so that opening finds these tables already there and
    // has to extend them; creating missing tables alone would leave them as they are.
    for (const auto& t : kOldestTables) raw.exec(t.create);
  }
  auto upgraded = old.open();
  VenueFile fresh;
  auto created = fresh.open();
  for (const auto& t : kOldestTables) {
    // Equal in both directions: a column missing from the upgraded table fails, and so does one
    // that a new database does not have.
    EXPECT_EQ(sorted_shape(upgraded, t.table), sorted_shape(created, t.table)) << t.table;
  }
}

// The order lines' index once held order_id alone, beside a second index over the columns an
// order total reads; a database of that time ends with the one wider index.
TEST(Migrations, TheOrderLinesIndexIsWidenedOnceAndTheSecondOneDropped) {
  VenueFile fresh;
  // Creates the current database and closes it at once. The bare connection below then puts the
  // two earlier indexes in place of the present one.
  fresh.open();
  {
    auto raw = fresh.raw();
    raw.exec("DROP INDEX idx_order_items_order");
    raw.exec("CREATE INDEX idx_order_items_order ON order_items (order_id)");
    raw.exec("CREATE INDEX idx_order_items_order_total ON order_items "
             "(order_id, status, line_total_minor, id)");
  }
  util::LogCapture capture;
  {
    auto conn = fresh.open();
    // The widened index keeps its name, so only the stored SQL shows that it was made again. The
    // pattern matches the second index as well, so a single row also proves that one gone.
    EXPECT_EQ(rows(conn, "SELECT name, sql FROM sqlite_master WHERE tbl_name = 'order_items' "
                         "AND name LIKE 'idx_order_items_order%'"),
              (Rows{{"idx_order_items_order",
                     "CREATE INDEX idx_order_items_order ON order_items "
                     "(order_id, status, line_total_minor, id)"}}));
  }
  // The text searched for is also the start of the second index's name, so widening one index and
  // dropping the other must together leave a single line.
  EXPECT_EQ(db_lines_with(capture, "idx_order_items_order").size(), 1u);
  expect_reopen_is_quiet(fresh);
}

// The customer feed's index once listed its four types in one list, which SQLite tested through a
// temporary table on every insert into the log; a database of that time has it made again, and the
// feed's read still pages through it.
TEST(Migrations, TheCustomerFeedIndexIsRestatedOnceAndStillServesTheFeed) {
  VenueFile fresh;
  fresh.open();
  {
    auto raw = fresh.raw();
    raw.exec("DROP INDEX idx_order_events_customer_feed");
    raw.exec("CREATE INDEX idx_order_events_customer_feed ON order_events (epoch, seq) WHERE type IN "
             "('customer.created', 'customer.updated', 'customer.archived', 'customer.erased')");
  }
  util::LogCapture capture;
  {
    auto conn = fresh.open();
    // EXPLAIN lists the program SQLite would run, one instruction to a row, with the instruction's
    // name in the second column. Nothing is executed, so the insert below leaves no event behind.
    const auto explained = [&](const std::string& sql) {
      std::string opcodes;
      for (const auto& row : rows(conn, sql)) opcodes += row.at(1) + " ";
      return opcodes;
    };
    // OpenEphemeral is the instruction that opens a temporary table. Its absence shows that the
    // index's condition is now tested on insert without building one for the list of types.
    EXPECT_EQ(explained("EXPLAIN INSERT INTO order_events (epoch, seq, event_id, command_id, "
                        "business_date, type, v, payload, created_at) VALUES (1, 1, 'e', 'c', "
                        "'2026-01-01', 'customer.created', 1, '{}', 't')")
                  .find("OpenEphemeral"),
              std::string::npos);
    // SQLite uses a partial index only where it can tell that the query's own condition implies
    // that of the index. The query here states the four types as two pairs joined by OR, so
    // changing the wording of either side can lose the index without any error. The last column of
    // each plan row is the text that names the index used.
    std::string plan;
    for (const auto& row :
         rows(conn, "EXPLAIN QUERY PLAN SELECT e.seq FROM order_events e WHERE (e.epoch, e.seq) > (0, 0) "
                    "AND (e.type IN ('customer.created', 'customer.updated') OR "
                    "e.type IN ('customer.archived', 'customer.erased')) ORDER BY e.epoch, e.seq"))
      plan += row.back();
    EXPECT_NE(plan.find("idx_order_events_customer_feed"), std::string::npos) << plan;
  }
  EXPECT_EQ(db_lines_with(capture, "idx_order_events_customer_feed").size(), 1u);
  expect_reopen_is_quiet(fresh);
}
