// The day summary and the daily close over a business day that runs past midnight on the night
// the clocks go forward.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "db/statement_cache.hpp"
#include "engine/engine.hpp"
#include "queries/business_days.hpp"
#include "queries/daily_close.hpp"
#include "queries/day_summary.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace day_close_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;
using corvanto::support::instant;

// The business day these orders trade on. The cases at the end of the file use rows::kDay instead,
// the date the row helpers default to.
constexpr const char* kDay = "2024-03-30";

struct TradingDay : ::testing::Test {
  corvanto::support::Venue venue;
  SQLite::Database& conn = venue.conn();

  // The order is dated by the venue's business clock at the instant it opens.
  std::string open_at(const std::string& id, const std::string& at, rows::Cols cols = {}) {
    // The date comes from the venue's own rule and is not written by hand, so the checks in SetUp
    // also test how instants map to business days.
    const auto date = q::business_date_of(conn, instant(at));
    EXPECT_TRUE(date);
    cols.push_back({"business_date", *date});
    cols.push_back({"opened_at", at});
    cols.push_back({"currency", "EUR"});
    cols.push_back({"currency_digits", 2});
    rows::order(conn, id, cols);
    return *date;
  }

  // Columns passed in o come on top of the defaults; a session given no z_report_ref stands for
  // one without a report.
  void session(const std::string& id, const std::string& date, const std::string& opened,
               const rows::Cols& o = {}) {
    rows::insert(conn, "register_sessions",
                 {{"id", id}, {"business_date", date}, {"device_id", "till"},
                  {"opened_by_staff_id", "s1"}, {"opened_at", opened}, {"opening_float_minor", 0}},
                 o);
  }

