// Replacing a line's modifiers, note and to-go mark, and pricing it again.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/line_venue.hpp"

namespace modifiers_test {

using line_venue::Json;
using line_venue::LineTill;
namespace support = corvanto::support;

// Replaces the modifiers, note and to-go mark of stored lines through one command, then checks the
// events, the rows and the new total. The command describes the complete state wanted, so a
// modifier or note left out of the payload is taken off the line. That is why tests about price
// alone send the note "rare" again. The deltas built here must agree with the menu that the base
// fixture stores, or the command is refused as stale.
Json option(const std::string& group, const std::string& id, std::int64_t delta) {
  return {{"groupId", group}, {"modifierId", id}, {"name", id}, {"priceDeltaMinor", delta}};
}

struct Modifiers : LineTill {
  std::string order = open_order();
  // Two burgers with bacon and a note.
  std::string burger = added_id(line(order, "burger", 1000,
                                     {{"qty", 2},
                                      {"note", "rare"},
                                      {"modifiers", {option("extras", "bacon", 250)}}}));

  // Gives the event types in the order they were stored. A refusal is reported as a failure and
  // yields an empty list, so the caller's comparison fails too instead of reading a missing
  // result.
  std::vector<std::string> kinds(const Json& payload) {
    auto handled = send("item.set_modifiers", payload);
    if (!handled) {
      ADD_FAILURE() << handled.error().display();
      return {};
    }
    std::vector<std::string> out;
    for (const auto& event : handled->events) out.push_back(event.type);
    return out;
  }
};

TEST(ItemSetModifiers, ReplacesTheWholeStateOfTheLine) {
  Modifiers t;
  // Only the line named: every modifier off, the note cleared, nothing said about to-go.
  auto events = t.events_of("item.set_modifiers", {{"orderItemId", t.burger}});
  // Two events are due because the line had the note "rare" and the payload has none. If the
  // stored note already matched, the second would not be written.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], Json::parse(R"({"orderItemId":")" + t.burger +
                                   R"(","modifiers":[],"lineTotalMinor":2000})"));
  EXPECT_EQ(events[1], Json::parse(R"({"orderItemId":")" + t.burger + R"(","note":""})"));
  EXPECT_EQ(t.one("SELECT COUNT(*) FROM order_item_modifiers WHERE order_item_id = " +
                  support::lit(t.burger)),
            "0");
  // Joining with a slash checks both columns at once. A NULL note would turn the whole expression
  // into NULL, so "2000/" also proves the note is an empty string.
  EXPECT_EQ(t.one("SELECT line_total_minor || '/' || note FROM order_items WHERE id = " +
                  support::lit(t.burger)),
            "2000/");

  // The same note again: only the modifiers change, in the order sent, under new ids.
  EXPECT_EQ(t.kinds({{"orderItemId", t.burger},
                     {"modifiers", {option("sauce", "mayo", -50), option("extras", "cheese", 150)}}}),
            std::vector<std::string>{"item.modifiers_changed"});
  // The inner query sorts by rowid, so the list shows the order of insertion, which must be the
  // order sent and not the menu's, where extras come before sauce.
  EXPECT_EQ(t.one("SELECT group_concat(modifier_id, ',') FROM (SELECT modifier_id FROM "
                  "order_item_modifiers WHERE order_item_id = " + support::lit(t.burger) +
                  " ORDER BY rowid)"),
            "mayo,cheese");
  // 2 × (1000 - 50 + 150) = 2200.
  EXPECT_EQ(t.one("SELECT line_total_minor FROM order_items WHERE id = " + support::lit(t.burger)),
            "2200");
  // A new note follows the modifiers.
  EXPECT_EQ(t.kinds({{"orderItemId", t.burger}, {"note", "well done"}}),
            (std::vector<std::string>{"item.modifiers_changed", "item.note_changed"}));
}

