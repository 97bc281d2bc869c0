// Changing an order's type in place: the channel rules, charges added and dropped (a guarded one
// needs approval), the to-go VAT restamps, the receipt rule for closed orders and the preview's
// view of it, the courier refusal and the terminal actors.
#include <gtest/gtest.h>

#include "engine/split/split.hpp"
#include "splits/split_floor.hpp"
#include "support/refusal.hpp"

namespace type_change_test {

using corvanto::records::Channel;
using corvanto::records::Json;
using corvanto::records::OrderKind;
using corvanto::split_floor::charge;
using corvanto::split_floor::SplitFloor;
using corvanto::support::refusal_of;
using corvanto::support::Rows;
namespace split = corvanto::engine::split;

// Soup is 10 % eaten in and 5 % to go; bread is 10 % either way. Dine-in orders pay a guarded
// service charge of 200, take-away orders a bag of 20; deliveries pay nothing extra.
struct Counter : SplitFloor {
  // The rates, the menu and the charges are stored before a test lays its first order, so they are
  // in place when a change of type is planned. A test that stores "charges" again, as the guest
  // cover cases do, replaces both of these: its orders then gain neither the service nor the bag.
  Counter() {
    store_soup_and_bread();
    store("charges", R"([{"id": "svc", "label": "Service", "basis": "fixed_per_order",
                          "amountMinor": 200, "channels": ["dine_in"],
                          "removalRequiresApproval": true},
                         {"id": "bag", "label": "Bag", "basis": "fixed_per_order",
                          "amountMinor": 20, "channels": ["takeaway"],
                          "removalRequiresApproval": false}])");
  }
  // The service as an order carries it. A laid order gets no configured charges by itself, so a
  // test that wants the service on its order has to hand it over. The id has to stay "svc", the
  // configured one, because the test of dropped charges looks for that id, and the guard flag is
  // what makes dropping it need approval.
  Json svc_charge() {
    return charge("svc", "fixed_per_order", 200, {{"removalRequiresApproval", true}});
  }
  // Goes through the real dispatcher and hands back the result unasserted, so that a test can look
  // at an acceptance or a refusal. `extra` is merged last and may add to or override the two keys
  // set here: "prices" set to "reprice" asks for the new list's prices, "approval" carries the
  // approver.
  auto change(const std::string& order, const char* type, Json extra = Json::object(),
              const std::string& actor = "ana") {
    Json p = {{"orderId", order}, {"orderType", type}};
    p.update(extra);
    return send("order.change_type", p, actor);
  }
};

// A channel equal to the old kind's own moves along with the kind, so dine_in becomes takeaway.
// One that is not the kind's own stays: an order at the bar remains at the bar, and a take-away
// order on the delivery channel keeps delivery even when it becomes dine-in.
TEST(TypeChange, ChannelFollowsTheKindOnlyWhereItWasTheKindsOwn) {
  EXPECT_EQ(split::next_channel(OrderKind::dine_in, "dine_in", OrderKind::take_away),
            Channel::takeaway);
  EXPECT_EQ(split::next_channel(OrderKind::dine_in, "bar", OrderKind::take_away),
            Channel::bar);
  EXPECT_EQ(split::next_channel(OrderKind::take_away, "delivery", OrderKind::dine_in),
            Channel::delivery);
  // "rooftop" is no known channel, so there is nothing to keep and the new kind's own channel is
  // used.
  EXPECT_EQ(split::next_channel(OrderKind::dine_in, "rooftop", OrderKind::delivery),
            Channel::delivery);
  // The kind is spelled take_away and the channel takeaway. Mixing them up must fail to parse
  // rather than pass for the kind.
  EXPECT_EQ(split::parse_kind("takeaway"), std::nullopt);
}

