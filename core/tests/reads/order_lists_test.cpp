// The day's order list, the search, split families and the orders still open.
#include <gtest/gtest.h>

#include "queries/order_lists.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace order_lists_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;
using Strings = std::vector<std::string>;
using Opt = std::optional<std::string>;

// Keeps the order of the rows, so the tests check sorting and selection in one comparison.
Strings ids_of(const std::vector<q::OrderListRow>& list) {
  Strings ids;
  for (const auto& r : list) ids.push_back(r.id);
  return ids;
}

// Holds a fresh venue for each test. Orders opened through the helper are distinct in time, which
// gives every newest-first list a single right answer.
struct OrderLists : ::testing::Test {
  corvanto::support::Venue venue;
  SQLite::Database& conn = venue.conn();

  // Opened in the order given, a minute apart.
  void opened(const std::string& id, int minute, rows::Cols cols = {}) {
    // Padding the minute to two digits keeps text order equal to time order: minute 1 gives 10:01,
    // not 10:1. cols is taken by value, so the caller's list stays as it was.
    cols.push_back({"opened_at", fmt::format("2024-05-01T10:{:02}:00Z", minute)});
    rows::order(conn, id, cols);
  }

  q::OrderSearchResult search(Opt query, std::int64_t limit = 500, bool open_only = false,
                              Opt customer = {}) {
    // The two empty arguments are the first and last business date, so this helper searches across
    // all days; the test of dates calls the query itself.
    auto r = q::order_search(conn, {}, {}, open_only, query, customer, limit);
    EXPECT_TRUE(r) << r.error().message;
    return std::move(*r);
  }
};

// A split family is represented by its live children alone. The parent in status split and a child
// in status unsplit are both left out, so the same food isn't listed twice.
TEST_F(OrderLists, TheDaysListLeavesOutSplitFamiliesParentsAndUndoneChildren) {
  opened("open", 1);
  opened("closed", 2, {{"status", "closed"}});
  opened("voided", 3, {{"status", "voided"}});
  opened("parent", 4, {{"status", "split"}});
  opened("child", 5, {{"parent_order_id", "parent"}, {"order_number_suffix", 1}});
  opened("undone", 6, {{"status", "unsplit"}, {"parent_order_id", "parent"}});
  opened("other-day", 7, {{"business_date", "2024-05-02"}});

  auto all = q::order_list(conn, rows::kDay, false);
  ASSERT_TRUE(all);
  // Newest opened first. Voided and closed orders belong to the full list and drop out when only
  // open ones are asked for.
  EXPECT_EQ(ids_of(*all), (Strings{"child", "voided", "closed", "open"}));
  EXPECT_EQ(ids_of(*q::order_list(conn, rows::kDay, true)), (Strings{"child", "open"}));
  EXPECT_TRUE(q::order_list(conn, "2024-06-01", false)->empty());
}

