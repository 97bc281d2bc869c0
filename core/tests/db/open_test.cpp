/*
 * Tests what opening a database file leaves on disk and how that schema then behaves, going
 * through SQL on a real file per test. A VenueFile supplies the path and its open() the
 * connection; support::one and support::rows read results back as text, so numbers are compared as
 * strings. The trigger tests run a list of statements in order on one connection, and the kept
 * figures are compared after each statement, so a step depends on the rows earlier steps left. The
 * older-file tests open once to create the schema, strip out tables, rows or triggers, write rows
 * nothing counts, and close by leaving a block. The next open has to fill the gap.
 */
#include <fstream>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/columns.hpp"
#include "db/db.hpp"
#include "db/schema.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;
using support::VenueFile;
using support::one;
using support::rows;

namespace {

// What a new database holds for a table, in order: its created columns, then what the column
// list appends (and jobs_rev from the labels grant).
std::vector<std::string> expected_columns(const db::schema::Table& table) {
  // The order matters because callers compare the whole list, so a missing, extra or moved column
  // fails.
  std::vector<std::string> names;
  for (const auto& column : table.columns) names.emplace_back(column.name);
  // A column may be both in the created table and in the column list. It is expected once, at its
  // created position, so only names not yet seen are appended.
  for (const auto& entry : db::column_list())
    if (entry.table == table.name &&
        std::find(names.begin(), names.end(), entry.column) == names.end())
      names.emplace_back(entry.column);
  // This column comes from neither list, and it goes last because the grant adds it after the
  // listed columns.
  if (table.name == "device_registry") names.emplace_back("jobs_rev");
  return names;
}

}  // namespace

TEST(Open, NewFileGetsSettingsEveryTableIndexAndTheView) {
  VenueFile fresh;
  auto conn = fresh.open();
  EXPECT_EQ(one(conn, "PRAGMA journal_mode"), "wal");
  // SQLite keeps foreign_keys per connection and not in the file, so this holds only if opening
  // sets it. The foreign key refusals tested further down depend on it.
  EXPECT_EQ(one(conn, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(one(conn, "PRAGMA secure_delete"), "1");
  // With the legacy mode off, renaming a table also rewrites references to it inside triggers and
  // views.
  EXPECT_EQ(one(conn, "PRAGMA legacy_alter_table"), "0");

  // This loop proves the listed tables are right but would not notice a table missing from the
  // list. The count after it does that.
  for (const auto& table : db::schema::tables()) {
    EXPECT_EQ(support::column_names(conn, std::string(table.name)), expected_columns(table))
        << table.name;
  }
  // The customer list's search index is a virtual table with tables of its own beside these.
  EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'customer\\_search%' ESCAPE '\\'"),
            std::to_string(db::schema::tables().size()));
  EXPECT_EQ(one(conn, "SELECT type FROM pragma_table_list WHERE name = 'customer_search'"), "virtual");
  // Both lists together make up the expected set, whichever stage of opening creates an index.
  std::vector<std::string> indexes;
  for (const auto& index : db::schema::indexes()) indexes.emplace_back(index.name);
  for (const auto& index : db::schema::late_indexes()) indexes.emplace_back(index.name);
  // Pins the combined length of the two lists, so adding or dropping an index means changing this
  // number too. The loop below only asks for the listed names and would not notice an unlisted
  // index.
  EXPECT_EQ(indexes.size(), 70u);
  for (const auto& name : indexes)
    EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '" +
                            name + "'"),
              "1")
        << name;
  // The stored text is compared whole because SQLite uses an expression index only for a query
  // with the same expression, and a partial one only when the query implies its WHERE. The WHERE
  // also limits json_extract to these two types, so rows of other types may hold a payload that is
  // not JSON.
  EXPECT_EQ(one(conn, "SELECT sql FROM sqlite_master WHERE name = 'idx_order_events_device_gone'"),
            "CREATE INDEX idx_order_events_device_gone ON order_events "
            "(json_extract(payload, '$.deviceId')) "
            "WHERE type IN ('device.revoked', 'device.forgotten')");
  EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'view' "
                      "AND name = 'order_item_stock'"),
            "1");
}

