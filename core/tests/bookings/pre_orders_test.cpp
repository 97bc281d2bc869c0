// Pre-orders through the real engine: pricing on creation and change, cancellation, deposits,
// keeping, collection and the money the day's totals see.
#include <algorithm>

#include <gtest/gtest.h>

#include "bookings/bookings.hpp"
#include "queries/day_summary.hpp"
#include "queries/register_views.hpp"

namespace {

using bookings::Bookings;
using bookings::Json;
using corvanto::records::RejectionCode;
using corvanto::support::lit;
using corvanto::support::Rows;
namespace queries = corvanto::queries;

// Takes pre-orders through their life in the real engine and checks refusals, returned events and
// stored rows at each step. A pre-order is priced against the menu when it is created or changed,
// may gather deposits, and ends cancelled, not collected or collected; collecting turns it into an
// order with the held money as a "deposit" tender. Deposits are rows of pre_order_deposits, and
// the held amount that limits updates, returns, cancellation and collection is their running
// balance. Moving money needs an open register session, while creating a pre-order does not, so
// tests open the register only where money is involved.
class PreOrders : public ::testing::Test, public Bookings {
 protected:
  static Json create(Json lines, Json f = Bookings::fields()) {
    return {{"fields", std::move(f)}, {"lines", std::move(lines)}};
  }
  // Finds the order that collecting made from a pre-order, so it is of use only after
  // pre_order.collect. It hides the inherited order_of, which takes an amount.
  std::string order_of(const std::string& pre_order_id) {
    return one("SELECT order_id FROM pre_orders WHERE id = " + lit(pre_order_id));
  }
  static bool has(const std::vector<corvanto::records::Event>& events, const std::string& type) {
    return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.type == type; });
  }
};

TEST_F(PreOrders, CreationPricesEveryLineAgainstTheMenu) {
  EXPECT_EQ(message("pre_order.create", create(Json::array())),
            "a pre-order needs at least one line");
  // A wrong price has its own code, Stale, which lets a till tell an outdated menu from a
  // malformed command.
  const auto stale = refused("pre_order.create", create(Json::array({line("cake", 400, 400)})));
  EXPECT_EQ(stale.code, RejectionCode::Stale);
  EXPECT_EQ(stale.message, "price mismatch for cake: sent 400, menu says 450");
  // Without an offset the text names no definite instant, so it is refused and not read as local
  // time.
  EXPECT_EQ(message("pre_order.create",
                    create(Json::array({line("tart", 1000, 1000)}), fields("2025-03-14 18:30"))),
            "pickupAt must be a date and time with its offset");
  EXPECT_EQ(message("pre_order.create",
                    create(Json::array({line("cheese", 1299, 331, 2, 255)}))),
            "a measured line is one line: qty must be 1 and qtyMilli the amount");

  // qtyMilli counts thousandths of the unit sold by. Cheese: 0.255 kg at 1299 is 331.245, so 331.
  // Ham: 150000 is 150 g, at 250 per 100 g that is 375.
  const auto id = pre_order(Json::array({line("cheese", 1299, 331, 1, 255),
                                         line("ham", 250, 375, 1, 150000)}),
                            fields("2025-03-14T18:30:00.750+02:00"));
  // The pickup is stored in UTC with its fraction of a second dropped, and 331 + 375 gives 706.
  // The number is 1 although four creations were refused before: a refusal uses up no number.
  EXPECT_EQ(one("SELECT pickup_at || ' ' || total_minor || ' ' || number FROM pre_orders "
                "WHERE id = " + lit(id)),
            "2025-03-14T16:30:00Z 706 1");
  EXPECT_EQ(rows("SELECT catalog_item_id, qty_milli, measure, price_basis, line_total_minor FROM "
                 "pre_order_lines WHERE pre_order_id = " + lit(id) + " ORDER BY position"),
            (Rows{{"cheese", "255", "kg", "NULL", "331"}, {"ham", "150000", "g", "100", "375"}}));
}

