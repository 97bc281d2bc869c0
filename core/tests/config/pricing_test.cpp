/*
 * Tests price lists, the rules that bind them to an order, and dayparts. The plain cases pass
 * hand-built values straight to the functions: a price or an option's delta is adjusted, a rule
 * matched, a time placed in a daypart. The fixture cases store JSON text under a settings key,
 * read it back through `conn()`, and compare both the result and the captured log. A reader's
 * result has two layers: the outer one fails on a database error, the inner one is empty when
 * nothing usable is stored. Settings stay stored for the whole test, so later steps build on
 * earlier ones.
 */
#include "config/pricing.hpp"

#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using support::VenueTest;
using Pricing = VenueTest;

// The two prices are fixed, so a case picks its path by item: `i1` and `neg` are listed, while `x`
// is not and falls to the adjustment in basis points, where 10000 is the whole price.
PriceList list_with(std::optional<std::int64_t> adjust_bp) {
  PriceList l;
  l.id = "happy";
  l.prices = {{"i1", 450}, {"neg", -30}};
  l.adjust_bp = adjust_bp;
  return l;
}

// A listed price is returned as it stands, even below zero, and the adjustment leaves it alone:
// `i1` stays 450 at 1000. An unlisted item costs catalog * (10000 + adjust) / 10000.
TEST(PriceList, PriceFor) {
  struct Case {
    std::optional<std::int64_t> adjust;
    const char* item;
    std::int64_t catalog, price;
  };
  // Halves round up: 5 at 1000 is 5.5 and gives 6, 3 at -5000 is 1.5 and gives 2. The result is
  // held between 0 and INT64_MAX, so -20000 gives 0, and doubling 2^62 gives the maximum instead
  // of wrapping. An adjustment of 0, or none, skips the lower bound too: -7 stays -7, while -100
  // at 1000 becomes 0.
  const Case cases[] = {
      {1000, "i1", 99999, 450},
      {1000, "neg", 100, -30},
      {1000, "x", 1000, 1100},
      {1000, "x", 5, 6},
      {1000, "x", 0, 0},
      {-5000, "x", 3, 2},
      {-10000, "x", 12345, 0},
      {-20000, "x", 100, 0},
      {10000, "x", std::int64_t{1} << 62, INT64_MAX},
      {0, "x", -7, -7},
      {{}, "x", -7, -7},
      {1000, "x", -100, 0},
      {INT64_MAX, "x", INT64_MAX, INT64_MAX},
      {INT64_MIN, "x", INT64_MAX, 0},
      {1, "x", 5000, 5001} /* 5000.5 rounds up */,
      {-1, "x", 5000, 5000} /* 4999.5 rounds up */,
  };
  for (const auto& c : cases)
    EXPECT_EQ(list_with(c.adjust).price_for(c.item, c.catalog), c.price)
        << c.item << " " << c.catalog << " at " << c.adjust.value_or(0);
}

