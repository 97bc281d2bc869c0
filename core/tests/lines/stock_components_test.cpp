// The stock a new line is stamped with: the item's own list through expanded units, else its own
// tracked unit, and the stored lists read back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "queries/stock/draws.hpp"
#include "support/venue.hpp"

namespace stock_components_test {

namespace stock = corvanto::stock;
using corvanto::records::StampedStockComponent;
using Components = std::vector<StampedStockComponent>;

// The seeded units differ from a usable recipe in one respect each (archived, no yield, another
// mode, an empty or broken list), so a failing case points at one rule.
struct Units : corvanto::support::Venue {
  Units() {
    exec(
        "INSERT INTO stock_units (id, mode, components, yield_milli, archived_at) VALUES "
        "('unit:sauce', 'expanded', '[{\"unit\":\"A\",\"perMilli\":500},{\"unit\":\"B\",\"perMilli\":30}]', 2000, NULL),"
        "('unit:tiny', 'expanded', '[{\"unit\":\"A\",\"perMilli\":1}]', 2, NULL),"
        "('unit:old', 'expanded', '[{\"unit\":\"A\",\"perMilli\":1}]', 2, 't'),"
        "('unit:noyield', 'expanded', '[{\"unit\":\"A\",\"perMilli\":1}]', 0, NULL),"
        "('unit:stocked', 'stocked', '[{\"unit\":\"A\",\"perMilli\":1}]', 2, NULL),"
        "('unit:Cased', 'Expanded', '[{\"unit\":\"A\",\"perMilli\":1}]', 2, NULL),"
        "('unit:empty', 'expanded', '[]', 1000, NULL),"
        "('unit:broken', 'expanded', 'not json', 1000, NULL),"
        "('item:main:soup', NULL, NULL, NULL, NULL),"
        "('item:main:old', NULL, NULL, NULL, 't')");
  }
  Components expand(Components in) { return stock::expand(conn(), in).value(); }
};

TEST(StockExpand, ReplacesExpandedUnitsByTheirRecipeScaledToOnePiece) {
  struct Case {
    const char* name;
    Components in;
    Components out;
  };
  // Each part is the amount × the recipe's perMilli ÷ the yield. For 100 of the sauce, A is 100 ×
  // 500 ÷ 2000 = 25 and B is 100 × 30 ÷ 2000 = 1.5, rounded up to 2. In the merged case B is 5 + 2
  // + 1 = 8 and keeps first place, as it was listed before the sauce. The mode is compared with
  // case, so "Expanded" does not count.
  const std::vector<Case> cases = {
      {"a recipe for a yield, halves up", {{"unit:sauce", 100}}, {{"A", 25}, {"B", 2}}},
      {"half of one thousandth", {{"unit:tiny", 1}}, {{"A", 1}}},
      {"kept units and recipes merged where a unit first appears",
       {{"B", 5}, {"unit:sauce", 100}, {"B", 1}}, {{"B", 8}, {"A", 25}}},
      {"archived, no yield, stocked or not exactly expanded: kept",
       {{"unit:old", 1}, {"unit:noyield", 2}, {"unit:stocked", 3}, {"unit:Cased", 4}},
       {{"unit:old", 1}, {"unit:noyield", 2}, {"unit:stocked", 3}, {"unit:Cased", 4}}},
      {"an empty or unreadable recipe: nothing", {{"unit:empty", 1}, {"unit:broken", 1}, {"C", 7}},
       {{"C", 7}}},
      {"nothing", {}, {}},
  };
  Units units;
  for (const auto& c : cases) EXPECT_EQ(units.expand(c.in), c.out) << c.name;
}

TEST(StockStamped, FallsBackToTheItemsOwnTrackedUnit) {
  Units units;
  auto stamped = [&](const std::string& item, Components listed) {
    // The brand and the item make up the id of the tracked unit that is looked for, here
    // item:main:soup.
    return stock::stamped_components(units.conn(), "main", item, listed).value();
  };
  EXPECT_EQ(stamped("soup", {}), (Components{{"item:main:soup", 1000}}));
  // An archived unit gives nothing, the same as an item with no unit at all.
  EXPECT_EQ(stamped("old", {}), Components{});
  EXPECT_EQ(stamped("never", {}), Components{});
  // A list of its own wins over the tracked unit.
  EXPECT_EQ(stamped("soup", {{"unit:tiny", 1}}), (Components{{"A", 1}}));
}

TEST(StockParse, ReadsStoredListsTolerantly) {
  // "per" counts whole units, so 2 becomes 2000, and an entry with neither amount counts as one
  // unit. Where both are given perMilli wins, even at 0. Unknown keys are ignored.
  EXPECT_EQ(stock::parse_components(R"( [{"unit":"A","per":2},{"unit":"B"},{"unit":"C","perMilli":0,"per":3,"x":1}] )"),
            (Components{{"A", 2000}, {"B", 1000}, {"C", 0}}));
  // An unreadable text, a value that is not a list and an entry without a unit all give an empty
  // list instead of an error.
  for (const char* text : {"null", "{}", R"([{"perMilli":1}])", "[", ""})
    EXPECT_EQ(stock::parse_components(text), Components{}) << text;
}

}  // namespace stock_components_test
