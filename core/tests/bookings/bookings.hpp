#pragma once
// The venue of the booking tests: the register tests' till (Ana a waiter, Mia and Max managers)
// with its engine running, pre-orders and customers switched on, the VAT rates and a small menu
// of brand "main" in the catalog cache. No register session is open until a test opens one.
//
// The menu: "cake" 450 (drawing on flour; extras: cream +50), "cheese" 1299 per kg, "ham" 250
// per 100 g, "tart" 1000.
#include <string>

#include "lines/line_venue.hpp"
#include "register/cashier.hpp"
#include "support/menu.hpp"
#include "support/refusal.hpp"

namespace bookings {

namespace support = corvanto::support;
using corvanto::records::Json;
using support::lit;

inline Json bookings_menu() {
  using line_venue::menu_item;
  Json items = Json::array(
      {menu_item("cake", 450,
                 {{"stockComponents", {Json{{"unit", "unit:flour"}, {"perMilli", 200}}}},
                  {"modifications",
                   {Json{{"slug", "extras"},
                         {"type", "choose-many"},
                         {"options", {Json{{"slug", "cream"}, {"priceDeltaMinor", 50}}}}}}}}),
       menu_item("cheese", 1299, {{"soldBy", "kg"}}),
       menu_item("ham", 250, {{"soldBy", "g"}, {"priceBasis", 100}}),
       menu_item("tart", 1000)});
  return support::brand_menu("main", Json::array({Json{{"id", "cakes"}, {"items", items}}}));
}

class Bookings : public corvanto::register_cashier::Cashier {
 public:
  Bookings() {
    store("preorders.enabled", "true");
    store("customers.enabled", "true");
    store("tax.rates", R"([{"id":"std","bp":2000,"toGoBp":1000}])");
    store("tax.defaultRateId", R"("std")");
    support::store_menu(*this, "main", bookings_menu());
  }

  // The refusal of a command that must be refused; nothing it sent is stored.
  corvanto::records::Rejection refused(const std::string& kind, Json payload,
                                       const std::string& actor = "mia") {
    const auto before = event_count();
    auto refusal = support::refusal_of(send(kind, std::move(payload), actor));
    EXPECT_EQ(event_count(), before) << kind;
    return refusal;
  }
  std::string message(const std::string& kind, Json payload, const std::string& actor = "mia") {
    return refused(kind, std::move(payload), actor).message;
  }

  static Json line(const std::string& item, long long unit, long long total, long long qty = 1,
                   std::optional<long long> qty_milli = std::nullopt) {
    Json l{{"brand", "main"}, {"catalogItemId", item}, {"qty", qty}, {"unitPriceMinor", unit},
           {"lineTotalMinor", total}};
    if (qty_milli) l["qtyMilli"] = *qty_milli;
    return l;
  }
  static Json fields(const std::string& pickup = "2026-03-20T16:00:00Z",
                     const std::string& name = "Vera") {
    return {{"customerName", name}, {"pickupAt", pickup}};
  }

  // A pre-order created through the engine by Mia; gives its id.
  std::string pre_order(Json lines, Json f = fields()) {
    auto events = ok("pre_order.create", {{"fields", std::move(f)}, {"lines", std::move(lines)}},
                     "mia");
    return events.at(0).payload.at("preOrderId").get<std::string>();
  }
  // A pre-order of `count` tarts (1000 each).
  std::string tarts(long long count, const std::string& pickup = "2026-03-20T16:00:00Z") {
    return pre_order(Json::array({line("tart", 1000, 1000 * count, count)}), fields(pickup));
  }
  void take(const std::string& id, long long amount, const std::string& method = "cash") {
    ok("pre_order.deposit_take",
       {{"preOrderId", id}, {"method", method}, {"amountMinor", amount}}, "mia");
  }
  long long held(const std::string& id) {
    return std::stoll(one("SELECT COALESCE(SUM(CASE WHEN kind = 'taken' THEN amount_minor ELSE "
                          "-amount_minor END), 0) FROM pre_order_deposits WHERE pre_order_id = " +
                          lit(id)));
  }
};

}  // namespace bookings
