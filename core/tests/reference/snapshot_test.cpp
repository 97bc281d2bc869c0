/*
 * Checks the snapshot of the replicated tables: its shape and order, how cells become JSON, its
 * isolation from writes made meanwhile, and the cut made for each role. Tests lay rows with put,
 * which fills the required cells they leave out, then stream the copy through a sink that returns
 * true to go on and false to stop. Text is parsed twice where needed, into records for values and
 * into Ordered for the order in which keys were written. The two streaming tests depend on a body
 * long enough to leave in more than one piece.
 */
#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "records/reference.hpp"
#include "reference/reference_fixture.hpp"

namespace corvanto::reference_tests {
namespace {

using Snapshot = BundleVenue;

// Gives the keys in written order only because Ordered keeps it; a plain Json sorts its keys and
// would make every order check pass.
std::vector<std::string> keys_of(const Ordered& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST_F(Snapshot, AnEmptyEpochGivesSeqZeroAndEveryTableAsAnEmptyArrayInByteOrder) {
  Body body = snapshot_for("terminal");
  auto read = records::read_text<records::Snapshot>(body.text);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->epoch, engine().copies().epoch());
  EXPECT_EQ(read->seq, 0);
  // The count and the loop belong together: the loop finds a table that is missing, the count one
  // that was added.
  ASSERT_EQ(read->tables.size(), 41u);
  for (auto table : engine::reference::kReplicatedTables) {
    ASSERT_TRUE(read->tables.contains(std::string(table))) << table;
    EXPECT_EQ(read->tables.at(std::string(table)), Json::array()) << table;
  }
  const Ordered written = Ordered::parse(body.text);
  EXPECT_EQ(keys_of(written), (std::vector<std::string>{"epoch", "seq", "tables"}));
  auto names = keys_of(written["tables"]);
  EXPECT_TRUE(std::ranges::is_sorted(names));
  // Staff and devices travel in the reference bundle, so they must not appear here, not even as
  // empty arrays.
  EXPECT_FALSE(written["tables"].contains("staff"));
  EXPECT_FALSE(written["tables"].contains("device_registry"));
}

TEST_F(Snapshot, RowsHoldEveryColumnByNameInByteOrderAndTheirOwnOrder) {
  put("comps", {{"id", "'b'"}});
  put("comps", {{"id", "'a'"}});
  put("orders", {{"id", "'o-2'"}, {"customer_note", "'by the window'"}});
  put("orders", {{"id", "'o-1'"}});
  Body body = snapshot_for("terminal");
  const Ordered written = Ordered::parse(body.text);
  const auto columns = venue.with_conn(
      [](SQLite::Database& conn) { return support::column_names(conn, "orders"); });
  const Ordered& orders = written["tables"]["orders"];
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0]["id"], "o-1");
  EXPECT_EQ(orders[1]["id"], "o-2");
  EXPECT_EQ(orders[1]["customer_note"], "by the window");
  // The keys of a row are expected in byte order, not in the table's column order, so the column
  // list is sorted before it is compared.
  auto sorted = columns;
  std::ranges::sort(sorted);
  EXPECT_EQ(keys_of(orders[0]), sorted);
  EXPECT_NE(columns, sorted) << "the table's own order must differ for the test to show the sort";
  EXPECT_EQ(written["tables"]["comps"][0]["id"], "a");
}