TEST_F(PreOrders, APriceListBoundToTakeAwayRaisesTheMenuPrice) {
  const auto written = engine().settings().update_config_as("mia",
      {{"catalog.priceLists", R"({"lists": [{"id": "plus", "adjustBp": 1000}]})"},
       {"pricing.bindings",
        R"({"rules": [{"priceListId": "plus", "when": {"orderType": "take_away"}}]})"}});
  ASSERT_TRUE(written) << written.error().display();
  // adjustBp 1000 is 10 percent, so 450 becomes 495. The payload names no order type: a pre-order
  // is priced as take-away by itself, and the plain menu price is now the wrong one.
  EXPECT_EQ(message("pre_order.create", create(Json::array({line("cake", 450, 450)}))),
            "price mismatch for cake: sent 450, menu says 495");
  const auto id = pre_order(Json::array({line("cake", 495, 495)}));
  // The list that set the price is stored with the pre-order.
  EXPECT_EQ(one("SELECT price_list_id FROM pre_orders WHERE id = " + lit(id)), "plus");
}

TEST_F(PreOrders, ALineSentBackUnchangedKeepsItsStoredPrice) {
  const auto id = pre_order(Json::array({line("cake", 450, 900, 2)}));
  auto dearer = bookings::bookings_menu();
  // The menu now asks 500, so the line below can pass only by being matched with the stored one.
  dearer["brands"][0]["sections"][0]["items"][0]["priceMinor"] = 500;
  corvanto::support::store_menu(*this, "main", dearer);
  auto same = line("cake", 450, 900, 2);
  // A note is not part of what makes a line the same: it can be added, and is trimmed, without the
  // line being priced again.
  same["note"] = "  happy birthday ";
  ok("pre_order.update",
     {{"preOrderId", id}, {"fields", fields()}, {"lines", Json::array({same})}}, "mia");
  EXPECT_EQ(rows("SELECT unit_price_minor, note FROM pre_order_lines WHERE pre_order_id = " +
                 lit(id)),
            (Rows{{"450", "happy birthday"}}));
  // Another quantity is a new line, priced against today's menu.
  EXPECT_EQ(message("pre_order.update", {{"preOrderId", id}, {"fields", fields()},
                                         {"lines", Json::array({line("cake", 450, 1350, 3)})}}),
            "price mismatch for cake: sent 450, menu says 500");
}

TEST_F(PreOrders, AnUpdateMayNotFallBelowTheDepositHeld) {
  open_register();
  // Total 2450, of which 2000 is then held, leaving room to shrink by 450.
  const auto id = pre_order(Json::array({line("tart", 1000, 2000, 2), line("cake", 450, 450)}));
  take(id, 2000);
  auto to = [&](Json lines) {
    return Json{{"preOrderId", id}, {"fields", fields()}, {"lines", std::move(lines)}};
  };
  // 799.6 g of ham at 250 per 100 g: 1999.
  EXPECT_EQ(message("pre_order.update", to(Json::array({line("ham", 250, 1999, 1, 799600)}))),
            "the new total 1999 is below the deposit held 2000; return the difference first");
  // An update sends the complete list of lines, so leaving the cake out removes it. The new total
  // equals the deposit exactly, which is allowed.
  ok("pre_order.update", to(Json::array({line("tart", 1000, 2000, 2)})), "mia");
  EXPECT_EQ(one("SELECT total_minor FROM pre_orders WHERE id = " + lit(id)), "2000");
}

TEST_F(PreOrders, NumbersAreNeverGivenTwice) {
  for (int i = 0; i < 6; ++i) tarts(1);
  const auto seventh = tarts(1);
  // The latest pre-order is the one cancelled, so a number worked out from the remaining open ones
  // would come out as 7 again; the next one gets 8.
  ok("pre_order.cancel", {{"preOrderId", seventh}, {"reason", "  changed plans "}}, "mia");
  EXPECT_EQ(one("SELECT status || '/' || reason FROM pre_orders WHERE id = " + lit(seventh)),
            "cancelled/changed plans");
  EXPECT_EQ(one("SELECT number FROM pre_orders WHERE id = " + lit(tarts(1))), "8");
  // Cancelling is final, and a second cancel is refused by the status.
  EXPECT_EQ(message("pre_order.cancel", {{"preOrderId", seventh}}),
            "this pre-order is cancelled");
}