// One order takes both attempts: the refused change leaves it dine-in with its service still on,
// so the same command can be sent again with an approval. The three lines cover a dish with a
// to-go rate, one without, and one that is not on the menu.
TEST(TypeChange, ToTakeAwayRestampsLinesSwapsChargesAndDroppingTheGuardedOneNeedsApproval) {
  Counter c;
  c.lay_order("o", Json::array({c.svc_charge()}), 2, {{"tableId", "T1"}});
  c.lay_line("o", "L1", 1, 500);
  c.lay_line("o", "L2", 1, 300, {{"catalogItemId", "bread"}});
  // "retired" is not in the stored menu, so no rate can be looked up for it and the line has to
  // fall back on the 1000 it was laid with.
  c.lay_line("o", "L3", 1, 400, {{"catalogItemId", "retired"}});
  auto refused = refusal_of(c.change("o", "take_away"));
  EXPECT_EQ(refused.code, corvanto::records::RejectionCode::ApprovalRequired);
  EXPECT_EQ(refused.message, "dropping a charge requires approval");

  auto changed = c.change("o", "take_away",
                          {{"approval", corvanto::orders_till::approval("mia", corvanto::orders_till::kMiaPin)}});
  ASSERT_TRUE(changed) << changed.error().display();
  const auto& p = changed->events.at(0).payload;
  EXPECT_EQ(p["from"], "dine_in");
  EXPECT_EQ(p["to"], "take_away");
  EXPECT_EQ(p["channel"], "takeaway");
  EXPECT_EQ(p["chargesDropped"], Json::array({"svc"}));
  EXPECT_EQ(p["chargesAdded"].size(), 1u);
  EXPECT_EQ(p["chargesAdded"][0]["chargeId"], "bag");
  EXPECT_EQ(p["approvedByStaffId"], "mia");
  EXPECT_EQ(p["repriced"], false);
  // The payload has no table because the order is leaving one. The order row read below shows the
  // effect: table_id becomes NULL, while the guest count of 2 stays.
  EXPECT_FALSE(p.contains("tableId"));
  // Bread keeps its rate; the retired item keeps its stored rate and only goes to go.
  EXPECT_EQ(p["lines"], (Json::array({{{"orderItemId", "L1"}, {"toGo", true}, {"vatBp", 500}, {"vatBpNatural", nullptr}},
                                      {{"orderItemId", "L2"}, {"toGo", true}, {"vatBp", 1000}, {"vatBpNatural", nullptr}},
                                      {{"orderItemId", "L3"}, {"toGo", true}, {"vatBp", 1000}, {"vatBpNatural", nullptr}}})));
  EXPECT_EQ(c.rows("SELECT order_type, channel, table_id, guest_count FROM orders WHERE id = 'o'"),
            (Rows{{"take_away", "takeaway", "NULL", "2"}}));
  EXPECT_EQ(c.rows("SELECT charge_id FROM order_charges WHERE order_id = 'o'"), (Rows{{"bag"}}));
  // The rows have to agree with the payload above: soup goes from 1000 to its to-go rate of 500,
  // while bread, whose to-go rate is null, and the retired item stay at 1000. The flag is set on
  // all three.
  EXPECT_EQ(c.rows("SELECT id, to_go, vat_bp FROM order_items ORDER BY id"),
            (Rows{{"L1", "1", "500"}, {"L2", "1", "1000"}, {"L3", "1", "1000"}}));
}

// The binding matches on the order type, so the order moves onto the "togo" list only by becoming
// take-away. The preview runs first, while the order is still dine-in, and the change must then
// arrive at the sum it announced.
TEST(TypeChange, RepricingFollowsTheNewContextsListAndThePreviewShowsIt) {
  Counter c;
  c.store("catalog.priceLists",
          R"({"lists": [{"id": "togo", "currency": null, "prices": {"soup": 450}}]})");
  c.store("pricing.bindings",
          R"({"rules": [{"priceListId": "togo", "when": {"orderType": "take_away"}}]})");
  c.lay_order("o", Json::array());
  c.lay_line("o", "L1", 1, 500);
  auto preview = c.with_conn([&](SQLite::Database& conn) {
    return split::order_type_change_preview(conn, "o", "take_away", c.clock.now());
  });
  ASSERT_TRUE(preview) << preview.error().display();
  // In order: the price list would change, the line comes to 500 at kept prices and to 450 on the
  // new list, and no receipt would change, since the order is open. The bag of 20 that the change
  // brings is not part of either sum.
  EXPECT_EQ(*preview, (split::OrderTypeChangePreview{true, 500, 450, false}));
  // Repricing has to be asked for. Without "prices" the line keeps its 500 even though the "togo"
  // list applies, a case that the discount test below relies on.
  auto changed = c.change("o", "take_away", {{"prices", "reprice"}});
  ASSERT_TRUE(changed) << changed.error().display();
  const auto& p = changed->events.at(0).payload;
  EXPECT_EQ(p["repriced"], true);
  EXPECT_EQ(p["priceListId"], "togo");
  EXPECT_EQ(p["lines"], (Json::array({{{"orderItemId", "L1"}, {"toGo", true}, {"vatBp", 500},
                                       {"vatBpNatural", nullptr}, {"unitPriceMinor", 450},
                                       {"lineTotalMinor", 450}}})));
  EXPECT_EQ(c.rows("SELECT price_list_id, (SELECT line_total_minor FROM order_items) FROM orders"),
            (Rows{{"togo", "450"}}));
}