TEST(Open, AFirstOpenReportsNoUpgradeButTheGrantThenReopeningChangesNothing) {
  VenueFile fresh;
  // Capturing must start before the first open, or that open's message would be missed.
  util::LogCapture capture;
  std::vector<std::vector<std::string>> layout;
  {
    auto conn = fresh.open();
    // Taken while the first connection is open and compared after the second open. It includes the
    // sql text, so a table rebuilt with a different definition would show even under the same
    // name.
    layout = rows(conn, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    // The listed columns are there all the same.
    EXPECT_EQ(one(conn, "SELECT count(*) FROM pragma_table_info('device_registry') "
                        "WHERE name IN ('model', 'form_factor', 'cert_sha256')"),
              "3");
  }
  // The grant logs its count even when it is zero, as on a new file with no devices. The list is
  // compared whole, so a message about an upgraded column would fail here.
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"db: device job lists given labels: 0"});
  for (const auto& line : capture.lines()) EXPECT_EQ(line.level, spdlog::level::info);

  // Drops the first open's message so that the empty list below speaks for the second open alone.
  capture.clear();
  auto again = fresh.open();
  EXPECT_EQ(capture.messages(), std::vector<std::string>{});
  EXPECT_EQ(rows(again, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"),
            layout);
}

TEST(Open, RefusesWhatTheDatabaseRefuses) {
  VenueFile fresh;
  auto conn = fresh.open();
  // These four rows are what the cases collide with: e1 at (1, 1), purchase order po1 with its
  // receipt r1, and the one pause row. Without r1 the last case's delete would succeed.
  conn.exec(
      "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES (1, 1, 'e1', 'c1', '2026-01-01', 'order.opened', 1, 'o1', "
      "'s1', 'd1', '{}', '2026-01-01T10:00:00.000Z')");
  conn.exec("INSERT INTO purchase_orders VALUES ('po1', '{}', 'x')");
  conn.exec("INSERT INTO purchase_receipts (receive_id, purchase_order_id, document, received_at, "
            "business_date) VALUES ('r1', 'po1', '{}', 'x', 'x')");
  conn.exec("INSERT INTO kiosk_pause VALUES (1, 1, NULL, 's1', 'x')");
  // Each case breaks one rule and keeps clear of the others, so the extended code tells which one
  // refused it. The second event reuses e1 but takes seq 2, and the second pause row takes key 2,
  // which rules out a primary key clash and leaves the CHECK.
  struct Case {
    const char* what;
    const char* sql;
    int extended_code;
  } cases[] = {
      {"same epoch and seq",
       "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES (1, 1, 'e2', 'c1', 'd', 't', 1, NULL, 's', 'd', '{}', 'x')",
       SQLITE_CONSTRAINT_PRIMARYKEY},
      {"same event id",
       "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES (1, 2, 'e1', 'c1', 'd', 't', 1, NULL, 's', 'd', '{}', 'x')",
       SQLITE_CONSTRAINT_UNIQUE},
      {"second kiosk pause row", "INSERT INTO kiosk_pause VALUES (2, 0, NULL, 's1', 'x')",
       SQLITE_CONSTRAINT_CHECK},
      {"receipt of an unknown purchase order",
       "INSERT INTO purchase_receipts (receive_id, purchase_order_id, document, received_at, "
       "business_date) VALUES ('r2', 'nope', '{}', 'x', 'x')",
       SQLITE_CONSTRAINT_FOREIGNKEY},
      {"deleting a purchase order with receipts", "DELETE FROM purchase_orders WHERE id = 'po1'",
       SQLITE_CONSTRAINT_FOREIGNKEY},
  };
  for (const auto& c : cases) {
    // exec throws on a refused statement, and guard turns that into a result whose error carries
    // both codes.
    auto outcome = db::guard([&] { conn.exec(c.sql); });
    ASSERT_FALSE(outcome) << c.what;
    // The extended code holds the primary one in its low byte: SQLITE_CONSTRAINT_UNIQUE is 2067,
    // which is 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT. Checking both shows that neither is
    // stored in place of the other.
    EXPECT_EQ(outcome.error().extended_code, c.extended_code) << c.what;
    EXPECT_EQ(outcome.error().code, SQLITE_CONSTRAINT) << c.what;
  }
}

TEST(Open, OfflineCommandNumbersAreNeverReused) {
  VenueFile fresh;
  auto conn = fresh.open();
  const char* add =
      "INSERT INTO offline_commands (local_order_id, command, created_at) VALUES ('o', '{}', 'x')";
  conn.exec(add);
  conn.exec(add);
  // Emptying the table is the telling case. A plain integer key would start again at 1, while one
  // that remembers its highest value goes on from 2 to 3.
  conn.exec("DELETE FROM offline_commands");
  conn.exec(add);
  EXPECT_EQ(one(conn, "SELECT seq FROM offline_commands"), "3");
  EXPECT_EQ(one(conn, "SELECT status FROM offline_commands"), "pending");
}