// A delta follows the item it belongs to: when the list prices the item, the delta keeps its value
// and sign; otherwise it is scaled and held to the same bounds as a price.
TEST(PriceList, DeltaForAdjustsLikeAPriceSoALoweringOptionCountsZero) {
  struct Case {
    std::optional<std::int64_t> adjust;
    const char* item;
    std::int64_t delta, scaled;
  };
  // 200 at 1000 becomes 220, but -100 becomes 0 and not -110. With -100 at -20000 both factors are
  // negative and their bare product would be +100; the expected 0 shows that the signs must not
  // cancel out into a charge.
  const Case cases[] = {
      {1000, "x", 200, 220},    {1000, "x", -100, 0},  {1000, "i1", 200, 200},
      {1000, "i1", -100, -100}, {1000, "x", 5, 6},     {1000, "x", -5, 0},
      {-5000, "x", -3, 0},      {-5000, "x", 3, 2},    {-20000, "x", -100, 0},
      {-20000, "x", 100, 0},    {0, "x", -100, -100},  {{}, "x", -100, -100},
      {10000, "x", INT64_MIN, 0}, {10000, "x", std::int64_t{1} << 62, INT64_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(list_with(c.adjust).delta_for(c.item, c.delta), c.scaled)
        << c.item << " " << c.delta << " at " << c.adjust.value_or(0);
}

// A rule matches when it sets at least one condition and each one it sets equals the context's
// value. The order of the rules, not how narrow they are, picks between several matches.
TEST(MatchingRule, FirstRuleWithAllItsSetConditionsWins) {
  auto rule = [](std::string list, PricingWhen when) {
    return PricingRule{"", std::move(list), when};
  };
  PricingWhen delivery;
  delivery.order_type = "delivery";
  // Copied from `delivery`, so this condition is strictly narrower: whatever it matches,
  // `delivery` matches too.
  PricingWhen delivery_lunch = delivery;
  delivery_lunch.daypart = "lunch";
  PricingWhen takeaway_type;
  takeaway_type.order_type = "takeaway";
  PricingWhen takeaway_channel;
  takeaway_channel.channel = "takeaway";
  PricingWhen group;
  group.customer_group = "staff";
  PricingWhen empty_channel;
  empty_channel.channel = "";
  PricingWhen lunch;
  lunch.daypart = "lunch";

  // `none` sets no condition and is passed over, then `D` matches before the narrower `L` is
  // reached.
  const std::vector<PricingRule> rules{rule("none", {}), rule("D", delivery),
                                       rule("L", delivery_lunch)};
  PricingContext ctx{"delivery", "delivery", "lunch", {}, {}};
  ASSERT_TRUE(matching_rule(rules, ctx));
  EXPECT_EQ(matching_rule(rules, ctx)->price_list_id, "D") << "earlier general rule wins";

  // A missing `when` and an empty one are different values, and neither may act as a default.
  std::vector<PricingRule> no_conditions{PricingRule{"", "X", std::nullopt},
                                         rule("Y", PricingWhen{})};
  EXPECT_FALSE(matching_rule(no_conditions, ctx)) << "no catch-all rule";

  // Order type and channel are spelled differently here, `take_away` against `takeaway`, so a
  // condition compared with the wrong one of the two would show.
  PricingContext take_away{"take_away", "takeaway", {}, {}, {}};
  EXPECT_FALSE(matching_rule(std::vector{rule("T", takeaway_type)}, take_away));
  EXPECT_TRUE(matching_rule(std::vector{rule("T", takeaway_channel)}, take_away));
  EXPECT_FALSE(matching_rule(std::vector{rule("E", empty_channel)}, take_away));
  EXPECT_FALSE(matching_rule(std::vector{rule("L", lunch)}, take_away)) << "no daypart in force";
  EXPECT_FALSE(matching_rule(std::vector{rule("G", group)}, take_away)) << "no customer";
  // Only the last member differs between this context and the next, so that is the one
  // `customer_group` is compared with, and case counts.
  PricingContext with_customer{"take_away", "takeaway", {}, "regular", "staff"};
  EXPECT_TRUE(matching_rule(std::vector{rule("G", group)}, with_customer));
  PricingContext other_case{"take_away", "takeaway", {}, "regular", "Staff"};
  EXPECT_FALSE(matching_rule(std::vector{rule("G", group)}, other_case));
}

// Where a duplicate stands decides what happens: of two lists with one id the first is found, of
// two prices for one item the later is kept, and a member repeated within a list makes the whole
// document unreadable.
TEST_F(Pricing, PriceListsByIdFirstOneWins) {
  util::LogCapture capture;
  store("catalog.priceLists", R"({"version": "3", "lists": [
      {"id": "a", "name": "A", "prices": {"i1": 100, "i1": 200}, "adjustBp": null},
      {"id": "b", "currency": "EUR", "adjustBp": -500},
      {"id": "a", "name": "second a"}]})");
  auto a = price_list(conn(), "a").value();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "A");
  EXPECT_EQ(a->prices.at("i1"), 200) << "a price given twice keeps the later one";
  EXPECT_EQ(a->adjust_bp, std::nullopt);
  auto b = price_list(conn(), "b").value();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->currency, "EUR");
  EXPECT_EQ(b->adjust_bp, -500);
  // An unknown id is an ordinary empty result and leaves no line in the log.
  EXPECT_FALSE(price_list(conn(), "c").value());
  EXPECT_TRUE(capture.lines().empty());

  // This document and the next two each fail as a whole and log one line, hence the count of 3: a
  // price given as text, a repeated `id`, and a price with a fraction.
  store("catalog.priceLists", R"({"lists": [{"id": "a", "prices": {"i1": "100"}}]})");
  EXPECT_FALSE(price_list(conn(), "a").value());
  store("catalog.priceLists", R"({"lists": [{"id": "a", "id": "b"}]})");
  EXPECT_FALSE(price_list(conn(), "a").value());
  store("catalog.priceLists", R"({"lists": [{"id": "a", "prices": {"i1": 1.5}}]})");
  EXPECT_FALSE(price_list(conn(), "a").value());
  auto lines = capture.messages("corvanto_pos_core::config");
  ASSERT_EQ(lines.size(), 3u);
  // Index 1 is the document with the repeated `id`. Columns count from 1, and 27 is the closing
  // quote of the second `id` name.
  EXPECT_EQ(
      lines[1],
      "venue_config catalog.priceLists does not parse: duplicate field `id` at line 1 column 27");
}

