// Tracking, typed costs and corrections through the engine: admission, the handler's checks in
// their order, the stored event and what the projection made of it.
#include <limits>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::Json;

// Gives each test a venue of its own with a running engine in it. Commands go in through send, and
// unit reads back what the projection wrote, so a case sees both the stored event and the
// resulting row.
struct InventoryCommands : ::testing::Test {
  support::Venue venue;
  // Null until SetUp has run; it then points at the engine that start_engine returned by
  // reference.
  engine::Engine* engine = nullptr;
  int next_id = 0;

  // The switches and both staff members are stored before the engine starts. Tests also store
  // settings afterwards and see the new value on the next command. The manager passes the
  // permission checks used here and the waiter fails them.
  void SetUp() override {
    venue.store("inventory.enabled", "true");
    venue.store("costing.enabled", "true");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    venue.add_staff({.id = "ana", .name = "Ana", .role = "waiter"});
    engine = &venue.start_engine();
  }

  // Runs one command as the manager unless another actor is named. Device and time are fixed.
  engine::Result<engine::Handled> send(std::string kind, Json payload, std::string actor = "mgr") {
    // The counter is raised before use, so a test's commands are c-1, c-2 and so on, and no two
    // share an id.
    return engine->handle_from(records::Command{"c-" + std::to_string(++next_id), std::move(kind),
                                                "till-1", std::move(actor),
                                                "2026-01-01T00:00:00.000Z", std::move(payload)},
                               std::nullopt);
  }
  // The refusal's text, or "ok" with the first event's payload.
  std::string outcome(std::string kind, Json payload, std::string actor = "mgr") {
    auto got = send(std::move(kind), std::move(payload), std::move(actor));
    // dump() writes an event's keys in alphabetical order, and the expected literals depend on
    // that. at(0) throws if an accepted command carries no event.
    if (got) return "ok " + got->events.at(0).payload.dump();
    return got.error().display();
  }
  // Joins the chosen columns of one unit with "|". A missing unit gives "no row", which stays
  // distinct from a NULL column, shown as "NULL".
  std::string unit(const std::string& id, const std::string& columns) {
    auto got = venue.rows("SELECT " + columns + " FROM stock_units WHERE id = '" + id + "'");
    return got.empty() ? "no row" : fmt::format("{}", fmt::join(got[0], "|"));
  }
};

// Covers both kinds of unit: a catalog unit, whose id is built from brand and item id, and a
// custom one, whose id is generated.
TEST_F(InventoryCommands, TrackFormsTheIdAndReadsTheUnitWord) {
  struct Case {
    Json payload;
    std::string expect;
  };
  // The cases share one venue and run in order. The first tracks b1/42, and the last needs it to
  // be there already. " KG " shows that the unit word is trimmed and lower-cased before it is
  // matched.
  const Case cases[] = {
      {{{"brand", "b1"}, {"catalogItemId", "42"}, {"unit", " KG "}},
       R"(ok {"brand":"b1","catalogItemId":"42","stockUnitId":"item:b1:42","trackedByStaffId":"mgr","unit":"kg"})"},
      {{{"brand", "b1"}, {"name", "x"}}, "Invariant: a catalog unit needs both brand and item id"},
      {{{"catalogItemId", "42"}}, "Invariant: a catalog unit needs both brand and item id"},
      {{{"name", "   "}}, "Invariant: a custom stock unit needs a name"},
      {Json::object(), "Invariant: a custom stock unit needs a name"},
      {{{"name", "Flour"}, {"unit", "kilogram"}},
       "Invariant: not a unit of measure this ledger knows"},
      // A duplicate is refused before its unit word is read.
      {{{"brand", "b1"}, {"catalogItemId", "42"}, {"unit", "kilogram"}},
       "Invariant: already tracked"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome("inventory.track", c.payload), c.expect) << c.payload;
  // The refused duplicate left the row as it was. A NULL on-hand means the unit has not been
  // counted, which is not the same as holding 0.
  EXPECT_EQ(unit("item:b1:42", "brand, catalog_item_id, unit, on_hand_milli"), "b1|42|kg|NULL");

  // The name is stored trimmed, and an empty unit word is accepted and stored as no unit, where an
  // unknown word is refused.
  auto custom = send("inventory.track", {{"name", "  Flour "}, {"unit", ""}});
  ASSERT_TRUE(custom) << custom.error().display();
  const std::string id = custom->events[0].payload.at("stockUnitId");
  EXPECT_TRUE(id.starts_with("unit:")) << id;
  // Five characters for "unit:" and 36 for the generated part, the length of a UUID in text form.
  EXPECT_EQ(id.size(), 5u + 36u);
  EXPECT_EQ(unit(id, "name, unit"), "Flour|NULL");
}

// Walks one catalog unit through archiving and back, and checks at each stage which commands see
// it as tracked.
TEST_F(InventoryCommands, UntrackRetrackAndAnOpenPurchaseOrder) {
  ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "42"}}));
  const Json unit_id = {{"stockUnitId", "item:b1:42"}};
  // Replaces all purchase orders with a single one in the given status. The unit sits on the
  // second line, so a check that read just the first line would miss it. The doubled braces are
  // fmt's escape for literal ones.
  const auto order = [&](const char* status) {
    venue.exec("DELETE FROM purchase_orders");
    venue.exec(fmt::format("INSERT INTO purchase_orders VALUES ('po', "
                           "'{{\"status\":\"{}\",\"lines\":[{{\"stockUnitId\":\"other\"}},"
                           "{{\"stockUnitId\":\"item:b1:42\"}}]}}', 'x')",
                           status));
  };
  // Each of these three statuses counts as open and blocks archiving.
  for (const char* open : {"draft", "issued", "submitted"}) {
    order(open);
    EXPECT_EQ(outcome("inventory.untrack", unit_id),
              "Invariant: an open purchase order depends on this unit — close it before archiving")
        << open;
  }
  // The order still names the unit, but its status no longer holds the unit back, so the untrack
  // below goes through.
  order("closed");
  EXPECT_EQ(outcome("inventory.retrack", unit_id), "Invariant: already tracked");
  ASSERT_TRUE(send("inventory.untrack", unit_id));
  // Archiving stamps the row instead of deleting it, which is why the unit can come back later.
  EXPECT_NE(unit("item:b1:42", "archived_at"), "NULL");
  EXPECT_EQ(outcome("inventory.untrack", unit_id), "Invariant: not tracked");
  // An archived unit answers like an unknown one, for costing too.
  EXPECT_EQ(outcome("costing.set_unit_cost", {{"stockUnitId", "item:b1:42"}, {"unitCostMinor", 5}}),
            "Invariant: not tracked");
  // Retracking needs an existing row; it does not create one.
  EXPECT_EQ(outcome("inventory.retrack", {{"stockUnitId", "never"}}), "Invariant: not tracked");
  ASSERT_TRUE(send("inventory.retrack", unit_id));
  EXPECT_EQ(unit("item:b1:42", "archived_at"), "NULL");
  // Tracking an archived catalog unit again brings it back, as retracking does.
  ASSERT_TRUE(send("inventory.untrack", unit_id));
  // The same command was refused as a duplicate in the test above, where the unit was live.
  // Against an archived row it succeeds.
  ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "42"}}));
  EXPECT_EQ(unit("item:b1:42", "archived_at"), "NULL");
}