// Both lines are laid at rate 0 with a natural rate of 1000, and differ in what their price means.
// 500 is the full price with no VAT charged on it. 455 is 500 with 10 % taken out (500 / 1.10 =
// 454.5, rounded); with 5 % taken out it would have been 476, so a restamp alone would leave a
// wrong price.
TEST(TypeChange, AnExemptOrderKeepsItsZeroRateUnlessItsPricesHadTheVatTakenOut) {
  Counter c;
  c.lay_order("kept", Json::array());
  c.lay_line("kept", "K", 1, 500, {{"vatBp", 0}, {"vatBpNatural", 1000}});
  c.lay_order("removed", Json::array());
  c.lay_line("removed", "R", 1, 455, {{"vatBp", 0}, {"vatBpNatural", 1000}});
  // The comparison gives 1 for "removed" and 0 for "kept", so one statement sets up both orders.
  // Being plain SQL it leaves no event, so a rebuild from the log would not bring the exemption
  // back.
  c.exec("UPDATE orders SET vat_exemption_basis = 'diplomatic', vat_exemption_removes_vat = "
         "(id = 'removed')");
  auto kept = c.change("kept", "take_away");
  ASSERT_TRUE(kept) << kept.error().display();
  // The rate charged stays 0 and only the natural rate moves, from 1000 to soup's 500 to go.
  EXPECT_EQ(kept->events.at(0).payload["lines"],
            (Json::array({{{"orderItemId", "K"}, {"toGo", true}, {"vatBp", 0}, {"vatBpNatural", 500}}})));
  EXPECT_EQ(refusal_of(c.change("removed", "take_away")).message,
            "this order is sold without VAT at the rates it was rung at — take the exemption off "
            "first");
}

// Bad table and guest values are dropped, not refused: a name of spaces trims to nothing and a
// count of 0 is not positive, so the second change still goes through and its payload leaves both
// keys out.
TEST(TypeChange, ToDineInTakesATrimmedTableAndAPositiveGuestCount) {
  Counter c;
  c.lay_order("o", Json::array(), {}, {{"orderType", "take_away"}, {"channel", "takeaway"}});
  auto changed = c.change("o", "dine_in", {{"tableId", "  T4 "}, {"guestCount", 2}});
  ASSERT_TRUE(changed) << changed.error().display();
  EXPECT_EQ(changed->events.at(0).payload["tableId"], "T4");
  EXPECT_EQ(c.rows("SELECT table_id, guest_count FROM orders WHERE id = 'o'"), (Rows{{"T4", "2"}}));
  c.lay_order("p", Json::array(), {}, {{"orderType", "take_away"}, {"channel", "takeaway"}});
  auto blank = c.change("p", "dine_in", {{"tableId", "   "}, {"guestCount", 0}});
  ASSERT_TRUE(blank) << blank.error().display();
  EXPECT_FALSE(blank->events.at(0).payload.contains("tableId"));
  EXPECT_FALSE(blank->events.at(0).payload.contains("guestCount"));
}

