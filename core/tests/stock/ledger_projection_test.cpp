// What the inventory events leave in the stock tables, applied live and through a rebuild.
#include <gtest/gtest.h>

#include "projection/rebuild.hpp"
#include "projection/stock_ledger.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace corvanto::stock {
namespace {

using support::Json;
using Rows = std::vector<std::vector<std::string>>;

// Writes events straight to the log, past the command handlers. That allows events a handler would
// refuse, such as an adjustment of an uncounted unit, which the projection must still be able to
// apply.
struct Ledger : ::testing::Test {
  support::Venue venue;
  // Declared after the venue it comes from and before the log that uses it; members are
  // initialised in this order.
  SQLite::Database& conn = venue.conn();
  support::LiveLog log{conn};

  // Gives "no row" for a missing unit and "NULL" for an empty column, so the two cannot be mixed
  // up.
  std::string unit(const std::string& id, const std::string& columns) {
    auto got = support::rows(conn, "SELECT " + columns + " FROM stock_units WHERE id = '" + id + "'");
    return got.empty() ? "no row" : fmt::format("{}", fmt::join(got[0], "|"));
  }
  std::string movement(const std::string& id, const std::string& columns) {
    auto got =
        support::rows(conn, "SELECT " + columns + " FROM stock_movements WHERE id = '" + id + "'");
    return got.empty() ? "no row" : fmt::format("{}", fmt::join(got[0], "|"));
  }
  // Creates a custom unit whose name equals its id, with no on-hand and no cost.
  void track(const std::string& id) {
    log.add("inventory.tracked", {{"stockUnitId", id}, {"name", id}, {"trackedByStaffId", "s"}});
  }
  // Stores a one-line stocktake. held is what is set aside in the kitchen; left out, the line
  // carries no heldMilli at all.
  void count(const std::string& id, std::int64_t qty, std::optional<std::int64_t> held = {}) {
    // The log's sequence number is part of the movement id, so counting the same unit twice gives
    // two different movements.
    Json line = {{"movementId", "c-" + id + std::to_string(log.seq)}, {"stockUnitId", id},
                 {"qtyMilli", qty}};
    if (held) line["heldMilli"] = *held;
    log.add("inventory.counted", {{"countId", "c"}, {"lines", {line}}, {"countedByStaffId", "s"}});
  }
  // Takes minor units; the projection stores thousandths of them.
  void set_cost(const std::string& id, std::int64_t minor) {
    log.add("costing.unit_cost_set", {{"stockUnitId", id}, {"unitCostMinor", minor},
                                      {"setByStaffId", "s"}});
  }
  // Stores a one-line delivery. The policy travels in the event itself, and a null pointer leaves
  // it out.
  void receive(const std::string& receive_id, Json line, const char* policy = "average") {
    Json payload = {{"receiveId", receive_id}, {"lines", {line}}, {"receivedByStaffId", "s"}};
    if (policy) payload["costingPolicy"] = policy;
    log.add("inventory.received", payload);
  }
};

// Tests the two cost functions alone, without a database. The first finds what one unit of a
// delivery costs, in thousandths of a minor unit, and the second merges that with the cost already
// held.
TEST(StockCost, IncomingAndBlendedCosts) {
  using records::InventoryReceivedLine;
  // A pack of 6 units costs 1000 minor units: 1000 × 1000 ÷ 6 = 166666.67 thousandths, rounded to
  // 166667.
  InventoryReceivedLine pack{.pack_milli = 6000, .pack_cost_minor = 1000};
  EXPECT_EQ(incoming_cost(pack), 166667);
  // 180 minor units are 180000 thousandths.
  InventoryReceivedLine typed{.unit_cost_minor = 180};
  EXPECT_EQ(incoming_cost(typed), 180000);
  // With neither a pack cost nor a unit cost the answer is "unknown", not 0, so a delivery cannot
  // pull the average down by accident.
  EXPECT_EQ(incoming_cost(InventoryReceivedLine{}), std::nullopt);

  struct Case {
    std::optional<std::int64_t> on_hand, cost;
    std::int64_t arriving, incoming;
    std::optional<std::string> policy;
    std::int64_t expect;
  };
  const std::string avg = "average";
  // The first case is (2000 × 150000 + 1000 × 180000) ÷ 3000 = 160000. An average needs the
  // policy, a positive on-hand and a known cost. In the cases missing one of these the incoming
  // cost is taken as it is; with an on-hand of −500 a weighted mean would have no meaning.
  const Case cases[] = {
      {2000, 150000, 1000, 180000, avg, 160000},
      {1000, 100000, 1000, 100001, avg, 100001},  // 100000.5 rounds up
      {2000, 150000, 1000, 180000, "last", 180000},
      {2000, 150000, 1000, 180000, std::nullopt, 180000},
      {std::nullopt, 150000, 1000, 180000, avg, 180000},
      {0, 150000, 1000, 180000, avg, 180000},
      {-500, 150000, 1000, 180000, avg, 180000},
      {2000, std::nullopt, 1000, 180000, avg, 180000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(blended_cost(c.on_hand, c.cost, c.arriving, c.incoming, c.policy), c.expect)
        << c.on_hand.value_or(-1) << " " << c.policy.value_or("-");
}

// Runs the averaging case from above through real events, so the stored on-hand and cost feed the
// calculation.
TEST_F(Ledger, AverageCostOfADelivery) {
  track("a");
  // The average needs a known on-hand, hence the count before the cost and the delivery.
  count("a", 2000);
  set_cost("a", 150);
  receive("r1", {{"movementId", "m1"}, {"stockUnitId", "a"}, {"qtyMilli", 1000},
                 {"unitCostMinor", 180}});
  // The new on-hand is 2000 + 1000, the cost is the weighted mean, and its source changes from
  // typed to receive.
  EXPECT_EQ(unit("a", "on_hand_milli, cost_milli, cost_source"), "3000|160000|receive");
  // The movement keeps the delivery's own price of 180 minor units, not the blended one.
  EXPECT_EQ(movement("m1", "kind, delta_milli, unit_cost_minor, receive_id"), "receive|1000|180|r1");
}

// No track event comes first. The delivery line carries brand, item and name, and the unit's row
// is made from them.
TEST_F(Ledger, ADeliveryWithoutACostAddsOnlyItsQuantityAndCreatesItsUnit) {
  receive("r1", {{"movementId", "m1"}, {"stockUnitId", "item:b1:42"}, {"brand", "b1"},
                 {"catalogItemId", "42"}, {"name", "Cola"}, {"qtyMilli", 4000}});
  EXPECT_EQ(unit("item:b1:42", "brand, catalog_item_id, name, on_hand_milli, cost_milli"),
            "b1|42|Cola|4000|NULL");
  // Reversing a delivery to a never-counted unit leaves it at 0, not unknown, and marks the
  // purchase receipt booked as that delivery.
  conn.exec("INSERT INTO purchase_orders VALUES ('po', '{}', 'x')");
  // The receipt shares its receive id with the delivery, and that is how the reversal finds it.
  conn.exec("INSERT INTO purchase_receipts (receive_id, purchase_order_id, document, received_at, "
            "business_date) VALUES ('r1', 'po', '{}', 'x', '2025-03-01')");
  // The event states the reversed quantity as a positive number; the projection turns the sign.
  log.add("inventory.receive_reversed",
          {{"receiveId", "r1"}, {"lines", {{{"movementId", "v1"}, {"reversedMovementId", "m1"},
                                            {"stockUnitId", "item:b1:42"}, {"qtyMilli", 4000}}}},
           {"reference", "DN-1"}, {"reversedByStaffId", "s"}});
  EXPECT_EQ(unit("item:b1:42", "on_hand_milli"), "0");
  // The original movement stays in the ledger with a mark, and the reversal is a movement of its
  // own.
  EXPECT_EQ(movement("m1", "reversed"), "1");
  EXPECT_EQ(movement("v1", "kind, delta_milli, reference, receive_id"), "reverse|-4000|DN-1|r1");
  EXPECT_EQ(support::one(conn, "SELECT reversed FROM purchase_receipts"), "1");
}

// A count covers the shelf, while stock set aside in the kitchen still belongs to the on-hand, so
// it is added to the counted amount.
TEST_F(Ledger, ACountKeepsWhatTheKitchenHoldsAndTakesItsDeltaFromTheStoredOnHand) {
  track("a");
  count("a", 1000);
  EXPECT_EQ(support::one(conn, "SELECT delta_milli FROM stock_movements WHERE kind = 'count'"),
            "NULL");  // the first count of a never-counted unit
  // Brings the on-hand from 1000 to 5000, so that the stored figure differs from the previousMilli
  // sent next.
  log.add("inventory.adjusted", {{"adjustmentId", "j"}, {"stockUnitId", "a"},
                                 {"deltaMilli", 4000}, {"reason", "correction"},
                                 {"adjustedByStaffId", "s"}});
  // The new on-hand is 3000 counted + 1000 held = 4000. The delta is 4000 − 5000 = −1000, taken
  // from the row; the payload's previousMilli of 999 plays no part.
  log.add("inventory.counted",
          {{"countId", "c2"},
           {"lines", {{{"movementId", "c2"}, {"stockUnitId", "a"}, {"qtyMilli", 3000},
                       {"previousMilli", 999}, {"heldMilli", 1000}}}},
           {"countedByStaffId", "s"}});
  EXPECT_EQ(unit("a", "on_hand_milli"), "4000");
  // The movement keeps the counted and held amounts apart, so their sum can be explained later.
  EXPECT_EQ(movement("c2", "delta_milli, counted_milli, held_milli"), "-1000|3000|1000");
}

// Nothing can be subtracted from a figure nobody knows. Treating NULL as 0 here would invent a
// stock of −500.
TEST_F(Ledger, ARelativeChangeLeavesAnUnknownOnHandUnknown) {
  track("a");
  log.add("inventory.adjusted", {{"adjustmentId", "j"}, {"stockUnitId", "a"},
                                 {"deltaMilli", -500}, {"reason", "waste"}, {"note", "spilt"},
                                 {"adjustedByStaffId", "s"}});
  EXPECT_EQ(unit("a", "on_hand_milli"), "NULL");
  // The movement is recorded all the same, under the adjustment's own id.
  EXPECT_EQ(movement("j", "kind, delta_milli, reason, note, staff_id"), "adjust|-500|waste|spilt|s");
}

// Stored events are not rewritten, so the conversion has to happen on each reading. Both paths are
// tested, since a rebuild that skipped it would give other rows than the live projection.
TEST_F(Ledger, AnOldWholeUnitPayloadIsReadInThousandthsLiveAndOnRebuild) {
  track("a");
  count("a", 5000);
  // next builds the event without storing it; store then returns a result that can be tested,
  // which the failing event below needs.
  auto old = log.next("inventory.adjusted", {{"adjustmentId", "j"}, {"stockUnitId", "a"},
                                             {"delta", -2}, {"reason", "theft"},
                                             {"adjustedByStaffId", "s"}});
  ASSERT_TRUE(log.store(old));
  // −2 whole units are −2000 thousandths: 5000 − 2000 = 3000.
  EXPECT_EQ(unit("a", "on_hand_milli"), "3000");
  EXPECT_EQ(movement("j", "delta_milli"), "-2000");
  // Taken before the rebuild, to compare every projected row and not just this unit.
  const auto live = support::projected_rows(conn);
  ASSERT_TRUE(projection::rebuild(conn));
  EXPECT_EQ(support::projected_rows(conn), live);

  // A fractional old quantity is dropped and the event does not read.
  auto bad = log.next("inventory.received",
                      {{"receiveId", "r"}, {"lines", {{{"movementId", "m"}, {"stockUnitId", "a"},
                                                        {"qty", 1.5}}}},
                       {"receivedByStaffId", "s"}});
  // With its quantity dropped the line lacks a required field, so the failure is reported and not
  // replaced by a guess of 0. The error names the event's kind.
  auto stored = log.store(bad);
  ASSERT_FALSE(stored);
  EXPECT_NE(stored.error().display().find("inventory.received"), std::string::npos);
}

// Follows repeated tracking, archiving and two ways back, through a delivery and through a retrack
// event.
TEST_F(Ledger, TrackingTwiceChangesNothingAndUntrackingClearsTheReservation) {
  track("a");
  // updated_at is included, so a second tracking may not even touch the time stamp.
  const auto before = unit("a", "name, updated_at");
  log.add("inventory.tracked", {{"stockUnitId", "a"}, {"name", "other"}, {"trackedByStaffId", "s"}});
  EXPECT_EQ(unit("a", "name, updated_at"), before);

  // Set directly, to have a reservation for the archiving to clear.
  conn.exec("UPDATE stock_units SET reserved_milli = 700 WHERE id = 'a'");
  auto untracked = log.add("inventory.untracked", {{"stockUnitId", "a"}, {"untrackedByStaffId", "s"}});
  // The archive time is the event's own time, not the clock at projection, so a rebuild gives the
  // same value.
  EXPECT_EQ(unit("a", "archived_at, reserved_milli"), untracked.created_at + "|0");
  // A delivery brings an archived unit back and keeps its name.
  receive("r", {{"movementId", "m"}, {"stockUnitId", "a"}, {"name", "new"}, {"qtyMilli", 1}});
  EXPECT_EQ(unit("a", "archived_at, name"), "NULL|a");
  log.add("inventory.untracked", {{"stockUnitId", "a"}, {"untrackedByStaffId", "s"}});
  log.add("inventory.retracked", {{"stockUnitId", "a"}, {"retrackedByStaffId", "s"}});
  EXPECT_EQ(unit("a", "archived_at"), "NULL");
}

// In a unit update an empty or zero value means "clear". A key that is absent leaves its column
// alone.
TEST_F(Ledger, UnitSettingsClearAndAnEmptyRecipeClearsItsYieldAndModeFirst) {
  track("a");
  auto typed = log.add("costing.unit_cost_set",
                       {{"stockUnitId", "a"}, {"unitCostMinor", 250}, {"setByStaffId", "s"}});
  EXPECT_EQ(unit("a", "cost_milli, cost_source"), "250000|typed");
  // Typing a cost does not move updated_at, unlike a change that would set it to the event's time.
  EXPECT_NE(unit("a", "updated_at"), typed.created_at);

  // The component uses the older whole-unit form, "per": 2, and is stored as perMilli 2000. No
  // mode is sent with the recipe, so it becomes stocked. A parMilli of 0 is stored as NULL.
  log.add("inventory.unit_updated",
          {{"stockUnitId", "a"}, {"location", "cellar"}, {"packMilli", 6000},
           {"components", {{{"unit", "b"}, {"per", 2}}}}, {"yieldMilli", 3000},
           {"reorderMilli", 1000}, {"parMilli", 0}, {"packCode", "P1"},
           {"updatedByStaffId", "s"}});
  EXPECT_EQ(unit("a", "location, pack_milli, components, yield_milli, mode, reorder_milli, "
                      "par_milli, pack_code"),
            R"(cellar|6000|[{"unit":"b","perMilli":2000}]|3000|stocked|1000|NULL|P1)");

  // The empty list wipes components, yield and mode. The event's own mode is applied after that;
  // in the opposite order "expanded" would be lost.
  log.add("inventory.unit_updated",
          {{"stockUnitId", "a"}, {"name", ""}, {"packMilli", 0}, {"components", Json::array()},
           {"mode", "expanded"}, {"updatedByStaffId", "s"}});
  EXPECT_EQ(unit("a", "name, pack_milli, components, yield_milli, mode"), "NULL|NULL|NULL|NULL|expanded");
}

// Follows a batch into the ledger and back out again, then checks that a rebuild reaches the same
// rows.
TEST_F(Ledger, ABatchAndItsReversal) {
  // Tomato and oil are counted next; the sauce is not, so its on-hand starts unknown.
  for (const char* id : {"sauce", "tomato", "oil"}) track(id);
  count("tomato", 5000);
  count("oil", 1000);
  log.add("inventory.made",
          {{"makeId", "k1"}, {"stockUnitId", "sauce"}, {"madeMilli", 2000},
           {"madeMovementId", "mk"},
           {"lines", {{{"movementId", "l1"}, {"stockUnitId", "tomato"}, {"qtyMilli", 3000}},
                      {{"movementId", "l2"}, {"stockUnitId", "oil"}, {"qtyMilli", 100}}}},
           {"lot", "L7"}, {"unitCostMilli", 12500}, {"costingPolicy", "average"},
           {"madeByStaffId", "s"}});
  // A batch turns an unknown on-hand into the amount made, where an adjustment would leave it
  // unknown. With no earlier cost to average against, the batch's cost is taken as it is.
  EXPECT_EQ(unit("sauce", "on_hand_milli, cost_milli, cost_source"), "2000|12500|made");
  // 5000 − 3000 = 2000.
  EXPECT_EQ(unit("tomato", "on_hand_milli"), "2000");
  // 12500 thousandths are 12.5 minor units, and the movement rounds this up to 13. The unit's row
  // keeps the finer figure.
  EXPECT_EQ(movement("mk", "kind, delta_milli, lot, unit_cost_minor, make_id"), "made|2000|L7|13|k1");
  // A consumed component's movement names the unit it went into as its reference.
  EXPECT_EQ(movement("l2", "kind, delta_milli, reference, make_id"), "made_into|-100|sauce|k1");

  // The reversal repeats the quantities as positive numbers. What was made is taken out, and the
  // components are put back.
  log.add("inventory.make_reversed",
          {{"makeId", "k1"}, {"stockUnitId", "sauce"}, {"madeMilli", 2000},
           {"reversalMovementId", "um"},
           {"lines", {{{"movementId", "u1"}, {"stockUnitId", "tomato"}, {"qtyMilli", 3000}},
                      {{"movementId", "u2"}, {"stockUnitId", "oil"}, {"qtyMilli", 100}}}},
           {"note", "burnt"}, {"reversedByStaffId", "s"}});
  // The stock goes back to 0, but the cost the batch brought stays.
  EXPECT_EQ(unit("sauce", "on_hand_milli, cost_milli"), "0|12500");
  EXPECT_EQ(unit("tomato", "on_hand_milli"), "5000");
  // The inner query sorts the ids so that the joined text is stable. The three original movements
  // are marked, the reversal's own are not.
  EXPECT_EQ(support::one(conn, "SELECT group_concat(id) FROM (SELECT id FROM stock_movements "
                               "WHERE reversed = 1 ORDER BY id)"),
            "l1,l2,mk");
  EXPECT_EQ(movement("um", "kind, delta_milli, note"), "unmade|-2000|burnt");
  // The component comes back as +3000, with the sauce as reference again.
  EXPECT_EQ(movement("u1", "kind, delta_milli, reference"), "unmade_into|3000|sauce");

  // 12499 thousandths round down to 12 minor units on the movement.
  log.add("inventory.made", {{"makeId", "k2"}, {"stockUnitId", "sauce"}, {"madeMilli", 1},
                             {"madeMovementId", "mk2"}, {"lines", Json::array()},
                             {"unitCostMilli", 12499}, {"madeByStaffId", "s"}});
  EXPECT_EQ(movement("mk2", "unit_cost_minor"), "12");

  // The rebuild replays everything above, the reversal marks included, and must end with identical
  // rows.
  const auto live = support::projected_rows(conn);
  ASSERT_TRUE(projection::rebuild(conn));
  EXPECT_EQ(support::projected_rows(conn), live);
}

}  // namespace
}  // namespace corvanto::stock
