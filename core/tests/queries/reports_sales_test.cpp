// The sales reports over orders the engine made: what each day's figures take in and leave out,
// the venue-local hour of a closing, payment groups and tips by date.
#include <gtest/gtest.h>

#include "queries/label_reads.hpp"
#include "queries/reports_frame.hpp"
#include "queries/reports_items.hpp"
#include "queries/reports_sales.hpp"
#include "records/codec.hpp"
#include "reports_fixture.hpp"

namespace reports_test {

using namespace corvanto;

struct SalesReports : ::testing::Test, ReportVenue {
  // The value() call throws when the query fails, so a failed read ends the test rather than
  // looking like an empty report.
  std::vector<queries::ReportDayRow> days(const std::string& from, const std::string& to) {
    return with_conn([&](SQLite::Database& c) { return queries::report_range_days(c, from, to); }).value();
  }
  std::vector<queries::ReportHourRow> hourly(const std::string& date) {
    return with_conn([&](SQLite::Database& c) { return queries::report_hourly(c, date); }).value();
  }
};

// The engine files a payment under its order's business day; a tender stored with a later date
// (as an older till's log replays) is the only way a tip lands on a day of its own.
TEST_F(SalesReports, ATipOnALaterTenderCountsOnTheTendersDateOnly) {
  const auto order = open_order();
  add(order);
  pay(order, 250);
  // The order's only tender moves to the 15th while the order itself stays on the 14th, which
  // separates the two dates the reports can count by.
  exec("UPDATE tenders SET business_date = '2026-03-15'");
  const auto rows = days("2026-03-14", "2026-03-15");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].business_date, "2026-03-14");
  EXPECT_EQ(rows[0].tips_minor, 0);
  EXPECT_EQ(rows[0].gross_minor, 1000);
  EXPECT_EQ(rows[0].orders_closed, 1);
  // Comparing with a row that has just the date and the tip set shows that every other figure of
  // the 15th keeps its default: no sale or closing moved there with the tender.
  queries::ReportDayRow tip_only;
  tip_only.business_date = "2026-03-15";
  tip_only.tips_minor = 250;
  EXPECT_EQ(rows[1], tip_only);
  // Tips by day take the order's date instead.
  auto tips = with_conn([](SQLite::Database& c) {
                return queries::report_tips_by_day(c, "2026-03-14", "2026-03-15");
              }).value();
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(records::to_json(tips[0]),
            Json::parse(R"({"businessDate":"2026-03-14","staffId":"ana","currency":null,"tipsMinor":250})"));
}

TEST_F(SalesReports, ADayOfVoidedOrdersCountsThemAndNoRevenue) {
  // Two orders with three guests and a soup of 1000 each: a report that counted voided orders
  // would show 6 guests and 2000 of gross.
  for (int i = 0; i < 2; ++i) {
    const auto order = open_order();
    must("order.update", {{"orderId", order}, {"guestCount", 3}});
    add(order);
    must("order.void", {{"orderId", order}, {"reason", "walked out"}}, "mia");
  }
  const auto rows = days("2026-03-14", "2026-03-14");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].orders_voided, 2);
  EXPECT_EQ(rows[0].orders_closed, 0);
  EXPECT_EQ(rows[0].gross_minor, 0);
  EXPECT_EQ(rows[0].guests, 0);
  EXPECT_EQ(rows[0].closed_total_minor, 0);
}

// The order is never paid, so the figures compared here are those of an open order: two soups and
// a cake, 2400 before discounts.
TEST_F(SalesReports, ARemovedDiscountChangesNoFigure) {
  const auto order = open_order();
  const auto line = add(order, "soup", 2);
  add(order, "cake");
  const auto before = days("2026-03-14", "2026-03-14");
  // The first target names a line and the second the whole order, because the two kinds of
  // discount have to be undone alike.
  for (Json target : {Json{{"orderId", order}, {"orderItemId", line}}, Json{{"orderId", order}}}) {
    target.update({{"kind", "amount"}, {"value", 300}, {"reason", "regular"}});
    auto applied = must("discount.apply", target, "mia");
    const auto id = applied.events.at(0).payload.at("discountId").get<std::string>();
    // The figures must move while the discount stands; otherwise the equality after its removal
    // would prove nothing.
    EXPECT_NE(days("2026-03-14", "2026-03-14"), before);
    must("discount.remove", {{"discountId", id}}, "mia");
    EXPECT_EQ(days("2026-03-14", "2026-03-14"), before);
  }
}

TEST_F(SalesReports, ARangeThatEndsBeforeItStartsIsEmpty) {
  pay([&] { auto o = open_order(); add(o); return o; }());
  // The same data gives a row when the range runs forwards, so the empty result below comes from
  // the reversed dates alone.
  EXPECT_EQ(days("2026-03-14", "2026-03-14").size(), 1u);
  EXPECT_TRUE(days("2026-03-15", "2026-03-14").empty());
}

