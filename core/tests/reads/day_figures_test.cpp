// The day summary and the daily close over a mixed day, set against the figures they gave when
// each was a dozen statements of aggregates: refunds, voids and comps, a split with a share, tips,
// rounding, charges of every basis, an exempt order, a write-off and money settled late.
#include <gtest/gtest.h>

#include <string>

#include "queries/allocation.hpp"
#include "queries/daily_close.hpp"
#include "queries/day_summary.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace day_figures_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;
using corvanto::records::to_text;

constexpr const char* kEarlier = "2024-04-30";

void mixed_day(SQLite::Database& c) {
  // A closed dine-in bill: lines of two brands rung up out of id order, a voided and a comped
  // line, discounts on a line and on the order, charges of every basis, paid by card with a tip
  // and in cash with change and rounding, part of the card payment refunded.
  rows::order(c, "A", {{"status", "closed"}, {"guest_count", 2}, {"currency", "EUR"},
                       {"currency_digits", 2}});
  rows::line(c, "a2", "A", 1250, {{"catalog_item_id", "steak"}, {"name", "Steak"},
                                  {"created_at", "2024-05-01T10:01:00Z"}, {"daypart", "lunch"}});
  rows::line(c, "a1", "A", 480, {{"brand", "bar"}, {"catalog_item_id", "beer"}, {"name", "Beer"},
                                 {"qty", 2}, {"created_at", "2024-05-01T10:02:00Z"}});
  rows::line(c, "a3", "A", 333, {{"created_at", "2024-05-01T10:00:30Z"}});
  rows::line(c, "a4", "A", 700, {{"status", "voided"}});
  rows::insert(c, "voids",
               {{"id", "v1"}, {"order_item_id", "a4"}, {"amount_minor", 700}, {"reason", "wrong"},
                {"staff_id", "s1"}, {"was_fired", 1}, {"created_at", rows::kAt}},
               {});
  rows::line(c, "a5", "A", 400, {{"status", "comped"}});
  rows::insert(c, "comps",
               {{"id", "c1"}, {"order_item_id", "a5"}, {"amount_minor", 400}, {"reason", "late"},
                {"staff_id", "s1"}, {"created_at", rows::kAt}},
               {});
  rows::discount(c, "da1", "A", 125, {{"order_item_id", "a2"}});
  rows::discount(c, "da2", "A", 101);
  rows::discount(c, "da3", "A", 999, {{"removed", 1}});
  rows::discount(c, "da4", "A", 50, {{"order_item_id", "a4"}});
  rows::charge(c, "A", "svc", "percent", {{"percent_bp", 1250}, {"applies_to_fixed", 1}});
  rows::charge(c, "A", "cover", "fixed_per_guest", {{"amount_config_minor", 150}});
  rows::charge(c, "A", "bag", "fixed", {{"amount_config_minor", 20}});
  rows::charge(c, "A", "happy", "percent", {{"kind", "discount"}, {"percent_bp", 500}});
  rows::charge(c, "A", "surcharge:ta1", "payment_surcharge", {{"amount_config_minor", 60}});
  rows::tender(c, "ta1", "A", 2000,
               {{"method", "card"}, {"platform", "adyen"}, {"tip_minor", 150}});
  rows::tender(c, "ta2", "A", 1000, {{"change_minor", 180}, {"rounding_minor", 2}});
  rows::refund(c, "ra1", "ta1", 500, {{"method", "card"}});
  rows::refund(c, "ra2", "ta2", 100, {{"rounding_minor", 1}});

  // An open takeaway for three paid in part on the evening before and in part today.
  rows::order(c, "B", {{"channel", "takeaway"}, {"guest_count", 3}, {"currency", "EUR"},
                       {"currency_digits", 2}});
  rows::line(c, "b1", "B", 900);
  rows::charge(c, "B", "cover", "fixed_per_guest", {{"amount_config_minor", 100}});
  rows::tender(c, "tb1", "B", 300, {{"business_date", kEarlier}});
  rows::tender(c, "tb2", "B", 200, {{"session_id", "late"}});
  rows::insert(c, "register_sessions",
               {{"id", "late"}, {"business_date", "2024-05-02"}, {"device_id", "till"},
                {"opened_by_staff_id", "s1"}, {"opened_at", "2024-05-02T08:00:00Z"},
                {"opening_float_minor", 0}},
               {});

  // A voided order: its discount counts, its lines and charges do not.
  rows::order(c, "C", {{"status", "voided"}});
  rows::line(c, "c1", "C", 800);
  rows::discount(c, "dc1", "C", 40);
  rows::charge(c, "C", "bag", "fixed", {{"amount_config_minor", 20}});

  // A closed VAT-exempt order with a service charge.
  rows::order(c, "D", {{"status", "closed"}, {"vat_exemption_basis", "diplomatic"},
                       {"currency", "EUR"}, {"currency_digits", 2}});
  rows::line(c, "d1", "D", 1000, {{"catalog_item_id", "steak"}, {"name", "Steak"}});
  rows::charge(c, "D", "svc", "percent", {{"percent_bp", 1000}});
  rows::tender(c, "td1", "D", 1100, {{"method", "card"}});

  // A bill split with a share: the parent keeps the lines, the child owes a share of them and
  // takes a discount of its own afterwards.
  rows::order(c, "P", {{"status", "split"}});
  rows::line(c, "p1", "P", 1200, {{"catalog_item_id", "pizza"}, {"name", "Pizza"}});
  rows::discount(c, "dp1", "P", 60);
  rows::order(c, "S", {{"status", "closed"}, {"parent_order_id", "P"}, {"channel", "takeaway"}});
  rows::line(c, "s1", "S", 600, {{"source", "share"}, {"catalog_item_id", "share"}});
  rows::line(c, "s2", "S", 200, {{"catalog_item_id", "beer"}, {"brand", "bar"}});
  rows::discount(c, "ds1", "S", 80);
  rows::tender(c, "ts1", "S", 720, {{"method", "card"}, {"tip_minor", 30}});

  // Written off.
  rows::order(c, "W", {{"status", "written_off"}});
  rows::line(c, "w1", "W", 500);
  rows::insert(c, "write_offs",
               {{"id", "w"}, {"order_id", "W"}, {"business_date", rows::kDay},
                {"amount_minor", 500}, {"reason", "walked"}, {"staff_id", "s1"},
                {"created_at", rows::kAt}},
               {});
}

