// The delivery analytics figures answered by the back end against the figures the tab's cards
// drew when the page counted the report rows itself (written by that code into
// testdata/analytics/platform-figures.json), and the one read the command makes.
#include <cstdlib>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "queries/platform_analytics.hpp"
#include "queries/platform_orders.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"
#include "util/text_file.hpp"

namespace platform_analytics_test {

namespace queries = corvanto::queries;
namespace records = corvanto::records;
using records::Json;

// The fixture is parsed on the first call and kept in a function-local static, so the tests share
// one document and can hold references into it. If the file can't be read the initialiser throws,
// which fails the test that asked; the static then stays unset and the next call tries again.
const Json& fixture() {
  static const Json figures = [] {
    const char* data = std::getenv("CORVANTO_TEST_DATA");
    // CORVANTO_TEST_DATA names the data directory. Without it the path is relative, so the tests
    // must then run from the directory that holds testdata.
    const auto text = corvanto::util::read_text_file(std::string(data ? data : "testdata") +
                                                     "/analytics/platform-figures.json");
    if (!text) throw std::runtime_error(text.error());
    return Json::parse(*text);
  }();
  return figures;
}

// Turns a failed conversion into an exception whose text carries the path of the offending field,
// so a fixture that no longer fits a record says where. The result is held in a non-const local
// because the value is moved out of it.
template <class T>
T read(const Json& value) {
  auto out = records::read<T>(value);
  if (!out) throw std::runtime_error(out.error().with_path());
  return std::move(*out);
}

// Dates are compared as strings, which is right only while both sides are written YYYY-MM-DD. Both
// ends belong to the range: from 2026-03-02 to 2026-03-02 keeps that one day.
std::vector<queries::PlatformOrderRow> in_range(const std::vector<queries::PlatformOrderRow>& rows,
                                                const std::string& from, const std::string& to) {
  std::vector<queries::PlatformOrderRow> out;
  for (const auto& r : rows)
    if (r.business_date >= from && r.business_date <= to) out.push_back(r);
  return out;
}

// The members are filled by position, so this list must follow the order in which AnalyticsAsked
// declares them. The day taken as today comes from the top of the fixture and is shared by its
// cases, which keeps the answers independent of the clock.
queries::AnalyticsAsked asked_of(const Json& c) {
  return {c.at("from"), c.at("to"), fixture().at("today"), c.at("excluded").get<std::vector<std::string>>(),
          read<queries::AnalyticsInputs>(c.at("inputs"))};
}

// Each case of the fixture: the measured rows (all of March, or none), the range's rows taken
// from them, the first items, and every figure a card draws.
TEST(PlatformAnalytics, EveryCaseAnswersTheFiguresTheCardsDrew) {
  // The rows are read once, outside the loop, since the cases differ just in how much of them they
  // use.
  const auto march = read<std::vector<queries::PlatformOrderRow>>(fixture().at("orders"));
  const auto all_items = read<std::vector<queries::PlatformItemRow>>(fixture().at("items"));
  // Pins the number of cases, because an empty or shortened list would otherwise let the loop pass
  // without checking much.
  ASSERT_EQ(fixture().at("cases").size(), 6u);
  for (const auto& c : fixture().at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto asked = asked_of(c);
    const auto measured = c.at("measured") == "march" ? march : std::vector<queries::PlatformOrderRow>{};
    // The range is cut from the measured rows, not from March directly, so a case that measured
    // nothing has an empty range whatever it says here. Any value other than "within" gives an
    // empty range over measured rows, which separates the two arguments of platform_analytics.
    const auto range = c.at("range") == "within" ? in_range(measured, asked.from, asked.to)
                                                 : std::vector<queries::PlatformOrderRow>{};
    // Takes the first so many items of the fixture. The count must not exceed the size of the
    // list, as the end iterator is formed without a check.
    const std::vector<queries::PlatformItemRow> items(all_items.begin(),
                                                      all_items.begin() + c.at("items").get<std::ptrdiff_t>());
    const Json answer = records::to_json(queries::platform_analytics(range, items, measured, asked));
    const Json& expected = c.at("expected");
    // The loop below walks the expected keys alone, so a figure added to the answer would go
    // unseen without this comparison of sizes. A missing figure makes at() throw.
    ASSERT_EQ(answer.size(), expected.size());
    // Figure by figure, so a difference names its card.
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(answer.at(key), value) << key;
  }
}

// The command reads the orders once over the range and the campaigns' weeks, and the range's own
// items: what it answers equals the figures over reads of their own.
TEST(PlatformAnalytics, TheCommandsOneReadHoldsTheRangeAndTheCampaignsWeeks) {
  corvanto::support::Venue venue;
  // Sales on a Saturday each week from 28 February: the campaign's day is the last one.
  const std::vector<std::string> days = {"2026-02-28", "2026-03-07", "2026-03-14", "2026-03-21", "2026-03-28"};
  // Runs on across the days and is not reset, which keeps the ids unique and gives the fifteen
  // orders the totals 1000 to 1014. A row counted twice or swapped for another therefore changes a
  // sum as well as a count.
  int n = 0;
  for (const auto& day : days) {
    for (int i = 0; i < 3; ++i, ++n) {
      // The same amount goes into the unit price, the items total, the order total and, further
      // down, the total_minor column, so the stored document and its row agree.
      const Json doc{{"externalOrderId", "e" + std::to_string(n)}, {"platform", "wolt"}, {"orderType", "delivery"},
                     {"channel", "delivery"}, {"paymentType", "prepaid"}, {"totalMinor", 1000 + n},
                     {"items", Json::array({Json{{"externalId", "l1"}, {"name", "Soup"}, {"qty", 1},
                                                 {"unitPriceMinor", 1000 + n}}})},
                     {"itemsTotalMinor", 1000 + n}, {"currency", "EUR"}};
      const std::string local = "local-" + std::to_string(n);
      corvanto::support::add_order(venue, local);
      // The order is added with nothing but its id, so its business day is written afterwards. The
      // external order inserted below points to it through local_order_id.
      venue.exec("UPDATE orders SET business_date = '" + day + "' WHERE id = '" + local + "'");
      corvanto::support::add_line(venue, "line-" + std::to_string(n), local, std::to_string(1000 + n));
      venue.exec("INSERT INTO external_orders (id, platform, status, payment_type, total_minor, payload, received_at, "
                 "updated_at, bridge_venue_id, local_order_id) VALUES ('e" + std::to_string(n) + "', 'wolt', 'accepted', 'prepaid', " +
                 std::to_string(1000 + n) + ", " + corvanto::support::lit(doc.dump()) + ", '" + day + "T12:00:00.000Z', '" +
                 day + "T12:00:00.000Z', 'v1', '" + local + "')");
    }
  }
  // The range holds two of the five Saturdays, the 21st and the 28th, so six orders. The last of
  // them is also today.
  queries::AnalyticsAsked asked{"2026-03-21", "2026-03-28", "2026-03-28", {}, {}};
  // A campaign of one day, 28 March. Its comparable Saturdays are 21, 14 and 7 March and 28
  // February, three of which lie before the range: a read confined to the range would find one
  // comparable day instead of four.
  asked.inputs.campaigns.push_back({"c1", "v1::wolt", "2026-03-28", "2026-03-28", {}, std::nullopt, std::nullopt});
  const auto answer = queries::report_platform_analytics(venue.conn(), asked);
  ASSERT_TRUE(answer) << answer.error().message;
  // Three separate reads rebuild what the command answers from its one: the orders of the range,
  // the orders back to the earliest comparable Saturday, and the items of the range. Two days of
  // three orders make 6 rows, five days make 15.
  const auto range = queries::report_platform_orders(venue.conn(), "2026-03-21", "2026-03-28").value();
  const auto measured = queries::report_platform_orders(venue.conn(), "2026-02-28", "2026-03-28").value();
  const auto items = queries::report_platform_items(venue.conn(), "2026-03-21", "2026-03-28").value();
  ASSERT_EQ(range.size(), 6u);
  ASSERT_EQ(measured.size(), 15u);
  // Compares the whole view. The figures checked after it are spelled out because two answers that
  // were wrong in the same way would still be equal.
  EXPECT_EQ(*answer, queries::platform_analytics(range, items, measured, asked));
  EXPECT_EQ(answer->orders, 6);
  ASSERT_EQ(answer->campaigns.size(), 1u);
  EXPECT_EQ(answer->campaigns[0].kind, "measured");
  // Four Saturdays with three sales each are the 12 comparable sales expected below; the
  // campaign's own day is not among them.
  EXPECT_EQ(answer->campaigns[0].comparable_days, 4);
  ASSERT_FALSE(answer->campaigns[0].platforms.empty());
  EXPECT_EQ(answer->campaigns[0].platforms[0].comparable_sales, 12);
}

// ---- single behaviours, over a few rows -----------------------------------------------------------

queries::PlatformOrderRow sale(std::function<void(queries::PlatformOrderRow&)> change = {}) {
  // The row the tests below start from: a sale of 20.00 EUR on wolt for venue v1, on Monday 2
  // March 2026 at noon. Tests rely on these values without repeating them, so a change here moves
  // expected figures in many places.
  queries::PlatformOrderRow r;
  r.platform = "wolt";
  r.bridge_venue_id = "v1";
  r.business_date = "2026-03-02";
  r.hour = 12;
  r.status = "accepted";
  r.last_synced_state = "completed";
  r.local_order_id = "o1";
  r.is_sale = true;
  r.revenue_minor = 2000;
  r.currency = "EUR";
  // Runs last, so a test can overwrite any default. The check is needed because calling an empty
  // std::function throws.
  if (change) change(r);
  return r;
}

// The default range is the single day on which sale() puts its row. A test that gives its rows
// other dates has to widen the range as well. Today is fixed at 2026-03-20, which decides whether
// a campaign's days have come, and the VAT of 1000 basis points is what a band without its own
// rate falls back on.
queries::AnalyticsAsked asked(std::string from = "2026-03-02", std::string to = "2026-03-02") {
  queries::AnalyticsAsked a{std::move(from), std::move(to), "2026-03-20", {}, {}};
  a.inputs.currency = "EUR";
  a.inputs.vat_bp = 1000;
  return a;
}

// Passes the same rows both as the range and as the measured period. Campaign tests, where the two
// have to differ, call platform_analytics directly.
queries::PlatformAnalyticsView figures(const std::vector<queries::PlatformOrderRow>& rows, const queries::AnalyticsAsked& a,
                                       const std::vector<queries::PlatformItemRow>& items = {}) {
  return queries::platform_analytics(rows, items, rows, a);
}

// Thirty per cent of the basket from 1 January, early enough to be in force for sale()'s default
// date, with no fee per order, no VAT on the commission and no separate take-away rate. Each case
// then switches on just what it is about.
queries::AnalyticsTerms terms(std::function<void(queries::AnalyticsTerms&)> change = {}) {
  queries::AnalyticsTerms t{"2026-01-01", 3000, "basket", 0, 0, std::nullopt};
  if (change) change(t);
  return t;
}

// One promotion in the state "applied". An empty optional means the platform did not report that
// amount, which the figures keep apart from a reported zero.
records::ExternalOrderPromotionState applied(std::optional<std::string> name, std::optional<std::int64_t> discount,
                                             std::optional<std::int64_t> venue) {
  records::ExternalOrderPromotion p;
  p.name = std::move(name);
  p.discount_minor = discount;
  p.venue_sponsored_minor = venue;
  return {"applied", std::vector{p}};
}

TEST(PlatformAnalytics, ASaleCostsWhatItsTermsSayRoundingHalvesUp) {
  using R = queries::PlatformOrderRow;
  using T = queries::AnalyticsTerms;
  // One sale and one set of terms per case, followed by the four amounts expected from them in
  // minor units.
  struct Case {
    const char* name;
    std::function<void(R&)> row;
    std::function<void(T&)> terms;
    std::int64_t menu, commission, vat, cost;
  };
  // Most cases are plain percentages: 15 % of 2000 is 300, and 20 % VAT on that is 60, so 360. A
  // rate of 10000 basis points makes the commission equal to the charged base, which shows the
  // base itself: 11000 with 10 % VAT inside leaves 10000. Before campaigns, 1800 plus the 200
  // discount gives 2000, of which 30 % is 600; the fee of 50 and the venue's share of 100 raise
  // the cost to 750 but stay out of the commission.
  const std::vector<Case> cases = {
      {"take-away on the basket uses the take-away rate",
       [](R& r) { r.order_type = corvanto::records::OrderKind::take_away; r.items_total_minor = 2000; },
       [](T& t) { t.pickup_rate_bp = 1500; t.vat_on_commission_bp = 2000; }, 2000, 300, 60, 360},
      {"delivery ignores the take-away rate", [](R& r) { r.items_total_minor = 2000; },
       [](T& t) { t.pickup_rate_bp = 1500; t.vat_on_commission_bp = 2000; }, 2000, 600, 120, 720},
      {"net of VAT takes the VAT inside the bands off",
       [](R& r) { r.items_total_minor = 11000; r.vat_bands = {{1000, 11000}}; },
       [](T& t) { t.base = "basketNetOfVat"; t.rate_bp = 10000; }, 11000, 10000, 0, 10000},
      {"a band without a rate takes the venue's", [](R& r) { r.items_total_minor = 11000; r.vat_bands = {{std::nullopt, 11000}}; },
       [](T& t) { t.base = "basketNetOfVat"; t.rate_bp = 10000; }, 11000, 10000, 0, 10000},
      // 1005 at 5 %: the VAT inside is 1005·500/10500 = 47.86 → 48, so 957 of the basket is charged.
      {"an odd rate's VAT rounds at the half", [](R& r) { r.items_total_minor = 1005; r.vat_bands = {{500, 1005}}; },
       [](T& t) { t.base = "basketNetOfVat"; t.rate_bp = 10000; }, 1005, 957, 0, 957},
      {"net of VAT without bands charges the basket", [](R& r) { r.items_total_minor = 11000; },
       [](T& t) { t.base = "basketNetOfVat"; t.rate_bp = 10000; }, 11000, 11000, 0, 11000},
      {"before campaigns adds the discounts back; the venue's share is a cost",
       [](R& r) { r.items_total_minor = 1800; r.promotions = applied("x", 200, 100); },
       [](T& t) { t.base = "basketBeforeCampaigns"; t.per_order_minor = 50; }, 2000, 600, 0, 750},
      {"unresolved promotions count no discount", [](R& r) { r.items_total_minor = 1800; r.promotions = {"unresolved", std::nullopt}; },
       [](T& t) { t.base = "basketBeforeCampaigns"; }, 1800, 540, 0, 540},
      {"without an items total the revenue is the basket; halves round up", [](R& r) { r.revenue_minor = 5; },
       [](T& t) { t.rate_bp = 1000; }, 5, 1, 0, 1},
      // −1.6 + 0.5 = −1.1, which is −2 rounded down, not the −1 a truncating division gives.
      {"a refund's commission rounds halves toward positive infinity too", [](R& r) { r.revenue_minor = -16; },
       [](T& t) { t.rate_bp = 1000; }, -16, -2, 0, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = asked();
    // Terms are looked up by venue and platform joined with "::", which has to match the
    // bridge_venue_id and platform that sale() sets.
    a.inputs.terms["v1::wolt"] = {terms(c.terms)};
    const auto cost = figures({sale(c.row)}, a).costs.at(0);
    // Makes sure the sale was costed at all, and not put down as foreign or as lacking terms.
    EXPECT_EQ(cost.estimated, 1);
    // Compared as one vector, so a failure prints the four amounts side by side.
    EXPECT_EQ(std::vector({cost.menu_value_minor, cost.commission_minor, cost.vat_minor, cost.cost_minor}),
              std::vector({c.menu, c.commission, c.vat, c.cost}));
  }
}

TEST(PlatformAnalytics, ASalePicksTheTermsInForceAndLeavesOutForeignMoneyAndOtherVenues) {
  auto a = asked("2026-02-01", "2026-04-30");
  // The second terms take over on 1 April and the first hold until then. Nothing is in force
  // before 1 March, although February is inside the range asked for.
  a.inputs.terms["v1::wolt"] = {terms([](auto& t) { t.from = "2026-03-01"; t.rate_bp = 1000; }),
                                terms([](auto& t) { t.from = "2026-04-01"; t.rate_bp = 2000; })};
  const auto on = [](const char* date) { return sale([&](auto& r) { r.business_date = date; }); };
  // Seven rows: 31 March is charged 10 % and 1 April 20 %. The one of 28 February precedes the
  // first terms, and the rows without a venue or with v2 find none under their key, which makes
  // the three without terms. The dollar sale counts as foreign, and the row that is no sale is
  // counted nowhere.
  const auto cost = figures({on("2026-03-31"), on("2026-04-01"), on("2026-02-28"),
                             sale([](auto& r) { r.currency = "usd"; }), sale([](auto& r) { r.bridge_venue_id.reset(); }),
                             sale([](auto& r) { r.bridge_venue_id = "v2"; }), sale([](auto& r) { r.is_sale = false; })},
                            a).costs.at(0);
  EXPECT_EQ(cost.estimated, 2);
  EXPECT_EQ(cost.commission_minor, 200 + 400);
  EXPECT_EQ(cost.foreign, 1);
  EXPECT_EQ(cost.without_terms, 3);
  // The rate is taken over the two costed sales alone, 2 × 2000; the foreign sale and those
  // without terms must not enlarge the divisor.
  EXPECT_DOUBLE_EQ(*cost.take_rate, 600.0 / 4000.0);
}

TEST(PlatformAnalytics, EachOfferEndsOneWayAndRefusalsGroupByWording) {
  using R = queries::PlatformOrderRow;
  // Pairs a change to the row with a pointer to the one counter it should raise. The rows also
  // show which field decides: a sale stays a sale even when its status says cancelled, and a local
  // order id that is the empty string counts as having none, so a "ready" order without one ends
  // as cancelled before acceptance.
  const std::vector<std::pair<std::function<void(R&)>, std::int64_t queries::AnalyticsEndings::*>> cases = {
      {[](R& r) { r.status = "cancelled"; }, &queries::AnalyticsEndings::sale},
      {[](R& r) { r.is_sale = false; r.status = "pending"; }, &queries::AnalyticsEndings::live},
      {[](R& r) { r.is_sale = false; r.status = "rejected"; }, &queries::AnalyticsEndings::rejected},
      {[](R& r) { r.is_sale = false; r.status = "cancelled"; r.end_reason = "unaccepted"; r.local_order_id.reset(); },
       &queries::AnalyticsEndings::unaccepted},
      {[](R& r) { r.is_sale = false; r.status = "cancelled"; r.last_synced_state = "ready"; },
       &queries::AnalyticsEndings::cancelled_after_ready},
      {[](R& r) { r.is_sale = false; r.status = "cancelled"; r.last_synced_state = "picked_up"; },
       &queries::AnalyticsEndings::cancelled_after_ready},
      {[](R& r) { r.is_sale = false; r.status = "cancelled"; r.last_synced_state = "ready"; r.local_order_id = ""; },
       &queries::AnalyticsEndings::cancelled_before},
      {[](R& r) { r.is_sale = false; r.status = "cancelled"; r.last_synced_state = "accepted"; },
       &queries::AnalyticsEndings::cancelled_after_accept},
      {[](R& r) { r.is_sale = false; }, &queries::AnalyticsEndings::voided},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto endings = figures({sale(cases[i].first)}, asked()).platforms.at(0).endings;
    // Starts from an empty record and raises the expected counter alone. Comparing the whole
    // record then also proves that the offer was not counted under a second ending.
    queries::AnalyticsEndings one;
    one.*cases[i].second = 1;
    EXPECT_EQ(endings, one);
  }
  // Folded as the page's JavaScript did: its trim strips U+FEFF but not U+0085, and its lower
  // case maps "İ" to "i" with a combining dot and a last "Σ" to "ς".
  const std::string bom = "\xEF\xBB\xBF", nel = "\xC2\x85";
  std::vector<queries::PlatformOrderRow> refused;
  // The literal "i\xCC\x87" "ade" is split because a, d and e are hexadecimal digits and would
  // otherwise be read as part of the escape.
  for (std::optional<std::string> reason :
       std::vector<std::optional<std::string>>{"Too busy", "too \t busy ", "  ", std::nullopt, "Closed", "TOO BUSY",
                                               bom + "too busy", bom, "Too busy" + nel, "İade", "i\xCC\x87" "ade", "iade",
                                               "ΚΛΕΙΣΤΟΣ", "κλειστος", "κλειστοσ"})
    refused.push_back(sale([&](auto& r) { r.is_sale = false; r.status = "rejected"; r.end_reason = reason; }));
  // "Too busy" collects its four spellings, including those with inner tabs or a leading BOM, and
  // is shown as first seen. Blank text, a lone BOM and a missing reason make one group of 3. The
  // final sigma decides the Greek ones: the capitals fold to "κλειστος" and not to "κλειστοσ".
  // Larger groups come first, and equal counts stand in the order in which they first came.
  EXPECT_EQ(figures(refused, asked()).platforms.at(0).refused_reasons,
            (std::vector<queries::AnalyticsReason>{{"Too busy", 4}, {std::nullopt, 3}, {"İade", 2}, {"ΚΛΕΙΣΤΟΣ", 2},
                                                   {"Closed", 1}, {"Too busy" + nel, 1}, {"iade", 1}, {"κλειστοσ", 1}}));
}

TEST(PlatformAnalytics, PlatformsComeInTheirOrderWithSharesAveragesTimesAndLateReadies) {
  // The rows arrive with zeta first and bolt split from nothing but its own two sales, so the
  // expected order can't come from the input. Both bolt orders were promised in 10 minutes, which
  // is 600 seconds: 601 is late, 600 is still on time.
  const auto p = figures({sale([](auto& r) { r.platform = "zeta"; r.revenue_minor = 1000; }),
                          sale([](auto& r) { r.platform = "bolt"; r.revenue_minor = 1001; r.prep_time_minutes = 10; r.ready_seconds = 601; r.accept_seconds = 5; }),
                          sale([](auto& r) { r.platform = "bolt"; r.revenue_minor = 1000; r.prep_time_minutes = 10; r.ready_seconds = 600; }),
                          sale([](auto& r) { r.platform = "alpha"; }), sale([](auto& r) { r.platform = "direct"; })},
                         asked()).platforms;
  std::vector<std::string> order;
  for (const auto& one : p) order.push_back(one.platform);
  EXPECT_EQ(order, (std::vector<std::string>{"bolt", "direct", "alpha", "zeta"}));
  // 2001 over two sales is 1000.5: the half goes up.
  EXPECT_EQ(p[0].average_basket_minor, 1001);
  EXPECT_EQ(p[0].promised, 2);
  EXPECT_EQ(p[0].late, 1);
  // The share is of revenue over all five sales: 1000 + 2001 + 2000 + 2000 = 7001.
  EXPECT_DOUBLE_EQ(*p[0].share, 2001.0 / 7001.0);
  // Percentiles are values that occurred, never averages: of 600 and 601 the median is 600, not
  // 600.5, and the 90th is 601. Only one bolt order has an acceptance time, so that 5 answers
  // both; the missing one is not taken as zero.
  EXPECT_EQ(std::vector({p[0].accept_p50, p[0].accept_p90, p[0].ready_p50, p[0].ready_p90}),
            (std::vector<std::optional<std::int64_t>>{5, 5, 600, 601}));
}

TEST(PlatformAnalytics, ArrivalsAverageOverTheWeekdaysTheRangeHeld) {
  // 2026-03-02 and 2026-03-09 are Mondays.
  std::vector<queries::PlatformOrderRow> mondays;
  // Two offers on each of the two Mondays, at sale()'s hour of 12.
  for (int i = 0; i < 4; ++i) mondays.push_back(sale([&](auto& r) { r.business_date = i < 2 ? "2026-03-02" : "2026-03-09"; }));
  const auto week = figures(mondays, asked("2026-03-02", "2026-03-09")).arrivals;
  // Cells are indexed by weekday, with Monday as 0, and then by hour. Four offers over the two
  // Mondays in the range make 2.0.
  EXPECT_EQ(week.grids.at(0).cells[0][12], 2.0);
  EXPECT_EQ(week.grids[0].peak, (queries::AnalyticsPeak{0, 12, 2.0}));
  EXPECT_EQ(week.hours, (std::vector<std::int64_t>{12}));
  // Two days: Wednesday was not in the range, Tuesday was and had nothing.
  const auto two = figures({mondays[0], mondays[1]}, asked("2026-03-02", "2026-03-03")).arrivals;
  // An empty cell means the weekday never occurred in the range, while 0.0 means it did and
  // nothing arrived. Merging the two would show a day that was not asked about as a quiet one.
  EXPECT_EQ(two.grids.at(0).cells[2][12], std::nullopt);
  EXPECT_EQ(two.grids[0].cells[1][12], 0.0);
  // An excluded holiday leaves both its offers and its weekday out.
  auto without = asked("2026-03-02", "2026-03-09");
  // The average stays 2.0 only if both sides shrink together: two offers over one Monday. Dropping
  // the offers alone would give 1.0, dropping the day alone 4.0.
  without.excluded = {"2026-03-09"};
  const auto held = figures(mondays, without).arrivals;
  EXPECT_EQ(held.grids.at(0).cells[0][12], 2.0);
  EXPECT_EQ(held.holidays_left_out, 1);
  // Nothing arrived: every hour, from the roll-over.
  auto late = asked();
  // With the business day rolling over at 22, the hours are listed from there and wrap past
  // midnight: 22, 23, 0.
  late.inputs.rollover_hour = 22;
  const auto none = figures({}, late).arrivals;
  ASSERT_EQ(none.hours.size(), 24u);
  EXPECT_EQ(std::vector(none.hours.begin(), none.hours.begin() + 3), (std::vector<std::int64_t>{22, 23, 0}));
}

TEST(PlatformAnalytics, DishesGroupByBrandAndItemAndTheCutKeepsEveryTie) {
  // Builds an item row from the fields that matter here; the rest are derived from the quantity or
  // left empty.
  const auto item = [](std::string platform, std::string brand, std::string id, std::string name, std::int64_t gross,
                       std::int64_t qty = 1) { return queries::PlatformItemRow{platform, brand, id, name, qty, qty * 1000, std::nullopt, gross}; };
  // The key is brand and item together. The burger of brand b is one dish over two platforms, 300
  // + 100 = 400, while the same id under brand c stays a dish of its own. The soup, whose id
  // starts with "ext:", comes out as not linked.
  const auto view = figures({}, asked(), {item("wolt", "b", "burger", "Burger", 300), item("bolt", "b", "burger", "Burger", 100, 2),
                                          item("wolt", "b", "ext:9", "Soup", 100), item("wolt", "c", "burger", "Burger two", 500)});
  ASSERT_EQ(view.dishes.size(), 3u);
  EXPECT_EQ(std::tuple(view.dishes[0].name, view.dishes[1].name, view.dishes[1].gross_minor, view.dishes[2].linked),
            std::tuple("Burger two", "Burger", 400, false));
  // A part's share is of that platform's own takings: wolt sold 300 + 100 + 500 = 900 in all, and
  // bolt nothing but this burger, hence 1.0.
  EXPECT_EQ(view.dishes[1].by_platform, (std::vector<queries::AnalyticsDishPart>{{"wolt", 300, 1, 300.0 / 900.0}, {"bolt", 100, 2, 1.0}}));
  // Twenty dishes, the last six tied at the fifteenth's total: all six go out for the page to pick.
  std::vector<queries::PlatformItemRow> many;
  // Fourteen dishes fall from 1000 to 987 and six share 10, so the fifteenth place lies inside the
  // tie.
  for (int i = 0; i < 20; ++i) many.push_back(item("wolt", "b", "d" + std::to_string(i), "D" + std::to_string(i), i < 14 ? 1000 - i : 10));
  const auto cut = figures({}, asked(), many);
  EXPECT_EQ(cut.dishes.size(), 20u);
  EXPECT_EQ(cut.dish_count, 20);
  // Lowering the last dish to 9 takes it out of the tie with the fifteenth, so it is cut and 19
  // remain.
  many.back().gross_minor = 9;
  EXPECT_EQ(figures({}, asked(), many).dishes.size(), 19u);
}

TEST(PlatformAnalytics, TheOrdersCampaignsGroupByNameAndMarkdownsAddUp) {
  // The unnamed promotion has no name at all and the blank one a single space; both must end up in
  // the same group.
  records::ExternalOrderPromotion lunch, blank, unnamed;
  lunch.name = "Lunch";
  blank.name = " ";
  // Seven rows: four with promotions applied, the fourth of them with an empty list, one
  // unresolved, one that is no sale and one with markdowns alone. The empty list is an answer but
  // no campaign, hence 4 answered and 3 with a campaign. The row that is no sale adds nothing,
  // though it names Lunch.
  const auto reported = figures({sale([&](auto& r) { r.promotions = applied("Lunch", 100, std::nullopt); }),
                                 sale([&](auto& r) { r.promotions = {"applied", std::vector{lunch, unnamed}}; }),
                                 sale([&](auto& r) { r.promotions = {"applied", std::vector{blank}}; }),
                                 sale([](auto& r) { r.promotions = {"applied", std::vector<records::ExternalOrderPromotion>{}}; }),
                                 sale([](auto& r) { r.promotions = {"unresolved", std::nullopt}; }),
                                 sale([&](auto& r) { r.is_sale = false; r.promotions = {"applied", std::vector{lunch}}; }),
                                 sale([](auto& r) { r.markdowns = {{2, 80, 100}, {1, 10, 15}}; })},
                                asked()).reported.at(0);
  // The markdowns come to 2 × (100 − 80) + 1 × (15 − 10) = 45, the quantity multiplying the
  // difference on each line.
  EXPECT_EQ(std::vector({reported.answered, reported.unresolved, reported.with_campaign, reported.markdown_orders,
                         reported.markdown_lines, reported.markdown_minor}),
            (std::vector<std::int64_t>{4, 1, 3, 1, 2, 45}));
  // The second order carries Lunch and an unnamed promotion, so its 2000 counts in both groups and
  // the groups' revenue may not be added up. A discount is the sum of the reported amounts; where
  // none was reported it stays empty instead of becoming 0.
  EXPECT_EQ(reported.campaigns, (std::vector<queries::AnalyticsOrderCampaign>{{"Lunch", 2, 4000, 100, std::nullopt},
                                                                              {std::nullopt, 2, 4000, std::nullopt, std::nullopt}}));
}

TEST(PlatformAnalytics, ADeclaredCampaignIsMeasuredAgainstTheSameWeekdaysBefore) {
  // Saturday and Sunday 2026-03-14/15, and the four weekends before: 20 sales over 8 comparable
  // days is 2.5 a day, 6 over the campaign's 2 is 3.0.
  const queries::AnalyticsCampaign weekend{"c", "v1::wolt", "2026-03-14", "2026-03-15", {}, std::nullopt, std::nullopt};
  // Listed from the nearest weekend back. The order matters: the first four days get three sales
  // each and the others two, and the holiday cases further down pick slices of this list.
  const std::vector<std::string> weekends = {"2026-03-07", "2026-03-08", "2026-02-28", "2026-03-01",
                                             "2026-02-21", "2026-02-22", "2026-02-14", "2026-02-15"};
  // Sets the date and a revenue of 1000 before the caller's change, so the change has the last
  // word.
  const auto sales = [](std::string date, int n, std::function<void(queries::PlatformOrderRow&)> change = {}) {
    std::vector<queries::PlatformOrderRow> out;
    for (int i = 0; i < n; ++i)
      out.push_back(sale([&](auto& r) { r.business_date = date; r.revenue_minor = 1000; if (change) change(r); }));
    return out;
  };
  std::vector<queries::PlatformOrderRow> rows;
  const auto add = [&](std::vector<queries::PlatformOrderRow> more) { rows.insert(rows.end(), more.begin(), more.end()); };
  for (std::size_t i = 0; i < weekends.size(); ++i) add(sales(weekends[i], i < 4 ? 3 : 2));
  add(sales("2026-03-14", 3));
  add(sales("2026-03-15", 3));
  // Five sales of another venue on the campaign's first day; counting them would raise the daily
  // average from 3.0 to 5.5.
  add(sales("2026-03-14", 5, [](auto& r) { r.bridge_venue_id = "v2"; }));
  // Puts the campaign under test first, so that it is the one read back at index 0. The range and
  // the items are empty, which shows that a campaign is measured from the measured rows alone.
  const auto measure = [&](queries::AnalyticsCampaign c, std::vector<queries::AnalyticsCampaign> others,
                           std::vector<std::string> holidays, const std::vector<queries::PlatformOrderRow>& over) {
    auto a = asked();
    a.inputs.campaigns = {c};
    a.inputs.campaigns.insert(a.inputs.campaigns.end(), others.begin(), others.end());
    a.inputs.holidays = std::move(holidays);
    return queries::platform_analytics({}, {}, over, a).campaigns.at(0);
  };

  const auto m = measure(weekend, {}, {}, rows);
  EXPECT_EQ(std::tuple(m.kind, m.campaign_days, m.comparable_days), std::tuple("measured", 2, 8));
  // Per day, 3.0 sales and 3000 during the campaign against 2.5 and 2500 before. The difference of
  // 0.5 over 2.5 is 20 per cent, and the comparable sales happen to be 20 too.
  EXPECT_EQ(m.platforms, (std::vector<queries::AnalyticsCampaignPlatform>{{"wolt", {3.0, 3000}, {2.5, 2500}, 20, 0.5, 20}}));

  // Under ten comparable sales the percentage waits; other platforms follow its own.
  std::vector<queries::PlatformOrderRow> few;
  // Nine comparable sales, one short of what a percentage needs. The bolt sale falls on a campaign
  // day to bring a second platform into the answer; sorted by name it would come first.
  for (auto part : {sales("2026-03-14", 3), sales("2026-03-15", 3), sales("2026-03-07", 9),
                    sales("2026-03-14", 1, [](auto& r) { r.platform = "bolt"; })})
    few.insert(few.end(), part.begin(), part.end());
  const auto held = measure(weekend, {}, {}, few);
  ASSERT_EQ(held.platforms.size(), 2u);
  EXPECT_EQ(std::tuple(held.platforms[0].platform, held.platforms[0].percent, held.platforms[1].platform),
            std::tuple("wolt", std::optional<std::int64_t>(), "bolt"));

  // 21 March is the day after the today set by asked(), so the campaign has no day to measure yet.
  auto later = weekend;
  later.from = later.to = "2026-03-21";
  // A campaign on another platform of the same venue covers three of the four earlier weekends,
  // which leaves 7 and 8 March for comparison.
  auto other = weekend;
  other.id = "d";
  other.listing_key = "v1::bolt";
  other.from = "2026-02-14";
  other.to = "2026-03-01";
  // The last two cases find the limit for comparable days: four holidays leave four of the eight
  // days, which is still measured, and a fifth leaves three, which is too few.
  const std::vector<std::tuple<const char*, queries::AnalyticsCampaign, std::vector<queries::AnalyticsCampaign>,
                               std::vector<std::string>, const char*>>
      kinds = {
          {"a day that has not come yet", later, {}, {}, "no_days"},
          {"only holidays", weekend, {}, {"2026-03-14", "2026-03-15"}, "no_days"},
          {"weekends taken by another campaign of the venue", weekend, {other}, {}, "too_few"},
          {"comparable holidays", weekend, {}, std::vector(weekends.begin() + 2, weekends.begin() + 6), "measured"},
          {"more comparable holidays", weekend, {}, std::vector(weekends.begin() + 1, weekends.begin() + 6), "too_few"},
      };
  for (const auto& [name, c, others, holidays, kind] : kinds) {
    SCOPED_TRACE(name);
    EXPECT_EQ(measure(c, others, holidays, rows).kind, kind);
  }
  // The campaign's days have passed, but with no rows measured there is nothing to judge it by.
  EXPECT_EQ(measure(weekend, {}, {}, {}).kind, "no_days");

  // The end hour is not part of the window. The four sales at 11 over two days give 2.0; the six
  // of the base rows at 12 would make it 5.0 if they counted.
  auto hours = weekend;
  hours.start_hour = 11;
  hours.end_hour = 12;
  auto with_hours = rows;
  for (auto& r : sales("2026-03-14", 4, [](auto& r) { r.hour = 11; })) with_hours.push_back(r);
  EXPECT_EQ(measure(hours, {}, {}, with_hours).platforms.at(0).during.sales_per_day, 2.0);
}

}  // namespace platform_analytics_test