TEST_F(SalesReports, TheHourOfAClosingIsTheVenuesByTheExactZoneName) {
  // 23:30 UTC is 03:30 of the next day in Dubai. The hour turns to 3, yet the sale is still found
  // under the business date 2026-03-14, which the report is asked for.
  clock.set("2026-03-14T23:30:00Z");
  pay([&] { auto o = open_order(); add(o); return o; }());
  struct Case {
    std::optional<std::string> zone;
    std::int64_t hour;
  };
  // Only the exact name Asia/Dubai shifts the hour. The lower-case spelling, a missing setting and
  // an unknown zone all fall back to the UTC hour, 23, without an error.
  for (const Case& c : {Case{"Asia/Dubai", 3}, Case{"asia/dubai", 23}, Case{std::nullopt, 23},
                        Case{"Europe/Nowhere", 23}}) {
    store_or_erase("venue.timezone", c.zone);
    const auto rows = hourly("2026-03-14");
    ASSERT_EQ(rows.size(), 1u) << c.zone.value_or("none");
    EXPECT_EQ(rows[0], (queries::ReportHourRow{c.hour, 1000, 1})) << c.zone.value_or("none");
  }
}

TEST(ReportClock, AnInstantWithoutAZoneKeepsTheHourWrittenInIt) {
  // With no zone the offset is not applied: all three texts give 19800 seconds, although as
  // instants they are 03:30, 05:30 and 06:30 UTC.
  EXPECT_EQ(queries::local_seconds("1970-01-01T05:30:00+02:00", nullptr), 5 * 3600 + 1800);
  EXPECT_EQ(queries::local_seconds("1970-01-01T05:30:00Z", nullptr), 5 * 3600 + 1800);
  EXPECT_EQ(queries::local_seconds("1970-01-01T05:30:00-01:00", nullptr), 5 * 3600 + 1800);
  // Text that is no time gives no value, which callers can tell apart from second 0.
  EXPECT_EQ(queries::local_seconds("not a time", nullptr), std::nullopt);
  // One second before the epoch is 23:59:59, so the hour has to be rounded down and wrapped into 0
  // to 23; rounding toward zero would give hour 0.
  EXPECT_EQ(queries::hour_of_day(queries::hour_index(-1)), 23);
}

// Two card orders of 1000 each differ only in the stored platform, null against empty text.
// Grouping keeps them apart, with null listed first.
TEST_F(SalesReports, PlatformNoneAndEmptyAreTwoPaymentGroupsEachLessBothsRefunds) {
  std::vector<std::string> tenders;
  for (int i = 0; i < 2; ++i) {
    const auto order = open_order();
    add(order);
    // The method in extra replaces pay's default of cash.
    tenders.push_back(pay(order, 0, {{"method", "card"}}));
  }
  // The engine records a platform only on platform payments; an empty one is stored text an
  // older till wrote.
  exec("UPDATE tenders SET platform = '' WHERE id = '" + tenders[1] + "'");
  must("refund.apply", {{"originalTenderId", tenders[0]}, {"amountMinor", 100}, {"reason", "cold"}}, "mia");
  must("refund.apply", {{"originalTenderId", tenders[1]}, {"amountMinor", 50}, {"reason", "cold"}}, "mia");
  auto mix = with_conn([](SQLite::Database& c) {
               return queries::report_payment_mix(c, "2026-03-14", "2026-03-14");
             }).value();
  ASSERT_EQ(mix.size(), 2u);
  // 1000 taken less both refunds, 100 and 50, leaves 850; the other row comes to the same amount.
  EXPECT_EQ(records::to_json(mix[0]),
            Json::parse(R"({"method":"card","platform":null,"methodId":null,"amountMinor":850,"tipMinor":0})"));
  EXPECT_EQ(records::to_json(mix[1]),
            Json::parse(R"({"method":"card","platform":"","methodId":null,"amountMinor":850,"tipMinor":0})"));
}

// --- Item sales ---------------------------------------------------------------------------

struct ItemReports : SalesReports {
  std::vector<queries::ReportItemRow> items() {
    return with_conn([](SQLite::Database& c) {
             return queries::report_item_sales(c, "2026-03-14", "2026-03-14");
           }).value();
  }
  // Mia acts here, so no approval has to go into the payload. The returned id is that of the new
  // discount.
  std::string discount(const std::string& order, const std::string& line, std::int64_t amount) {
    return must("discount.apply", {{"orderId", order}, {"orderItemId", line}, {"kind", "amount"},
                                   {"value", amount}, {"reason", "regular"}}, "mia")
        .events.at(0).payload.at("discountId").get<std::string>();
  }
};