struct Case {
  const char* date;
  const char* summary;
  const char* close;
};

TEST(DayFigures, AMixedDayGivesTheFiguresItAlwaysGave) {
  corvanto::support::Venue venue;
  auto& conn = venue.conn();
  mixed_day(conn);
  const Case cases[] = {
      {rows::kDay,
       R"({"businessDate":"2024-05-01","ordersOpened":1,"ordersClosed":3,"ordersVoided":1,)"
       R"("ordersWrittenOff":1,"revenue":[{"brand":"bar","channel":"dine_in","grossMinor":432},)"
       R"({"brand":"bar","channel":"takeaway","grossMinor":180},{"brand":"main",)"
       R"("channel":"dine_in","grossMinor":3893},{"brand":"main","channel":"takeaway",)"
       R"("grossMinor":900}],"discountsMinor":438,"compsMinor":400,"voidsMinor":700,)"
       R"("roundingMinor":1,"settledLateMinor":200,"unsettledMinor":700,"writeOffsMinor":500,)"
       R"("charges":[{"chargeId":"bag","label":"Label bag","channel":"dine_in","amountMinor":20},)"
       R"({"chargeId":"cover","label":"Label cover","channel":"dine_in","amountMinor":300},)"
       R"({"chargeId":"cover","label":"Label cover","channel":"takeaway","amountMinor":300},)"
       R"({"chargeId":"surcharge:ta1","label":"Label surcharge:ta1","channel":"dine_in",)"
       R"("amountMinor":45},{"chargeId":"svc","label":"Label svc","channel":"dine_in",)"
       R"("amountMinor":358}],"itemSales":[{"brand":"bar","catalogItemId":"beer",)"
       R"("name":"Beer","daypart":null,"qty":2,"grossMinor":480},{"brand":"bar",)"
       R"("catalogItemId":"beer","name":"Soup","daypart":null,"qty":1,"grossMinor":200},)"
       R"({"brand":"main","catalogItemId":"pizza","name":"Pizza","daypart":null,)"
       R"("qty":1,"grossMinor":1200},{"brand":"main","catalogItemId":"soup","name":"Soup",)"
       R"("daypart":null,"qty":3,"grossMinor":1733},{"brand":"main","catalogItemId":"steak",)"
       R"("name":"Steak","daypart":null,"qty":1,"grossMinor":1000},{"brand":"main",)"
       R"("catalogItemId":"steak","name":"Steak","daypart":"lunch","qty":1,"grossMinor":1250}],)"
       R"("exemptOrderCount":1,"exemptGrossMinor":1100,"loyalty":[]})",
       R"({"businessDate":"2024-05-01","zReportRefs":[],"revenue":[{"brand":"bar",)"
       R"("channel":"dine_in","grossMinor":432},{"brand":"bar","channel":"takeaway",)"
       R"("grossMinor":180},{"brand":"main","channel":"dine_in","grossMinor":3893},)"
       R"({"brand":"main","channel":"takeaway","grossMinor":900}],"discountsMinor":438,)"
       R"("compsMinor":400,"voidsMinor":700,"tipsMinor":180,"roundingMinor":1,)"
       R"("writeOffsMinor":500,)"
       R"("unsettledMinor":700,"refundsMinor":599,"currency":"EUR","currencyDigits":2,)"
       R"("currencyMixed":false,"charges":[{"chargeId":"bag","label":"Label bag",)"
       R"("amountMinor":20},{"chargeId":"cover","label":"Label cover","amountMinor":600},)"
       R"({"chargeId":"surcharge:ta1","label":"Label surcharge:ta1","amountMinor":45},)"
       R"({"chargeId":"svc","label":"Label svc","amountMinor":358}],"payments":[{"method":"card",)"
       R"("platform":null,"amountMinor":1820,"tipMinor":30},{"method":"card","platform":"adyen",)"
       R"("amountMinor":1500,"tipMinor":150},{"method":"cash","platform":null,"amountMinor":920,)"
       R"("tipMinor":0}],"itemSales":[{"brand":"bar","catalogItemId":"beer","daypart":null,)"
       R"("qty":3,"grossMinor":680,"discountMinor":68,"netMinor":612},{"brand":"main",)"
       R"("catalogItemId":"pizza","daypart":null,"qty":1,"grossMinor":1200,"discountMinor":120,)"
       R"("netMinor":1080},{"brand":"main","catalogItemId":"soup","daypart":null,)"
       R"("qty":3,"grossMinor":1733,"discountMinor":33,"netMinor":1700},{"brand":"main",)"
       R"("catalogItemId":"steak","daypart":null,"qty":1,"grossMinor":1000,"discountMinor":0,)"
       R"("netMinor":1000},{"brand":"main","catalogItemId":"steak","daypart":"lunch",)"
       R"("qty":1,"grossMinor":1250,"discountMinor":237,"netMinor":1013}],"loyalty":[]})"},
      {kEarlier,
       R"({"businessDate":"2024-04-30","ordersOpened":0,"ordersClosed":0,"ordersVoided":0,)"
       R"("ordersWrittenOff":0,"revenue":[],"discountsMinor":0,"compsMinor":0,"voidsMinor":0,)"
       R"("roundingMinor":0,"settledLateMinor":0,"unsettledMinor":0,"writeOffsMinor":0,)"
       R"("charges":[],"itemSales":[],"exemptOrderCount":0,"exemptGrossMinor":0,)"
       R"("loyalty":[]})",
       R"({"businessDate":"2024-04-30","zReportRefs":[],"revenue":[],"discountsMinor":0,)"
       R"("compsMinor":0,"voidsMinor":0,"tipsMinor":0,"roundingMinor":0,"writeOffsMinor":0,)"
       R"("unsettledMinor":0,"refundsMinor":0,"currencyMixed":false,"charges":[],)"
       R"("payments":[{"method":"cash","platform":null,"amountMinor":300,"tipMinor":0}],)"
       R"("itemSales":[],"loyalty":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    auto summary = q::day_summary(conn, c.date);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(to_text(*summary), c.summary);
    auto close = q::daily_close(conn, c.date);
    ASSERT_TRUE(close) << close.error().message;
    EXPECT_EQ(to_text(*close), c.close);
  }
}

}  // namespace day_figures_test