TEST_F(Snapshot, RowsComeByTheirFirstColumnThenTheirSecond) {
  // A unique first column: only rows without a value there tie, and they come first.
  put("comps", {{"id", "'c-2'"}, {"order_item_id", "'i-1'"}});
  put("comps", {{"id", "NULL"}, {"order_item_id", "'i-9'"}});
  put("comps", {{"id", "'c-1'"}, {"order_item_id", "'i-5'"}});
  put("comps", {{"id", "NULL"}, {"order_item_id", "'i-3'"}});
  // A first column that is not unique.
  put("order_charges", {{"order_id", "'o-2'"}, {"charge_id", "'a'"}});
  put("order_charges", {{"order_id", "'o-1'"}, {"charge_id", "'z'"}});
  put("order_charges", {{"order_id", "'o-1'"}, {"charge_id", "'b'"}});
  Body body = snapshot_for("terminal");
  const Ordered written = Ordered::parse(body.text);
  // Joins the two ordering cells of each row as "first/second", with a NULL first cell spelled
  // "null", so one list comparison shows the whole order.
  auto pairs = [&](const char* table, const char* first, const char* second) {
    std::vector<std::string> out;
    for (const auto& row : written["tables"][table])
      out.push_back((row[first].is_null() ? std::string("null") : row[first].get<std::string>()) + "/" +
                    row[second].get<std::string>());
    return out;
  };
  EXPECT_EQ(pairs("comps", "id", "order_item_id"),
            (std::vector<std::string>{"null/i-3", "null/i-9", "c-1/i-5", "c-2/i-1"}));
  EXPECT_EQ(pairs("order_charges", "order_id", "charge_id"), (std::vector<std::string>{"o-1/b", "o-1/z", "o-2/a"}));
}

TEST_F(Snapshot, CellsMapByTheirStoredType) {
  // Column affinity lets a test store each kind of value in an INTEGER column of a real table.
  put("comps", {{"id", "'int'"}, {"amount_minor", "7"}, {"reason", "CAST(X'41FF42' AS TEXT)"}});
  // 2.5 cannot become an integer without loss, so the INTEGER column keeps it as a real; 1e999
  // overflows to infinity and the blob stays a blob, and JSON has no number for either, so both
  // are expected as null.
  put("comps", {{"id", "'real'"}, {"amount_minor", "2.5"}});
  put("comps", {{"id", "'inf'"}, {"amount_minor", "1e999"}});
  put("comps", {{"id", "'blob'"}, {"amount_minor", "X'0001'"}});
  Body body = snapshot_for("terminal");
  auto read = records::read_text<records::Snapshot>(body.text);
  ASSERT_TRUE(read) << read.error().text();
  std::map<std::string, Json> by_id;
  for (const Json& row : read->tables.at("comps")) by_id[row["id"]] = row;
  EXPECT_EQ(by_id.at("int")["amount_minor"], 7);
  // The JSON library holds 7 and 7.0 equal, so the type needs a check of its own.
  EXPECT_TRUE(by_id.at("int")["amount_minor"].is_number_integer());
  // 0xFF is never valid in UTF-8 and comes out as U+FFFD, the bytes EF BF BD. The literal is split
  // before "B" because B is a hex digit and would be read into the escape.
  EXPECT_EQ(by_id.at("int")["reason"], "A\xEF\xBF\xBD" "B");
  EXPECT_TRUE(by_id.at("int")["approved_by_staff_id"].is_null());
  EXPECT_EQ(by_id.at("real")["amount_minor"], 2.5);
  EXPECT_TRUE(by_id.at("inf")["amount_minor"].is_null());
  EXPECT_TRUE(by_id.at("blob")["amount_minor"].is_null());
}

TEST_F(Snapshot, TheCopyIsTheStateAtItsPositionWhileCommandsRunOnDuringTheBody) {
  // Enough rows ahead of "orders" in byte order that the first piece leaves before orders are read.
  venue.exec("BEGIN");
  for (int i = 0; i < 800; ++i) put("cash_movements", {{"id", "'m-" + std::to_string(i) + "'"}});
  venue.exec("COMMIT");
  put("orders", {{"id", "'o-before'"}});
  const auto [epoch, seq] = engine().copies().head();

  std::string text;
  // Declared outside the sink because a future from std::async waits in its destructor: inside,
  // leaving the block would wait for the writer with no time limit.
  std::future<void> writer;
  auto streamed = engine().copies().snapshot([&](std::string_view piece) {
    // True for the first piece only, as text is appended to after this block; the writer therefore
    // starts once, with the body under way.
    if (text.empty()) {
      // On another thread: were the engine lock still held, this would wait for the body's end.
      writer = std::async(std::launch::async, [&] {
        put("orders", {{"id", "'o-during'"}});
        EXPECT_TRUE(engine().devices().record_startup("test"));
      });
      EXPECT_EQ(writer.wait_for(std::chrono::seconds(60)), std::future_status::ready)
          << "the engine lock was held while the body was written";
    }
    text += piece;
    return true;
  });
  ASSERT_TRUE(streamed) << streamed.error().display();
  auto read = records::read_text<records::Snapshot>(text);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->epoch, epoch);
  EXPECT_EQ(read->seq, seq);
  // Shows that the writer's command did go through and moved the head by one, while the copy kept
  // the earlier position.
  EXPECT_EQ(engine().copies().head().second, seq + 1);
  EXPECT_EQ(read->tables.at("cash_movements").size(), 800u);
  // o-during was stored before the body reached the orders, yet only o-before may appear: the
  // later tables are read from the same state as the first.
  ASSERT_EQ(read->tables.at("orders").size(), 1u);
  EXPECT_EQ(read->tables.at("orders")[0]["id"], "o-before");
}