// Checks the limits of a typed cost first, then which switch and which permission guards each
// command.
TEST_F(InventoryCommands, TypedCostAndTheModuleGuards) {
  ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "42"}}));
  const auto cost = [&](Json amount) {
    return outcome("costing.set_unit_cost", {{"stockUnitId", "item:b1:42"}, {"unitCostMinor", amount}});
  };
  EXPECT_EQ(cost(-1), "Invariant: a unit cost cannot be negative");
  // This is 2^53, one more than the largest integer up to which JSON numbers held as doubles stay
  // exact. Only the kind of refusal is pinned, not its wording.
  EXPECT_NE(cost(9007199254740992).find("Invariant"), std::string::npos);
  // Neither refused amount reached the row.
  EXPECT_EQ(unit("item:b1:42", "cost_milli"), "NULL");
  // Zero is a real cost, not a missing one, so it is accepted.
  EXPECT_TRUE(cost(0).starts_with("ok"));
  EXPECT_TRUE(cost(250).starts_with("ok"));
  // Costs are stored in thousandths of a minor unit: 250 × 1000 = 250000.
  EXPECT_EQ(unit("item:b1:42", "cost_milli, cost_source"), "250000|typed");

  // The typed cost answers to its own switch alone; every other inventory command to
  // "inventory.enabled", written exactly "true".
  venue.store("inventory.enabled", "True");
  // "True" is not "true", so inventory is now off, yet the cost still goes through.
  EXPECT_TRUE(cost(300).starts_with("ok"));
  EXPECT_EQ(outcome("inventory.track", {{"name", "Flour"}}),
            "Invariant: inventory is switched off for this venue");
  // The leading space makes the value differ from "true". It is not trimmed, so costing counts as
  // off.
  venue.store("costing.enabled", " true");
  EXPECT_EQ(cost(300), "Invariant: costing is switched off for this venue");
  // The permission is tested before the switch.
  EXPECT_EQ(outcome("inventory.track", {{"name", "Flour"}}, "ana"),
            "Forbidden: this account may not inventory.write");
  // Costing is off here and "x" is no unit either, yet the missing permission is what gets
  // reported.
  EXPECT_EQ(outcome("costing.set_unit_cost", {{"stockUnitId", "x"}, {"unitCostMinor", 1}}, "ana"),
            "Forbidden: this account may not costing.write");
}