  // Orders A, B, C, V and W belong to the day under test; N falls on the next day and P on the one
  // before, and their sales must not leak in. The venue's zone is stored first because every order
  // opened after it is dated by it.
  void SetUp() override {
    // Berlin, 30–31 March 2024: the clocks jump from 02:00 to 03:00 on the 31st; the business
    // day rolls over at 06:00 local time.
    venue.store("venue.timezone", "Europe/Berlin");
    EXPECT_EQ(open_at("A", "2024-03-30T21:30:00Z"), kDay);  // 22:30 CET
    EXPECT_EQ(open_at("B", "2024-03-31T00:30:00Z", {{"status", "closed"}, {"channel", "takeaway"},
                                                    {"order_type", "takeaway"},
                                                    {"customer_vat_exempt", 1}}),
              kDay);  // 01:30 CET
    EXPECT_EQ(open_at("C", "2024-03-31T02:30:00Z"), kDay);  // 04:30 CEST, before the roll-over
    // Six hours are taken off the instant before its local date is read: on the short night
    // 06:30 CEST is still the evening before, and the next day starts at 07:00 CEST.
    EXPECT_EQ(*q::business_date_of(conn, instant("2024-03-31T04:30:00Z")), kDay);
    // 05:30 UTC less six hours is 23:30 UTC, which is 00:30 CET on the 31st, so this order already
    // belongs to the next day.
    EXPECT_EQ(open_at("N", "2024-03-31T05:30:00Z"), "2024-03-31");  // 07:30 CEST
    // 05:30 CET on the 30th is still the night of the 29th.
    EXPECT_EQ(open_at("P", "2024-03-30T04:30:00Z", {{"status", "closed"}}), "2024-03-29");
    open_at("V", "2024-03-30T22:00:00Z", {{"status", "voided"}});
    open_at("W", "2024-03-30T22:10:00Z", {{"status", "written_off"}});
    // With A and B closed, V voided and W written off, C is the only order of the day left open.
    conn.exec("UPDATE orders SET status = 'closed' WHERE id = 'A'");

    rows::line(conn, "a1", "A", 600, {{"brand", "A"}, {"created_at", "2024-03-30T21:31:00Z"}});
    rows::line(conn, "a2", "A", 400, {{"brand", "B"}, {"catalog_item_id", "wine"},
                                      {"name", "Wine"}, {"created_at", "2024-03-30T21:32:00Z"}});
    // A comped line takes no part of the order's discount: the 100 below is split over 600 and 400
    // only, as 60 and 40.
    rows::line(conn, "a3", "A", 200, {{"brand", "A"}, {"status", "comped"}});
    rows::insert(conn, "comps", {{"id", "cp"}, {"order_item_id", "a3"}, {"amount_minor", 200},
                                 {"reason", "r"}, {"staff_id", "s1"}, {"created_at", rows::kAt}}, {});
    rows::discount(conn, "dA", "A", 100);
    rows::line(conn, "b1", "B", 500, {{"brand", "A"}, {"catalog_item_id", "burger"},
                                      {"name", "Burger"}, {"qty", 2}});
    rows::charge(conn, "B", "svc", "fixed", {{"amount_config_minor", 50}, {"label", "Service"}});
    rows::line(conn, "c1", "C", 1500, {{"brand", "A"}});
    rows::charge(conn, "C", "svc", "fixed", {{"amount_config_minor", 100}, {"label", "Service"}});
    rows::line(conn, "n1", "N", 999, {{"brand", "A"}});
    rows::line(conn, "p1", "P", 300, {{"brand", "A"}});
    rows::line(conn, "v1", "V", 300, {{"brand", "A"}, {"status", "voided"}});
    // The void is recorded per line, and the summary's 300 of voids comes from this row.
    rows::insert(conn, "voids", {{"id", "vd"}, {"order_item_id", "v1"}, {"amount_minor", 300},
                                 {"reason", "r"}, {"staff_id", "s1"}, {"was_fired", 0},
                                 {"created_at", rows::kAt}}, {});
    // A discount on a voided order still counts among the day's discounts, which come to 100 + 20
    // = 120.
    rows::discount(conn, "dV", "V", 20);
    rows::line(conn, "w1", "W", 70, {{"brand", "A"}});
    rows::insert(conn, "write_offs", {{"id", "wo"}, {"order_id", "W"}, {"business_date", kDay},
                                      {"amount_minor", 70}, {"reason", "r"}, {"staff_id", "s1"},
                                      {"created_at", rows::kAt}}, {});

    session("S1", kDay, "2024-03-30T08:00:00Z", {{"z_report_ref", "Z-1"}});
    // This session has no report reference, so the close lists Z-1 and Z-2 and leaves no gap
    // between them.
    session("S3", kDay, "2024-03-30T12:00:00Z");
    session("S2", kDay, "2024-03-30T16:00:00Z", {{"z_report_ref", "Z-2"}});
    // Its reference must stay out of the close because the session belongs to the next business
    // date.
    session("S4", "2024-03-31", "2024-03-31T03:00:00Z", {{"z_report_ref", "Z-next"}});
    // 1000 given less 100 in change covers A's 900 exactly: lines of 1000 less the discount of
    // 100.
    rows::tender(conn, "tA", "A", 1000, {{"business_date", kDay}, {"change_minor", 100},
                                         {"session_id", "S2"}});
    rows::tender(conn, "tB", "B", 550, {{"business_date", kDay}, {"method", "card"},
                                        {"tip_minor", 50}, {"session_id", "S2"}});
    // Taken after the next day's session opened: settled late.
    rows::tender(conn, "tC", "C", 1000, {{"business_date", kDay}, {"rounding_minor", 3},
                                         {"session_id", "S4"}});
    // P is settled by 300 after change, all on the day before; only the refund below touches the
    // day under test.
    rows::tender(conn, "tP", "P", 1000, {{"business_date", "2024-03-29"}, {"change_minor", 700}});
    // The refund has its own business date, so it lowers this day's cash although the payment was
    // taken a day earlier.
    rows::refund(conn, "rP", "tP", 200, {{"business_date", kDay}});

    // Both deposit rows belong to one pre-order: 300 taken on the 29th and applied on the 30th, so
    // the money is held between the two days and no longer.
    auto deposit = [&](const std::string& id, const std::string& kind, const std::string& date) {
      rows::insert(conn, "pre_order_deposits",
                   {{"id", id}, {"pre_order_id", "po1"}, {"kind", kind}, {"method", "card"},
                    {"amount_minor", 300}, {"business_date", date}, {"staff_id", "s1"},
                    {"created_at", rows::kAt}, {"currency", "EUR"}, {"currency_digits", 2}},
                   {});
    };
    deposit("dep1", "taken", "2024-03-29");
    deposit("dep2", "applied", kDay);
  }
};