TEST(Open, OrderItemStockViewCountsLinesAndModifiersInThousandths) {
  VenueFile fresh;
  auto conn = fresh.open();
  // The last three arguments are pasted in as SQL, so a caller can pass NULL, and a component list
  // has to bring its own single quotes.
  auto line = [&](const char* id, const char* qty, const char* qty_milli, const char* components) {
    conn.exec(fmt::format(
        "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, qty_milli, "
        "unit_price_minor, line_total_minor, status, stock_components, created_at, updated_at) "
        "VALUES ('{}', 'o1', 'c', 'b', 'n', {}, {}, 100, 100, 'pending', {}, 'x', 'x')",
        id, qty, qty_milli, components));
  };
  // An empty list and a NULL list both mean there is nothing to take from stock, so neither line
  // appears in the view.
  line("empty", "1", "NULL", "'[]'");
  line("none", "1", "NULL", "NULL");
  // A measured quantity wins over the piece count: 1500 thousandths, not 1 * 1000. The next line
  // has none, so its 2 pieces become 2000.
  line("weighed", "1", "1500", "'[\"flour\"]'");
  line("pieces", "2", "NULL", "'[\"bun\"]'");
  // The line has no components of its own, so its row comes from the modifier alone. Modifiers go
  // by pieces even on a measured line, giving 3 * 1000 = 3000 and not 2500.
  line("with-modifier", "3", "2500", "NULL");
  // Only m1 produces a row. m2 names a line that does not exist, which the insert accepts but the
  // view leaves out, and m3 has an empty list, so it adds nothing beside the line's own bun.
  conn.exec("INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, modifier_id, "
            "name, price_delta_minor, stock_components, created_at) VALUES "
            "('m1', 'with-modifier', 'g', 'm', 'cheese', 50, '[\"cheese\"]', 'x'), "
            "('m2', 'missing-line', 'g', 'm', 'cheese', 50, '[\"cheese\"]', 'x'), "
            "('m3', 'pieces', 'g', 'm', 'none', 0, '[]', 'x')");
  EXPECT_EQ(rows(conn, "SELECT order_item_id, components, amount_milli FROM order_item_stock "
                       "ORDER BY order_item_id"),
            (std::vector<std::vector<std::string>>{{"pieces", "[\"bun\"]", "2000"},
                                                   {"weighed", "[\"flour\"]", "1500"},
                                                   {"with-modifier", "[\"cheese\"]", "3000"}}));
}

TEST(Open, PickingRowsStartWithEmptyLists) {
  VenueFile fresh;
  auto conn = fresh.open();
  // Leaves the three lists out so that the column defaults fill them. They read back as empty JSON
  // arrays, not NULL.
  conn.exec(
      "INSERT INTO external_order_picking (external_order_id, updated_at) VALUES ('x1', 'x')");
  EXPECT_EQ(rows(conn, "SELECT packed, unavailable, replacements FROM external_order_picking"),
            (std::vector<std::vector<std::string>>{{"[]", "[]", "[]"}}));
}

TEST(Open, FailsWithTheDatabaseErrorAndHandsOutNoConnection) {
  VenueFile fresh;
  {
    // The block closes the stream, which writes the bytes out before the file is opened as a
    // database. The content must not be empty, because SQLite takes an empty file for a new
    // database.
    std::ofstream garbage(fresh.dir() / "garbage.db", std::ios::binary);
    garbage << std::string(4096, 'x');
  }
  // The explicit length of 9 keeps the NUL inside the path string. Built from a plain C string, it
  // would end after "venue".
  struct Case {
    const char* what;
    std::filesystem::path path;
    int code;
  } cases[] = {
      {"NUL in the path", std::filesystem::path(std::string("venue\0.db", 9)), SQLITE_CANTOPEN},
      {"missing folder", fresh.dir() / "no" / "such" / "venue.db", SQLITE_CANTOPEN},
      {"not a database", fresh.dir() / "garbage.db", SQLITE_NOTADB},
  };
  for (const auto& c : cases) {
    auto conn = db::open(c.path);
    // An assertion and not an expectation, because the lines below read the error, which exists
    // only on failure.
    ASSERT_FALSE(conn) << c.what;
    EXPECT_EQ(conn.error().code, c.code) << c.what << ": " << conn.error().message;
    EXPECT_FALSE(conn.error().message.empty()) << c.what;
  }
  // A path cut at its NUL would have created this file in the working directory while seeming to
  // open the right one.
  EXPECT_FALSE(std::filesystem::exists("venue"));
}