// Every figure of the row is checked at once, with amounts picked so that a line or tender counted
// in the wrong place changes a total.
TEST_F(OrderLists, ARowCarriesTheOrdersFigures) {
  rows::insert(conn, "external_orders",
               {{"id", "ext"}, {"platform", "wolt"}, {"status", "accepted"},
                {"payment_type", "online"}, {"total_minor", 0}, {"payload", "{}"},
                {"bridge_venue_id", "v9"}, {"received_at", rows::kAt}, {"updated_at", rows::kAt}},
               {});
  opened("o1", 1, {{"external_ref", "ext"}, {"customer_vat_exempt", 1}, {"guest_count", 2},
                   {"served_by_staff_id", "s2"}, {"receipt_number", 7}, {"receipt_series", "A"}});
  // Of the three lines only this one makes up itemCount 1 and totalMinor 1500. The comped 400 goes
  // to compMinor and the voided 300 to no figure at all.
  rows::line(conn, "l1", "o1", 1500);
  rows::line(conn, "l2", "o1", 400, {{"status", "comped"}});
  rows::line(conn, "l3", "o1", 300, {{"status", "voided"}});
  // Counts as 1000 - 100 change - 1 rounding = 899 paid; with the 200 of t2 that makes 1099. The
  // receipt reference is only spaces and counts as missing, so of two expected fiscal receipts one
  // is missing.
  rows::tender(conn, "t1", "o1", 1000, {{"fiscal_path", "daisy"}, {"fiscal_receipt_ref", "   "},
                                        {"change_minor", 100}, {"rounding_minor", 1}});
  rows::tender(conn, "t2", "o1", 200, {{"fiscal_path", "daisy"}, {"fiscal_receipt_ref", "F-1"}});
  // Reported as refundedMinor on its own; paidMinor is not lowered by it.
  rows::refund(conn, "r1", "t1", 250);

  const auto list = *q::order_list(conn, rows::kDay, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(corvanto::records::to_text(list[0]),
            R"({"id":"o1","parentOrderId":null,"orderNumberSuffix":null,)"
            R"("businessDate":"2024-05-01","orderNumber":null,"receiptNumber":7,)"
            R"("receiptSeries":"A","orderType":"dine_in","channel":"dine_in","brand":"main",)"
            R"("tableId":null,"tabName":null,"status":"open","source":"pos",)"
            R"("openedAt":"2024-05-01T10:01:00Z","closedAt":null,"itemCount":1,)"
            R"("totalMinor":1500,"paidMinor":1099,"compMinor":400,"refundedMinor":250,)"
            R"("fiscalExpected":2,"fiscalMissing":1,"guestCount":2,"servedByStaffId":"s2",)"
            R"("platform":"wolt","customerDisplayName":null,"vatExempt":true,)"
            R"("bridgeVenueId":"v9","arrivingFrom":null})");
}

// One query text is tried against the table, the tab name, the order number, the receipt and the
// tracking number. Each order carries its text in a different place, so a hit shows which field
// was matched.
TEST_F(OrderLists, SearchMatchesTypedTextLooselyAndLowerCasesIt) {
  opened("a", 1, {{"table_id", "t12"}});
  opened("b", 2, {{"tab_name", "Table T12 window"}});
  opened("c", 3, {{"order_number", 123}});
  opened("d", 4, {{"order_number", 153}});
  opened("e", 5, {{"tab_name", "ärger"}, {"receipt_series", "Z"}, {"receipt_number", 99}});
  opened("f", 6);
  rows::insert(conn, "order_deliveries",
               {{"order_id", "f"}, {"tracking_number", "TRK-555"}, {"updated_at", rows::kAt}}, {});

  // The spaces around the text are dropped and case is ignored, so it finds the table t12 and the
  // T12 inside a longer tab name.
  EXPECT_EQ(ids_of(search("  T12 ").rows), (Strings{"b", "a"}));
  // A typed underscore acts as the one-character wildcard of SQL LIKE, so both 123 and 153 match.
  EXPECT_EQ(ids_of(search("1_3").rows), (Strings{"d", "c"}));
  // Full lower-casing of the typed text meets the stored text as it was typed in lower case.
  EXPECT_EQ(ids_of(search("ÄRGER").rows), (Strings{"e"}));
  // Series and number are matched as one joined text, Z followed by 99.
  EXPECT_EQ(ids_of(search("z99").rows), (Strings{"e"}));
  // The tracking number lives in order_deliveries, so an order with no matching text of its own is
  // still found through its delivery.
  EXPECT_EQ(ids_of(search("trk-5").rows), (Strings{"f"}));
  // A blank query matches every order, as no query does.
  EXPECT_EQ(search("  ").rows.size(), 6u);
  EXPECT_EQ(search({}).rows.size(), 6u);
}

// truncated means that more orders match than were returned. Three matches with limit 3 are
// complete, while limit 2 cuts one off.
TEST_F(OrderLists, SearchCapsAtTheLimitNewestFirst) {
  opened("a", 1, {{"tab_name", "x"}});
  opened("b", 2, {{"tab_name", "x"}});
  opened("c", 3, {{"tab_name", "x"}});
  auto two = search("x", 2);
  EXPECT_EQ(ids_of(two.rows), (Strings{"c", "b"}));
  EXPECT_TRUE(two.truncated);
  EXPECT_FALSE(search("x", 3).truncated);
  // A limit of zero is a real limit, not "no limit": no rows come back, and truncated still tells
  // that there are matches.
  auto none = search("x", 0);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_TRUE(none.truncated);
}

// Unlike the day's list, the search does return an undone child; the split parent stays hidden in
// both.
TEST_F(OrderLists, SearchFiltersByStatusCustomerAndDates) {
  opened("parent", 1, {{"status", "split"}});
  opened("undone", 2, {{"status", "unsplit"}, {"parent_order_id", "parent"}});
  opened("closed", 3, {{"status", "closed"}, {"customer_id", "c1"}});
  opened("open", 4, {{"customer_id", "c1"}});
  // Inserted directly because opened() always sets an opening time on 2024-05-01.
  rows::order(conn, "early", {{"business_date", "2024-04-01"}, {"status", "closed"},
                              {"opened_at", "2024-04-01T10:00:00Z"}});

  EXPECT_EQ(ids_of(search({}).rows), (Strings{"open", "closed", "undone", "early"}));
  EXPECT_EQ(ids_of(search({}, 500, true).rows), (Strings{"open"}));
  EXPECT_EQ(ids_of(search({}, 500, false, "c1").rows), (Strings{"open", "closed"}));
  // The same date at both ends gives that whole day, so both ends are inclusive.
  auto from = q::order_search(conn, "2024-05-01", "2024-05-01", false, {}, {}, 500);
  ASSERT_TRUE(from);
  EXPECT_EQ(ids_of(from->rows), (Strings{"open", "closed", "undone"}));
}

// The family can be asked for by its parent or by any child, with the same answer.
TEST_F(OrderLists, SiblingsOfASplitFamily) {
  opened("parent", 1, {{"status", "split"}});
  opened("c2", 2, {{"parent_order_id", "parent"}, {"order_number_suffix", 2}});
  opened("c1", 3, {{"parent_order_id", "parent"}, {"order_number_suffix", 1}});
  opened("c-none", 4, {{"parent_order_id", "parent"}});
  opened("plain", 5);

  // Sorted by suffix, not by opening time: c1 comes before c2 although it was opened later, and a
  // child without a suffix goes first.
  EXPECT_EQ(ids_of(*q::sibling_orders(conn, "parent")), (Strings{"c-none", "c1", "c2"}));
  EXPECT_EQ(ids_of(*q::sibling_orders(conn, "c2")), (Strings{"c-none", "c1", "c2"}));
  EXPECT_TRUE(q::sibling_orders(conn, "plain")->empty());
  EXPECT_TRUE(q::sibling_orders(conn, "nope")->empty());
  // Undone: the parent is open again and its children unsplit.
  conn.exec("UPDATE orders SET status = 'open' WHERE id = 'parent'");
  // Both halves of the undo are set by hand here, the parent above and the children now, since no
  // engine runs in this test.
  conn.exec("UPDATE orders SET status = 'unsplit' WHERE parent_order_id = 'parent'");
  EXPECT_TRUE(q::sibling_orders(conn, "parent")->empty());
}

// Covers the empty database first: zero orders, nothing owed and no oldest date, still as a
// successful answer.
TEST_F(OrderLists, OpenOrdersOweTheirTotalLessWhatIsPaid) {
  auto summary = q::open_orders_summary(conn);
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, (q::OpenOrdersSummary{0, 0, {}}));
  EXPECT_TRUE(q::open_orders_at_close(conn)->empty());

  // The names follow the business date, not the clock: "late" was opened a minute before "early"
  // but belongs to the next day, so it comes second in the list at close.
  opened("late", 1, {{"business_date", "2024-05-02"}, {"table_id", "T1"}});
  rows::line(conn, "l1", "late", 1500);
  rows::tender(conn, "t1", "late", 1000);
  opened("early", 2, {{"order_number", 5}, {"served_by_staff_id", "s2"}});
  rows::line(conn, "l2", "early", 300);
  rows::tender(conn, "t2", "early", 400);  // paid beyond its total
  opened("closed", 3, {{"status", "closed"}});
  rows::line(conn, "l3", "closed", 999);

  // Two orders owing 500 and -100, so 400 together: an overpaid order lowers the sum instead of
  // counting as zero. The date is the earliest business date among them.
  EXPECT_EQ(*q::open_orders_summary(conn), (q::OpenOrdersSummary{2, 400, "2024-05-01"}));
  EXPECT_EQ(*q::open_orders_at_close(conn),
            (std::vector<q::OpenOrderRow>{
                {"early", "2024-05-01", 5, {}, {}, "2024-05-01T10:02:00Z", -100, "s2"},
                {"late", "2024-05-02", {}, "T1", {}, "2024-05-01T10:01:00Z", 500, "s1"}}));
}

}  // namespace order_lists_test
