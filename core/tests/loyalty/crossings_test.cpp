// Loyalty where it meets other domains: an order the platform priced takes no loyalty discount of
// either kind, a reward whose line leaves the order or is comped gives its units back rather than
// being redeemed at close, and one whose line moves to a check is charged there and redeemed once.
#include <gtest/gtest.h>

#include "customers/guests.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "queries/order_totals.hpp"
#include "support/menu.hpp"

namespace loyalty_crossings_test {

using corvanto::guests::Guests;
using corvanto::records::Json;

// Ann starts each test enrolled with 500 points, and the programme has no earn rules, so a change
// in her balance comes from a reward being held, released or spent.
class Crossings : public ::testing::Test {
 protected:
  void SetUp() override {
    programs(true);
    const Json items = Json::array(
        {Json{{"id", "burger"}, {"name", Json{{"en", "burger"}}}, {"priceMinor", 240}},
         Json{{"id", "cola"}, {"name", Json{{"en", "cola"}}}, {"priceMinor", 700}}});
    corvanto::support::store_menu(
        till, "main",
        corvanto::support::brand_menu("main", Json::array({Json{{"id", "mains"}, {"items", items}}})));
    ann = till.customer("Ann");
    till.enrol(ann, "p");
    till.entry("e-1", ann, "p", 500, "2024-01-01");
  }

  // The points programme, with a tier everyone reaches or none.
  void programs(bool tiers) {
    // The halfburger reward takes 5000 basis points, 50%, off a burger and costs 120 points; treat
    // takes a fixed 160 off for 10 points.
    auto list = Json::parse(R"([{"id": "p", "name": "Points", "unit": "points",
        "rewards": [{"id": "treat", "name": "Treat", "cost": 10, "kind": "amount", "value": 160},
                    {"id": "halfburger", "name": "Half burger", "cost": 120, "kind": "percent",
                     "value": 5000, "catalogItemIds": ["burger"]}]}])");
    // With a threshold of 0 and 1000 basis points, this tier would take 10% off an order.
    if (tiers)
      list[0]["tiers"] = Json::parse(R"([{"id": "gold", "name": "Gold", "threshold": 0, "discountBp": 1000}])");
    till.programs(list);
  }
  // As the intake service sends it: "intake-bridge" on the master.
  void intake(const std::string& kind, Json payload) {
    auto command = corvanto::support::till_command(kind, std::move(payload), "master", "intake-bridge");
    // The counter gives each intake command an id of its own within the test.
    command.command_id = "intake-" + std::to_string(++intake_sent);
    auto handled = till.engine().handle_from(std::move(command), std::nullopt);
    // Thrown, not recorded as a failure, so the test stops here instead of going on with an order
    // that was never received.
    if (!handled) throw std::runtime_error(kind + " refused: " + handled.error().display());
  }
  std::string add(const std::string& order, const std::string& item, long long price) {
    return till.ok("item.add", {{"orderId", order}, {"catalogItemId", item}, {"brand", "main"},
                                {"qty", 1}, {"unitPriceMinor", price}})
        .at(0).payload.at("orderItemId");
  }
  // Two numbers: the units the member owns, then those still free to spend once live holds are
  // taken off.
  corvanto::loyalty::Balance balance() {
    return till.with_conn([&](SQLite::Database& conn) {
      return *corvanto::loyalty::balance(conn, ann, "p");
    });
  }
  long long total(const std::string& order) {
    return till.with_conn([&](SQLite::Database& conn) {
      return *corvanto::queries::order_total(conn, order);
    });
  }

  Guests till;
  std::string ann;
  int intake_sent = 0;
};

TEST_F(Crossings, APlatformPricedOrderTakesNoLoyaltyDiscount) {
  // The tier is written directly, so the member already has a discount to give when she is put on
  // the order.
  till.exec("UPDATE loyalty_members SET tier_id = 'gold'");
  intake("external_order.receive",
         {{"externalOrderId", "w-1"}, {"platform", "wolt"}, {"displayCode", "A1"}, {"brand", "main"},
          {"orderType", "delivery"}, {"channel", "delivery"}, {"paymentType", "prepaid"},
          {"items", Json::array({{{"externalId", "l1"}, {"name", "Cola"}, {"qty", 2},
                                  {"unitPriceMinor", 800}}})},
          {"totalMinor", 1600}});
  intake("external_order.accept", {{"externalOrderId", "w-1"}});
  const auto order = till.one("SELECT local_order_id FROM external_orders WHERE id = 'w-1'");
  // Two colas at 800, as the platform sent it. This figure must survive everything that follows.
  ASSERT_EQ(total(order), 1600);

  const auto assigned = till.ok("order.assign_customer", {{"orderId", order}, {"customerId", ann}});
  // One event means the assignment alone went through, with no tier charge beside it.
  ASSERT_EQ(assigned.size(), 1u) << assigned.back().type;
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM order_charges WHERE charge_id = 'loyalty_tier'"), "0");
  const std::string priced = "the platform priced this order; its basket is not changed here";
  EXPECT_EQ(till.rejected("discount.apply", {{"orderId", order}, {"kind", "amount"}, {"value", 100},
                                             {"reason", "x"}}),
            priced);
  EXPECT_EQ(till.rejected("loyalty.apply_reward",
                          {{"orderId", order}, {"programId", "p"}, {"rewardId", "treat"}}),
            priced);
  // The refused reward must not leave points held either.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM loyalty_holds"), "0");
  EXPECT_EQ(total(order), 1600);
  // A tier reached later does not reach the platform's order either.
  till.exec("UPDATE loyalty_members SET tier_id = NULL");
  // The customer leaves while she has no tier and returns with one, so the second assignment meets
  // the tier as something new.
  till.ok("order.clear_customer", {{"orderId", order}});
  till.exec("UPDATE loyalty_members SET tier_id = 'gold'");
  till.ok("order.assign_customer", {{"orderId", order}, {"customerId", ann}});
  EXPECT_EQ(total(order), 1600);
}