// What counts is whether the printed receipt would differ. Soup to go falls from 10 % to 5 %, so
// its order is refused; bread is 10 % either way and delivery has no charge of its own, so its
// order may change.
TEST(TypeChange, AClosedOrderChangesOnlyWhileItsReceiptStaysTheSame) {
  Counter c;
  c.lay_order("soup", Json::array());
  c.lay_line("soup", "S", 1, 500);
  c.lay_order("bread", Json::array());
  c.lay_line("bread", "B", 1, 300, {{"catalogItemId", "bread"}});
  // Closes both orders laid so far. They are closed by SQL, with no payment laid, as the rule
  // looks at the status.
  c.exec("UPDATE orders SET status = 'closed'");
  auto preview = [&](const char* order) {
    return c.with_conn([&](SQLite::Database& conn) {
      return split::order_type_change_preview(conn, order, "delivery", c.clock.now());
    });
  };
  auto refused = refusal_of(c.change("soup", "delivery"));
  EXPECT_EQ(refused.message,
            "the receipt would change — refund it and ring the order again as the new type");
  EXPECT_EQ(refused.reason, corvanto::records::RefusalReason::ReceiptWouldChange);
  auto soup = preview("soup");
  ASSERT_TRUE(soup) << soup.error().display();
  EXPECT_TRUE(soup->receipt_would_change);
  // The total is the same 500 before and after, and no price list is involved. The VAT rate alone
  // is enough to change the receipt.
  EXPECT_EQ(soup->items_kept_minor, 500);
  EXPECT_FALSE(soup->price_list_changes);
  // Only the to-go flag changes: the receipt is the same.
  auto bread = preview("bread");
  ASSERT_TRUE(bread);
  EXPECT_FALSE(bread->receipt_would_change);
  ASSERT_TRUE(c.change("bread", "delivery"));
  // A charge with an amount coming onto the receipt is a change too.
  c.lay_order("bag", Json::array());
  // Limited to the new order so that the others keep their state. It has no lines at all, which
  // leaves the bag of 20 as the only thing that could change its receipt.
  c.exec("UPDATE orders SET status = 'closed' WHERE id = 'bag'");
  EXPECT_EQ(refusal_of(c.change("bag", "take_away")).reason,
            corvanto::records::RefusalReason::ReceiptWouldChange);
  // An open order's preview never says so; a missing order fails rather than refuses.
  c.exec("UPDATE orders SET status = 'open' WHERE id = 'soup'");
  EXPECT_FALSE(preview("soup")->receipt_would_change);
  auto missing = c.with_conn([&](SQLite::Database& conn) {
    return split::order_type_change_preview(conn, "nope", "delivery", c.clock.now());
  });
  // The preview reads the database directly and reports a missing order as a plain error, not a
  // rejection. The command sent for a missing order does come back as a refusal, as the last test
  // of this file shows.
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().is_rejected());
}

// A cover of 150 a guest on every channel: a closed take-away order of 1150 of bread and one
// cover comes to 1300, and the guest count a change to dine-in writes would move that total.
TEST(TypeChange, AClosedOrderKeepsItsTypeWhenTheGuestCountWouldMoveItsTotal) {
  struct Case {
    const char* what;
    Json extra;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"eleven guests", {{"guestCount", 11}}, true},
      {"one guest, as the total counted", {{"guestCount", 1}}, false},
      {"no guest count", Json::object(), false},
  };
  // A fresh counter for each case, since an accepted change leaves the order dine-in. The cover is
  // configured for both channels, so it is neither dropped nor added, and bread keeps its rate;
  // the guest count is thus the one thing that can move the total.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Counter c;
    c.store("charges", R"([{"id": "cover", "label": "Cover", "basis": "fixed_per_guest",
                            "amountMinor": 150, "channels": ["dine_in", "takeaway"],
                            "removalRequiresApproval": false}])");
    c.lay_order("o", Json::array({charge("cover", "fixed_per_guest", 150)}), {},
                {{"orderType", "take_away"}, {"channel", "takeaway"}});
    c.lay_line("o", "B", 1, 1150, {{"catalogItemId", "bread"}});
    c.exec("UPDATE orders SET status = 'closed'");
    // Without a guest count the cover counts once: 1150 + 150 = 1300. Writing 11 guests would make
    // it 1150 + 11 × 150 = 2800, and writing 1 leaves it at 1300.
    ASSERT_EQ(c.total_of("o"), 1300);
    auto changed = c.change("o", "dine_in", k.extra);
    if (k.refused) {
      EXPECT_EQ(refusal_of(changed).reason, corvanto::records::RefusalReason::ReceiptWouldChange);
      EXPECT_EQ(c.one("SELECT order_type FROM orders"), "take_away");
    } else {
      EXPECT_TRUE(changed) << changed.error().display();
    }
    // Holds for refused and accepted changes alike: whichever way the case went, the closed order
    // must still come to what it was closed at.
    EXPECT_EQ(c.total_of("o"), 1300);
  }
}