TEST_F(PreOrders, ThePermissionAndTheModuleSwitchComeFirst) {
  // An empty list of lines would be refused as well, but Ana, a waiter, is told Forbidden: the
  // permission is checked before the content.
  EXPECT_EQ(refused("pre_order.create", create(Json::array()), "ana").code,
            RejectionCode::Forbidden);
  // This stores the JSON string "true", not the boolean, and the switch counts as off for it.
  store("preorders.enabled", "\"true\"");
  // No pre-order "x" exists, yet the answer is about the module, so the switch is checked before
  // the lookup.
  EXPECT_EQ(message("pre_order.keep", {{"preOrderId", "x"}, {"reason", "r"}}),
            "the pre-orders module is switched off for this venue");
}

// --- Deposits ------------------------------------------------------------------------------------

TEST_F(PreOrders, DepositsAreTakenOnlyAsMoneyThroughAnOpenSession) {
  const auto id = tarts(5);
  auto take_payload = [&](long long amount, const std::string& method = "cash") {
    return Json{{"preOrderId", id}, {"method", method}, {"amountMinor", amount}};
  };
  // The zero amount is wrong too, but the session is checked first; the same payload gets the
  // amount's refusal once the register is open.
  EXPECT_EQ(message("pre_order.deposit_take", take_payload(0)), "no open register session");
  // Still no session open, so the method is checked before the session. "deposit" is the tender
  // that collection uses to apply held money and cannot bring money in.
  EXPECT_EQ(message("pre_order.deposit_take", take_payload(100, "deposit")),
            "a deposit cannot move by deposit");
  store("fiscal.path", R"("manual")");
  // This refusal also comes ahead of the session check, and its code is Forbidden.
  const auto fiscal = refused("pre_order.deposit_take", take_payload(100));
  EXPECT_EQ(fiscal.code, RejectionCode::Forbidden);
  EXPECT_EQ(fiscal.message,
            "under this venue's fiscal path a deposit is recorded on the pre-order, not taken as "
            "money");
  // With the setting left in place, the takes below would be refused as well.
  erase("fiscal.path");

  open_register();
  EXPECT_EQ(message("pre_order.deposit_take", take_payload(0)),
            "a deposit must be more than nothing");
  take(id, 3000);
  // 3000 + 2001 is 5001, one over the total; the 2000 taken next fills it exactly.
  EXPECT_EQ(message("pre_order.deposit_take", take_payload(2001)),
            "a deposit of 2001 would hold more than the total 5000");
  take(id, 2000);
  EXPECT_EQ(held(id), 5000);
}

TEST_F(PreOrders, ADeviceWithAPaymentSettingNeedsTheMethodsOption) {
  open_register();
  const auto id = tarts(5);
  store("payments.methods", R"([{"id": "till-cash", "label": "Cash", "kind": "cash"}])");
  corvanto::support::add_device(*this, "dev-1", std::nullopt, R"({"options": ["till-cash"]})");
  // The device allows the option "till-cash", and the bare method "cash" does not stand for it
  // even though the option is of kind cash. The command has to name it in methodId, as the
  // accepted one below does.
  const auto refusal = refused("pre_order.deposit_take",
                               {{"preOrderId", id}, {"method", "cash"}, {"amountMinor", 100}});
  EXPECT_EQ(refusal.message, "this device does not take this payment");
  // The refusal also carries a reason value, so a caller need not compare message text.
  EXPECT_EQ(refusal.reason, corvanto::records::RefusalReason::DevicePaymentOff);
  ok("pre_order.deposit_take",
     {{"preOrderId", id}, {"method", "cash"}, {"methodId", "till-cash"}, {"amountMinor", 100}},
     "mia");
  EXPECT_EQ(held(id), 100);
}