TEST(ItemSetModifiers, PricesFromTheLinesOwnUnitPrice) {
  Modifiers t;
  // The menu price has moved on since the line was added; only the deltas must match the menu.
  t.exec("UPDATE order_items SET unit_price_minor = 800 WHERE id = " + support::lit(t.burger));
  // 2 × (800 + 250) = 2100; the menu's 1000 would have given 2500.
  EXPECT_EQ(t.events_of("item.set_modifiers",
                        {{"orderItemId", t.burger}, {"note", "rare"},
                         {"modifiers", {option("extras", "bacon", 250)}}})
                .at(0)["lineTotalMinor"],
            2100);

  // A line priced from its weight label is priced from its unit price afterwards.
  t.store("scan.labelPriceWins", "true");
  // The label's 1500 applies when the line is added. Repricing works from 1999 × 500 / 1000 =
  // 999.5, which rounds up to 1000.
  const std::string labelled = t.added_id(LineTill::line(
      t.order, "apples", 1999, {{"qtyMilli", 500}, {"labelPriceMinor", 1500}}));
  EXPECT_EQ(t.events_of("item.set_modifiers", {{"orderItemId", labelled}}).at(0)["lineTotalMinor"],
            1000);

  // Under an exemption that removes VAT, at the line's natural rate.
  t.exec("UPDATE order_items SET unit_price_minor = 1000, vat_bp = 0, vat_bp_natural = 2000 "
         "WHERE id = " + support::lit(t.burger));
  t.exempt(t.order, true);
  Json exempt = t.events_of("item.set_modifiers",
                            {{"orderItemId", t.burger}, {"note", "rare"},
                             {"modifiers", {option("extras", "bacon", 250)}}}).at(0);
  // The tax comes out of one burger before multiplying: 1250 at 20 % is 1041.67 net, rounded to
  // 1042, and two make 2084. Taking it out of the whole 2500 would give 2083. The removed part is
  // the remainder, 2500 - 2084 = 416.
  EXPECT_EQ(exempt["lineTotalMinor"], 2084);
  EXPECT_EQ(exempt["vatRemovedMinor"], 416);
}

TEST(ItemSetModifiers, SettlesTheToGoMark) {
  struct Case {
    const char* order_type;
    std::optional<bool> sent;
    std::optional<bool> written;
  };
  // A take-away order writes true even when false is sent. A dine-in order writes what was sent,
  // and with nothing sent the event has no toGo key at all, which differs from false.
  const std::vector<Case> cases = {
      {"take_away", std::nullopt, true}, {"dine_in", std::nullopt, std::nullopt},
      {"dine_in", true, true},           {"take_away", true, true},
      {"take_away", false, true},        {"dine_in", false, false},
  };
  LineTill till;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order_type) + (c.sent ? (*c.sent ? " true" : " false") : " none"));
    const auto order = till.open_order(c.order_type);
    const auto line = till.added_id(LineTill::line(order, "burger", 1000));
    Json payload{{"orderItemId", line}};
    if (c.sent) payload["toGo"] = *c.sent;
    const Json changed = till.events_of("item.set_modifiers", payload).at(0);
    if (c.written)
      EXPECT_EQ(changed["toGo"], *c.written);
    else
      EXPECT_FALSE(changed.contains("toGo"));
  }
}

TEST(ItemSetModifiers, RefusesModifiersTheMenuDoesNotOfferAndDiscountsAboveTheTotal) {
  Modifiers t;
  struct Case {
    const char* name;
    Json modifiers;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"not offered", {option("extras", "egg", 10)},
       "STALE modifier extras/egg is not in the menu for burger"},
      {"delta differs", {option("extras", "bacon", 300)},
       "STALE modifier extras/bacon delta mismatch: sent 300, menu says 250"},
      {"kind unknown", {Json{{"groupId", "extras"}, {"modifierId", "bacon"}, {"name", "b"},
                             {"priceDeltaMinor", 250}, {"kind", "half"}}},
       "INVARIANT unknown modifier kind \"half\""},
  };
  // Each refusal leaves the line as it was, so the bacon is still on it for the discount steps
  // below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.refused("item.set_modifiers", {{"orderItemId", t.burger}, {"modifiers", c.modifiers}}),
              c.refusal);
  }

  // A discount of 2100 on 2 × 1250: taking the bacon off would leave 2000.
  t.discount_line(t.order, t.burger, 2100);
  EXPECT_EQ(t.refused("item.set_modifiers", {{"orderItemId", t.burger}, {"note", "rare"}}),
            "INVARIANT line discount of 2100 exceeds the changed line total 2000; remove the "
            "discount first");
  // Lowered to exactly the total without bacon, the discount no longer blocks the change; equality
  // is enough.
  t.exec("UPDATE discounts SET amount_minor = 2000");
  EXPECT_EQ(t.refused("item.set_modifiers", {{"orderItemId", t.burger}, {"note", "rare"}}),
            "accepted");

  // A sold-out item's line may still change; one gone from the menu may not.
  Json menu = line_venue::line_menu();
  // A reference into the menu copy, so the edits below reach what is stored again. Index 0 is the
  // burger, the first item of the only section.
  auto& items = menu["brands"][0]["sections"][0]["items"];
  items[0]["inStock"] = false;
  support::store_menu(t, "main", menu);
  EXPECT_EQ(t.refused("item.set_modifiers", {{"orderItemId", t.burger}}), "accepted");
  items.erase(0);
  support::store_menu(t, "main", menu);
  // Refused although no modifiers are sent, so the item itself is looked up in the menu even when
  // there is no delta to compare.
  EXPECT_EQ(t.refused("item.set_modifiers", {{"orderItemId", t.burger}}),
            "STALE burger is not in the menu for brand main");
}

}  // namespace modifiers_test