TEST_F(Pricing, PriceListForChecksTheListAndItsCurrency) {
  util::LogCapture capture;
  PricingContext delivery{"delivery", "delivery", {}, {}, {}};
  EXPECT_EQ(price_list_for(conn(), delivery).value(), std::nullopt);

  // The first rule matches on both conditions, but its list does not exist. The search ends there:
  // only `gone` is reported, and the second rule is not tried in its place.
  store("pricing.bindings", R"({"rules": [
      {"id": "r1", "priceListId": "gone", "when": {"orderType": "delivery", "channel": "delivery"}},
      {"priceListId": "d", "when": {"channel": "delivery"}}]})");
  EXPECT_EQ(price_list_for(conn(), delivery).value(), std::nullopt);
  EXPECT_EQ(capture.messages("corvanto_pos_core::config"),
            std::vector<std::string>{
                "pricing.bindings names price list gone, which the venue no longer has"});
  EXPECT_EQ(capture.lines().at(0).level, spdlog::level::warn);
  capture.clear();

  store("pricing.bindings",
        R"({"rules": [{"priceListId": "d", "when": {"channel": "delivery"}}]})");
  store("catalog.priceLists", R"({"lists": [{"id": "d", "currency": "EUR"}]})");
  // A list that names a currency is used only when the stored venue currency is exactly the same
  // text; case and spaces count, and an absent currency is no match. The three refusals log one
  // line each and the match logs none, hence the 3 below.
  const std::pair<std::optional<const char*>, bool> currencies[] = {
      {"EUR", true}, {"eur", false}, {" EUR", false}, {std::nullopt, false}};
  for (auto [stored, used] : currencies) {
    std::optional<std::string_view> text;
    if (stored) text = *stored;
    store_or_erase("venue.currency", text);
    EXPECT_EQ(price_list_for(conn(), delivery).value(),
              used ? std::optional<std::string>("d") : std::nullopt)
        << stored.value_or("absent");
  }
  auto lines = capture.messages("corvanto_pos_core::config");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "pricing.bindings names a EUR-currency list at the till; ignored");

  store("catalog.priceLists", R"({"lists": [{"id": "d"}]})");
  store("venue.currency", "HUF");
  EXPECT_EQ(price_list_for(conn(), delivery).value(), "d") << "a list in the venue currency";

  // An unreadable catalog counts as one without lists, so a single call logs twice: first the
  // parse failure, then the list it could not find. Clearing the capture first keeps those two at
  // indexes 0 and 1.
  capture.clear();
  store("catalog.priceLists", "{");
  EXPECT_EQ(price_list_for(conn(), delivery).value(), std::nullopt);
  lines = capture.messages("corvanto_pos_core::config");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("venue_config catalog.priceLists does not parse: "));
  EXPECT_EQ(lines[1], "pricing.bindings names price list d, which the venue no longer has");

  // A null `when` in the stored text is not taken as a rule without conditions; it fails the
  // parse, and no binding is left to match.
  store("pricing.bindings", R"({"rules": [{"priceListId": "d", "when": null}]})");
  capture.clear();
  EXPECT_EQ(price_list_for(conn(), delivery).value(), std::nullopt);
  EXPECT_TRUE(capture.messages("corvanto_pos_core::config")
                  .at(0)
                  .starts_with("venue_config pricing.bindings does not parse: "));
}