TEST_F(PreOrders, ReturnsAreBoundedByWhatIsHeld) {
  open_register();
  const auto id = tarts(5);
  EXPECT_EQ(message("pre_order.deposit_return",
                    {{"preOrderId", id}, {"method", "cash"}, {"amountMinor", 100}}),
            "return 100 exceeds the deposit held 0");
  take(id, 1500);
  // Cancelling would leave the customer's money on a closed pre-order, so the whole deposit has to
  // go back first.
  EXPECT_EQ(message("pre_order.cancel", {{"preOrderId", id}}),
            "1500 is still held for this customer; return the deposit first");
  EXPECT_EQ(message("pre_order.deposit_return",
                    {{"preOrderId", id}, {"method", "cash"}, {"amountMinor", 1501}}),
            "return 1501 exceeds the deposit held 1500");
  ok("pre_order.deposit_return",
     {{"preOrderId", id}, {"method", "cash"}, {"amountMinor", 1500}, {"reason", "  "}}, "mia");
  // The query needs no pre-order id: the two refused returns stored nothing, so there is a single
  // returned row. Its blank reason was stored as NULL.
  EXPECT_EQ(one("SELECT COALESCE(reason, 'none') FROM pre_order_deposits WHERE kind = 'returned'"),
            "none");
  // The same cancel that was refused above passes now that the balance is 0.
  ok("pre_order.cancel", {{"preOrderId", id}}, "mia");
}

TEST_F(PreOrders, ADepositIsKeptOnlyFromThePickupInstantOn) {
  open_register();
  const auto id = tarts(5, "2026-03-14T15:00:00Z");
  take(id, 2000);
  // One second before the pickup. The limit is inclusive: at 15:00:00 itself the time counts as
  // passed.
  clock.set("2026-03-14T14:59:59.000Z");
  EXPECT_EQ(message("pre_order.keep", {{"preOrderId", id}, {"reason", "no show"}}),
            "a deposit can be kept only after the pickup time has passed");
  clock.set("2026-03-14T15:00:00.000Z");
  const auto kept = ok("pre_order.keep", {{"preOrderId", id}, {"reason", " no show "}}, "mia");
  // The command names no amount; all that is held is kept, here 2000.
  EXPECT_EQ(kept.at(0).payload.at("amountMinor"), 2000);
  EXPECT_EQ(one("SELECT status || '/' || reason FROM pre_orders WHERE id = " + lit(id)),
            "not_collected/no show");
  // Keeping writes a deposit row of its own, which the held helper subtracts because its kind is
  // not 'taken': 2000 - 2000.
  EXPECT_EQ(held(id), 0);
  // Kept money is income of the date it was kept on; it moves no cash.
  const auto summary = with_conn([](auto& conn) { return *queries::day_deposits(conn, "2026-03-14"); });
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->kept_minor, 2000);
  EXPECT_EQ(summary->held_minor, 0);
  // The register is open and the amount is valid, so it is the final status that refuses the
  // deposit.
  EXPECT_EQ(message("pre_order.deposit_take",
                    {{"preOrderId", id}, {"method", "cash"}, {"amountMinor", 1}}),
            "this pre-order is not_collected");
}

// --- Collection ----------------------------------------------------------------------------------