// One soup line of 500 and a discount, then the change: the repriced lines and the charges that
// go and come must still cover the discounts taken. To go, soup is 450 on the "togo" list.
TEST(TypeChange, TheLinesAndChargesItLeavesStillCoverTheDiscounts) {
  const std::string covers_everywhere =
      R"([{"id": "cover", "label": "Cover", "basis": "fixed_per_guest", "amountMinor": 100,
           "channels": ["dine_in", "takeaway"], "removalRequiresApproval": false}])";
  const std::string bag_or_covers =
      R"([{"id": "bag", "label": "Bag", "basis": "fixed_per_order", "amountMinor": 150,
           "channels": ["takeaway"], "removalRequiresApproval": false},
          {"id": "cover", "label": "Cover", "basis": "fixed_per_guest", "amountMinor": 100,
           "channels": ["dine_in"], "removalRequiresApproval": false}])";
  const Json take_away = {{"orderType", "take_away"}, {"channel", "takeaway"}};
  // Builds the refusal for a discount on the whole order. The second number is what the lines and
  // charges would come to after the change, before the discount is taken off. A discount on a
  // single line is measured against that line and has its own message.
  const auto below = [](std::int64_t discount, std::int64_t lines_and_charges) {
    return "order discount of " + std::to_string(discount) +
           " exceeds what the order's lines and charges would come to (" +
           std::to_string(lines_and_charges) + "); remove the discount first";
  };
  struct Case {
    const char* what;
    std::string charges;  // empty: the counter's service and bag
    Json laid_charges;
    std::optional<std::int64_t> guests;
    Json order;
    // Chooses what the discount has to fit into: line L1 alone, or the lines and charges together.
    bool on_the_line;
    std::int64_t discount;
    const char* to;
    Json change;
    std::string outcome;  // "accepted", or the refusal's message
  };
  const Json cover3 = Json::array({charge("cover", "fixed_per_guest", 100)});
  const Json bag150 = Json::array({charge("bag", "fixed_per_order", 150)});
  // The sums in order: 500 + 20 = 520 is short of 650; 500 + 200 = 700 covers 510; 450 + 20 = 470
  // is short of 480, but at kept prices 520 covers it; the line at 450 is short of its own 460.
  // With covers, 500 + 100 = 600 is short of 700, 500 + 2 × 100 = 700 covers 640 and 600 does not.
  // The first case drops the guarded service without approval and still gets the discount message,
  // so that check comes first.
  const std::vector<Case> cases = {
      {"the service goes and the bag comes", "",
       Json::array({charge("svc", "fixed_per_order", 200, {{"removalRequiresApproval", true}})}),
       {}, Json::object(), false, 650, "take_away", Json::object(), below(650, 520)},
      {"the service that comes counts", "", Json::array({charge("bag", "fixed_per_order", 20)}),
       {}, take_away, false, 510, "dine_in", Json::object(), "accepted"},
      {"repriced below the order discount", "", Json::array(), {}, Json::object(), false, 480,
       "take_away", {{"prices", "reprice"}}, below(480, 470)},
      {"the prices kept", "", Json::array(), {}, Json::object(), false, 480, "take_away",
       Json::object(), "accepted"},
      {"repriced below the line's discount", "", Json::array(), {}, Json::object(), true, 460,
       "take_away", {{"prices", "reprice"}},
       "line discount of 460 exceeds the changed line total 450; remove the discount first"},
      {"kept covers follow fewer guests", covers_everywhere, cover3, 3, take_away, false, 700,
       "dine_in", {{"guestCount", 1}}, below(700, 600)},
      {"new covers count every guest", bag_or_covers, bag150, {}, take_away, false, 640,
       "dine_in", {{"guestCount", 2}}, "accepted"},
      {"new covers for one guest", bag_or_covers, bag150, {}, take_away, false, 640, "dine_in",
       {{"guestCount", 1}}, below(640, 600)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Counter c;
    c.store("catalog.priceLists",
            R"({"lists": [{"id": "togo", "currency": null, "prices": {"soup": 450}}]})");
    c.store("pricing.bindings",
            R"({"rules": [{"priceListId": "togo", "when": {"orderType": "take_away"}}]})");
    if (!k.charges.empty()) c.store("charges", k.charges);
    c.lay_order("o", k.laid_charges, k.guests, k.order);
    c.lay_line("o", "L1", 1, 500);
    c.lay_discount("o", "d", k.on_the_line ? std::optional<std::string>("L1") : std::nullopt,
                   k.discount);
    // Taken after the order, line and discount are laid, since each of those adds an event of its
    // own.
    const auto before = c.event_count();
    auto changed = c.change("o", k.to, k.change);
    // A case that is wrongly accepted fails on the comparison here, and one that is wrongly
    // refused fails further down, where its message is compared with "accepted".
    if (changed) {
      EXPECT_EQ(k.outcome, "accepted");
      continue;
    }
    const auto refusal = refusal_of(changed);
    EXPECT_EQ(refusal.code, corvanto::records::RejectionCode::Invariant);
    EXPECT_EQ(refusal.message, k.outcome);
    EXPECT_EQ(c.event_count(), before);
  }
}

