// Customers on orders: the price list an empty order takes from its customer, the natural VAT
// rates put back when an exemption that came with the customer leaves, and the module switch.
#include <gtest/gtest.h>

#include "customers/guests.hpp"

namespace customers_on_orders_test {

using corvanto::guests::Guests;
using corvanto::records::Json;
using corvanto::support::lit;

// GoogleTest builds a new fixture, and so a new till, for each test, so one test can switch the
// module off without touching the next.
class OnOrders : public ::testing::Test {
 protected:
  // The rule asks for both a company and the vip group, so the customer made here carries both.
  // Guests has already stored the vip group; a customer in a group the venue doesn't list is
  // refused.
  OnOrders() {
    till.store("catalog.priceLists", R"({"lists": [{"id": "trade"}, {"id": "house"}]})");
    till.store("pricing.bindings", R"({"rules": [
        {"priceListId": "trade", "when": {"customerKind": "company", "customerGroup": "vip"}}]})");
    company = till.customer("Acme", {{"kind", "company"}, {"groupId", "vip"}});
  }
  Json assigned(const std::string& order) {
    return till.ok("order.assign_customer", {{"orderId", order}, {"customerId", company}})
        .at(0)
        .payload;
  }
  Guests till;
  std::string company;
};

TEST_F(OnOrders, OnlyAnOrderWithoutASingleLineTakesTheCustomersPriceList) {
  const auto empty = till.open();
  auto first = assigned(empty);
  EXPECT_EQ(first.at("priceListReselected"), true);
  EXPECT_EQ(first.at("priceListId"), "trade");
  EXPECT_EQ(till.one("SELECT price_list_id FROM orders WHERE id = " + lit(empty)), "trade");
  // The same customer again: the order already has that list.
  EXPECT_EQ(assigned(empty).at("priceListReselected"), false);
  // Taken off again, no rule matches: reselected to no list at all.
  auto cleared = till.ok("order.clear_customer", {{"orderId", empty}}).at(0).payload;
  // The flag and the id are read together: true without an id means the order now has no list,
  // while false means its list was left alone.
  EXPECT_EQ(cleared.at("priceListReselected"), true);
  EXPECT_FALSE(cleared.contains("priceListId"));

  const auto voided = till.open();
  // A voided line still counts as a line, so this order is not empty and the trade list isn't
  // taken although the rule matches.
  till.line(voided, voided + "-l", 500, "voided");
  auto kept = assigned(voided);
  EXPECT_EQ(kept.at("priceListReselected"), false);
  EXPECT_FALSE(kept.contains("priceListId"));
}

TEST_F(OnOrders, ClearingTheCustomersExemptionPutsEveryLiveLinesNaturalRateBackOldestFirst) {
  const auto order = till.open();
  assigned(order);
  // The company was created without an exemption, so the flag is set straight in the row.
  till.exec("UPDATE orders SET customer_vat_exempt = 1 WHERE id = " + lit(order));
  corvanto::support::add_line(till, "l-b", order, "0", "900");
  corvanto::support::add_line(till, "l-a", order, "0", "1800");
  corvanto::support::add_line(till, "l-v", order, "0", "1800");
  // The lines were added b before a, and these times reverse that. The voided line is made the
  // oldest, so it would lead the list if it were not left out.
  till.exec("UPDATE order_items SET created_at = CASE id WHEN 'l-a' THEN '1' WHEN 'l-b' THEN '2' "
            "ELSE '0' END, status = CASE id WHEN 'l-v' THEN 'voided' ELSE status END");
  // Another customer may not take over an exemption that came with this one.
  const auto other = till.customer("Bea");
  EXPECT_EQ(till.rejected("order.assign_customer", {{"orderId", order}, {"customerId", other}}),
            "this order's VAT exemption came with its customer \u2014 remove the exemption first");

  // The command is accepted here, but a dry run stores nothing, so the customer and the exemption
  // are still on the order when it is sent again after the payment.
  auto refused = till.dry("order.clear_customer", {{"orderId", order}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->at(0).payload.at("restampedLines"),
            Json::parse(R"([{"orderItemId": "l-a", "vatBp": 1800},
                            {"orderItemId": "l-b", "vatBp": 900}])"));
  till.tender_row({.id = "t-1", .order_id = order, .amount = 100, .business_date = till.today()});
  EXPECT_EQ(till.rejected("order.clear_customer", {{"orderId", order}}),
            "a payment has been taken \u2014 the order's VAT can no longer change");
}

TEST_F(OnOrders, WithTheModuleOffACustomerComesOffButNoneGoesOn) {
  const auto order = till.open();
  assigned(order);
  till.store("customers.enabled", "false");
  EXPECT_EQ(till.rejected("order.assign_customer", {{"orderId", order}, {"customerId", company}}),
            "the customers module is switched off for this venue");
  till.ok("order.clear_customer", {{"orderId", order}});
  EXPECT_EQ(till.one("SELECT customer_id IS NULL FROM orders WHERE id = " + lit(order)), "1");
  EXPECT_EQ(till.rejected("order.clear_customer", {{"orderId", order}}),
            "no customer is attached to this order");
  // Switched on again so that the next refusal comes from the archived record and not from the
  // module.
  till.store("customers.enabled", "true");
  till.ok("customer.archive", {{"customerId", company}, {"archived", true}}, "mia");
  EXPECT_EQ(till.rejected("order.assign_customer", {{"orderId", order}, {"customerId", company}}),
            "that customer is archived");
}

}  // namespace customers_on_orders_test