TEST_F(PreOrders, AFullyPaidPreOrderIsCollectedAndClosedInOneCommand) {
  open_register();
  // Six earlier pre-orders make the next one number 7, so the tab name P-0007 shows the number
  // padded to four digits.
  for (int i = 0; i < 6; ++i) tarts(1);
  // The cream is part of the unit price in the total: (450 + 50) x 2 = 1000, while unitPriceMinor
  // stays the bare menu price.
  auto cake = line("cake", 450, 1000, 2);
  cake["modifiers"] = Json::array({Json{{"groupId", "extras"}, {"modifierId", "cream"},
                                        {"name", "Cream"}, {"priceDeltaMinor", 50}}});
  const auto id = pre_order(Json::array({cake, line("tart", 1000, 4000, 4)}));
  // Exactly the total of 1000 + 4000, so nothing is owed after collection and the order closes
  // within the same command.
  take(id, 5000);
  const auto events = ok("pre_order.collect", {{"preOrderId", id}}, "mia");
  EXPECT_EQ(events.back().type, "order.closed");
  const auto order = order_of(id);
  EXPECT_EQ(one("SELECT status || ' ' || tab_name || ' ' || order_type FROM orders WHERE id = " +
                lit(order)),
            "closed P-0007 take_away");
  EXPECT_EQ(rows("SELECT method, amount_minor FROM tenders WHERE order_id = " + lit(order)),
            (Rows{{"deposit", "5000"}}));
  // The agreed prices, no kitchen, the take-away rate, and the catalog's stock components.
  EXPECT_EQ(rows("SELECT catalog_item_id, line_total_minor, status, vat_bp FROM order_items "
                 "WHERE order_id = " + lit(order) + " ORDER BY catalog_item_id"),
            (Rows{{"cake", "1000", "no_kitchen", "1000"}, {"tart", "4000", "no_kitchen", "1000"}}));
  // The pre-order line was sent without stock components, so the ones in this event were looked up
  // in the catalog at collection.
  const auto added = std::find_if(events.begin(), events.end(), [](const auto& e) {
    return e.type == "item.added" && e.payload.at("catalogItemId") == "cake";
  });
  ASSERT_NE(added, events.end());
  // The amount is per piece: it stays at the menu's 200 although the line has two cakes.
  EXPECT_EQ(added->payload.at("stockComponents").dump(),
            R"([{"perMilli":200,"unit":"unit:flour"}])");
  EXPECT_EQ(held(id), 0);
  // Both rows may carry the same created_at under the test clock; sorting kind downwards then puts
  // "taken" before "applied" and keeps the result stable.
  EXPECT_EQ(rows("SELECT kind, amount_minor FROM pre_order_deposits WHERE pre_order_id = " +
                 lit(id) + " ORDER BY created_at, kind DESC"),
            (Rows{{"taken", "5000"}, {"applied", "5000"}}));
  EXPECT_EQ(message("pre_order.collect", {{"preOrderId", id}}), "this pre-order is collected");
}

TEST_F(PreOrders, APartPaymentOrNothingHeldLeavesTheOrderOpen) {
  const auto nothing = tarts(2);
  // No register session is open here: with nothing held, collection moves no money and needs none.
  const auto events = ok("pre_order.collect", {{"preOrderId", nothing}}, "mia");
  EXPECT_EQ(events.back().type, "pre_order.collected");
  EXPECT_FALSE(has(events, "tender.applied"));
  EXPECT_EQ(one("SELECT status FROM orders WHERE id = " + lit(order_of(nothing))), "open");

  const auto part = tarts(2);
  open_register();
  take(part, 500);
  // The order collected in the first half is still open at this point, and the note accounts for
  // it.
  ok("register.close", {{"countedMinor", 500}, {"openOrdersNote", "collected pre-order"}}, "mia");
  // Unlike the first half, 500 is held here and has to become a tender, which needs an open
  // session.
  EXPECT_EQ(message("pre_order.collect", {{"preOrderId", part}}), "no open register session");
  open_register();
  ok("pre_order.collect", {{"preOrderId", part}}, "mia");
  // 500 of 2000 is covered, so the order stays open with 1500 to pay.
  EXPECT_EQ(one("SELECT status FROM orders WHERE id = " + lit(order_of(part))), "open");
  EXPECT_EQ(one("SELECT SUM(amount_minor) FROM tenders WHERE order_id = " + lit(order_of(part))),
            "500");
}

TEST_F(PreOrders, MoreHeldThanTheTotalIsRefusedWithBothAmounts) {
  open_register();
  const auto id = tarts(2);
  take(id, 2000);
  // Only a change of the stored total can make this so: the commands never do.
  exec("UPDATE pre_orders SET total_minor = 1999 WHERE id = " + lit(id));
  // The excess is not dropped and the tender is not cut to 1999. The command is refused, and the
  // helper also checks that it stored no event.
  EXPECT_EQ(message("pre_order.collect", {{"preOrderId", id}}),
            "the deposit held 2000 exceeds the total 1999; return the excess first");
}

