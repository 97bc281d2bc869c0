// Deliveries, their reversal and stocktakes through the engine.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::Json;

// Each test gets its own venue with stock switched on, average costing and a manager. Item 1 of
// brand b1 is tracked from the start as unit "item:b1:1", with nothing on hand.
struct Deliveries : ::testing::Test {
  support::Venue venue;
  // Borrowed from the venue, which is a member too and so lives as long as the pointer. It is null
  // until SetUp has started the engine.
  engine::Engine* engine = nullptr;
  int next_id = 0;

  void SetUp() override {
    venue.store("inventory.enabled", "true");
    venue.store("costing.policy", "average");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    engine = &venue.start_engine();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its stock
    // unit.
    ASSERT_TRUE(send("inventory.track", {{"brand", "b1"}, {"catalogItemId", "1"}}));
  }

  // Every command gets a new id and an engine time one second after the last, so resending a
  // payload is a new command, not a repeat of the old one. The command's own timestamp stays
  // fixed.
  engine::Result<engine::Handled> send(std::string kind, Json payload) {
    venue.clock.advance(std::chrono::seconds(1));
    return engine->handle_from(records::Command{"c-" + std::to_string(++next_id), std::move(kind),
                                                "till-1", "mgr", "2026-01-01T00:00:00.000Z",
                                                std::move(payload)},
                               std::nullopt);
  }
  // Turns the outcome into text, "ok" or the displayed error, so accepted and refused commands fit
  // in one table.
  std::string refusal(std::string kind, Json payload) {
    auto got = send(std::move(kind), std::move(payload));
    return got ? "ok" : got.error().display();
  }
  Json received(Json line) {
    auto got = send("inventory.receive", {{"lines", {line}}, {"reference", "DN-1"}});
    // EXPECT is used because ASSERT cannot return from a function with a result. After a failure
    // the caller gets an empty Json.
    EXPECT_TRUE(got) << got.error().display();
    return got ? got->events.at(0).payload : Json{};
  }
};

TEST_F(Deliveries, EachLineIsCheckedInOrder) {
  const Json unit = "item:b1:1";
  struct Case {
    Json line;
    std::string expect;
  };
  // The cases run in order against one unit, and the last two depend on it. The delivery of
  // 9007199254740991 fits only if the refused lines left nothing on hand; one more thousandth then
  // passes the limit. For the amount limit, 1000.001 pieces at 9007199254740 come to about
  // 9007208261939255, also above 9007199254740991. In the pack case, 1000 for six pieces is 166.67
  // each, rounded to 167, so 168 is refused.
  const Case cases[] = {
      {{{"stockUnitId", unit}, {"qtyMilli", 0}}, "Invariant: received qty must be positive"},
      {{{"stockUnitId", unit}, {"qtyMilli", 1}, {"unitCostMinor", -1}},
       "Invariant: a unit cost cannot be negative"},
      {{{"stockUnitId", unit}, {"qtyMilli", 1000001}, {"unitCostMinor", 9007199254740}},
       "Invariant: purchase amount exceeds the supported range"},
      {{{"stockUnitId", "nope"}, {"qtyMilli", 1}}, "Invariant: no such stock unit: nope"},
      {{{"qtyMilli", 1}}, "Invariant: a line needs a stock unit or a catalog item"},
      {{{"stockUnitId", unit}, {"qtyMilli", 1500}, {"serials", {"a"}}},
       "Invariant: a serialled line is counted in whole pieces"},
      {{{"stockUnitId", unit}, {"qtyMilli", 2000}, {"serials", {"a", "b", "c"}}},
       "Invariant: more serials than pieces"},
      {{{"stockUnitId", unit}, {"qtyMilli", 1000}, {"packCostMinor", 5}},
       "Invariant: a pack cost needs the pack size it was paid for"},
      {{{"stockUnitId", unit}, {"qtyMilli", 1500}, {"packMilli", 1000}},
       "Invariant: a line in packs is a whole number of packs"},
      {{{"stockUnitId", unit}, {"qtyMilli", 6000}, {"packMilli", 6000}, {"packCostMinor", 1000},
        {"unitCostMinor", 168}},
       "Invariant: the unit cost 168 is not the pack cost's share 167"},
      {{{"stockUnitId", unit}, {"qtyMilli", 9007199254740992 - 1}},
       "ok"},
      {{{"stockUnitId", unit}, {"qtyMilli", 1}}, "Invariant: stock quantity exceeds the supported range"},
  };
  EXPECT_EQ(refusal("inventory.receive", {{"lines", Json::array()}}),
            "Invariant: a delivery needs at least one line");
  for (const auto& c : cases)
    EXPECT_EQ(refusal("inventory.receive", {{"lines", {c.line}}}), c.expect) << c.line;
}