TEST(Open, HasTableAndHasColumnAreExact) {
  VenueFile fresh;
  auto conn = fresh.open();
  conn.exec("CREATE VIEW a_view AS SELECT 1 AS x");
  // The two lookups differ. has_table matches the name exactly and does not count a view, while
  // has_column finds a view's column and ignores case in the table name but not in the column
  // name. An unknown table gives false from both, not an error.
  struct Case {
    const char* table;
    const char* column;
    bool table_found, column_found;
  } cases[] = {
      {"orders", "brand", true, true},
      {"orders", "BRAND", true, false},
      {"ORDERS", "brand", false, true},  // SQLite looks tables up without regard to case
      {"missing", "id", false, false},
      {"a_view", "x", false, true},
      {"orders'); DROP TABLE orders; --", "id", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::has_table(conn, c.table).value(), c.table_found) << c.table;
    EXPECT_EQ(db::has_column(conn, c.table, c.column).value(), c.column_found)
        << c.table << "." << c.column;
  }
  // The last case's name contains SQL. It has to be looked up as a plain name, so orders must
  // still be there.
  EXPECT_TRUE(db::has_table(conn, "orders").value());
}

namespace {

// Gives the three figures as payments/refunds/moved, so one comparison covers them together.
std::string grand(SQLite::Database& conn) {
  return one(conn, "SELECT payments_minor || '/' || refunds_minor || '/' || moved_minor FROM "
                   "grand_totals");
}

// Values go into the statement unescaped, so an id or method must not contain a single quote. The
// tip is left to its column default.
std::string tender_row(const char* id, const char* method, std::int64_t amount,
                       std::int64_t change) {
  return fmt::format(
      "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, change_minor, "
      "staff_id, created_at) VALUES ('{}', 'o', 'd', '{}', {}, {}, 's', 'x')",
      id, method, amount, change);
}

}  // namespace

// The kept grand totals equal the sums a register close stores, whatever writes the rows.
TEST(Open, GrandTotalsFollowEveryWriteOfTheirRows) {
  VenueFile fresh;
  auto conn = fresh.open();
  EXPECT_EQ(grand(conn), "0/0/0");
  // Payments take amount less change, moved takes amount plus change: 1000 with 200 change gives
  // 800 and 1200. A tender paid by deposit adds to moved only, until its method becomes cash.
  // Deposits taken count as payments and returned ones as refunds, so turning d-1's 50 over shifts
  // it from 1550/120 to 1500/170 and leaves moved alone. Moved adds sizes without sign, which is
  // why a tip change of -15, counted twice, raises it from 540 to 570.
  const struct {
    std::string sql;
    const char* after;
  } steps[] = {
      {tender_row("t-1", "card", 1000, 200), "800/0/1200"},
      {tender_row("t-2", "deposit", 500, 0), "800/0/1700"},
      {"UPDATE tenders SET tip_minor = 90 WHERE id = 't-1'", "800/0/1790"},
      {"UPDATE tenders SET change_minor = 0 WHERE id = 't-1'", "1000/0/1590"},
      {"UPDATE tenders SET method = 'cash' WHERE id = 't-2'", "1500/0/1590"},
      {"INSERT INTO refunds (id, original_tender_id, business_date, method, amount_minor, reason, "
       "staff_id, created_at) VALUES ('r-1', 't-1', 'd', 'card', 300, '', 's', 'x')",
       "1500/300/1890"},
      {"UPDATE refunds SET amount_minor = 100", "1500/100/1690"},
      {"INSERT INTO pre_order_deposits (id, pre_order_id, kind, amount_minor, business_date, "
       "staff_id, created_at) VALUES ('d-1', 'p', 'taken', 50, 'd', 's', 'x'), "
       "('d-2', 'p', 'returned', 20, 'd', 's', 'x')",
       "1550/120/1760"},
      {"UPDATE pre_order_deposits SET kind = 'returned' WHERE id = 'd-1'", "1500/170/1760"},
      {"DELETE FROM tenders WHERE id = 't-1'", "500/170/670"},
      {"DELETE FROM refunds", "500/70/570"},
      {"DELETE FROM pre_order_deposits", "500/0/500"},
      {"INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, staff_id, "
       "created_at) VALUES ('m-1', 's', 'pay_in', 40, '', 's', 'x')",
       "500/0/540"},
      // A tip change counts twice: off the tender's own session, onto the one it was made in.
      {"INSERT INTO tender_tips (event_id, tender_id, session_id, amount_minor, created_at) "
       "VALUES ('e', 't-2', 's', -15, 'x')",
       "500/0/570"},
      {"DELETE FROM tender_tips", "500/0/540"},
      {"DELETE FROM cash_movements", "500/0/500"},
  };
  for (const auto& step : steps) {
    conn.exec(step.sql);
    EXPECT_EQ(grand(conn), step.after) << step.sql;
  }
}