TEST(TypeChange, ADeliveryThatLeftOrHasACourierBookedKeepsItsType) {
  Counter c;
  // The first two fields are SQL literals pasted into the INSERT as they stand, so a text value
  // brings its own quotes and NULL must have none.
  struct Case {
    const char* dispatched_at;
    const char* courier;
    std::optional<std::string> refusal;
  };
  // A booked courier or a departure is enough by itself to hold the type. A cancelled courier no
  // longer counts, so the last order may change.
  const std::vector<Case> cases = {
      {"NULL", "'requested'", "a courier is booked for this order — cancel the courier first"},
      {"'2026-01-01T10:00:00Z'", "NULL", "the order has already left"},
      {"NULL", "'cancelled'", std::nullopt},
  };
  int n = 0;
  for (const auto& k : cases) {
    // The counter is shared by the cases, so each needs an order id of its own: d1, d2, d3.
    const std::string id = "d" + std::to_string(++n);
    SCOPED_TRACE(id);
    c.lay_order(id, Json::array(), {}, {{"orderType", "delivery"}, {"channel", "delivery"}});
    c.exec(std::string("INSERT INTO order_deliveries (order_id, dispatched_at, courier_status, "
                       "updated_at) VALUES ('") + id + "', " + k.dispatched_at + ", " + k.courier +
           ", 't')");
    auto changed = c.change(id, "take_away");
    if (k.refusal)
      EXPECT_EQ(refusal_of(changed).message, *k.refusal);
    else
      EXPECT_TRUE(changed) << changed.error().display();
  }
}

TEST(TypeChange, RefusalsBeforeAnyPlanning) {
  Counter c;
  c.lay_order("o", Json::array());
  c.lay_order("web", Json::array(), {}, {{"source", "online"}});
  c.lay_order("gone", Json::array());
  c.exec("UPDATE orders SET status = 'voided' WHERE id = 'gone'");
  c.lay_order("kid", Json::array(), {}, {{"parentOrderId", "o"}, {"orderNumberSuffix", 1}});
  // The type sent here, "takeaway", is not a valid one either. Getting Forbidden and not Invariant
  // shows that the actor is checked before the type is read.
  for (const char* actor : {"kiosk", "kds"}) {
    // Straight through the dispatcher, as a terminal's own command would reach it.
    auto refused = refusal_of(c.with_conn([&](SQLite::Database& conn) {
      return corvanto::support::dispatched(
          conn,
          corvanto::support::till_command("order.change_type",
                                          {{"orderId", "o"}, {"orderType", "takeaway"}}, "dev-1",
                                          actor),
          c.clock.now());
    }));
    EXPECT_EQ(refused.code, corvanto::records::RejectionCode::Forbidden);
    EXPECT_EQ(refused.message, "an order's type is changed at a terminal");
  }
  // The same misspelt type from a member of staff gets past the actor check and is refused for the
  // type itself.
  EXPECT_EQ(refusal_of(c.change("o", "takeaway")).code,
            corvanto::records::RejectionCode::Invariant);
  EXPECT_EQ(refusal_of(c.change("o", "dine_in")).message, "the order is already that type");
  EXPECT_EQ(refusal_of(c.change("nope", "delivery")).message, "order nope not found");
  EXPECT_EQ(refusal_of(c.change("web", "delivery")).message,
            "a platform's order keeps the type it was sold as");
  EXPECT_EQ(refusal_of(c.change("gone", "delivery")).message, "order gone is voided");
  EXPECT_EQ(refusal_of(c.change("kid", "delivery")).message, "a part of a split order keeps its type");
}

}  // namespace type_change_test
