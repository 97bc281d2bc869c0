// Splitting part of a piece line off into a line of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/line_venue.hpp"

namespace split_test {

using line_venue::Json;
using line_venue::LineTill;
namespace support = corvanto::support;

// The id doubles as the name, so a test names a modifier once. The delta is signed: mayo at -50
// makes the line cheaper.
Json choice(const std::string& group, const std::string& id, std::int64_t delta) {
  return {{"groupId", group}, {"modifierId", id}, {"name", id}, {"priceDeltaMinor", delta}};
}

// Each test builds its own Splits, so it starts with a fresh till and one open order. The base is
// constructed before the order member, which is why open_order() can run in its initializer.
struct Splits : LineTill {
  std::string order = open_order();

  // Three burgers at 400 with cheese and mayo, adding 100 between them.
  std::string three_at_400() {
    // The item is added at 1000 through the ordinary command, so its modifiers are checked and
    // stored as usual; the price of 400 is written over it afterwards.
    const std::string id = added_id(line(
        order, "burger", 1000,
        {{"qty", 3}, {"course", 2}, {"seat", 1}, {"note", "for Ann"},
         {"modifiers", {choice("extras", "cheese", 150), choice("sauce", "mayo", -50)}}}));
    // The total follows from the parts: 3 × (400 + 150 - 50) = 1500. Because the stored price now
    // differs from the 1000 the line was added at, a split that priced from anywhere but the row
    // would show up in the tests.
    exec("UPDATE order_items SET unit_price_minor = 400, line_total_minor = 1500 WHERE id = " +
         support::lit(id));
    return id;
  }
  // A refusal is recorded as a failure and gives an empty list, so callers either assert the size
  // first or use at(), which throws instead of reading past the end.
  std::vector<corvanto::records::Event> split(const Json& payload) {
    auto handled = send("item.split", payload);
    if (!handled) {
      ADD_FAILURE() << handled.error().display();
      return {};
    }
    return handled->events;
  }
  // The inner query fixes the order before the ids are joined, so two results can be compared as
  // plain strings.
  std::string modifier_ids(const std::string& line) {
    return one("SELECT group_concat(id, ',') FROM (SELECT id FROM order_item_modifiers "
               "WHERE order_item_id = " + support::lit(line) + " ORDER BY created_at, id)");
  }
};

TEST(ItemSplit, KeepsTheRestAndCopiesTheLineIntoANewOne) {
  Splits t;
  // The daypart in the expected payload below comes from this stored window.
  t.store("dayparts", R"([{"id":"lunch","start":"11:00","end":"15:00"}])");
  const std::string line = t.three_at_400();
  const std::string kept_ids = t.modifier_ids(line);
  const auto events = t.split({{"orderItemId", line}, {"qty", 1}});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, "item.qty_changed");
  // Two pieces stay, each still 500 with its modifiers, so the kept line totals 1000.
  EXPECT_EQ(events[0].payload, Json::parse(R"({"orderItemId":")" + line +
                                           R"(","qty":2,"lineTotalMinor":1000})"));
  EXPECT_EQ(events[1].type, "item.added");
  Json added = events[1].payload;
  // Taken before the key is erased, as the query on the new row below needs it.
  const std::string new_id = added["orderItemId"];
  // The copied modifiers keep their order and content under ids of their own.
  ASSERT_EQ(added["modifiers"].size(), 2u);
  for (int i : {0, 1}) {
    EXPECT_EQ(added["modifiers"][i]["kind"], "add");
    // The kept ids are one joined string, so a copied modifier that reused an old id would be
    // found in it. The generated id is then erased, since the exact comparison below cannot
    // predict it.
    EXPECT_EQ(kept_ids.find(added["modifiers"][i]["id"].get<std::string>()), std::string::npos);
    added["modifiers"][i].erase("id");
  }
  added.erase("orderItemId");
  // The whole payload is compared, so an extra field fails as well as a missing one. Course and
  // seat are copied, while the note "for Ann" is absent: it stays with the kept line. One piece
  // costs 400 + 150 - 50 = 500.
  EXPECT_EQ(added, Json::parse(R"({"catalogItemId":"burger","brand":"main","name":"burger",
      "nameI18n":"{\"en\":\"burger\"}","qty":1,"unitPriceMinor":400,
      "modifiers":[{"groupId":"extras","modifierId":"cheese","name":"cheese","priceDeltaMinor":150,
                    "kind":"add","stockComponents":[{"unit":"unit:cheddar","perMilli":30}]},
                   {"groupId":"sauce","modifierId":"mayo","name":"mayo","priceDeltaMinor":-50,
                    "kind":"add"}],
      "lineTotalMinor":500,"daypart":"lunch","course":2,"seat":1,"toGo":false,"vatBp":2000})"))
      << added.dump();
  EXPECT_EQ(t.one("SELECT qty || '/' || line_total_minor || '/' || note FROM order_items WHERE id = " +
                  support::lit(line)),
            "2/1000/for Ann");
  // COALESCE is needed because joining a NULL note would turn the whole string into NULL.
  EXPECT_EQ(t.one("SELECT status || '/' || COALESCE(note, 'none') FROM order_items WHERE id = " +
                  support::lit(new_id)),
            "pending/none");
  // The split copies modifiers and does not move them: the kept line still has the same rows in
  // the same order.
  EXPECT_EQ(t.modifier_ids(line), kept_ids);
}