namespace {

// The number is pasted in as SQL, so "NULL" gives an order without a number.
std::string order_row(const char* id, const char* date, const char* number) {
  return fmt::format(
      "INSERT INTO orders (id, business_date, order_type, channel, brand, status, "
      "opened_by_staff_id, opened_at, created_at, updated_at, order_number) VALUES "
      "('{}', '{}', 'dine_in', 'dine_in', 'main', 'open', 's', 't', 't', 't', {})",
      id, date, number);
}

// Sorted by date so the text is stable, for example "d1=2 d2=1".
std::string counted_numbers(SQLite::Database& conn) {
  std::string out;
  for (const auto& row : rows(conn, "SELECT business_date, numbered FROM order_number_counts "
                                    "ORDER BY business_date"))
    out += (out.empty() ? "" : " ") + row.at(0) + "=" + row.at(1);
  return out;
}

}  // namespace

// The numbered orders of each date are counted whatever writes the rows, as a count over orders
// would see them.
TEST(Open, OrderNumberCountsFollowEveryWriteOfTheirRows) {
  VenueFile fresh;
  auto conn = fresh.open();
  // Only a change in whether an order has a number, or in its date, may move a count. Renumbering
  // o-2 from 103 to 104 and voiding the orders change nothing, while moving o-1 to d3 takes one
  // from d1 and adds one there. A date that loses its last numbered order keeps its row at 0.
  const struct {
    std::string sql;
    const char* after;
  } steps[] = {
      {order_row("o-1", "d1", "101"), "d1=1"},
      {order_row("o-2", "d1", "NULL"), "d1=1"},
      {order_row("o-3", "d1", "102"), "d1=2"},
      {order_row("o-4", "d2", "101"), "d1=2 d2=1"},
      {"UPDATE orders SET order_number = 103 WHERE id = 'o-2'", "d1=3 d2=1"},
      {"UPDATE orders SET order_number = 104 WHERE id = 'o-2'", "d1=3 d2=1"},
      {"UPDATE orders SET business_date = 'd3' WHERE id = 'o-1'", "d1=2 d2=1 d3=1"},
      {"UPDATE orders SET order_number = NULL WHERE id = 'o-3'", "d1=1 d2=1 d3=1"},
      {"UPDATE orders SET status = 'voided'", "d1=1 d2=1 d3=1"},
      {"DELETE FROM orders WHERE id IN ('o-3', 'o-4')", "d1=1 d2=0 d3=1"},
      {"DELETE FROM orders", "d1=0 d2=0 d3=0"},
  };
  for (const auto& step : steps) {
    conn.exec(step.sql);
    EXPECT_EQ(counted_numbers(conn), step.after) << step.sql;
    // Counts the orders afresh for the dates that have a row. A date missing from the counts would
    // not be visited here, but the text comparison above catches it.
    for (const auto& row : rows(conn, "SELECT business_date, numbered FROM order_number_counts"))
      EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM orders WHERE business_date = '" + row.at(0) +
                              "' AND order_number IS NOT NULL"),
                row.at(1))
          << step.sql;
  }
}