TEST_F(PreOrders, AnErasedGuestIsNotPutOnTheOrder) {
  const auto vera = ok("customer.create",
                       {{"fields", {{"kind", "individual"}, {"displayName", "Vera"}}}}, "mia")
                        .at(0)
                        .payload.at("customerId")
                        .get<std::string>();
  // The guest is given by customerId alone, without a customerName, and that is enough to create a
  // pre-order.
  const Json with_vera{{"customerId", vera}, {"pickupAt", "2026-03-20T16:00:00Z"}};
  const auto before = pre_order(Json::array({line("tart", 1000, 1000)}), with_vera);
  // Both pre-orders are made before the erasure, so this one still refers to the guest when it is
  // collected.
  const auto after = pre_order(Json::array({line("tart", 1000, 1000)}), with_vera);
  EXPECT_TRUE(has(ok("pre_order.collect", {{"preOrderId", before}}, "mia"),
                  "order.customer_assigned"));
  exec("UPDATE customers SET erased_at = '2026-03-14T00:00:00Z' WHERE id = " + lit(vera));
  // The erased guest does not block the collection; the order is simply made without a customer.
  const auto events = ok("pre_order.collect", {{"preOrderId", after}}, "mia");
  EXPECT_FALSE(has(events, "order.customer_assigned"));
  EXPECT_EQ(one("SELECT COALESCE(customer_id, 'none') FROM orders WHERE id = " +
                lit(order_of(after))),
            "none");
}

// A deposit is a payment once: on the day and by the method it was taken. The "deposit" tender
// that applies it at collection is not counted again.
TEST_F(PreOrders, ADepositCountsOnItsOwnDayAndMethodOnly) {
  clock.set("2026-03-14T12:00:00.000Z");
  const auto first = open_register(1000);
  const auto id = tarts(5);
  // Read before the deposit is taken, so that the difference at the end covers both the deposit
  // and the card payment.
  const auto grand_before = std::stoll(one("SELECT payments_minor FROM grand_totals"));
  take(id, 2000);
  const auto d1 = with_conn([&](auto& conn) { return *queries::day_deposits(conn, "2026-03-14"); });
  ASSERT_TRUE(d1);
  // The middle value is the configured method's id, empty because the deposit was taken as plain
  // cash.
  EXPECT_EQ(d1->taken, (std::vector<queries::CloseDepositRow>{{"cash", std::nullopt, 2000}}));
  const auto first_view =
      with_conn([&](auto& conn) { return *queries::register_session_view(conn, first); });
  EXPECT_EQ(first_view->expected_minor, 3000);  // the float and the deposit
  ok("register.close", {{"countedMinor", 3000}}, "mia");

  clock.set("2026-03-15T12:00:00.000Z");
  const auto second = open_register();
  // The held 2000 becomes a tender on the second day and leaves 3000 of the 5000 owed, which the
  // card payment then settles.
  ok("pre_order.collect", {{"preOrderId", id}}, "mia");
  const auto order = order_of(id);
  ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 3000}}, "mia");
  EXPECT_EQ(one("SELECT status FROM orders WHERE id = " + lit(order)), "closed");
  const auto second_view =
      with_conn([&](auto& conn) { return *queries::register_session_view(conn, second); });
  // The order has two tenders, but the session lists only the card payment: the deposit was
  // already counted in the first session.
  EXPECT_EQ(second_view->payments,
            (std::vector<queries::RegisterPaymentRow>{{"card", 1, 3000}}));
  // Opened without a float, and neither the card payment nor the applied deposit puts cash in the
  // drawer.
  EXPECT_EQ(second_view->expected_minor, 0);
  // 2000 from the deposit and 3000 by card. Counting the deposit tender again would give 7000.
  EXPECT_EQ(std::stoll(one("SELECT payments_minor FROM grand_totals")) - grand_before, 5000);
}

}  // namespace
