#include "config/rows_page.hpp"

#include <gtest/gtest.h>

#include "config/documents.hpp"
#include "support/venue.hpp"

namespace corvanto::config {
namespace {

using PageRows = support::VenueTest;

// Each page row reads its stored text as the engine does: the engine's own reader where it has
// one, plain JSON where the setting has no record, a family member as its family's row.
TEST_F(PageRows, EachKeyReadsAsItsRowSays) {
  struct Case {
    const char* key;
    const char* stored;
    const char* read;
  };
  const Case cases[] = {
      // As the back end reaches the restreamer: trimmed, no trailing "/", blank none.
      {"cameras.restreamerUrl", " http://rs:1984// ", R"("http://rs:1984")"},
      {"cameras.restreamerUrl", "/", "null"},
      // As the back end grants the right to look: one element not a text makes the list none.
      {"cameras.viewRoles", R"(["manager", 5])", "null"},
      {"cameras.viewRoles", R"(["manager", " "])", R"(["manager"," "])"},
      {"cameras.viewRoles", R"({"0":"manager"})", "null"},
      // A device id as its text, an older JSON text of one unwrapped; blank none.
      {"cameras.hostDeviceId", " dev-1 ", R"("dev-1")"},
      {"cameras.hostDeviceId", R"("dev-1")", R"("dev-1")"},
      {"cameras.hostDeviceId", "  ", "null"},
      // Plain JSON as stored; blank is nothing.
      {"cameras.wall", "false", "false"},
      {"cameras.providers", R"([{"id":"cp_1","x":1}])", R"([{"id":"cp_1","x":1}])"},
      {"intake.platformHours", "  ", "null"},
      {"kiosk.skin", " abc ", R"(" abc ")"},
      // The families: a listing's zone as text, its stock switch as JSON.
      {"intake.listingTimezone.v%201.wolt", "Europe/Tbilisi", R"("Europe/Tbilisi")"},
      {"intake.stockSync.v1.bolt", R"({"brand":"house"})", R"({"brand":"house"})"},
      {"intake.stockSync.v1.bolt", "null", "null"},
  };
  for (const auto& c : cases) {
    store(c.key, c.stored);
    auto read = read_page_setting(conn(), c.key);
    ASSERT_TRUE(read.has_value()) << c.key << " has no row";
    ASSERT_TRUE(read->has_value()) << c.key << ": " << read->error().message;
    EXPECT_EQ(read->value().value_or(nullptr), records::Json::parse(c.read)) << c.key << " stored as " << c.stored;
  }
  EXPECT_EQ(read_page_setting(conn(), "kiosk.skinServed").value().value(), std::nullopt) << "nothing stored";
}

// A document that is no JSON fails the read with its sentence, so that no page takes it for
// nothing stored and writes over it; a key without a page row is not read here.
TEST_F(PageRows, UnreadableJsonFailsAndOtherKeysAreNotPageRows) {
  store("cameras.providers", R"([{"id":)");
  auto read = read_page_setting(conn(), "cameras.providers");
  ASSERT_TRUE(read.has_value());
  ASSERT_FALSE(read->has_value());
  EXPECT_EQ(read->error().message, "venue_config cameras.providers is not readable JSON");
  EXPECT_EQ(unreadable_json("cameras.providers"), read->error().message);
  for (const char* key : {"cameras.registry", "venue.name", "intake.stockSync.v1.", "intake.listingTimezone.v1"}) {
    EXPECT_FALSE(read_page_setting(conn(), key).has_value()) << key;
    EXPECT_FALSE(is_page_setting(key)) << key;
  }
  // The rows are in the lists the pages' types are written from, once.
  EXPECT_TRUE(is_setting_document("cameras.viewRoles"));
  EXPECT_TRUE(is_setting_scalar("cameras.restreamerUrl"));
  EXPECT_FALSE(is_setting_document("intake.stockSync.v1.bolt"));
  EXPECT_TRUE(is_page_setting("intake.stockSync.v1.bolt"));
}

}  // namespace
}  // namespace corvanto::config
