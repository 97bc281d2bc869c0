// Unit settings, recipes and batches through the engine: the handler's checks in their order,
// the stored event and the stock rows the projection left.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/menu.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::Json;

// Adds a menu and four ready units to the usual venue, so that recipes can refer to both custom
// units and catalog items.
struct Recipes : ::testing::Test {
  support::Venue venue;
  engine::Engine* engine = nullptr;
  int next_id = 0;

  // Settings, staff and the menu are in place before the engine starts. The two track commands
  // come last because they need the engine.
  void SetUp() override {
    venue.store("inventory.enabled", "true");
    venue.store("inventory.recipes", "true");
    venue.store("costing.policy", "average");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    venue.add_staff({.id = "ana", .name = "Ana", .role = "waiter"});
    // Item 7 carries a barcode, which a pack code may not repeat. Item 8 lists stock components in
    // the catalog, which rules out a recipe on its own unit.
    support::store_menu(
        venue, "b1",
        support::brand_menu(
            "b1", Json::array({Json{{"items",
                                     Json::array({Json{{"id", "7"}, {"name", "Soup"}, {"priceMinor", 1},
                                                       {"barcodes", {"4006381333931"}}},
                                                  Json{{"id", "8"}, {"name", "Stew"}, {"priceMinor", 1},
                                                       {"stockComponents", {{{"unit", "A"}}}}}})}}})));
    engine = &venue.start_engine();
    // Plain ids keep the cases readable; the projection takes any id the handler accepted.
    for (const char* id : {"A", "B", "C", "D"})
      venue.exec(fmt::format("INSERT INTO stock_units (id, name) VALUES ('unit:{}', '{}')", id, id));
    // These make item:b1:7 and item:b1:8. A failure here is fatal, so a test does not go on
    // without them.
    ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "7"}}));
    ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "8"}}));
  }

  engine::Result<engine::Handled> send(std::string kind, Json payload, std::string actor = "mgr") {
    // The clock moves a second before every command, so events do not share a time. The reversal
    // tests depend on what came before and after a batch.
    venue.clock.advance(std::chrono::seconds(1));
    return engine->handle_from(records::Command{"c-" + std::to_string(++next_id), std::move(kind),
                                                "till-1", std::move(actor),
                                                "2026-01-01T00:00:00.000Z", std::move(payload)},
                               std::nullopt);
  }
  std::string outcome(std::string kind, Json payload, std::string actor = "mgr") {
    auto got = send(std::move(kind), std::move(payload), std::move(actor));
    // Keys come out in alphabetical order, as the expected texts below assume.
    if (got) return "ok " + got->events.at(0).payload.dump();
    return got.error().display();
  }
  // The refusal's text, or "ok".
  std::string refusal(std::string kind, Json payload, std::string actor = "mgr") {
    auto got = send(std::move(kind), std::move(payload), std::move(actor));
    return got ? "ok" : got.error().display();
  }
  std::string unit(const std::string& id, const std::string& columns) {
    auto got = venue.rows("SELECT " + columns + " FROM stock_units WHERE id = '" + id + "'");
    return got.empty() ? "no row" : fmt::format("{}", fmt::join(got[0], "|"));
  }
  // Adds the unit's id to a set of settings. The settings are taken by value, so a table case can
  // still be printed as it was written.
  Json update(std::string id, Json settings) {
    settings["stockUnitId"] = std::move(id);
    return settings;
  }
  // Builds a component list from pairs of unit id and thousandths used per batch.
  static Json parts(std::initializer_list<std::pair<const char*, int>> list) {
    Json out = Json::array();
    for (const auto& [unit, per] : list) out.push_back({{"unit", unit}, {"perMilli", per}});
    return out;
  }
};

