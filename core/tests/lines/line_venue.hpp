#pragma once
// A till with its engine running, a small menu of brand "main" and the VAT rates its items name,
// and the line commands sent through the engine so that each later command sees the rows the
// earlier ones left.
//
// The menu: "burger" 1000 (extras: cheese +150 included by default, bacon +250; sauce, choose
// one: ketchup 0 by default, mayo -50), "side" 30 (sauce: none -50), "apples" 1999 per kg,
// "ham" 250 per 100 g, "cola" 300 in a can (never made in the kitchen), "gone" sold out, "water"
// free and without a tax rate, "fries" 400 drawing on potatoes, "gold" priced near the limit of
// exact JSON numbers, "bulk" with a price basis too large to scale.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "orders/till.hpp"
#include "support/menu.hpp"

namespace line_venue {

namespace support = corvanto::support;
using corvanto::records::Json;

inline Json menu_item(const std::string& id, std::int64_t price, Json extra = Json::object()) {
  Json item{{"id", id}, {"name", Json{{"en", id}}}, {"priceMinor", price}, {"taxRate", "std"}};
  item.update(extra);
  return item;
}

inline Json burger_groups() {
  return Json::array(
      {Json{{"slug", "extras"},
            {"type", "choose-many"},
            {"defaults", {"cheese"}},
            {"options",
             {Json{{"slug", "cheese"}, {"priceDeltaMinor", 150},
                   {"stockComponents", {Json{{"unit", "unit:cheddar"}, {"perMilli", 30}}}}},
              Json{{"slug", "bacon"}, {"priceDeltaMinor", 250}}}}},
       Json{{"slug", "sauce"},
            {"type", "choose-one"},
            {"defaults", {"ketchup"}},
            {"options",
             {Json{{"slug", "ketchup"}, {"priceDeltaMinor", 0}},
              Json{{"slug", "mayo"}, {"priceDeltaMinor", -50}}}}}});
}

inline Json line_menu() {
  Json items = Json::array(
      {menu_item("burger", 1000, {{"modifications", burger_groups()}}),
       menu_item("side", 30,
                 {{"modifications",
                   {Json{{"slug", "sauce"},
                         {"options", {Json{{"slug", "none"}, {"priceDeltaMinor", -50}}}}}}}}),
       menu_item("apples", 1999, {{"soldBy", "kg"}}),
       menu_item("ham", 250, {{"soldBy", "g"}, {"priceBasis", 100}}),
       menu_item("cola", 300, {{"packagingClass", "can"}}),
       menu_item("gone", 500, {{"inStock", false}}),
       menu_item("water", 0, {{"taxRate", nullptr}}),
       menu_item("fries", 400,
                 {{"stockComponents", {Json{{"unit", "unit:fries-mix"}, {"perMilli", 100}},
                                       Json{{"unit", "unit:salt"}, {"perMilli", 5}}}}}),
       menu_item("gold", 9'007'199'254'740'991),
       menu_item("bulk", 10, {{"soldBy", "kg"}, {"priceBasis", 10'000'000'000'000'000}})});
  return support::brand_menu("main", Json::array({Json{{"id", "mains"}, {"items", items}}}));
}

class LineTill : public corvanto::orders_till::Till {
 public:
  LineTill() {
    start_engine();
    store("tax.rates", R"([{"id":"std","bp":2000,"toGoBp":1000}])");
    support::store_menu(*this, "main", line_menu());
  }

  std::string open_order(const std::string& type = "dine_in") {
    const std::string channel = type == "dine_in" ? "dine_in" : "takeaway";
    auto opened = send("order.open", {{"orderType", type}, {"channel", channel}, {"brand", "main"}});
    if (!opened) throw std::runtime_error(opened.error().display());
    return *opened->events.at(0).order_id;
  }

  // An "item.add" payload for the item at its menu price.
  static Json line(const std::string& order_id, const std::string& item, std::int64_t unit,
                   Json extra = Json::object()) {
    Json payload{{"orderId", order_id}, {"catalogItemId", item}, {"brand", "main"},
                 {"qty", 1},            {"unitPriceMinor", unit}};
    payload.update(extra);
    return payload;
  }

  // Sends the command and gives the payloads of the events it stored; a refusal fails the test.
  std::vector<Json> events_of(const std::string& kind, Json payload) {
    auto handled = send(kind, std::move(payload));
    if (!handled) {
      ADD_FAILURE() << kind << " refused: " << handled.error().display();
      return {};
    }
    std::vector<Json> out;
    for (const auto& event : handled->events) out.push_back(event.payload);
    return out;
  }
  // The stored "item.added" of a new line.
  Json added(Json payload) {
    auto events = events_of("item.add", std::move(payload));
    return events.empty() ? Json() : events.front();
  }
  std::string added_id(Json payload) { return added(std::move(payload)).value("orderItemId", ""); }

  // "<CODE> <message>" of a refused command.
  std::string refused(const std::string& kind, Json payload) {
    auto handled = send(kind, std::move(payload));
    if (handled) return "accepted";
    const auto* refusal = handled.error().rejection();
    if (!refusal) return handled.error().display();
    return std::string(corvanto::records::wire(refusal->code)) + " " + refusal->message;
  }

  void discount_line(const std::string& order_id, const std::optional<std::string>& line,
                     std::int64_t amount) {
    exec("INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, reason, "
         "staff_id, created_at) VALUES (" + support::lit("d-" + std::to_string(++discounts_)) +
         ", " + support::lit(order_id) + ", " + support::lit(line) + ", 'amount', " +
         std::to_string(amount) + ", " + std::to_string(amount) + ", 'r', 'ana', 't')");
  }
  void exempt(const std::string& order_id, bool removes_vat) {
    exec("UPDATE orders SET vat_exemption_basis = 'diplomatic', vat_exemption_removes_vat = " +
         std::string(removes_vat ? "1" : "0") + " WHERE id = " + support::lit(order_id));
  }
  void set_status(const std::string& line_id, const std::string& status) {
    exec("UPDATE order_items SET status = " + support::lit(status) +
         " WHERE id = " + support::lit(line_id));
  }

 private:
  int discounts_ = 0;
};

}  // namespace line_venue