// A daypart holds its start and end as minutes since midnight, the start included and the end
// excluded.
TEST(Dayparts, InForceByMinuteOfTheDay) {
  auto at = [](const std::vector<Daypart>& parts, const char* time) {
    return daypart_for(parts, time);
  };
  // This is 1320 to 120. An end before the start runs over midnight, so 23:30 (1410) and 01:59
  // (119) are inside, and 02:00 (120) is out.
  std::vector<Daypart> night{{"night", 22 * 60, 2 * 60}};
  for (const char* t : {"23:30", "00:00", "01:59", "22:00"}) EXPECT_EQ(at(night, t), "night") << t;
  for (const char* t : {"02:00", "21:59"}) EXPECT_EQ(at(night, t), std::nullopt) << t;
  std::vector<Daypart> lunch{{"lunch", 11 * 60, 15 * 60}};
  EXPECT_EQ(at(lunch, "11:00"), "lunch");
  EXPECT_EQ(at(lunch, "14:59"), "lunch");
  EXPECT_EQ(at(lunch, "15:00"), std::nullopt);
  // Equal start and end make an empty span, not a full day.
  std::vector<Daypart> never{{"never", 11 * 60, 11 * 60}};
  EXPECT_EQ(at(never, "11:00"), std::nullopt);
  // 13:00 lies in both, and the earlier entry wins; 15:00 (900) is past the end of `A` at 840 and
  // falls to `B`.
  std::vector<Daypart> overlap{{"A", 10 * 60, 14 * 60}, {"B", 12 * 60, 16 * 60}};
  EXPECT_EQ(at(overlap, "13:00"), "A");
  EXPECT_EQ(at(overlap, "15:00"), "B");
  EXPECT_EQ(at(overlap, "9:00"), std::nullopt) << "a time that is not HH:MM is in no daypart";
}

// Two digits, a colon and two digits are required, up to 23 and 59, with no sign or space allowed.
// 09:30 is 9 * 60 + 30 = 570.
TEST(Dayparts, MinuteOfDayIsStrictHHMM) {
  EXPECT_EQ(minute_of_day("00:00"), 0);
  EXPECT_EQ(minute_of_day("23:59"), 1439);
  EXPECT_EQ(minute_of_day("09:30"), 570);
  for (const char* bad : {"9:00", "24:00", "12:60", "12-00", "12:0", " 12:00", "+9:00", "1200", ""})
    EXPECT_EQ(minute_of_day(bad), std::nullopt) << bad;
}