// Sends the settings in the order in which they are checked. A refusal writes nothing, so one unit
// can serve all the cases.
TEST_F(Recipes, SettingsAreCheckedInOrderAndWritten) {
  // Prepares three conflicts: B is live and owns the code P1, C is archived and owned OLD, and A
  // already orders up to 3000.
  venue.exec("UPDATE stock_units SET pack_code = 'P1' WHERE id = 'unit:B'");
  venue.exec("UPDATE stock_units SET pack_code = 'OLD', archived_at = 't' WHERE id = 'unit:C'");
  venue.exec("UPDATE stock_units SET par_milli = 3000 WHERE id = 'unit:A'");
  struct Case {
    Json settings;
    std::string expect;
  };
  // Pack codes are compared without blanks, so " P 1 " meets B's P1 and "4006 381333931" meets the
  // soup's barcode. A reorder level of 5000 is checked against the stored 3000, not just against
  // values in the same command. A component that is archived counts as missing.
  const Case cases[] = {
      {Json::object(), "Invariant: nothing to change"},
      {{{"unit", "kilogram"}}, "Invariant: not a unit of measure this ledger knows"},
      {{{"packMilli", -1}}, "Invariant: a pack cannot hold less than nothing"},
      {{{"packCode", " P 1 "}}, "Invariant: another stock unit's pack already carries that code"},
      {{{"packCode", "4006 381333931"}}, "Invariant: that code already names a product in the catalog"},
      {{{"reorderMilli", -1}}, "Invariant: a reorder level cannot be negative"},
      {{{"parMilli", -1}}, "Invariant: a reorder level cannot be negative"},
      {{{"reorderMilli", 5000}}, "Invariant: order up to must be at least the reorder point"},
      {{{"name", "  "}}, "Invariant: a custom stock unit needs a name"},
      {{{"yieldMilli", 1000}}, "Invariant: a yield or a mode needs components to go with them"},
      {{{"components", parts({{"unit:B", 100}})}}, "Invariant: a recipe needs what one batch makes"},
      {{{"components", parts({{"unit:B", 100}})}, {"yieldMilli", 1000}, {"mode", "Stocked"}},
       "Invariant: a made unit is stocked or expanded"},
      {{{"components", parts({{"unit:B", 0}})}, {"yieldMilli", 1000}},
       "Invariant: every component takes more than nothing"},
      {{{"components", parts({{"unit:A", 10}})}, {"yieldMilli", 1000}},
       "Invariant: a unit cannot be made from itself"},
      {{{"components", parts({{"unit:B", 10}, {"unit:C", 10}})}, {"yieldMilli", 1000}},
       "Invariant: no such stock unit: unit:C"},
      // Sent as 0 it clears the level, so it cannot conflict; an archived unit's code is free.
      {{{"reorderMilli", 5000}, {"parMilli", 0}, {"packCode", " O L D "}, {"unit", " KG "},
        {"location", " cellar "}, {"packMilli", 0}},
       R"(ok {"location":"cellar","packCode":"OLD","packMilli":0,"parMilli":0,"reorderMilli":5000,"stockUnitId":"unit:A","unit":"kg","updatedByStaffId":"mgr"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome("inventory.update_unit", update("unit:A", c.settings)), c.expect) << c.settings;
  // Columns cleared by a 0 are NULL in the row although the event keeps the 0. The reorder level
  // of 5000 passed because the old level of 3000 was cleared in the same command.
  EXPECT_EQ(unit("unit:A", "unit, location, pack_code, COALESCE(pack_milli, 'NULL'), "
                           "reorder_milli, COALESCE(par_milli, 'NULL')"),
            "kg|cellar|OLD|NULL|5000|NULL");

  // A catalog unit may lose its name; an archived unit is not tracked before anything else.
  EXPECT_EQ(refusal("inventory.update_unit", update("item:b1:7", {{"name", " "}})), "ok");
  // An empty object would otherwise be answered with "nothing to change", so the unit is looked up
  // first.
  EXPECT_EQ(refusal("inventory.update_unit", update("unit:C", Json::object())),
            "Invariant: not tracked");
  EXPECT_EQ(refusal("inventory.update_unit", update("unit:A", {{"name", "x"}}), "ana"),
            "Forbidden: this account may not inventory.write");
}

// An open order counts in the unit's present measure, so changing that measure would change the
// meaning of the quantities ordered.
TEST_F(Recipes, AnOpenPurchaseOrderFixesTheMeasureAndTheMode) {
  venue.exec("UPDATE stock_units SET unit = 'kg' WHERE id = 'unit:A'");
  // Leaves a single order, in the given status, with unit A on its line.
  const auto order = [&](const char* status) {
    venue.exec("DELETE FROM purchase_orders");
    venue.exec(fmt::format("INSERT INTO purchase_orders VALUES ('po', "
                           "'{{\"status\":\"{}\",\"lines\":[{{\"stockUnitId\":\"unit:A\"}}]}}', 'x')",
                           status));
  };
  const std::string fixed =
      "Invariant: an open purchase order depends on this unit — close it before changing the "
      "measure or production mode";
  order("issued");
  // "KG" reads as the stored "kg", so nothing changes and the order does not matter.
  EXPECT_EQ(refusal("inventory.update_unit", update("unit:A", {{"unit", "KG"}})), "ok");
  EXPECT_EQ(refusal("inventory.update_unit", update("unit:A", {{"unit", "l"}})), fixed);
  // A stored NULL mode reads as the empty text, so "stocked" is a change.
  EXPECT_EQ(refusal("inventory.update_unit",
                    update("unit:A", {{"components", parts({{"unit:B", 1}})}, {"yieldMilli", 1000},
                                      {"mode", "stocked"}})),
            fixed);
  order("closed");
  // The same change that was refused above passes once the order is closed.
  EXPECT_EQ(refusal("inventory.update_unit", update("unit:A", {{"unit", "l"}})), "ok");
  EXPECT_EQ(unit("unit:A", "unit"), "l");
}

// Builds a small graph of recipes and tests it for loops, for expanded units in either direction,
// and for conflicts with the catalog.
TEST_F(Recipes, RecipesLoopsExpansionAndTheProductsOwnUnit) {
  // Sends one update and keeps just "ok" or the refusal.
  const auto set = [&](const char* id, Json settings) {
    return refusal("inventory.update_unit", update(id, std::move(settings)));
  };
  // B is made from C and C from A, the chain the loop test needs.
  ASSERT_EQ(set("unit:B", {{"components", parts({{"unit:C", 500}})}, {"yieldMilli", 1000}}), "ok");
  ASSERT_EQ(set("unit:C", {{"components", parts({{"unit:A", 500}})}, {"yieldMilli", 1000}}), "ok");
  // The mode was not sent; a unit given a recipe is stocked by default.
  EXPECT_EQ(unit("unit:B", "components, yield_milli, mode"),
            R"([{"unit":"unit:C","perMilli":500}]|1000|stocked)");
  // Would close A → B → C → A. The direct component B is harmless in itself, so the check has to
  // follow the recipes further down.
  EXPECT_EQ(set("unit:A", {{"components", parts({{"unit:B", 100}})}, {"yieldMilli", 1000}}),
            "Invariant: this recipe loops back to the unit it makes");
  // One unit reached along two branches is no loop.
  EXPECT_EQ(set("unit:D", {{"components", parts({{"unit:B", 1}, {"unit:C", 1}})}, {"yieldMilli", 1000}}),
            "ok");

  // Expanded: no stock held, no expanded unit inside or around it.
  venue.exec("UPDATE stock_units SET on_hand_milli = 2000 WHERE id = 'unit:D'");
  EXPECT_EQ(set("unit:D", {{"mode", "expanded"}}),
            "Invariant: count it to zero or correct it out before making it expanded — an "
            "expanded unit holds no stock");
  venue.exec("UPDATE stock_units SET on_hand_milli = 0 WHERE id = 'unit:D'");
  // The mode may be sent alone because the unit already has components stored.
  EXPECT_EQ(set("unit:D", {{"mode", "expanded"}}), "ok");
  // Looks downwards: D, a component of A, is expanded.
  EXPECT_EQ(set("unit:A", {{"components", parts({{"unit:D", 1}})}, {"yieldMilli", 1000},
                           {"mode", "expanded"}}),
            "Invariant: an expanded unit cannot contain another expanded unit");
  // Looks upwards: B is a component of D, which is expanded, so B may not become expanded either.
  EXPECT_EQ(set("unit:B", {{"mode", "expanded"}}),
            "Invariant: an expanded unit cannot contain another expanded unit");
  // Already expanded: the stock test is not made again.
  venue.exec("UPDATE stock_units SET on_hand_milli = 5 WHERE id = 'unit:D'");
  // A yield alone is accepted too, measured against the stored recipe.
  EXPECT_EQ(set("unit:D", {{"yieldMilli", 2000}}), "ok");

  EXPECT_EQ(set("item:b1:7", {{"components", parts({{"unit:A", 1}})}, {"yieldMilli", 1000},
                              {"mode", "expanded"}}),
            "Invariant: a product's own unit is made ahead and counted — stocked, never expanded");
  // Item 8's components are in the catalog, and a second list could come to disagree with the
  // first.
  EXPECT_EQ(set("item:b1:8", {{"components", parts({{"unit:A", 1}})}, {"yieldMilli", 1000}}),
            "Invariant: this product already lists its components on the catalog item — one list, "
            "in one place");
  // The same recipe without "expanded" is fine for item 7, so the earlier refusal was about the
  // mode alone.
  EXPECT_EQ(set("item:b1:7", {{"components", parts({{"unit:A", 1}})}, {"yieldMilli", 1000}}), "ok");

  // An empty list clears the whole recipe, even beside a mode; the switch still guards it.
  EXPECT_EQ(set("unit:B", {{"components", Json::array()}, {"mode", "expanded"}}), "ok");
  // The mode was applied after the clearing. With no components left B contains nothing, and its
  // place inside the expanded D does not block it this time.
  EXPECT_EQ(unit("unit:B", "COALESCE(components, 'NULL'), COALESCE(yield_milli, 'NULL'), mode"),
            "NULL|NULL|expanded");
  venue.store("inventory.recipes", "false");
  // Clearing counts as a recipe change too, so it needs the switch.
  EXPECT_EQ(set("unit:C", {{"components", Json::array()}}),
            "Invariant: made-in-house units are switched off for this venue (Settings → Inventory)");
  // Settings that do not concern a recipe still work with the switch off.
  EXPECT_EQ(set("unit:C", {{"name", "still fine"}}), "ok");
}

// Covers how a batch scales its recipe, how it is priced and what it writes. Quantities are
// thousandths of a unit and costs are thousandths of a minor unit.
TEST_F(Recipes, ABatchConsumesItsScaledRecipeAtItsCost) {
  venue.exec("UPDATE stock_units SET on_hand_milli = 10000, cost_milli = 2000 WHERE id = 'unit:B'");
  venue.exec("UPDATE stock_units SET on_hand_milli = 10000, cost_milli = 12000 WHERE id = 'unit:C'");
  // One batch makes 2000 from 500 of B and 333 of C; the odd 333 is there to force a rounding.
  ASSERT_EQ(refusal("inventory.update_unit",
                    update("unit:A", {{"components", parts({{"unit:B", 500}, {"unit:C", 333}})},
                                      {"yieldMilli", 2000}})),
            "ok");
  // An amount of 1000 is half a batch. The lot is stored trimmed, and a note of blanks counts as
  // no note.
  auto made = send("inventory.make", {{"stockUnitId", "unit:A"}, {"madeMilli", 1000},
                                      {"lot", "  L7 "}, {"note", "   "}});
  ASSERT_TRUE(made) << made.error().display();
  const Json& event = made->events.at(0).payload;
  // 500 × 1000 ÷ 2000 = 250.
  EXPECT_EQ(event.at("lines")[0].at("qtyMilli"), 250);
  EXPECT_EQ(event.at("lines")[1].at("qtyMilli"), 167);  // 166.5 rounds up
  // (250 × 2000 + 167 × 12000) ÷ 1000 = 2504 per unit made.
  EXPECT_EQ(event.at("unitCostMilli"), 2504);
  EXPECT_EQ(event.at("lot"), "L7");
  EXPECT_FALSE(event.contains("note"));
  EXPECT_EQ(unit("unit:A", "COALESCE(on_hand_milli, 'NULL'), cost_milli"), "1000|2504");  // a batch starts an uncounted shelf
  EXPECT_EQ(unit("unit:B", "on_hand_milli"), "9750");
  // 10000 − 167 = 9833.
  EXPECT_EQ(unit("unit:C", "on_hand_milli"), "9833");
  // The made movement shows 2504 thousandths as 3 minor units, rounded up from 2.504. The
  // component movements carry no price.
  EXPECT_EQ(venue.rows("SELECT kind, stock_unit_id, delta_milli, COALESCE(unit_cost_minor, 'NULL') "
                       "FROM stock_movements WHERE make_id = '" + event.at("makeId").get<std::string>() +
                       "' ORDER BY kind, stock_unit_id"),
            (support::Rows{{"made", "unit:A", "1000", "3"},
                           {"made_into", "unit:B", "-250", "NULL"},
                           {"made_into", "unit:C", "-167", "NULL"}}));

  // 3 batches of 2000, and a component without a cost leaves the batch unpriced.
  venue.exec("UPDATE stock_units SET cost_milli = NULL WHERE id = 'unit:C'");
  auto batches = send("inventory.make", {{"stockUnitId", "unit:A"}, {"batches", 3}});
  ASSERT_TRUE(batches);
  EXPECT_EQ(batches->events[0].payload.at("madeMilli"), 6000);
  EXPECT_EQ(batches->events[0].payload.at("lines")[0].at("qtyMilli"), 1500);
  // The cost is omitted, not set to 0, and not worked out from B alone, which would make the batch
  // look too cheap.
  EXPECT_FALSE(batches->events[0].payload.contains("unitCostMilli"));

  // 1500 consumed at 2000 for 6000 made is 500 a unit.
  ASSERT_EQ(refusal("inventory.update_unit",
                    update("unit:D", {{"components", parts({{"unit:B", 500}})}, {"yieldMilli", 2000}})),
            "ok");
  auto priced = send("inventory.make", {{"stockUnitId", "unit:D"}, {"batches", 3}});
  ASSERT_TRUE(priced);
  EXPECT_EQ(priced->events[0].payload.at("unitCostMilli"), 500);
  // A batch cost of 12500 thousandths is 13 minor units on its movement.
  venue.exec("UPDATE stock_units SET cost_milli = 50000 WHERE id = 'unit:B'");
  // One batch: 500 × 50000 ÷ 2000 = 12500 thousandths per unit.
  auto rounded = send("inventory.make", {{"stockUnitId", "unit:D"}, {"madeMilli", 2000}});
  ASSERT_TRUE(rounded);
  EXPECT_EQ(rounded->events[0].payload.at("unitCostMilli"), 12500);
  EXPECT_EQ(venue.one("SELECT unit_cost_minor FROM stock_movements WHERE kind = 'made' AND make_id = '" +
                      rounded->events[0].payload.at("makeId").get<std::string>() + "'"),
            "13");
}

// Collects the refusals of a batch, then shows that none of them left a movement.
TEST_F(Recipes, WhatABatchMayNotBe) {
  // A can be made, D is expanded, and C is left without a recipe; the cases need one of each.
  ASSERT_EQ(refusal("inventory.update_unit",
                    update("unit:A", {{"components", parts({{"unit:B", 500}})}, {"yieldMilli", 2000}})),
            "ok");
  ASSERT_EQ(refusal("inventory.update_unit",
                    update("unit:D", {{"components", parts({{"unit:B", 500}})}, {"yieldMilli", 2000},
                                      {"mode", "expanded"}})),
            "ok");
  // 2^52 is a valid integer in the payload, so the refusal has to come from multiplying it by the
  // yield.
  constexpr std::int64_t kTooMuch = std::int64_t{1} << 52;
  struct Case {
    Json payload;
    std::string expect;
  };
  // Neither batches nor an amount is treated like a zero amount, while giving both is refused as
  // ambiguous.
  const Case cases[] = {
      {{{"stockUnitId", "unit:C"}, {"batches", 1}}, "Invariant: this unit has no recipe to make it from"},
      {{{"stockUnitId", "unit:D"}, {"batches", 1}},
       "Invariant: an expanded unit is never made ahead — it is resolved at each sale"},
      {{{"stockUnitId", "nope"}, {"batches", 1}}, "Invariant: not tracked"},
      {{{"stockUnitId", "unit:A"}}, "Invariant: a batch makes more than nothing"},
      {{{"stockUnitId", "unit:A"}, {"madeMilli", 0}}, "Invariant: a batch makes more than nothing"},
      {{{"stockUnitId", "unit:A"}, {"batches", 0}}, "Invariant: a batch makes more than nothing"},
      {{{"stockUnitId", "unit:A"}, {"batches", 2}, {"madeMilli", 500}},
       "Invariant: batches or an amount, not both"},
      // 2^52 batches of 2000 reach past what a stored quantity holds exactly.
      {{{"stockUnitId", "unit:A"}, {"batches", kTooMuch}},
       "Invariant: stock quantity exceeds the supported range"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal("inventory.make", c.payload), c.expect) << c.payload;
  // The made unit's resulting stock counts too.
  venue.exec(fmt::format("UPDATE stock_units SET on_hand_milli = {} WHERE id = 'unit:A'", kTooMuch * 2 - 10));
  EXPECT_EQ(refusal("inventory.make", {{"stockUnitId", "unit:A"}, {"madeMilli", 10}}),
            "Invariant: stock quantity exceeds the supported range");
  // No refused make wrote part of a batch.
  EXPECT_EQ(venue.one("SELECT count(*) FROM stock_movements"), "0");

  // With made-in-house units off a make is refused before its payload is read.
  venue.store("inventory.recipes", "false");
  // "bogus" is no field of this payload. Reading it first would give a complaint about the key
  // instead of the switch.
  EXPECT_EQ(refusal("inventory.make", {{"bogus", 1}}),
            "Invariant: made-in-house units are switched off for this venue (Settings → Inventory)");
}

// A reversal takes back the whole batch, once, and is refused when the made unit has been counted
// since.
TEST_F(Recipes, ABatchIsReversedWholeOnceAndNotPastACount) {
  venue.exec("UPDATE stock_units SET on_hand_milli = 10000 WHERE id IN ('unit:B', 'unit:C')");
  ASSERT_EQ(refusal("inventory.update_unit",
                    update("unit:A", {{"components", parts({{"unit:C", 100}, {"unit:B", 500}})},
                                      {"yieldMilli", 1000}})),
            "ok");
  // Starts A at a known 0, so that the amounts below come from the batch alone.
  venue.exec("UPDATE stock_units SET on_hand_milli = 0 WHERE id = 'unit:A'");
  // Makes two batches, 2000 of A from 1000 of B and 200 of C, and returns the id for a later
  // reversal. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  const auto make = [&] {
    auto made = send("inventory.make", {{"stockUnitId", "unit:A"}, {"batches", 2}});
    EXPECT_TRUE(made) << made.error().display();
    return made->events.at(0).payload.at("makeId").get<std::string>();
  };
  const auto first = make();
  EXPECT_EQ(unit("unit:A", "on_hand_milli"), "2000");

  venue.store("inventory.recipes", "false");  // a reversal does not need recipes on
  EXPECT_EQ(refusal("inventory.unmake", {{"makeId", "nope"}}), "Invariant: no such batch");
  auto reversed = send("inventory.unmake", {{"makeId", first}, {"note", " spilt "}});
  ASSERT_TRUE(reversed) << reversed.error().display();
  const Json& event = reversed->events.at(0).payload;
  EXPECT_EQ(event.at("madeMilli"), 2000);
  EXPECT_EQ(event.at("note"), "spilt");
  ASSERT_EQ(event.at("lines").size(), 2u);
  // Summing the two lines, 1000 + 200, leaves their order open.
  EXPECT_EQ(event.at("lines")[0].at("qtyMilli").get<int>() + event.at("lines")[1].at("qtyMilli").get<int>(),
            1200);
  EXPECT_EQ(unit("unit:A", "on_hand_milli"), "0");
  // The components are back at the level they had before the batch.
  EXPECT_EQ(unit("unit:B", "on_hand_milli"), "10000");
  EXPECT_EQ(unit("unit:C", "on_hand_milli"), "10000");
  // The batch is still found, so a second attempt gets its own message and not "no such batch".
  EXPECT_EQ(refusal("inventory.unmake", {{"makeId", first}}), "Invariant: this batch was already reversed");

  venue.store("inventory.recipes", "true");
  const auto second = make();
  // Counts a component between two batches, then A itself after both. The count of A lies after
  // the second and the third batch, so it blocks both reversals.
  ASSERT_TRUE(send("inventory.count", {{"lines", {{{"stockUnitId", "unit:B"}, {"qtyMilli", 5}}}}}));
  const auto third = make();
  ASSERT_TRUE(send("inventory.count", {{"lines", {{{"stockUnitId", "unit:A"}, {"qtyMilli", 5}}}}}));
  const std::string counted =
      "Invariant: a stocktake has counted this since the batch — correct the count instead of "
      "reversing the batch";
  // Taking a batch out after a count would subtract stock that the count has already settled.
  EXPECT_EQ(refusal("inventory.unmake", {{"makeId", second}}), counted);
  EXPECT_EQ(refusal("inventory.unmake", {{"makeId", third}}), counted);
  // A component's count after the batch does not block it.
  const auto fourth = make();
  // C is a component here, and the batch still reverses. The rule looks at the unit that was made.
  ASSERT_TRUE(send("inventory.count", {{"lines", {{{"stockUnitId", "unit:C"}, {"qtyMilli", 5}}}}}));
  EXPECT_EQ(refusal("inventory.unmake", {{"makeId", fourth}}), "ok");
}

}  // namespace
}  // namespace corvanto
