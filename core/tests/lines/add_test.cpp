// Adding a line: the price checks against the catalog and the order's price list, quantities of
// pieces and measures, label prices, to-go, the VAT stamp, and what is stamped onto the line.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/line_venue.hpp"

namespace add_test {

using line_venue::Json;
using line_venue::LineTill;

// A chosen option as a till sends it. The delta is the till's claim, which the engine checks
// against the menu, so a test can pass a wrong one to provoke a refusal. Without `kind` the key is
// left out, and the engine then stamps "add".
Json mod(const std::string& group, const std::string& option, std::int64_t delta,
         std::optional<std::string> kind = std::nullopt) {
  Json m{{"groupId", group}, {"modifierId", option}, {"name", option}, {"priceDeltaMinor", delta}};
  if (kind) m["kind"] = *kind;
  return m;
}

// `unit` and `extra` are what the till sends, with `extra` merged into the line's payload; `total`
// is the line total expected back.
struct PriceCase {
  const char* name;
  const char* item;
  std::int64_t unit;
  Json extra;
  std::int64_t total;
};

// Prices each case on its own line of one shared order. The totals belong to lines, so earlier
// cases do not affect later ones.
TEST(ItemAdd, PricesTheLineFromTheMenu) {
  // Deltas join the unit price before the quantity multiplies: (1000 + 250) × 2 = 2500. A removal
  // adds its delta like any other option, so taking off the cheese gives 1000 + 150 = 1150.
  // Measures divide last and round once: 1999 × 333 / 1000 = 665.67 gives 666, 1999 × 500 / 1000 =
  // 999.5 gives 1000, and ham at 250 per 100 with 150.5 gives 376.25, so 376.
  const std::vector<PriceCase> cases = {
      {"modifier deltas count per piece", "burger", 1000,
       {{"qty", 2}, {"modifiers", {mod("extras", "bacon", 250)}}}, 2500},
      {"the same option twice counts twice", "burger", 1000,
       {{"modifiers", {mod("extras", "cheese", 150), mod("extras", "cheese", 150)}}}, 1300},
      {"a lowering option", "burger", 1000, {{"modifiers", {mod("sauce", "mayo", -50)}}}, 950},
      {"a removal is priced like any option", "burger", 1000,
       {{"modifiers", {mod("extras", "cheese", 150, "remove")}}}, 1150},
      {"thousandths of a kilo, rounded", "apples", 1999, {{"qtyMilli", 333}}, 666},
      {"a half rounds away from zero", "apples", 1999, {{"qtyMilli", 500}}, 1000},
      {"a price for 100 g", "ham", 250, {{"qtyMilli", 150'500}}, 376},
      {"a free item", "water", 0, {{"qty", 3}}, 0},
  };
  LineTill till;
  const auto order = till.open_order();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json added = till.added(LineTill::line(order, c.item, c.unit, c.extra));
    EXPECT_EQ(added["lineTotalMinor"], c.total);
    // The stored row is checked as well as the returned payload, so the two cannot drift apart.
    EXPECT_EQ(till.one("SELECT line_total_minor FROM order_items WHERE id = '" +
                       added["orderItemId"].get<std::string>() + "'"),
              std::to_string(c.total));
  }
}

// Optional keys are left out and not written as null. Code that reads the payload can therefore
// take the presence of a key as meaning something.
TEST(ItemAdd, WritesThePieceAndMeasureKeysOnlyWhereTheyBelong) {
  LineTill till;
  const auto order = till.open_order();
  // A piece item may send `qtyMilli` as long as it equals qty × 1000, here 3000. It is accepted
  // but not stamped, as the loop below checks.
  const Json piece = till.added(LineTill::line(order, "burger", 1000, {{"qty", 3}, {"qtyMilli", 3000}}));
  for (const char* key : {"qtyMilli", "measure", "priceBasis", "labelPriceMinor", "daypart",
                          "course", "seat", "note", "noKitchen", "vatBpNatural",
                          "vatRemovedMinor", "stockComponents", "externalId", "source"})
    EXPECT_FALSE(piece.contains(key)) << key;
  // Unlike the optional keys, `modifiers` is written even when nothing was chosen, as an empty
  // array.
  EXPECT_EQ(piece["modifiers"], Json::array());
  EXPECT_EQ(piece["qty"], 3);
  EXPECT_EQ(piece["name"], "burger");
  // The translations are kept as a string holding JSON text, not as a nested object.
  EXPECT_EQ(piece["nameI18n"], R"({"en":"burger"})");

  const Json kilo = till.added(LineTill::line(order, "apples", 1999, {{"qtyMilli", 450}}));
  EXPECT_EQ(kilo["qtyMilli"], 450);
  EXPECT_EQ(kilo["measure"], "kg");
  EXPECT_FALSE(kilo.contains("priceBasis"));  // a basis of one unit
  // `qtyMilli` counts thousandths of the measure and not of the basis, so 100'000 is 100 units,
  // one full basis of ham.
  const Json ham = till.added(LineTill::line(order, "ham", 250, {{"qtyMilli", 100'000}}));
  EXPECT_EQ(ham["priceBasis"], 100);

  // Course, seat and note as sent, a course outside 1 to 20 included.
  const Json placed = till.added(LineTill::line(
      order, "burger", 1000, {{"course", 25}, {"seat", 2}, {"note", " no salt "}}));
  // These three are stamped without being clamped or trimmed: 25 stays 25 and the note keeps its
  // outer spaces.
  EXPECT_EQ(placed["course"], 25);
  EXPECT_EQ(placed["seat"], 2);
  EXPECT_EQ(placed["note"], " no salt ");
}

// Each case breaks the payload in one place, or in several to show which check comes first. The
// refusals are compared whole, so a change in the order of checks or in the wording shows up here.
TEST(ItemAdd, RefusesWithTheFirstFailingCheck) {
  struct Case {
    const char* name;
    Json payload;  // merged over a burger at its price on the open order
    std::string refusal;
  };
  LineTill till;
  const auto order = till.open_order();
  const auto closed = till.open_order();
  // The status is set directly in the row, so no closing command is needed and no event is stored
  // for it.
  till.exec("UPDATE orders SET status = 'closed' WHERE id = " + corvanto::support::lit(closed));
  // Where two things are wrong, the expected text fixes the order. A negative price on an unknown
  // item reports the amount, so that check precedes the catalog. Of two bad modifiers the first
  // one listed is reported. A small label price does not excuse a catalog total that is too large,
  // so the total is computed before the label replaces it. For "side", 30 - 50 = -20 is refused
  // and not raised to zero.
  const std::vector<Case> cases = {
      {"unknown order", {{"orderId", "nope"}}, "NOT_FOUND order nope not found"},
      {"closed order", {{"orderId", closed}}, "ILLEGAL_STATE order " + closed + " is closed"},
      {"negative price before the catalog", {{"catalogItemId", "nothing"}, {"unitPriceMinor", -1}},
       "INVARIANT amounts must be non-negative"},
      {"qty below 1", {{"qty", 0}}, "INVARIANT qty must be at least 1"},
      {"brand without a menu", {{"brand", "other"}}, "STALE no menu loaded for brand other"},
      {"item not on the menu", {{"catalogItemId", "pizza"}},
       "STALE pizza is not in the menu for brand main"},
      {"sold out", {{"catalogItemId", "gone"}, {"unitPriceMinor", 500}}, "STALE gone is sold out"},
      {"price differs", {{"unitPriceMinor", 900}},
       "STALE price mismatch for burger: sent 900, menu says 1000"},
      {"option not offered", {{"modifiers", {mod("extras", "egg", 0)}}},
       "STALE modifier extras/egg is not in the menu for burger"},
      {"option in another group", {{"modifiers", {mod("sauce", "bacon", 250)}}},
       "STALE modifier sauce/bacon is not in the menu for burger"},
      {"delta differs", {{"modifiers", {mod("extras", "bacon", 200)}}},
       "STALE modifier extras/bacon delta mismatch: sent 200, menu says 250"},
      {"removing what is not included", {{"modifiers", {mod("extras", "bacon", 250, "remove")}}},
       "STALE modifier extras/bacon cannot be removed: the menu does not include it with burger"},
      {"removing a choose-one default", {{"modifiers", {mod("sauce", "ketchup", 0, "remove")}}},
       "STALE modifier sauce/ketchup cannot be removed: the menu does not include it with burger"},
      {"unknown kind, quoted", {{"modifiers", {mod("extras", "bacon", 250, "ex\"tra")}}},
       R"(INVARIANT unknown modifier kind "ex\"tra")"},
      {"the first bad modifier decides",
       {{"modifiers", {mod("extras", "bacon", 1), mod("extras", "egg", 0)}}},
       "STALE modifier extras/bacon delta mismatch: sent 1, menu says 250"},
      {"modifiers below zero",
       {{"catalogItemId", "side"}, {"unitPriceMinor", 30}, {"modifiers", {mod("sauce", "none", -50)}}},
       "INVARIANT modifiers take side below zero: unit 30 with deltas -50"},
      {"piece qty over 9999", {{"qty", 10000}}, "INVARIANT qty may not exceed 9999 on one line"},
      {"piece qtyMilli not qty x 1000", {{"qty", 3}, {"qtyMilli", 2500}},
       "INVARIANT this item is sold by the piece: qtyMilli must be qty \u00d7 1000"},
      {"measured qty 2", {{"catalogItemId", "apples"}, {"unitPriceMinor", 1999}, {"qty", 2}, {"qtyMilli", 500}},
       "INVARIANT a measured line is one line: qty must be 1 and qtyMilli the amount"},
      {"measured without qtyMilli", {{"catalogItemId", "apples"}, {"unitPriceMinor", 1999}},
       "INVARIANT this item is sold by a measure: qtyMilli is required"},
      {"measured qtyMilli 0", {{"catalogItemId", "apples"}, {"unitPriceMinor", 1999}, {"qtyMilli", 0}},
       "INVARIANT qtyMilli must be positive"},
      {"measured qtyMilli too large",
       {{"catalogItemId", "apples"}, {"unitPriceMinor", 1999}, {"qtyMilli", 9'999'001}},
       "INVARIANT qtyMilli may not exceed 9999000 on one line"},
      {"total too large", {{"catalogItemId", "gold"}, {"unitPriceMinor", 9'007'199'254'740'991}, {"qty", 9999}},
       "INVARIANT line total is too large to be money"},
      {"total too large even with a label price",
       {{"catalogItemId", "gold"}, {"unitPriceMinor", 9'007'199'254'740'991}, {"qty", 9999},
        {"labelPriceMinor", 100}},
       "INVARIANT line total is too large to be money"},
      {"price basis too large", {{"catalogItemId", "bulk"}, {"unitPriceMinor", 10}, {"qtyMilli", 1000}},
       "INVARIANT price basis is too large"},
      {"label price on a piece item", {{"labelPriceMinor", 900}},
       "INVARIANT only an item sold by weight or measure can carry a label price"},
      {"label price of 0",
       {{"catalogItemId", "apples"}, {"unitPriceMinor", 1999}, {"qtyMilli", 500}, {"labelPriceMinor", 0}},
       "INVARIANT a label price must be positive"},
      {"label price while the venue prices from the catalog",
       {{"catalogItemId", "apples"}, {"unitPriceMinor", 1999}, {"qtyMilli", 500}, {"labelPriceMinor", 900}},
       "FORBIDDEN this venue prices weight labels from the catalog, not from the label"},
  };
  // Taken after both orders are open, so that any difference later must come from a refused
  // command.
  const auto before = till.event_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json payload = LineTill::line(order, "burger", 1000);
    // `update` replaces whole top-level keys, so a case can swap the order, the item or the full
    // modifier list while the rest of the burger line stays valid.
    payload.update(c.payload);
    EXPECT_EQ(till.refused("item.add", payload), c.refusal);
  }
  EXPECT_EQ(till.event_count(), before);
}

// The switch must be stored as the bare text true. Anything else keeps the catalog price, and a
// line that carries a label price is then refused instead of being repriced silently.
TEST(ItemAdd, TakesALabelPriceOnlyWhereTheVenueSaysExactlyTrue) {
  LineTill till;
  const auto order = till.open_order();
  const Json labelled = LineTill::line(order, "apples", 1999, {{"qtyMilli", 500}, {"labelPriceMinor", 1200}});
  const char* forbidden =
      "FORBIDDEN this venue prices weight labels from the catalog, not from the label";
  // Each text is stored over the previous one under the same key, so one till serves all of them.
  for (const char* setting : {"false", "\"true\"", " true", "TRUE"}) {
    till.store("scan.labelPriceWins", setting);
    EXPECT_EQ(till.refused("item.add", labelled), forbidden) << setting;
  }
  till.store("scan.labelPriceWins", "true");
  const Json added = till.added(labelled);
  EXPECT_EQ(added["lineTotalMinor"], 1200);  // not 1999 × 0.5
  EXPECT_EQ(added["labelPriceMinor"], 1200);
  // The unit price stays the catalog's even though the label set the total. Recomputing the total
  // from unit price and quantity would give 1000 and lose the label's 1200.
  EXPECT_EQ(added["unitPriceMinor"], 1999);

  // Made net under an exemption that removes VAT: 1200 at 20 %.
  till.exempt(order, true);
  const Json net = till.added(labelled);
  // The label price includes VAT, so it is divided by 1.2: 1200 / 1.2 = 1000, and the 200 taken
  // off is stamped beside it.
  EXPECT_EQ(net["lineTotalMinor"], 1000);
  EXPECT_EQ(net["vatRemovedMinor"], 200);
}

// Moves one order between price lists and checks which price and which deltas the engine then
// expects from the till.
TEST(ItemAdd, ChecksPricesAndDeltasAgainstTheOrdersPriceList) {
  LineTill till;
  // "own" names a price for the burger as well as an adjustment, to show that the named price
  // wins: the burger costs 900, and the 5000 touches neither it nor its deltas. "plus" has only
  // the adjustment of 1000 basis points, a tenth more.
  till.store("catalog.priceLists",
             R"({"lists": [{"id": "own", "prices": {"burger": 900}, "adjustBp": 5000},
                           {"id": "plus", "adjustBp": 1000}]})");
  const auto order = till.open_order();
  // Writes the list straight onto the order's row, so the next command is checked against it
  // without any command in between.
  auto use_list = [&](const char* list) {
    till.exec("UPDATE orders SET price_list_id = " + corvanto::support::lit(std::string(list)) +
              " WHERE id = " + corvanto::support::lit(order));
  };
  // Carries the menu's own delta, which is right on "own" and on an unknown list but out of date
  // on "plus".
  const Json bacon = {{"modifiers", {mod("extras", "bacon", 250)}}};

  // A list's own price leaves the item's deltas as the menu has them.
  use_list("own");
  // 900 from the list plus the unscaled 250.
  EXPECT_EQ(till.added(LineTill::line(order, "burger", 900, bacon))["lineTotalMinor"], 1150);
  EXPECT_EQ(till.refused("item.add", LineTill::line(order, "burger", 1000)),
            "STALE price mismatch for burger: sent 1000, menu says 900");

  // An adjustment scales the price and the deltas alike.
  use_list("plus");
  EXPECT_EQ(till.refused("item.add", LineTill::line(order, "burger", 1100, bacon)),
            "STALE modifier extras/bacon delta mismatch: sent 250, menu says 275");
  // 1000 × 1.1 = 1100 and 250 × 1.1 = 275, together 1375.
  EXPECT_EQ(till.added(LineTill::line(order, "burger", 1100, {{"modifiers", {mod("extras", "bacon", 275)}}}))
                ["lineTotalMinor"],
            1375);
  // A lowering option counts 0 on an adjusted list, as the price would; a till that sent the
  // scaled-down delta is out of date.
  const Json mayo = {{"modifiers", {mod("sauce", "mayo", 0)}}};
  EXPECT_EQ(till.added(LineTill::line(order, "burger", 1100, mayo))["lineTotalMinor"], 1100);
  // -50 × 1.1 = -55 is what plain scaling would give. The engine takes 0 instead, so the line is
  // refused and not sold for less.
  EXPECT_EQ(till.refused("item.add", LineTill::line(order, "burger", 1100,
                                                    {{"modifiers", {mod("sauce", "mayo", -55)}}})),
            "STALE modifier sauce/mayo delta mismatch: sent -55, menu says 0");
  use_list("own");
  // No adjustment applies under the list's own price, so the lowering option counts in full: 900 -
  // 50 = 850.
  EXPECT_EQ(till.added(LineTill::line(order, "burger", 900, {{"modifiers", {mod("sauce", "mayo", -50)}}}))
                ["lineTotalMinor"],
            850);

  // A list the configuration no longer holds: the catalog's prices.
  use_list("gone");
  // An id that matches no list is not an error: the order falls back to 1000 + 250 = 1250.
  EXPECT_EQ(till.added(LineTill::line(order, "burger", 1000, bacon))["lineTotalMinor"], 1250);
}

// To-go is settled first, since the VAT rate depends on it: the same burger is stamped 1000 when
// it leaves the house and 2000 when it does not.
TEST(ItemAdd, SettlesToGoAndTheVatRateFromTheOrder) {
  struct Case {
    const char* order_type;
    std::optional<bool> sent;
    bool to_go;
    int vat_bp;
  };
  // Only a dine-in order listens to the till. For take-away and delivery a sent false is
  // overridden and the line is still to-go, with the lower rate.
  const std::vector<Case> cases = {
      {"dine_in", std::nullopt, false, 2000}, {"dine_in", false, false, 2000},
      {"dine_in", true, true, 1000},          {"take_away", std::nullopt, true, 1000},
      {"take_away", false, true, 1000},       {"delivery", false, true, 1000},
  };
  LineTill till;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order_type) + (c.sent ? (*c.sent ? " true" : " false") : " none"));
    // The order type belongs to the order, so each case needs an order of its own.
    const auto order = till.open_order(c.order_type);
    Json extra = Json::object();
    // The key is added only when the case has a value, because leaving it out and sending false
    // are separate cases.
    if (c.sent) extra["toGo"] = *c.sent;
    const Json added = till.added(LineTill::line(order, "burger", 1000, extra));
    EXPECT_EQ(added["toGo"], c.to_go);
    EXPECT_EQ(added["vatBp"], c.vat_bp);
  }
}

// Two kinds of exemption on the same line. Both stamp a rate of 0 and keep the usual one in
// `vatBpNatural`, but only the one that removes VAT changes the total.
TEST(ItemAdd, StampsTheRateAnExemptionSetsAside) {
  LineTill till;
  const auto order = till.open_order();
  const Json two_with_bacon = {{"qty", 2}, {"modifiers", {mod("extras", "bacon", 250)}}};

  // A VAT-exempt customer zero-rates the line but leaves its total gross.
  till.exec("UPDATE orders SET customer_vat_exempt = 1 WHERE id = " + corvanto::support::lit(order));
  Json customer = till.added(LineTill::line(order, "burger", 1000, two_with_bacon));
  EXPECT_EQ(customer["vatBp"], 0);
  EXPECT_EQ(customer["vatBpNatural"], 2000);
  // (1000 + 250) × 2 = 2500, still including VAT.
  EXPECT_EQ(customer["lineTotalMinor"], 2500);
  EXPECT_FALSE(customer.contains("vatRemovedMinor"));

  // An exemption that removes VAT: 1250 a piece made net at 20 % is 1042, two of them 2084.
  till.exempt(order, true);
  Json removed = till.added(LineTill::line(order, "burger", 1000, two_with_bacon));
  EXPECT_EQ(removed["vatBp"], 0);
  EXPECT_EQ(removed["vatBpNatural"], 2000);
  // Rounding happens per piece, before the quantity: 1250 / 1.2 = 1041.67 gives 1042, twice 2084.
  // Netting the whole line at once would give 2500 / 1.2 = 2083, one less.
  EXPECT_EQ(removed["lineTotalMinor"], 2084);
  // What was taken off is the gross total less the net one: 2500 - 2084 = 416.
  EXPECT_EQ(removed["vatRemovedMinor"], 416);
  EXPECT_EQ(till.one("SELECT vat_removed_minor FROM order_items WHERE id = '" +
                     removed["orderItemId"].get<std::string>() + "'"),
            "416");

  // Without a rate of its own the line is made net at the venue's headline rate; at none, 0.
  Json none = till.added(LineTill::line(order, "water", 0));
  EXPECT_FALSE(none.contains("vatBpNatural"));
  // The key is present with 0, so a line with nothing to remove can still be told from one that
  // was never made net.
  EXPECT_EQ(none["vatRemovedMinor"], 0);
  // There is no WHERE, so this clears both exemptions on every order in the till. The line added
  // next then shows that water has no VAT rate by itself.
  till.exec("UPDATE orders SET vat_exemption_basis = NULL, customer_vat_exempt = 0");
  EXPECT_FALSE(till.added(LineTill::line(order, "water", 0)).contains("vatBp"));
}

// The counterpart of the zero case above: a venue with a headline rate and a line without a rate
// of its own, which is made net at the venue's.
TEST(ItemAdd, PricesAtTheHeadlineRateWhenTheLineHasNone) {
  LineTill till;
  till.store("venue.vatRateBp", "2500");
  // Water is free on the menu, which would leave nothing to make net, so a price list gives it a
  // price of 1250.
  till.store("catalog.priceLists", R"({"lists": [{"id": "p", "prices": {"water": 1250}}]})");
  const auto order = till.open_order();
  till.exec("UPDATE orders SET price_list_id = 'p' WHERE id = " + corvanto::support::lit(order));
  till.exempt(order, true);
  const Json added = till.added(LineTill::line(order, "water", 1250));
  // 2500 basis points are 25 %: 1250 / 1.25 = 1000, and 250 is removed.
  EXPECT_EQ(added["lineTotalMinor"], 1000);
  EXPECT_EQ(added["vatRemovedMinor"], 250);
}

// Stock is settled when the line is added and stamped onto it, separately for the item and for
// each chosen option.
TEST(ItemAdd, StampsModifiersAndStock) {
  LineTill till;
  // The recipe's amounts are for a yield of 2000, so the part taken of each is its amount over
  // 2000: a quarter of what is drawn from the mix for the potato. The burger's unit has no mode
  // and no recipe; its row alone is enough for the burger to be tracked.
  till.exec(
      "INSERT INTO stock_units (id, mode, components, yield_milli) VALUES "
      "('unit:fries-mix', 'expanded', '[{\"unit\":\"unit:potato\",\"perMilli\":500},"
      "{\"unit\":\"unit:salt\",\"perMilli\":30}]', 2000), "
      "('item:main:burger', NULL, NULL, NULL)");
  const auto order = till.open_order();

  // An expanded unit gives way to its recipe scaled to the piece; a unit named twice is summed.
  const Json fries = till.added(LineTill::line(order, "fries", 400));
  // The mix itself does not appear, only what it is made of, and the salt is a single entry.
  EXPECT_EQ(fries["stockComponents"],
            Json::parse(R"([{"unit":"unit:potato","perMilli":25},{"unit":"unit:salt","perMilli":7}])"));

  // An item without components draws on its own tracked unit; options carry their own stock,
  // a removal none; every choice gets an id of its own and a kind.
  const Json burger = till.added(LineTill::line(
      order, "burger", 1000,
      {{"modifiers", {mod("extras", "cheese", 150), mod("extras", "cheese", 150, "add"),
                      mod("extras", "cheese", 150, "remove"), mod("extras", "bacon", 250)}}}));
  // One piece of the item's own unit is 1000 thousandths. The options' stock is not added in here
  // but stays with each option.
  EXPECT_EQ(burger["stockComponents"], Json::parse(R"([{"unit":"item:main:burger","perMilli":1000}])"));
  const Json& modifiers = burger["modifiers"];
  ASSERT_EQ(modifiers.size(), 4u);
  const Json cheddar = Json::parse(R"([{"unit":"unit:cheddar","perMilli":30}])");
  // This entry was sent without a kind and the next with "add"; both end up the same.
  EXPECT_EQ(modifiers[0]["kind"], "add");
  EXPECT_EQ(modifiers[0]["stockComponents"], cheddar);
  EXPECT_EQ(modifiers[1]["kind"], "add");
  EXPECT_EQ(modifiers[2]["kind"], "remove");
  EXPECT_FALSE(modifiers[2].contains("stockComponents"));
  // Bacon was added, not removed, but has no stock to draw on, so the key is left out instead of
  // being an empty array.
  EXPECT_FALSE(modifiers[3].contains("stockComponents"));
  // Two equal choices stay two entries with different ids, so one of them can be addressed without
  // the other.
  EXPECT_NE(modifiers[0]["id"], modifiers[1]["id"]);
  EXPECT_EQ(modifiers[3]["name"], "bacon");
  // One row for each choice, the removal included; nothing is merged.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM order_item_modifiers WHERE order_item_id = '" +
                     burger["orderItemId"].get<std::string>() + "'"),
            "4");

  // Archived, the own unit is no longer drawn on.
  till.exec("UPDATE stock_units SET archived_at = 't' WHERE id = 'item:main:burger'");
  // With its unit archived and no components of its own, the burger has nothing to draw on and the
  // key disappears. The line is still accepted.
  EXPECT_FALSE(till.added(LineTill::line(order, "burger", 1000)).contains("stockComponents"));
}

// Two stamps that come from the venue's setup and not from the till: neither `noKitchen` nor
// `daypart` is in the payload sent.
TEST(ItemAdd, MarksPackagedItemsAndTheDaypart) {
  LineTill till;
  const auto order = till.open_order();
  const Json cola = till.added(LineTill::line(order, "cola", 300));
  EXPECT_EQ(cola["noKitchen"], true);
  // The line starts out with a status other than "pending", and since sending an order picks only
  // pending lines, it does not reach a kitchen ticket.
  EXPECT_EQ(till.one("SELECT status FROM order_items WHERE id = '" +
                     cola["orderItemId"].get<std::string>() + "'"),
            "no_kitchen");

  till.store("dayparts", R"([{"id":"breakfast","start":"06:00","end":"11:00"},
                            {"id":"lunch","start":"11:00","end":"15:00"}])");
  // Breakfast is listed first, so "lunch" shows that the window is chosen by the time and not by
  // its place in the list.
  EXPECT_EQ(till.added(LineTill::line(order, "burger", 1000))["daypart"], "lunch");
}

}  // namespace add_test