TEST_F(Pricing, DaypartsSkipEntriesWhoseTimesDoNotParse) {
  util::LogCapture capture;
  store("dayparts", R"([{"id": "breakfast", "start": "9:00", "end": "11:00"},
                        {"id": "all", "start": "00:00", "end": "23:59", "label": "ignored"}])");
  EXPECT_EQ(dayparts(conn()).value(), (std::vector<Daypart>{{"all", 0, 1439}}));
  EXPECT_EQ(
      capture.messages("corvanto_pos_core::config"),
      std::vector<std::string>{"venue_config dayparts: daypart `breakfast` start `9:00` is not a "
                               "time of day HH:MM; the daypart is skipped"});
  // Called directly, the parser returns a bad time as its error, where the reader above skips the
  // entry and logs it.
  EXPECT_EQ(parse_dayparts(R"([{"id": "b", "start": "09:00", "end": "25:00"}])").error(),
            "daypart `b` end `25:00` is not a time of day HH:MM");

  capture.clear();
  store("dayparts",
        R"([{"id": "all", "start": "00:00", "end": "23:59"}, {"id": "x", "start": "10:00"}])");
  EXPECT_TRUE(dayparts(conn()).value().empty()) << "a daypart without end drops the document";
  // Column 79 is the closing brace of the second entry, the point where `end` is known to be
  // missing.
  EXPECT_EQ(capture.messages("corvanto_pos_core::config"),
            std::vector<std::string>{
                "venue_config dayparts does not parse: missing field `end` at line 1 column 79"});
  EXPECT_EQ(daypart_now(conn()).value(), std::nullopt);
}

TEST_F(Pricing, DaypartNowUsesTheVenueZone) {
  // Each daypart is an hour, so the zone that decides shows in which one is in force.
  store("dayparts", R"([{"id": "utc", "start": "11:00", "end": "13:00"},
                        {"id": "tokyo", "start": "21:00", "end": "22:00"},
                        {"id": "winter", "start": "02:00", "end": "03:00"},
                        {"id": "summer", "start": "03:00", "end": "04:00"},
                        {"id": "rest", "start": "04:00", "end": "11:00"}])");
  // Taken once, `now` still follows the clock: each later `clock.set` changes the time the same
  // `now` yields.
  const auto now = clock.wall_clock();
  clock.set("2026-03-14T12:00:00.000Z");
  // A zone name that is unknown or has a leading space leaves UTC to decide. Noon UTC is 21:00 in
  // Tokyo, so trimming the space would give `tokyo` here.
  for (const char* zone : {"UTC", "Not/AZone", " Asia/Tokyo"}) {
    store("venue.timezone", zone);
    EXPECT_EQ(daypart_now(conn(), now).value(), "utc") << zone;
  }
  erase("venue.timezone");
  EXPECT_EQ(daypart_now(conn(), now).value(), "utc");
  store("venue.timezone", "Asia/Tokyo");  // UTC+9 all year
  EXPECT_EQ(daypart_now(conn(), now).value(), "tokyo");

  // The night Berlin moves to summer time: 02:00 local becomes 03:00 at 01:00 UTC.
  store("venue.timezone", "Europe/Berlin");
  clock.set("2026-03-29T00:59:59.999Z");
  EXPECT_EQ(daypart_now(conn(), now).value(), std::nullopt) << "01:59 local, before every daypart";
  // One millisecond on, the offset goes from +1 to +2 hours. Staying at +1 would make this 02:00
  // and give `winter`.
  clock.set("2026-03-29T01:00:00.000Z");
  EXPECT_EQ(daypart_now(conn(), now).value(), "summer") << "03:00 local; 02:00 never comes";
  clock.set("2026-03-29T01:30:00.000Z");
  EXPECT_EQ(daypart_now(conn(), now).value(), "summer");
  clock.set("2026-03-29T02:00:00.000Z");
  EXPECT_EQ(daypart_now(conn(), now).value(), "rest");
}

// These check the outer result, without `.value()`: a broken database must not pass for a missing
// list or a day without dayparts.
TEST_F(Pricing, DatabaseErrorsPassUp) {
  break_settings();
  EXPECT_FALSE(price_list(conn(), "a"));
  EXPECT_FALSE(price_list_for(conn(), PricingContext{"dine_in", "dine_in", {}, {}, {}}));
  EXPECT_FALSE(daypart_now(conn()));
  EXPECT_FALSE(dayparts(conn()));
}

}  // namespace
}  // namespace corvanto::config