// A file written before the counts were kept has its numbered orders counted when it is opened,
// once: a later open leaves the counts the triggers keep.
TEST(Open, AnOlderFileHasItsOrderNumbersCounted) {
  VenueFile file;
  {
    auto conn = file.open();
    // The triggers have to go along with the table. They sit on orders, so dropping the counts
    // leaves them in place, and the inserts below would fail on the missing table.
    for (const char* name : {"order_number_counted", "order_number_uncounted",
                             "order_number_recounted"})
      conn.exec(std::string("DROP TRIGGER ") + name);
    conn.exec("DROP TABLE order_number_counts");
    conn.exec(order_row("o-1", "d1", "101"));
    conn.exec(order_row("o-2", "d1", "102"));
    conn.exec(order_row("o-3", "d1", "NULL"));
    conn.exec(order_row("o-4", "d2", "101"));
  }
  {
    auto conn = file.open();
    EXPECT_EQ(counted_numbers(conn), "d1=2 d2=1");
    // The count can rise only if the open put the triggers back as well as the table.
    conn.exec(order_row("o-5", "d2", "102"));
    EXPECT_EQ(counted_numbers(conn), "d1=2 d2=2");
  }
  auto conn = file.open();
  // Adding the existing orders in a second time would show d1=4 d2=4.
  EXPECT_EQ(counted_numbers(conn), "d1=2 d2=2");
}

namespace {

// The verb lets a test choose between a plain insert and INSERT OR REPLACE. The program is the
// same for every entry, so a customer and a date are enough to tell the sums apart.
std::string entry_row(const char* verb, const char* id, const char* customer, const char* kind,
                      long long units, const char* date) {
  return fmt::format(
      "{} INTO loyalty_entries (id, customer_id, program_id, kind, units, business_date, "
      "created_at) VALUES ('{}', '{}', 'p', '{}', {}, '{}', 't')",
      verb, id, customer, kind, units, date);
}

// The day sums as kept, and as the ledger itself adds them up.
std::string day_units(SQLite::Database& conn) {
  std::string out;
  for (const auto& row : rows(conn, "SELECT customer_id, business_date, units, tier_units, entries "
                                    "FROM loyalty_day_units ORDER BY 1, 2"))
    out += (out.empty() ? "" : " ") + fmt::format("{}@{}={}/{}/{}", row[0], row[1], row[2], row[3], row[4]);
  return out;
}
// Uses the same layout as day_units so the two texts can be compared directly. Tier units count
// earned and reversed entries only. A day without entries forms no group, so the kept row must
// vanish with its last entry, unlike the order counts, which stay at 0.
std::string summed_entries(SQLite::Database& conn) {
  std::string out;
  for (const auto& row : rows(conn, "SELECT customer_id, business_date, SUM(units), SUM(CASE WHEN "
                                    "kind IN ('earned', 'reversed') THEN units ELSE 0 END), "
                                    "COUNT(*) FROM loyalty_entries GROUP BY 1, 2, program_id ORDER BY 1, 2"))
    out += (out.empty() ? "" : " ") + fmt::format("{}@{}={}/{}/{}", row[0], row[1], row[2], row[3], row[4]);
  return out;
}

}  // namespace

