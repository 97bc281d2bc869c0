#include "config/documents.hpp"

#include <gtest/gtest.h>

#include "support/venue.hpp"

namespace corvanto::config {
namespace {

using DocumentRows = support::VenueTest;

// A document read through its row answers the row's record: its own reader where it has one, the
// record read whole once its check passes where it has none, and nothing for nothing stored.
TEST_F(DocumentRows, ReadThroughTheirRowInTheRowsType) {
  store(row::intake_bridge.key, R"({"baseUrl":" http://bridge:1/ "})");
  auto bridge = read(conn(), document::intake_bridge);
  ASSERT_TRUE(bridge.has_value()) << bridge.error().message;
  ASSERT_TRUE(bridge->has_value());
  EXPECT_EQ((*bridge)->base_url, "http://bridge:1");

  store(row::stations.key, R"([{"id":"grill","name":"Grill"}])");
  auto stations = read(conn(), document::stations);
  ASSERT_TRUE(stations.has_value() && stations->has_value());
  ASSERT_EQ((*stations)->size(), 1u);
  EXPECT_EQ((*stations)->front().name, "Grill");
  // A station without its id fails the check, so the list is not read at all.
  store(row::stations.key, R"([{"id":"grill"},{"name":"Bar"}])");
  EXPECT_EQ(read(conn(), document::stations).value(), std::nullopt);

  erase(row::drawer.key);
  EXPECT_EQ(read(conn(), document::drawer).value(), std::nullopt);
}

// The floor plan's lists fail the read on a text that is no JSON; a key that is no document reads
// as nothing.
TEST_F(DocumentRows, AnUnreadableFloorListFailsAndOtherKeysAreNoDocuments) {
  store(row::tables.key, "[{");
  EXPECT_FALSE(read(conn(), document::tables).has_value());
  EXPECT_FALSE(read_setting_document(conn(), row::tables.key).has_value());
  store(row::venue_name.key, "Corner");
  EXPECT_EQ(read_setting_document(conn(), row::venue_name.key).value(), std::nullopt);
}

}  // namespace
}  // namespace corvanto::config