TEST(ItemSplit, GivesTheNewLineTheModifiersNamed) {
  Splits t;
  const std::string line = t.three_at_400();
  // An empty list: none, priced from the split line's unit price.
  Json plain = t.split({{"orderItemId", line}, {"qty", 1}, {"modifiers", Json::array()},
                        {"note", "plain"}}).at(1).payload;
  EXPECT_EQ(plain["modifiers"], Json::array());
  // One piece at the stored 400 with nothing added; the cheese and mayo of the split line do not
  // count here.
  EXPECT_EQ(plain["lineTotalMinor"], 400);
  EXPECT_EQ(plain["note"], "plain");
  // Named ones are checked and stamped as when a line is added.
  Json bacon = t.split({{"orderItemId", line}, {"qty", 1},
                        {"modifiers", {choice("extras", "bacon", 250)}}}).at(1).payload;
  // 400 + 250 for the bacon, again without the split line's own modifiers.
  EXPECT_EQ(bacon["lineTotalMinor"], 650);
  EXPECT_EQ(bacon["modifiers"][0]["modifierId"], "bacon");
  // Both splits took one piece from three, and the one left is still priced at 500 with its
  // original modifiers.
  EXPECT_EQ(t.one("SELECT qty || '/' || line_total_minor FROM order_items WHERE id = " +
                  support::lit(line)),
            "1/500");

  // Null means the split line's modifiers.
  const std::string other = t.three_at_400();
  // A new line of three is used because the first is down to one piece and can no longer be split.
  // Two copied pieces cost 2 × 500 = 1000.
  Json copied = t.split({{"orderItemId", other}, {"qty", 2}, {"modifiers", nullptr}}).at(1).payload;
  EXPECT_EQ(copied["modifiers"].size(), 2u);
  EXPECT_EQ(copied["lineTotalMinor"], 1000);

  // With modifiers named, the item must still be on the menu.
  EXPECT_EQ(t.refused("item.split", {{"orderItemId", t.three_at_400()}, {"qty", 1},
                                     {"modifiers", {choice("extras", "bacon", 200)}}}),
            "STALE modifier extras/bacon delta mismatch: sent 200, menu says 250");
}