// A member's ledger is summed per day whatever writes it: the projection's replace of an entry
// it has already stored, a merge moving the entries, a repair by hand, a rebuild emptying it.
TEST(Open, LoyaltyDaySumsFollowEveryWriteOfTheLedger) {
  VenueFile fresh;
  auto conn = fresh.open();
  // Figures are units/tier units/entries. Replacing e-1's 100 with 40 takes d1 from 70/100/2 to
  // 10/40/2, so the old entry must come off first. SQLite fires no delete trigger for a row that
  // REPLACE removes unless recursive triggers are on, so a delete trigger alone may not see it.
  // Replacing e-2 also changes its day, so the old values leave d1 and the new ones go to d2.
  const struct {
    std::string sql;
    const char* after;
  } steps[] = {
      {entry_row("INSERT", "e-1", "ann", "earned", 100, "d1"), "ann@d1=100/100/1"},
      {entry_row("INSERT", "e-2", "ann", "adjusted", -30, "d1"), "ann@d1=70/100/2"},
      {entry_row("INSERT", "e-3", "ann", "reversed", -10, "d2"), "ann@d1=70/100/2 ann@d2=-10/-10/1"},
      {entry_row("INSERT OR REPLACE", "e-1", "ann", "earned", 40, "d1"),
       "ann@d1=10/40/2 ann@d2=-10/-10/1"},
      {entry_row("INSERT OR REPLACE", "e-2", "ann", "expired", -5, "d2"),
       "ann@d1=40/40/1 ann@d2=-15/-10/2"},
      {"UPDATE loyalty_entries SET customer_id = 'bea' WHERE id = 'e-3'",
       "ann@d1=40/40/1 ann@d2=-5/0/1 bea@d2=-10/-10/1"},
      {"UPDATE loyalty_entries SET business_date = 'd3', kind = 'adjusted' WHERE id = 'e-1'",
       "ann@d2=-5/0/1 ann@d3=40/0/1 bea@d2=-10/-10/1"},
      {"UPDATE loyalty_entries SET reason = 'x'", "ann@d2=-5/0/1 ann@d3=40/0/1 bea@d2=-10/-10/1"},
      {"DELETE FROM loyalty_entries WHERE id = 'e-2'", "ann@d3=40/0/1 bea@d2=-10/-10/1"},
      {"DELETE FROM loyalty_entries", ""},
  };
  for (const auto& step : steps) {
    conn.exec(step.sql);
    EXPECT_EQ(day_units(conn), step.after) << step.sql;
    // Guards against a mistake in the expected text itself by adding the ledger up independently.
    EXPECT_EQ(day_units(conn), summed_entries(conn)) << step.sql;
  }
  // A replace refused by the ledger's own constraints leaves the sums as they were.
  conn.exec(entry_row("INSERT", "e-4", "ann", "earned", 7, "d1"));
  // A plain insert with a stored id fails, and SQLite undoes the whole statement along with
  // anything its triggers did. The sum stays at 7 rather than becoming 9 or 16.
  EXPECT_THROW(conn.exec(entry_row("INSERT", "e-4", "ann", "earned", 9, "d1")), SQLite::Exception);
  EXPECT_EQ(day_units(conn), "ann@d1=7/7/1");
}

// A file written before the day sums were kept has its ledger summed when it is opened, once.
TEST(Open, AnOlderFileHasItsLoyaltyLedgerSummedByDay) {
  VenueFile file;
  {
    auto conn = file.open();
    // As these triggers write to the table dropped next, leaving them would make the inserts below
    // fail.
    for (const char* name : {"loyalty_day_units_replaced", "loyalty_day_units_added",
                             "loyalty_day_units_removed", "loyalty_day_units_changed"})
      conn.exec(std::string("DROP TRIGGER ") + name);
    conn.exec("DROP TABLE loyalty_day_units");
    conn.exec(entry_row("INSERT", "e-1", "ann", "earned", 100, "d1"));
    conn.exec(entry_row("INSERT", "e-2", "ann", "redeemed", -30, "d1"));
    conn.exec(entry_row("INSERT", "e-3", "bea", "earned", 5, "d2"));
  }
  {
    auto conn = file.open();
    // The redeemed -30 lowers ann's units to 70 but not her tier units, which stay at 100.
    EXPECT_EQ(day_units(conn), "ann@d1=70/100/2 bea@d2=5/5/1");
    // Shows that the triggers work again after the fill. The next open must keep the resulting
    // 10/10/2 and not add the ledger in once more.
    conn.exec(entry_row("INSERT", "e-4", "bea", "earned", 5, "d2"));
  }
  auto conn = file.open();
  EXPECT_EQ(day_units(conn), "ann@d1=70/100/2 bea@d2=10/10/2");
}