TEST_F(TradingDay, TheSummaryGathersTheNightAfterMidnight) {
  auto s = q::day_summary(conn, kDay);
  ASSERT_TRUE(s) << s.error().message;
  // Revenue is net of discounts and holds no charges. Brand A dine-in is 540 from A, 1500 from C
  // and the written-off 70, together 2110. The unsettled 603 is C's: 1500 and a charge of 100,
  // less the 1000 paid, plus 3 of rounding. ordersOpened is 1 because only C is still open. Items
  // stay gross, so soup is 600 + 1500 + 70 = 2170.
  EXPECT_EQ(corvanto::records::to_text(*s),
            R"({"businessDate":"2024-03-30","ordersOpened":1,"ordersClosed":2,"ordersVoided":1,)"
            R"("ordersWrittenOff":1,"revenue":[{"brand":"A","channel":"dine_in","grossMinor":2110},)"
            R"({"brand":"A","channel":"takeaway","grossMinor":500},)"
            R"({"brand":"B","channel":"dine_in","grossMinor":360}],"discountsMinor":120,)"
            R"("compsMinor":200,"voidsMinor":300,"roundingMinor":3,"settledLateMinor":1000,)"
            R"("unsettledMinor":603,"writeOffsMinor":70,"charges":[)"
            R"({"chargeId":"svc","label":"Service","channel":"dine_in","amountMinor":100},)"
            R"({"chargeId":"svc","label":"Service","channel":"takeaway","amountMinor":50}],)"
            R"("itemSales":[{"brand":"A","catalogItemId":"burger","name":"Burger","daypart":null,)"
            R"("qty":2,"grossMinor":500},{"brand":"A","catalogItemId":"soup","name":"Soup",)"
            R"("daypart":null,"qty":3,"grossMinor":2170},{"brand":"B","catalogItemId":"wine",)"
            R"("name":"Wine","daypart":null,"qty":1,"grossMinor":400}],"exemptOrderCount":1,)"
            R"("exemptGrossMinor":550,"loyalty":[],"deposits":{"taken":[],"returned":[],)"
            R"("appliedMinor":300,"keptMinor":0,"heldMinor":0}})");

  // The day before holds the deposit it took.
  auto before = q::day_summary(conn, "2024-03-29");
  ASSERT_TRUE(before);
  // The taken deposit is still held at the end of that day, 300; a day later it is applied and the
  // held amount is back to 0.
  EXPECT_EQ(before->deposits, (q::CloseDeposits{{{"card", {}, 300}}, {}, 0, 0, 300}));
}

TEST_F(TradingDay, TheCloseAddsPaymentsNetOfRefundsTipsAndDiscountedItemSales) {
  // This case asks through the running engine's feeds; the currency case below calls the query
  // directly.
  auto c = venue.start_engine().feeds().daily_close(kDay);
  ASSERT_TRUE(c) << c.error().display();
  // Cash is 900 from A and 1000 from C less the refund of 200, so 1700. The card row keeps its tip
  // of 50 apart from its 550. Item sales carry their part of A's discount, 60 on soup and 40 on
  // wine, and the service charge is one row of 150 where the summary has one per channel.
  EXPECT_EQ(corvanto::records::to_text(*c),
            R"({"businessDate":"2024-03-30","zReportRefs":["Z-1","Z-2"],"revenue":[)"
            R"({"brand":"A","channel":"dine_in","grossMinor":2110},)"
            R"({"brand":"A","channel":"takeaway","grossMinor":500},)"
            R"({"brand":"B","channel":"dine_in","grossMinor":360}],"discountsMinor":120,)"
            R"("compsMinor":200,"voidsMinor":300,"tipsMinor":50,"roundingMinor":3,)"
            R"("writeOffsMinor":70,"unsettledMinor":603,"refundsMinor":200,"currency":"EUR",)"
            R"("currencyDigits":2,"currencyMixed":false,)"
            R"("charges":[{"chargeId":"svc","label":"Service","amountMinor":150}],)"
            R"("payments":[{"method":"card","platform":null,"amountMinor":550,"tipMinor":50},)"
            R"({"method":"cash","platform":null,"amountMinor":1700,"tipMinor":0}],)"
            R"("itemSales":[{"brand":"A","catalogItemId":"burger","daypart":null,"qty":2,)"
            R"("grossMinor":500,"discountMinor":0,"netMinor":500},{"brand":"A",)"
            R"("catalogItemId":"soup","daypart":null,"qty":3,"grossMinor":2170,)"
            R"("discountMinor":60,"netMinor":2110},{"brand":"B","catalogItemId":"wine",)"
            R"("daypart":null,"qty":1,"grossMinor":400,"discountMinor":40,"netMinor":360}],)"
            R"("loyalty":[],"deposits":{"taken":[],"returned":[],"appliedMinor":300,)"
            R"("keptMinor":0,"heldMinor":0}})");
}