TEST_F(Snapshot, ASinkThatRefusesStopsTheBody) {
  venue.exec("BEGIN");
  for (int i = 0; i < 800; ++i) put("cash_movements", {{"id", "'m-" + std::to_string(i) + "'"}});
  venue.exec("COMMIT");
  int pieces = 0;
  // Already the first call returns false, since 1 < 1 does not hold. Being stopped by the sink is
  // a result, not an error, and the sink is not called again.
  auto streamed = engine().copies().snapshot([&](std::string_view) { return ++pieces < 1; });
  ASSERT_TRUE(streamed);
  EXPECT_EQ(*streamed, engine::reference::Streamed::stopped);
  EXPECT_EQ(pieces, 1);
}

// What each role receives of a few guarded tables and columns.
TEST_F(Snapshot, EachRoleReceivesItsCut) {
  put("customers", {{"id", "'cu-1'"}});
  put("loyalty_members", {{"customer_id", "'cu-1'"}});
  put("shifts", {{"id", "'sh-1'"}});
  put("orders", {{"id", "'o-1'"},
                 {"customer_id", "'cu-1'"},
                 {"customer_note", "'allergic'"},
                 {"vat_exemption_reference", "'EX-9'"}});
  put("order_items", {{"id", "'i-1'"}, {"order_id", "'o-1'"}, {"cost_minor", "120"}});

  struct Case {
    std::string role;
    bool customers, loyalty, shifts;
    bool customer_id, note, exemption, cost;  // the cell is kept
  };
  // Tables and cells are cut separately: a kds gets no customers row but still the order's
  // customer_id, and a display gets the loyalty row without the customer it belongs to.
  const Case cases[] = {
      {"terminal", true, true, true, true, true, true, true},
      {"master", true, true, true, true, true, true, true},
      {"agent", true, true, true, true, true, true, true},
      {"kds", false, false, false, true, true, false, true},
      {"display", false, true, false, true, true, false, true},
      {"kiosk", false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    auto read = records::read_text<records::Snapshot>(snapshot_for(c.role).text);
    ASSERT_TRUE(read) << read.error().text();
    auto& t = read->tables;
    // A withheld table stays in the copy as an empty array, so the count is the same for every
    // role.
    EXPECT_EQ(t.size(), 41u);
    EXPECT_EQ(t.at("customers").size(), c.customers ? 1u : 0u);
    EXPECT_EQ(t.at("loyalty_members").size(), c.loyalty ? 1u : 0u);
    EXPECT_EQ(t.at("shifts").size(), c.shifts ? 1u : 0u);
    ASSERT_EQ(t.at("orders").size(), 1u);
    const Json& order = t.at("orders")[0];
    // at() throws on a missing key, so a withheld cell must still be there, written as null.
    EXPECT_EQ(order.at("customer_id").is_null(), !c.customer_id);
    EXPECT_EQ(order.at("customer_note").is_null(), !c.note);
    EXPECT_EQ(order.at("vat_exemption_reference").is_null(), !c.exemption);
    EXPECT_EQ(order.at("id"), "o-1");
    ASSERT_EQ(t.at("order_items").size(), 1u);
    EXPECT_EQ(t.at("order_items")[0].at("cost_minor").is_null(), !c.cost);
  }
}

}  // namespace
}  // namespace corvanto::reference_tests