// A file written before the totals were kept is counted once when it is opened; one whose sums
// are already past 64 bits keeps the largest figure instead of failing every close.
TEST(Open, AnOlderFileHasItsGrandTotalsCounted) {
  // In the first case payments are 700 + (500 - 20) = 1180 and moved is 700 + 520 + 100 = 1320. In
  // the second, the largest 64-bit value plus 1 takes both payments and moved out of range, so
  // both are held at the maximum and two messages are expected. SQLite's SUM raises an error on
  // integer overflow, so a plain sum would not do here.
  const struct {
    const char* name;
    std::vector<std::string> rows;
    const char* counted;
    std::size_t logged;
  } cases[] = {
      {"sums that fit",
       {tender_row("t-1", "card", 700, 0), tender_row("t-2", "cash", 500, 20),
        "INSERT INTO refunds (id, original_tender_id, business_date, method, amount_minor, "
        "reason, staff_id, created_at) VALUES ('r-1', 't-1', 'd', 'card', 100, '', 's', 'x')"},
       "1180/100/1320",
       0},
      {"payments past 64 bits",
       {tender_row("t-1", "card", std::numeric_limits<std::int64_t>::max(), 0),
        tender_row("t-2", "card", 1, 0)},
       "9223372036854775807/0/9223372036854775807",
       2},
  };
  for (const auto& c : cases) {
    VenueFile file;
    {
      auto conn = file.open();
      // The table stays and only its row goes, so an empty grand_totals is what calls for a count.
      conn.exec("DELETE FROM grand_totals");
      // Drops the triggers of other tables too, so the rows below are written with nothing keeping
      // sums.
      for (const auto& name : rows(conn, "SELECT name FROM sqlite_master WHERE type = 'trigger'"))
        conn.exec("DROP TRIGGER " + name.at(0));
      for (const auto& row : c.rows) conn.exec(row);
    }
    // Starts after the first open, so only messages from the reopening are counted.
    util::LogCapture capture;
    auto conn = file.open();
    EXPECT_EQ(grand(conn), c.counted) << c.name;
    EXPECT_EQ(capture.messages().size(), c.logged) << c.name;
    // The triggers are back.
    conn.exec(tender_row("t-3", "card", 0, 0));
    // The zero tender cannot change a figure or push one past the maximum, so the difference must
    // come from this delete. In the first case it takes 480 off payments and 520 off moved.
    conn.exec("DELETE FROM tenders WHERE id = 't-2'");
    EXPECT_NE(grand(conn), c.counted) << c.name;
  }
}

// A file written before each kiosk's latest maintenance was kept has it filled from its log when
// opened, once; a payload that is not JSON is passed over rather than failing the open.
TEST(Open, AnOlderFileListsEachKiosksLatestMaintenanceFromItsLog) {
  // The format refers to its arguments by position because epoch and seq also make up the event
  // id, such as e1-3. The payload sits between single quotes and must not contain any.
  auto event = [](int epoch, int seq, const char* device, const char* type, const char* payload) {
    return fmt::format("INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES ({0}, {1}, 'e{0}-{1}', 'c', 'd', '{2}', 1, NULL, "
                       "'kiosk', '{3}', '{4}', 'x')",
                       epoch, seq, type, device, payload);
  };
  const auto latest = [](SQLite::Database& conn) {
    return rows(conn, "SELECT device_id, action, occurred_at, epoch, seq FROM kiosk_maintenance_latest "
                      "ORDER BY device_id");
  };
  VenueFile file;
  {
    auto conn = file.open();
    // No trigger needs dropping here, since storing an event does not write to this table.
    conn.exec("DROP TABLE kiosk_maintenance_latest");
    // The latest event is the one with the highest epoch, then seq, not the latest occurredAt:
    // kiosk-a's (2, 1) at t0 beats (1, 5) at t5. The second event has an empty device column, so
    // its kiosk has to come from the payload. The fourth lacks its closing brace and would
    // otherwise replace kiosk-b's entry, and the sixth is valid JSON but of another type.
    for (const auto& sql : {
             event(1, 1, "kiosk-a", "kiosk.maintenance", R"({"action":"unlocked","deviceId":"kiosk-a","occurredAt":"t1"})"),
             event(1, 2, "", "kiosk.maintenance", R"({"action":"restarted_app","deviceId":"kiosk-b","occurredAt":"t2"})"),
             event(1, 3, "kiosk-a", "kiosk.maintenance", "not json"),
             event(1, 4, "kiosk-b", "kiosk.maintenance", R"({"action":"locked_out")"),
             event(1, 5, "kiosk-a", "kiosk.maintenance", R"({"action":"tested_printer","deviceId":"kiosk-a","occurredAt":"t5"})"),
             event(1, 6, "kiosk-b", "order.bill_requested", R"({"action":"x","occurredAt":"t6"})"),
             event(2, 1, "kiosk-a", "kiosk.maintenance", R"({"action":"shut_down","deviceId":"kiosk-a","occurredAt":"t0"})"),
         })
      conn.exec(sql);
  }
  const support::Rows filled = {{"kiosk-a", "shut_down", "t0", "2", "1"}, {"kiosk-b", "restarted_app", "t2", "1", "2"}};
  {
    auto conn = file.open();
    EXPECT_EQ(latest(conn), filled);
    // Stored behind the projection's back: a later open does not read the log again.
    conn.exec(event(2, 2, "kiosk-b", "kiosk.maintenance", R"({"action":"locked_out","deviceId":"kiosk-b","occurredAt":"t9"})"));
  }
  auto conn = file.open();
  EXPECT_EQ(latest(conn), filled);
}
