#include "config/printers.hpp"

#include <gtest/gtest.h>

#include "config/check.hpp"

namespace corvanto::config {
namespace {

std::vector<std::string> ids(const std::vector<Printer>& printers) {
  std::vector<std::string> out;
  for (const auto& p : printers) out.push_back(p.id);
  return out;
}

// One printer that does not read costs that printer only: the others still print on a Friday
// night. A member only the screens use costs that member; one that says where bytes go costs the
// printer, for a guessed port would send a job somewhere nobody chose.
TEST(Printers, TheReadablePrintersAreKeptAndABadEntryAlone) {
  struct Case {
    const char* stored;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {R"([{"id": "bar", "transport": "network", "address": "10.0.0.9"}, {"name": "no id"},
           {"id": "kitchen", "transport": "usb", "vendorId": 1208, "productId": 514}])",
       {"bar", "kitchen"}},
      {R"([{"id": "bar", "transport": "network", "port": 70000}, {"id": "k", "transport": "local"}])", {"k"}},
      {R"([{"id": "bar", "transport": "network", "port": "9100"}, 7, "x"])", {}},
      {R"([{"id": "a", "transport": "document"}, {"id": "b"}])", {"a"}},
      {R"({"id": "not", "transport": "a list"})", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(readable_printers(c.stored)), c.kept) << c.stored;
}

TEST(Printers, EveryMemberThePageStoresIsReadAndABadOneDroppedAlone) {
  const auto full = readable_printers(R"([{"id": "p1", "name": "Pass", "transport": "network", "address": "10.0.0.9",
      "port": 9101, "roles": ["receipt", "kitchen"], "paperWidth": "57mm", "encoding": "cp852", "cutFeedLines": 6,
      "ownerDeviceId": "till-2", "label": {"language": "zpl", "widthMm": 58.5, "heightMm": 40, "gapMm": 0, "dpi": 300},
      "sheet": "letter", "extra": true}])");
  ASSERT_EQ(full.size(), 1u);
  const Printer& p = full[0];
  EXPECT_EQ(p.port, 9101);
  EXPECT_EQ(p.roles, (std::vector<std::string>{"receipt", "kitchen"}));
  EXPECT_EQ(p.paper_width, "57mm");
  EXPECT_EQ(p.encoding, "cp852");
  EXPECT_EQ(p.cut_feed_lines, 6);
  EXPECT_EQ(p.owner_device_id, "till-2");
  ASSERT_TRUE(p.label);
  EXPECT_EQ(p.label->width_mm, 58.5);
  EXPECT_EQ(p.label->dpi, 300);
  EXPECT_EQ(p.sheet, "letter");

  const auto partial = readable_printers(R"([{"id": "p1", "name": 5, "transport": "network", "address": "10.0.0.9",
      "roles": "kitchen", "label": 3, "cutFeedLines": "4", "encoding": "utf8"}])");
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].address, "10.0.0.9");
  EXPECT_EQ(partial[0].name, "");
  EXPECT_FALSE(partial[0].roles);
  EXPECT_FALSE(partial[0].label);
  EXPECT_FALSE(partial[0].cut_feed_lines);
  EXPECT_EQ(partial[0].encoding, "utf8");
}

// What the reader forgives in a stored list, a new write may not bring: a list with a printer
// that does not read in full is refused with the reader's message.
TEST(Printers, ANewListMustReadWhole) {
  EXPECT_TRUE(check_document("printers", R"([{"id": "p1", "transport": "network", "roles": ["receipt"],
      "label": {"widthMm": 50}}])"));
  for (const char* text : {R"([{"id": "p1", "transport": "network"}, {"name": "no id"}])",
                           R"([{"id": "p1", "transport": "network", "roles": "kitchen"}])",
                           R"([{"id": "p1", "transport": "network", "port": 70000}])", "{}"}) {
    auto checked = check_document("printers", text);
    EXPECT_FALSE(checked) << text;
  }
  auto refused = check_document("printers", R"([{"id": "p1", "transport": "usb"}, {"transport": "usb"}])");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "missing field `id` at line 1 column 55");
}

}  // namespace
}  // namespace corvanto::config