TEST_F(Deliveries, APackCostGivesTheUnitCostAndAReversalTakesTheDeliveryBackOnce) {
  // Four pieces for 2 cost 0.5 each. The event rounds that to a whole unit cost of 1, while the
  // stock row keeps the exact 500 thousandths, so the average does not inherit the rounding.
  auto pack = received({{"stockUnitId", "item:b1:1"}, {"qtyMilli", 4000}, {"packMilli", 4000},
                        {"packCostMinor", 2}});
  EXPECT_EQ(pack["lines"][0]["unitCostMinor"], 1);
  EXPECT_EQ(pack["costingPolicy"], "average");
  EXPECT_EQ(venue.one("SELECT on_hand_milli || '|' || cost_milli FROM stock_units"), "4000|500");

  // A catalog item that is not tracked yet is brought into stock by its delivery.
  auto fresh = received({{"brand", "b1"}, {"catalogItemId", "9"}, {"qtyMilli", 2000}});
  EXPECT_EQ(fresh["lines"][0]["stockUnitId"], "item:b1:9");

  const Json back = {{"receiveId", pack["receiveId"]}, {"note", "  wrong box "}};
  // The reversal names only the delivery; the reference and the lines in its event come from the
  // delivery itself. The note is trimmed.
  auto reversed = send("inventory.unreceive", back);
  ASSERT_TRUE(reversed) << reversed.error().display();
  const auto& payload = reversed->events[0].payload;
  EXPECT_EQ(payload["note"], "wrong box");
  EXPECT_EQ(payload["reference"], "DN-1");
  EXPECT_EQ(payload["lines"][0]["qtyMilli"], 4000);
  EXPECT_EQ(venue.one("SELECT on_hand_milli FROM stock_units WHERE id = 'item:b1:1'"), "0");
  // send gives this command a new id, so the refusal comes from the state of the delivery and not
  // from a repeated command.
  EXPECT_EQ(refusal("inventory.unreceive", back), "Invariant: this delivery was already reversed");
  EXPECT_EQ(refusal("inventory.unreceive", {{"receiveId", "nothing"}}),
            "Invariant: no such delivery");

  // A count after the delivery stops its reversal.
  ASSERT_TRUE(send("inventory.count",
                   {{"lines", {{{"brand", "b1"}, {"catalogItemId", "9"}, {"qtyMilli", 1500}}}}}));
  EXPECT_EQ(refusal("inventory.unreceive", {{"receiveId", fresh["receiveId"]}}),
            "Invariant: a stocktake has counted this since the delivery — correct the count "
            "instead of reversing the delivery");
}

TEST_F(Deliveries, ACountCarriesTheQuantityItFoundBefore) {
  EXPECT_EQ(refusal("inventory.count", {{"lines", Json::array()}}),
            "Invariant: a stocktake needs at least one line");
  EXPECT_EQ(refusal("inventory.count", {{"lines", {{{"stockUnitId", "item:b1:1"}, {"qtyMilli", -1}}}}}),
            "Invariant: a count cannot be negative");
  // One count names the same unit twice. The lines apply in order, so the last one leaves 0 on
  // hand.
  auto first = send("inventory.count",
                    {{"lines", {{{"stockUnitId", "item:b1:1"}, {"qtyMilli", 4000}},
                                {{"stockUnitId", "item:b1:1"}, {"qtyMilli", 0}}}}});
  ASSERT_TRUE(first) << first.error().display();
  const auto& lines = first->events[0].payload["lines"];
  // Nothing was received or counted before, so the key is absent rather than 0. The second count
  // below does report 0, which keeps "no earlier figure" apart from "counted as none".
  EXPECT_FALSE(lines[0].contains("previousMilli"));
  EXPECT_FALSE(lines[1].contains("previousMilli"));  // both read before the count
  // No order has a line using this unit, so the held quantity is left out too.
  EXPECT_FALSE(lines[0].contains("heldMilli"));
  EXPECT_EQ(venue.one("SELECT on_hand_milli FROM stock_units"), "0");
  auto second = send("inventory.count", {{"lines", {{{"stockUnitId", "item:b1:1"}, {"qtyMilli", 2000}}}}});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->events[0].payload["lines"][0]["previousMilli"], 0);
}

TEST_F(Deliveries, ACountKeepsWhatFiredLinesOfOpenOrdersHold) {
  support::add_order(venue, "open");
  support::add_order(venue, "closed", "pos", "closed");
  // Gives the line a recipe that takes 250 thousandths of the tracked unit per piece. The doubled
  // braces are how fmt writes a literal brace.
  const auto line = [&](const char* id, const char* order, const char* status, int qty) {
    support::add_line(venue, id, order);
    venue.exec(fmt::format("UPDATE order_items SET status = '{}', qty = {}, stock_components = "
                           "'[{{\"unit\":\"item:b1:1\",\"perMilli\":250}}]' WHERE id = '{}'",
                           status, qty, id));
  };
  line("fired", "open", "fired", 6);    // 6 × 250 = 1500 held
  line("waiting", "open", "pending", 4);  // not made yet: on the shelf
  line("done", "closed", "fired", 8);   // its order has taken it off already
  auto counted = send("inventory.count", {{"lines", {{{"stockUnitId", "item:b1:1"}, {"qtyMilli", 2000}}}}});
  ASSERT_TRUE(counted) << counted.error().display();
  // Only the fired line of the open order is held. The pending line would add 4 × 250 = 1000 and
  // the closed order 8 × 250 = 2000, so counting either by mistake changes this figure.
  EXPECT_EQ(counted->events[0].payload["lines"][0]["heldMilli"], 1500);
  // The shelf count of 2000 plus the 1500 held gives 3500. The fired pieces have left the shelf,
  // but their open order has not taken them off the stock yet, so storing 2000 would deduct them
  // twice.
  EXPECT_EQ(venue.one("SELECT on_hand_milli FROM stock_units"), "3500");
}

}  // namespace
}  // namespace corvanto