TEST_F(Crossings, ARewardWhoseLineLeavesTheOrderIsReleased) {
  programs(false);  // no tier discount beside the reward
  // Each pass opens an order of its own, but the balance carries over: the next pass finds 500
  // free points because the one before gave its 120 back.
  for (const std::string kind : {"item.void", "item.remove", "item.comp"}) {
    SCOPED_TRACE(kind);
    const auto order = till.open();
    till.ok("order.assign_customer", {{"orderId", order}, {"customerId", ann}});
    const auto burger = add(order, "burger", 240);
    // The cola keeps the order alive after the burger has gone, so there is something left to pay
    // and a close to test.
    add(order, "cola", 700);
    till.ok("loyalty.apply_reward", {{"orderId", order}, {"programId", "p"},
                                     {"rewardId", "halfburger"}, {"orderItemId", burger}},
            "mia");
    // The reward is only held at this point: 500 are still owned and 500 - 120 = 380 are free.
    EXPECT_EQ(balance(), (corvanto::loyalty::Balance{500, 380}));
    Json leave = {{"orderItemId", burger}};
    // Void and comp are sent with a reason, remove without one.
    if (kind != "item.remove") leave["reason"] = "mistake";
    till.ok(kind, leave, "mia");
    // The points come back as soon as the line leaves, without waiting for the close.
    EXPECT_EQ(balance(), (corvanto::loyalty::Balance{500, 500}));
    ASSERT_EQ(total(order), 700);
    till.pay(order, 700);
    ASSERT_EQ(till.one("SELECT status FROM orders WHERE id = '" + order + "'"), "closed");
    // Had the close redeemed the reward after all, both numbers would be 380.
    EXPECT_EQ(balance(), (corvanto::loyalty::Balance{500, 500}));
  }
}

// A line moved to a check of its own stays on its order with its reward: the check charges the
// line's net, and the order's close spends the reward once.
TEST_F(Crossings, ARewardOnALineMovedToACheckIsChargedThereAndRedeemedAtTheClose) {
  programs(false);
  const auto order = till.open();
  till.ok("order.assign_customer", {{"orderId", order}, {"customerId", ann}});
  const auto burger = add(order, "burger", 240);
  const auto cola = add(order, "cola", 700);
  till.ok("loyalty.apply_reward", {{"orderId", order}, {"programId", "p"},
                                   {"rewardId", "halfburger"}, {"orderItemId", burger}},
          "mia");
  // The burger at half price is 120, and 120 + 700 = 820.
  ASSERT_EQ(total(order), 820);
  const auto check = [](const std::string& line) {
    return Json{{"lines", Json::array({{{"orderItemId", line}, {"qty", 1}}})}};
  };
  till.ok("order.split", {{"orderId", order}, {"checks", Json::array({check(burger), check(cola)})}});
  // The first check asks for the burger's 120, not its menu price of 240, so the two checks add up
  // to the order's 820.
  EXPECT_EQ(till.rows("SELECT amount_minor FROM checks ORDER BY seq"),
            (corvanto::support::Rows{{"120"}, {"700"}}));
  // Each check is paid in full by a tender of its own; the order can close once both are covered.
  // Rows come back as text, hence the conversion of the amount.
  for (const auto& row : till.rows("SELECT id, amount_minor FROM checks ORDER BY seq"))
    till.ok("tender.apply", {{"orderId", order}, {"checkId", row[0]}, {"method", "card"},
                             {"amountMinor", std::stoll(row[1])}});
  ASSERT_EQ(till.one("SELECT status FROM orders WHERE id = '" + order + "'"), "closed");
  // The hold has become a redemption, so owned and free points agree again. Charging the reward
  // once per check would have left 260.
  EXPECT_EQ(balance(), (corvanto::loyalty::Balance{380, 380}));
}

}  // namespace loyalty_crossings_test
