#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/modules.hpp"
#include "config/rows.hpp"
#include "support/venue.hpp"

namespace corvanto::config {
namespace {

using ModuleRows = support::VenueTest;

bool listed_on(const std::vector<std::string>& on, std::string_view id) {
  return std::ranges::find(on, id) != on.end();
}

// The modules tab, the page's module list and the usage report all read one table, whose
// switches are the rows that name themselves a module's switch: each module has exactly one
// such row (the menu's languages, which need none, aside), and that row's value is what turns
// the module on and off as the module reads it.
TEST_F(ModuleRows, EachModuleIsTurnedOnAndOffByTheOneRowThatNamesItselfItsSwitch) {
  std::map<std::string_view, std::vector<std::string_view>> switches;
  const auto note = [&](const auto& row) {
    if (row.module.is_switch) switches[row.module.id].push_back(row.key);
  };
  std::apply([&](const auto*... row) { (note(*row), ...); }, kScalarRows);
  for (const auto* row : kTextRows) note(*row);
  for (const auto* row : kPageRows) note(*row);

  // What a module needs on besides its own switch: the revenue service's documents are issued only
  // in Georgia, in lari; loyalty touches the customers' balances.
  const std::map<std::string_view, std::vector<std::pair<std::string_view, std::string_view>>> needs = {
      {module_id::b2b.id, {{row::venue_country.key, "GE"}, {row::venue_currency.key, "GEL"}}},
      {module_id::loyalty.id, {{row::customers_enabled.key, "true"}}},
  };
  for (const Module& module : modules()) {
    SCOPED_TRACE(std::string(module.id));
    if (const auto need = needs.find(module.id); need != needs.end())
      for (const auto& [key, text] : need->second) store(key, text);
    const auto rows = switches[module.id];
    switches.erase(module.id);
    if (module.id == module_id::languages.id) {
      EXPECT_TRUE(rows.empty());
      EXPECT_TRUE(module.switch_key.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(module.switch_key, rows.front());
    EXPECT_EQ(module_of(module.switch_key).id, module.id);
    store(module.switch_key, "true");
    EXPECT_TRUE(listed_on(*modules_switched_on(conn()), module.id));
    store(module.switch_key, "false");
    EXPECT_FALSE(listed_on(*modules_switched_on(conn()), module.id));
  }
  // No row names itself the switch of a module the table does not list.
  for (const auto& [id, rows] : switches) ADD_FAILURE() << "a switch of no listed module: " << id;
}

// A key's module is its row's, a family member's its family's; the venue's own keys and keys with
// no row are in none.
TEST(ModuleOf, ARowsModuleAndAFamilyMembersAreTheirOwn) {
  struct Case {
    std::string_view key, module;
    bool is_switch;
  };
  const Case cases[] = {
      {row::kiosk_enabled.key, "kiosk", true},
      {row::kiosk_idle_seconds.key, "kiosk", false},
      {row::stations.key, "stations", false},
      {row::catalog_languages.key, "languages", false},
      {"intake.stockSync.v1.bolt", "delivery", false},
      {row::venue_name.key, "", false},
      {"made.up", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(module_of(c.key).id, c.module) << c.key;
    EXPECT_EQ(module_of(c.key).is_switch, c.is_switch) << c.key;
  }
}

}  // namespace
}  // namespace corvanto::config
