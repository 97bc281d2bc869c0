#include "config/intake.hpp"

#include <gtest/gtest.h>

#include "config/check.hpp"
#include "records/codec.hpp"

namespace corvanto::config {
namespace {

records::Json settled(const char* stored) { return records::to_json(read_venue_map(stored)); }

// How a stored map settles: what each entry books to, and which of a venue's entries holds.
TEST(VenueMap, EntriesSettleAndMergeAsTheIntakeTakesThem) {
  struct Case {
    const char* stored;
    const char* read;
  };
  const Case cases[] = {
      {R"([{"bridgeVenueId": "v1", "brands": ["pizza", "sushi"], "fallbackBrand": "sushi"}])",
       R"([{"bridgeVenueId":"v1","brands":["pizza","sushi"],"fallbackBrand":"sushi"}])"},
      // The older single brand, and a fallback that is none of the brands.
      {R"([{"bridgeVenueId": "v1", "brand": "pizza", "platform": "wolt"}])",
       R"([{"bridgeVenueId":"v1","brands":["pizza"],"fallbackBrand":"pizza","platform":"wolt"}])"},
      {R"([{"bridgeVenueId": "v1", "brands": ["", "pizza", 3, "  "], "fallbackBrand": "burger"}])",
       R"([{"bridgeVenueId":"v1","brands":["pizza"],"fallbackBrand":"pizza"}])"},
      // A list of brands, even an empty one, is the entry's brands: the older member is not asked.
      {R"([{"bridgeVenueId": "v1", "brands": [], "brand": "pizza"}])", "[]"},
      // Entries that book nowhere are left out.
      {R"([{"brands": ["pizza"]}, {"bridgeVenueId": " ", "brand": "pizza"}, {"bridgeVenueId": "v2"},
           {"bridgeVenueId": 7, "brand": "x"}, "v3", {"bridgeVenueId": "v4", "brand": "tacos"}])",
       R"([{"bridgeVenueId":"v4","brands":["tacos"],"fallbackBrand":"tacos"}])"},
      // One entry per venue: the first holds against a later platform's, and each later one
      // without a platform replaces it in its place.
      {R"([{"bridgeVenueId": "v1", "brand": "a", "platform": "wolt"}, {"bridgeVenueId": "v2", "brand": "b"},
           {"bridgeVenueId": "v1", "brand": "c", "platform": "bolt"}, {"bridgeVenueId": "v1", "brand": "d"},
           {"bridgeVenueId": "v1", "brand": "e"}])",
       R"([{"bridgeVenueId":"v1","brands":["e"],"fallbackBrand":"e"},{"bridgeVenueId":"v2","brands":["b"],"fallbackBrand":"b"}])"},
      {R"([{"bridgeVenueId": "v1", "brand": "a"}, {"bridgeVenueId": "v1", "brand": "b", "platform": "wolt"}])",
       R"([{"bridgeVenueId":"v1","brands":["a"],"fallbackBrand":"a"}])"},
      {R"({"bridgeVenueId": "v1", "brand": "a"})", "[]"},
      {"not json", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(settled(c.stored), records::Json::parse(c.read)) << c.stored;
}

// A new map is written as the intake will read it: anything the reader would leave out or
// replace is refused with what it is.
TEST(VenueMap, TheWriteCheckRefusesWhatTheReaderWouldChange) {
  struct Case {
    const char* text;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {R"([{"bridgeVenueId": "v1", "brands": ["pizza", "sushi"], "fallbackBrand": "sushi"}])", {}},
      {R"([{"bridgeVenueId": "v1", "brand": "pizza", "platform": "wolt"}])", {}},
      {"[]", {}},
      {"  ", {}},
      {R"([{"brands": ["pizza"], "fallbackBrand": "pizza"}])", "a venue-map entry has no bridge venue id"},
      {R"([{"bridgeVenueId": "v1", "brands": []}])", "the venue-map entry of v1 has no brands"},
      {R"([{"bridgeVenueId": "v1", "brands": ["pizza", ""]}])", "a venue-map entry's brand is blank or not a text"},
      {R"([{"bridgeVenueId": "v1", "brands": ["pizza"], "fallbackBrand": "sushi"}])",
       "the fallback brand of v1 is not one of its brands"},
      {R"([{"bridgeVenueId": "v1", "brand": "a"}, {"bridgeVenueId": "v1", "brand": "b"}])",
       "the venue map names v1 more than once"},
      {R"([{"bridgeVenueId": "v1", "brand": "a", "platform": 3}])", "the platform of v1 is blank or not a text"},
      {R"(["v1"])", "a venue-map entry is not an object"},
      {R"({"v1": "pizza"})", "the venue map is not a list"},
  };
  for (const auto& c : cases) {
    auto checked = check_document("intake.venueMap", c.text);
    if (!c.refusal) {
      EXPECT_TRUE(checked) << c.text << ": " << (checked ? "" : checked.error());
    } else {
      ASSERT_FALSE(checked) << c.text;
      EXPECT_EQ(checked.error(), *c.refusal) << c.text;
    }
  }
}

}  // namespace
}  // namespace corvanto::config
