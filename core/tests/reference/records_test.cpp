#include <string>

#include "records/codec.hpp"
#include "records/reference.hpp"

namespace corvanto::reference_tests {
namespace {

TEST(BundleRecords, ReadByTheirRules) {
  const std::string base = R"("catalogCache":[],"venueConfig":[["a","1"]],"staff":[{"id":"s","name":"N","role":"r","active":true,"source":"local","extra":1}])";
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"devices":null})", false},
      {"{" + base + R"(,"imagesUnchanged":true,"images":[]})", true},
      {R"({"catalogCache":[],"venueConfig":[["a","1","2"]],"staff":[]})", false},
      {R"({"catalogCache":[],"venueConfig":[["a"]],"staff":[]})", false},
      {R"({"catalogCache":[],"venueConfig":[],"staff":[{"id":"s","name":"N","role":"r","source":"x"}]})", false},
      {R"({"catalogCache":[],"catalogCache":[],"venueConfig":[],"staff":[]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = records::read_text<records::ReferenceData>(c.text);
    EXPECT_EQ(read.has_value(), c.readable) << (read ? "" : read.error().text());
  }
  auto data = records::read_text<records::ReferenceData>("{" + base + "}");
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->devices.empty());
  EXPECT_FALSE(data->images_unchanged);
  EXPECT_EQ(data->venue_config.at(0), (records::ConfigPair{"a", "1"}));
  EXPECT_EQ(records::to_text(*data),
            R"({"catalogCache":[],"venueConfig":[["a","1"]],"staff":[{"id":"s","name":"N","role":"r","pinHash":null,"active":true,"source":"local","avatarUrl":null}],"devices":[],"images":[],"imagesUnchanged":false})");

  EXPECT_FALSE(records::read_text<records::Snapshot>(R"({"epoch":1,"tables":{}})"));
  auto snapshot = records::read_text<records::Snapshot>(R"({"epoch":1,"seq":0,"tables":{}})");
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->tables.empty());
}

}  // namespace
}  // namespace corvanto::reference_tests