TEST(ItemSplit, RefusesWhatCannotBeSplit) {
  Splits t;
  const std::string three = t.three_at_400();
  const std::string one = t.added_id(LineTill::line(t.order, "burger", 1000));
  // Sold by measure, with a quantity of 1500 thousandths instead of a count of pieces.
  const std::string kilo = t.added_id(LineTill::line(t.order, "apples", 1999, {{"qtyMilli", 1500}}));
  struct Case {
    std::string line;
    long long qty;
    std::string refusal;
  };
  // The upper bound is the line's quantity less one, so at least one piece stays behind. For a
  // single piece this gives the empty range "between 1 and 0". The measured line is refused for
  // its kind, whatever quantity is asked for.
  const std::vector<Case> cases = {
      {three, 3, "INVARIANT qty to split off must be between 1 and 2"},
      {three, 0, "INVARIANT qty to split off must be between 1 and 2"},
      {one, 1, "INVARIANT qty to split off must be between 1 and 0"},
      {kilo, 1, "INVARIANT a line sold by weight or measure cannot be split; weigh the second "
                "part as its own line"},
  };
  // A refused split changes nothing, so the same line of three serves several cases and the
  // discount checks after them.
  for (const auto& c : cases)
    EXPECT_EQ(t.refused("item.split", {{"orderItemId", c.line}, {"qty", c.qty}}), c.refusal);

  // The part kept must still carry the line's discounts.
  t.discount_line(t.order, three, 1100);
  // Splitting off one piece would leave 2 × 500 = 1000, less than the 1100 discount on the line.
  EXPECT_EQ(t.refused("item.split", {{"orderItemId", three}, {"qty", 1}}),
            "INVARIANT line discount of 1100 exceeds the changed line total 1000; remove the "
            "discount first");
  // The modifiers named apply to the new line, so the kept part is still worth 1000 and the
  // refusal is the same.
  EXPECT_EQ(t.refused("item.split", {{"orderItemId", three}, {"qty", 1}, {"modifiers", Json::array()}}),
            "INVARIANT line discount of 1100 exceeds the changed line total 1000; remove the "
            "discount first");
  // A discount equal to what is left is the edge that passes: 1000 does not exceed 1000. The
  // update needs no WHERE, as this till holds a single discount.
  t.exec("UPDATE discounts SET amount_minor = 1000");
  EXPECT_EQ(t.refused("item.split", {{"orderItemId", three}, {"qty", 1}}), "accepted");
  // The discount stays whole on the kept line.
  EXPECT_EQ(t.one("SELECT COUNT(*) FROM discounts WHERE order_item_id = " + support::lit(three)), "1");
}

TEST(ItemSplit, PricesBothPartsNetUnderAnExemptionThatRemovesVat) {
  Splits t;
  const std::string line = t.added_id(LineTill::line(t.order, "burger", 1000, {{"qty", 3}}));
  // The row is set up as an exempted line: charged at rate 0, with its natural 20% remembered so
  // that the VAT inside the 1200 can be worked out.
  t.exec("UPDATE order_items SET unit_price_minor = 1200, vat_bp = 0, vat_bp_natural = 2000 "
         "WHERE id = " + support::lit(line));
  t.exempt(t.order, true);
  const auto events = t.split({{"orderItemId", line}, {"qty", 1}});
  ASSERT_EQ(events.size(), 2u);
  // Two pieces are 2400 gross; divided by 1.2 that is 2000 net and 400 of VAT removed. The single
  // piece below gives 1000 and 200 in the same way.
  EXPECT_EQ(events[0].payload["lineTotalMinor"], 2000);
  EXPECT_EQ(events[0].payload["vatRemovedMinor"], 400);
  EXPECT_EQ(events[1].payload["lineTotalMinor"], 1000);
  EXPECT_EQ(events[1].payload["vatRemovedMinor"], 200);
  // Both rates travel to the new line, the one charged and the one it would have had.
  EXPECT_EQ(events[1].payload["vatBp"], 0);
  EXPECT_EQ(events[1].payload["vatBpNatural"], 2000);
}

TEST(ItemSplit, CopiesStockAndKeepsAPackagedItemOutOfTheKitchen) {
  Splits t;
  t.exec("INSERT INTO stock_units (id) VALUES ('item:main:cola')");
  const std::string cola = t.added_id(LineTill::line(t.order, "cola", 300, {{"qty", 4}, {"toGo", true}}));
  // A stored modifier whose components do not read and whose kind is empty.
  t.exec("INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, modifier_id, "
         "name, price_delta_minor, kind, stock_components, created_at) VALUES ('m-old', " +
         support::lit(cola) + ", 'g', 'ice', 'Ice', 0, '', 'not json', 't')");
  const Json added = t.split({{"orderItemId", cola}, {"qty", 1}}).at(1).payload;
  EXPECT_EQ(added["noKitchen"], true);
  EXPECT_EQ(added["toGo"], true);
  // 1000 thousandths is one whole cola per piece, so the figure does not depend on how many were
  // split off.
  EXPECT_EQ(added["stockComponents"], Json::parse(R"([{"unit":"item:main:cola","perMilli":1000}])"));
  ASSERT_EQ(added["modifiers"].size(), 1u);
  // What cannot be copied is left out of the event, and the split still goes through.
  EXPECT_FALSE(added["modifiers"][0].contains("kind"));
  EXPECT_FALSE(added["modifiers"][0].contains("stockComponents"));
  // The row's status agrees with the event's noKitchen; an ordinary split line starts as pending.
  EXPECT_EQ(t.one("SELECT status FROM order_items WHERE id = " +
                  support::lit(added["orderItemId"].get<std::string>())),
            "no_kitchen");
}

}  // namespace split_test