TEST_F(ItemReports, AReturnOfHalfAMeasuredLineGivesBackHalfItsNetRoundedUp) {
  const auto order = open_order();
  const auto line = add(order, "fish");  // 1 kg at 3,200
  // 3200 less 2201 leaves 999, an odd amount on purpose: half of it is 499.5, which shows the
  // rounding.
  discount(order, line, 2201);           // net 999
  pay(order);
  // The refunds list is empty, so no money goes back here. The returned amounts expected below
  // therefore come from the line and the weight returned, not from a refund.
  must("return.apply", {{"orderId", order},
                        {"lines", Json::array({Json{{"orderItemId", line}, {"qtyMilli", 500}, {"restock", false}}})},
                        {"refunds", Json::array()}, {"reason", "too salty"}}, "mia");
  const auto rows = items();
  ASSERT_EQ(rows.size(), 1u);
  // The sold figures keep the whole line, 999 and 1000 thousandths; the return stands beside them
  // in its own fields and is not subtracted.
  EXPECT_EQ(rows[0].net_minor, 999);
  EXPECT_EQ(rows[0].qty_milli, 1000);
  EXPECT_EQ(rows[0].returned_qty_milli, 500);
  EXPECT_EQ(rows[0].returned_net_minor, 500);
  EXPECT_EQ(rows[0].returned_cost_minor, 0);
}

TEST_F(ItemReports, TheNameFollowsTheLatestLineAndBillSharesNeverCount) {
  const auto order = open_order();
  add(order, "soup");
  // The second soup has to be later than the first, or which line is the latest would not be
  // settled by time.
  clock.advance(std::chrono::minutes(5));
  support::store_menu(*this, "main", reports_menu("Broth"));
  // This line carries the new name and is voided straight after. It still gives the report its
  // name, Broth, while the quantity counts only the first soup.
  const auto renamed = add(order, "soup");
  must("item.void", {{"orderItemId", renamed}, {"reason", "wrong dish"}}, "mia");
  // The bill goes to two child orders; their share lines are no item sold.
  must("order.split_orders", {{"orderId", order},
                              {"children", Json::array({Json{{"amountMinor", 500}}, Json{{"amountMinor", 500}}})}});
  // Share lines must exist at this point, or their absence from the report would show nothing.
  ASSERT_GT(std::stoll(one("SELECT COUNT(*) FROM order_items WHERE source = 'share'")), 0);
  const auto rows = items();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].catalog_item_id, "soup");
  EXPECT_EQ(rows[0].name, "Broth");
  EXPECT_EQ(rows[0].qty, 1);
  // Asked for by the id share, the item history does return these lines; it is the sales report
  // that leaves them out.
  auto share = with_conn([](SQLite::Database& c) {
                 return queries::report_item_history(c, "2026-03-14", "2026-03-14", "main", "share");
               }).value();
  EXPECT_FALSE(share.empty());
}

TEST_F(ItemReports, ALineDiscountedBeyondItsTotalNetsZero) {
  const auto order = open_order();
  const auto line = add(order, "soup");
  // 600 and 400 use up the soup's 1000 exactly, the most the engine accepts, before the stored
  // amount is raised to 800.
  discount(order, line, 600);
  discount(order, line, 400);
  // The engine stops discounts at the line's value; one stored larger is what an older till left.
  exec("UPDATE discounts SET amount_minor = 800 WHERE amount_minor = 400");
  const auto rows = items();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].gross_minor, 1000);
  // The discount figure shows the full 1400 as stored. Only the net is held at zero, where 1000
  // less 1400 would give -400, so gross less discount need not equal net.
  EXPECT_EQ(rows[0].discount_minor, 1400);
  EXPECT_EQ(rows[0].net_minor, 0);
}

// --- Cached brands ------------------------------------------------------------------------

TEST(CatalogBrands, EachCachedBrandWithItsDocumentsSizeInBytes) {
  support::Venue v;
  EXPECT_TRUE(queries::catalog_brands(v.conn()).value().empty());
  // Zeta is stored first and listed second, which shows that the list goes by brand and not by the
  // order of storing.
  support::store_menu(v, "zeta", reports_menu("Crème brûlée"));
  support::store_menu(v, "alpha", reports_menu());
  const auto brands = queries::catalog_brands(v.conn()).value();
  ASSERT_EQ(brands.size(), 2u);
  EXPECT_EQ(brands[0].first, "alpha");
  EXPECT_EQ(brands[1].first, "zeta");
  const std::string stored = v.one("SELECT payload FROM catalog_cache WHERE brand = 'zeta'");
  // The size of a std::string is its count of bytes, the measure the query has to report.
  EXPECT_EQ(brands[1].second, static_cast<std::int64_t>(stored.size()));
  // SQLite's LENGTH counts characters in text. The three accented letters of this name take two
  // bytes each in UTF-8, so a query using plain LENGTH would come out smaller and fail here.
  EXPECT_GT(brands[1].second, std::stoll(v.one("SELECT LENGTH(payload) FROM catalog_cache WHERE brand = 'zeta'")));
}

}  // namespace reports_test