TEST_F(TradingDay, ASecondCurrencyLeavesTheCurrencyOut) {
  // One order in another currency is enough; the other orders of the day stay in EUR.
  conn.exec("UPDATE orders SET currency = 'USD' WHERE id = 'C'");
  auto c = q::daily_close(conn, kDay);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->currency, std::nullopt);
  EXPECT_EQ(c->currency_digits, std::nullopt);
  EXPECT_TRUE(c->currency_mixed);
  const auto text = corvanto::records::to_text(*c);
  // The key is left out of the text altogether, not written as null. The closing quote in the
  // search keeps currencyMixed from matching.
  EXPECT_EQ(text.find("\"currency\""), std::string::npos);
}

// With the engine's kept statements on the connection, a day's reads prepare every statement
// once: each statement a second read runs is one still kept after it.
TEST_F(TradingDay, ASecondReadWithKeptStatementsPreparesNothing) {
  // Declared before kept, so the cache is destroyed after it.
  corvanto::db::StatementCache cache;
  const corvanto::db::ActiveStatements kept(conn, cache);
  // This first read fills the cache and is not traced; only the reads after it have to manage
  // without preparing anything.
  ASSERT_TRUE(q::day_summary(conn, kDay));
  ASSERT_TRUE(q::daily_close(conn, kDay));
  std::set<sqlite3_stmt*> ran;
  // For this event SQLite passes the running statement as the third argument, and the context
  // pointer leads back to the set.
  sqlite3_trace_v2(
      conn.getHandle(), SQLITE_TRACE_STMT,
      [](unsigned, void* context, void* statement, void*) {
        static_cast<std::set<sqlite3_stmt*>*>(context)->insert(static_cast<sqlite3_stmt*>(statement));
        return 0;
      },
      &ran);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(q::day_summary(conn, kDay));
    ASSERT_TRUE(q::daily_close(conn, kDay));
  }
  // Tracing is switched off before the walk below, since the callback holds a pointer to the local
  // set.
  sqlite3_trace_v2(conn.getHandle(), 0, nullptr, nullptr);
  std::set<sqlite3_stmt*> alive;
  // SQLite lists the statements of a connection that are prepared and not yet finalized, so one
  // prepared for a single read and then dropped is missing here.
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn.getHandle(), nullptr); s; s = sqlite3_next_stmt(conn.getHandle(), s))
    alive.insert(s);
  // Without a traced statement the loop below would pass without checking anything.
  ASSERT_FALSE(ran.empty());
  for (auto* s : ran) EXPECT_TRUE(alive.contains(s)) << "prepared for one read only";
}

TEST(DayWithoutTrading, ZerosAndEmptyListsAndNoDeposits) {
  corvanto::support::Venue venue;
  auto s = q::day_summary(venue.conn(), "2030-01-01");
  ASSERT_TRUE(s);
  // Every field not named here has its default, so this compares the whole view with an empty day.
  EXPECT_EQ(*s, q::DaySummaryView{.business_date = "2030-01-01"});
  auto c = q::daily_close(venue.conn(), "2030-01-01");
  ASSERT_TRUE(c);
  // Without trading the lists are written empty and the amounts as 0, while currency,
  // currencyDigits and deposits have no key at all.
  EXPECT_EQ(corvanto::records::to_text(*c),
            R"({"businessDate":"2030-01-01","zReportRefs":[],"revenue":[],"discountsMinor":0,)"
            R"("compsMinor":0,"voidsMinor":0,"tipsMinor":0,"roundingMinor":0,"writeOffsMinor":0,)"
            R"("unsettledMinor":0,"refundsMinor":0,"currencyMixed":false,"charges":[],)"
            R"("payments":[],"itemSales":[],"loyalty":[]})");
}