// Each adjustment breaks one or more rules, and the message that comes back shows which check runs
// first.
TEST_F(InventoryCommands, AdjustOnlyACountedTrackedStockedUnit) {
  // Item 1 is given stock directly below. Item 2 stays uncounted, with a NULL on-hand.
  ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "1"}}));
  ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "2"}}));
  venue.exec("UPDATE stock_units SET on_hand_milli = 2000 WHERE id = 'item:b1:1'");
  // This unit is both archived and expanded, so it can show which of the two is tested first.
  venue.exec("INSERT INTO stock_units (id, mode, archived_at, reserved_milli) "
             "VALUES ('gone-expanded', 'expanded', 'x', 0)");
  const auto adjust = [&](const char* id, std::int64_t delta) {
    return outcome("inventory.adjust", {{"stockUnitId", id}, {"deltaMilli", delta},
                                        {"reason", "breakage"}, {"note", " dropped "}});
  };
  // The unit does not exist either, so the zero amount is refused before the unit is looked up.
  EXPECT_EQ(adjust("nowhere", 0), "Invariant: an adjustment must move something");
  EXPECT_EQ(adjust("item:b1:2", -1),
            "Invariant: this unit has not been counted yet — count it or receive it before "
            "correcting it");
  EXPECT_EQ(adjust("nowhere", -1), "Invariant: not tracked");
  // Being expanded is reported ahead of being archived.
  EXPECT_EQ(adjust("gone-expanded", -1),
            "Invariant: an expanded unit holds no stock — its ingredients are what is received "
            "and counted");
  // An unknown reason is refused while the payload is read, so the message is the reader's and
  // just a part of it is matched.
  EXPECT_NE(outcome("inventory.adjust", {{"stockUnitId", "item:b1:1"}, {"deltaMilli", 1},
                                         {"reason", "lost"}}).find("unknown variant `lost`"),
            std::string::npos);
  // No floor: the on-hand may go below zero; the note travels with its spaces.
  auto adjusted = send("inventory.adjust", {{"stockUnitId", "item:b1:1"}, {"deltaMilli", -5000},
                                            {"reason", "breakage"}, {"note", " dropped "}});
  ASSERT_TRUE(adjusted) << adjusted.error().display();
  // 2000 − 5000 = −3000.
  EXPECT_EQ(unit("item:b1:1", "on_hand_milli"), "-3000");
  // The query has no WHERE, so it relies on the refused attempts above having left no movement
  // behind.
  EXPECT_EQ(venue.one("SELECT reason || '|' || note || '|' || staff_id FROM stock_movements"),
            "breakage| dropped |mgr");
}

// A quantity must stay an exact JSON integer: a count or correction that would bring the amount or
// the on-hand to 2^53 is refused, and the unit keeps what it held.
TEST_F(InventoryCommands, CountsAndAdjustmentsStayInTheExactRange) {
  // 2^53 − 1 = 9007199254740991, the largest quantity accepted; the same limit holds below zero.
  constexpr std::int64_t kTop = (std::int64_t{1} << 53) - 1;
  ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "1"}}));
  // Sends a stocktake with a single line for the unit.
  const auto count = [&](std::int64_t qty) {
    return outcome("inventory.count",
                   {{"lines", Json::array({{{"stockUnitId", "item:b1:1"}, {"qtyMilli", qty}}})}});
  };
  const auto adjust = [&](std::int64_t delta) {
    return outcome("inventory.adjust",
                   {{"stockUnitId", "item:b1:1"}, {"deltaMilli", delta}, {"reason", "breakage"}});
  };
  const std::string range = "Invariant: stock quantity exceeds the supported range";
  // A count past the range is refused by the payload's own reading.
  for (const auto qty : {kTop + 1, std::numeric_limits<std::int64_t>::max()})
    EXPECT_FALSE(count(qty).starts_with("ok ")) << qty;
  // The limit itself is still allowed.
  const auto counted = count(kTop);
  ASSERT_TRUE(counted.starts_with("ok ")) << counted;
  // The amount is in range by itself. It is the sum, 2^54 − 2, that is refused.
  EXPECT_EQ(adjust(kTop), range);
  // One more would make exactly 2^53, the first value outside the range.
  EXPECT_EQ(adjust(1), range);
  EXPECT_EQ(unit("item:b1:1", "on_hand_milli"), std::to_string(kTop));
  // An amount past the range is refused by the payload's own reading.
  for (const auto delta : {-(kTop + 1), std::numeric_limits<std::int64_t>::min()})
    EXPECT_FALSE(adjust(delta).starts_with("ok ")) << delta;
  // The first step brings the on-hand from the top to 0, the second from 0 to the negative limit.
  // Neither result leaves the range.
  ASSERT_TRUE(adjust(-kTop).starts_with("ok "));
  ASSERT_TRUE(adjust(-kTop).starts_with("ok "));
  // −(2^53 − 1) − 1 = −2^53, the first value outside the range on the negative side.
  EXPECT_EQ(adjust(-1), range);
  EXPECT_EQ(unit("item:b1:1", "on_hand_milli"), std::to_string(-kTop));
}

}  // namespace
}  // namespace corvanto
