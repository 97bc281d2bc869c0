/*
 * Tests how an order line finds its station. `route_item` decides from the rules, the stations and
 * the item's own id, section and brand; `line_station` lets a prep area go first and fetches the
 * section through a lookup passed to it; `stations` and `routing` read the stored documents. Rules
 * rank by kind, item before section before brand, and the last one wins within a kind. What no
 * rule matches goes to the first station or, with no stations, to `kitchen`.
 */
#include "config/routing.hpp"

#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using support::VenueTest;
using Routing = VenueTest;

// A match holds item, section and brand in that order. Each of these three helpers fills one and
// leaves the others unset, which is not the same as an empty text.
RoutingRule item_rule(std::string item, std::string station) {
  return {{std::move(item), {}, {}}, std::move(station)};
}
RoutingRule section_rule(std::string section, std::string station) {
  return {{{}, std::move(section), {}}, std::move(station)};
}
RoutingRule brand_rule(std::string brand, std::string station) {
  return {{{}, {}, std::move(brand)}, std::move(station)};
}

TEST(RouteItem, MostSpecificThenLastRuleWins) {
  const std::vector<Station> none;
  const std::vector<Station> gb{{"G"}, {"B"}};
  EXPECT_EQ(route_item({}, none, "i", "s", "x"), "kitchen");
  EXPECT_EQ(route_item({}, gb, "i", "s", "x"), "G");

  std::vector<RoutingRule> rules{brand_rule("X", "B"), section_rule("S", "C")};
  EXPECT_EQ(route_item(rules, gb, "i", "S", "X"), "C");
  EXPECT_EQ(route_item(rules, gb, "i", "T", "X"), "B");
  EXPECT_EQ(route_item(rules, gb, "i", "T", "x"), "G") << "brands are case-sensitive";

  // Within one kind the later rule wins, so a rule appended to the list overrides an equal one
  // before it.
  std::vector<RoutingRule> twice{item_rule("I", "G"), item_rule("I", "P")};
  EXPECT_EQ(route_item(twice, gb, "I", "", "X"), "P");

  std::vector<RoutingRule> item_with_section{{{"I", "S", {}}, "G"}};
  EXPECT_EQ(route_item(item_with_section, gb, "I", "", "X"), "G");
  EXPECT_EQ(route_item(item_with_section, none, "J", "S", "X"), "kitchen")
      << "an item rule's section is not looked at";

  // A match with nothing set catches no item, so the first station `G` answers and not `Z`.
  std::vector<RoutingRule> empty_match{{{}, "Z"}};
  EXPECT_EQ(route_item(empty_match, gb, "I", "S", "X"), "G");

  // An empty section in a rule is a real value and equals an item's empty section. `J` also fits
  // the brand rule that comes later, so the kind of a rule counts before its position.
  std::vector<RoutingRule> empty_section{section_rule("", "E"), brand_rule("X", "B"),
                                         item_rule("I", "K")};
  EXPECT_EQ(route_item(empty_section, gb, "J", "", "X"), "E") << "an item the catalog lacks";
  EXPECT_EQ(route_item(empty_section, gb, "I", "", "X"), "K");
}

TEST_F(Routing, DocumentsReadOrDropWhole) {
  util::LogCapture capture;
  EXPECT_TRUE(stations(conn()).value().empty());
  EXPECT_TRUE(routing(conn()).value().empty());
  store("stations", R"([{"id": "grill", "printer": "p1"}, {"id": "bar"}])");
  // Members the reader does not know, such as `note`, are ignored, and a null `sectionId` reads as
  // unset.
  store("routing", R"([{"match": {"brand": "X", "sectionId": null}, "stationId": "bar"},
                       {"match": {}, "stationId": "grill", "note": 1}])");
  EXPECT_EQ(stations(conn()).value(), (std::vector<Station>{{"grill"}, {"bar"}}));
  EXPECT_EQ(routing(conn()).value(),
            (std::vector<RoutingRule>{brand_rule("X", "bar"), RoutingRule{{}, "grill"}}));
  EXPECT_TRUE(capture.lines().empty());

  // The first entry is good, but the second lacks `stationId` and takes the whole list with it.
  // Column 73 is the brace that closes that second entry.
  store("routing", R"([{"match": {"brand": "X"}, "stationId": "bar"}, {"match": {"brand": "Y"}}])");
  EXPECT_TRUE(routing(conn()).value().empty());
  store("stations", R"([{"id": 1}])");
  EXPECT_TRUE(stations(conn()).value().empty());
  EXPECT_EQ(
      capture.messages("corvanto_pos_core::config"),
      (std::vector<std::string>{
          "venue_config routing does not parse: missing field `stationId` at line 1 column 73",
          "venue_config stations does not parse: invalid type: integer `1`, expected a string at "
          "line 1 column 9"}));
}

TEST_F(Routing, LineStationPrefersThePrepAreaThenTheCatalogSection) {
  int lookups = 0;
  // Only burger of brand X has a section; other items get an empty answer, which is no error. Each
  // call is counted.
  SectionLookup catalog = [&](SQLite::Database&, std::string_view brand,
                              std::string_view item) -> Read<std::optional<std::string>> {
    ++lookups;
    if (brand == "X" && item == "burger") return std::optional<std::string>("mains");
    return std::optional<std::string>{};
  };
  std::vector<RoutingRule> rules{section_rule("mains", "grill"), item_rule("soda", "bar")};
  std::vector<Station> none;
  EXPECT_EQ(line_station(conn(), rules, none, "burger", "X", "pass", catalog).value(), "pass");
  EXPECT_EQ(lookups, 0) << "a prep area is answered without the catalog";
  // With no prep area, the lookup gives `mains` and the section rule leads to `grill`. Next, soda
  // has no section but its item rule holds, and fries matches nothing.
  EXPECT_EQ(line_station(conn(), rules, none, "burger", "X", std::nullopt, catalog).value(), "grill");
  EXPECT_EQ(line_station(conn(), rules, none, "soda", "X", std::nullopt, catalog).value(), "bar");
  EXPECT_EQ(line_station(conn(), rules, none, "fries", "X", std::nullopt, catalog).value(),
            "kitchen");

  // A failed lookup has to come out as the error; falling back to `kitchen` would hide it and
  // misroute the line.
  SectionLookup broken = [](SQLite::Database&, std::string_view,
                            std::string_view) -> Read<std::optional<std::string>> {
    return std::unexpected(db::Error{1, 1, "no such table"});
  };
  EXPECT_EQ(line_station(conn(), rules, none, "burger", "X", std::nullopt, broken).error().message,
            "no such table");

  // Without a rule by section the catalog is not read: the item and brand rules still decide.
  std::vector<RoutingRule> no_section{item_rule("soda", "bar"), brand_rule("X", "grill"),
                                      {{"burger", "mains", {}}, "pass"}};
  EXPECT_EQ(line_station(conn(), no_section, none, "soda", "X", std::nullopt, broken).value(), "bar");
  EXPECT_EQ(line_station(conn(), no_section, none, "burger", "X", std::nullopt, broken).value(),
            "pass");
  EXPECT_EQ(line_station(conn(), no_section, none, "fries", "X", std::nullopt, broken).value(),
            "grill");
}

TEST_F(Routing, DatabaseErrorsPassUp) {
  break_settings();
  EXPECT_FALSE(stations(conn()));
  EXPECT_FALSE(routing(conn()));
}

}  // namespace
}  // namespace corvanto::config