// Discount-kind charges count per live order, at the amounts the order total gives them; a
// charge group that comes to nothing is left out.
TEST(DayCharges, DiscountKindChargesOfLiveOrdersAndNoZeroGroups) {
  corvanto::support::Venue venue;
  auto& conn = venue.conn();
  rows::order(conn, "O1", {{"guest_count", 3}});
  rows::line(conn, "o1", "O1", 1000);
  rows::charge(conn, "O1", "pct", "percent", {{"kind", "discount"}, {"percent_bp", 1000}});
  rows::charge(conn, "O1", "head", "fixed_per_guest",
               {{"kind", "discount"}, {"amount_config_minor", 20}});
  // A removed charge counts nowhere; its 999 would show in the discount total.
  rows::charge(conn, "O1", "gone", "fixed",
               {{"kind", "discount"}, {"amount_config_minor", 999}, {"removed", 1}});
  rows::charge(conn, "O1", "svc", "percent", {{"percent_bp", 1000}});
  // Its amount of 0 would make a group of its own, and the expected charges have no row for it.
  rows::charge(conn, "O1", "free", "fixed", {{"amount_config_minor", 0}});
  rows::order(conn, "O2", {{"status", "voided"}});
  rows::line(conn, "o2", "O2", 500);
  // O2 is voided, so neither this 70 nor its service charge of 40 reaches the summary. The split
  // order O3 adds nothing of its 30 either.
  rows::charge(conn, "O2", "fix", "fixed", {{"kind", "discount"}, {"amount_config_minor", 70}});
  rows::charge(conn, "O2", "svc", "fixed", {{"amount_config_minor", 40}});
  rows::order(conn, "O3", {{"status", "split"}});
  rows::charge(conn, "O3", "fix", "fixed", {{"kind", "discount"}, {"amount_config_minor", 30}});
  // Discounts beyond the lines: a percent charge discount works on nothing.
  rows::order(conn, "O4", {{"status", "closed"}});
  rows::line(conn, "o4", "O4", 100);
  // The discount counts at its stored 300 although the line is worth only 100.
  rows::discount(conn, "d4", "O4", 300);
  rows::charge(conn, "O4", "pct", "percent", {{"kind", "discount"}, {"percent_bp", 1000}});

  auto s = q::day_summary(conn, rows::kDay);
  ASSERT_TRUE(s) << s.error().message;
  // 300 of discounts on O4, and O1's 100 (10% of 1000) and 3 × 20 per guest.
  EXPECT_EQ(s->discounts_minor, 300 + 100 + 60);
  // O1's service charge is 10% of 1000 − 160; its total 840 + 84 is still owed.
  EXPECT_EQ(s->charges, (std::vector<q::DayChargeRow>{{"svc", "Label svc", "dine_in", 84}}));
  // Only O1 owes anything; O4, discounted beyond its value, does not lower the sum.
  EXPECT_EQ(s->unsettled_minor, 924);
}

TEST(FoldCharges, OneRowPerChargeUnderItsFirstLabel) {
  // The two rows of charge a differ in label and channel and still become one, 100 + 50 = 150, so
  // the id alone decides the group. The label comes from the row met first, which makes the order
  // of the input matter.
  EXPECT_EQ(q::fold_charges({{"a", "First", "dine_in", 100}, {"a", "Renamed", "takeaway", 50},
                             {"b", "Bag", "takeaway", 5}}),
            (std::vector<q::CloseChargeRow>{{"a", "First", 150}, {"b", "Bag", 5}}));
  EXPECT_TRUE(q::fold_charges({}).empty());
}

}  // namespace day_close_test
