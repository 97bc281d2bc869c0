/*
 * Drives the engine with commands and reads the ids each next step needs from the events of the
 * step before. One helper sends every command and throws when it is refused, so a broken setup
 * stops the test there instead of skewing a figure later. A case opens an order, adds lines and
 * pays; paying asks the database what is owed, tenders it and closes the order if it is still
 * open. The constructor has to run in its order: engine, menu, register.
 */
#pragma once
// A venue trading through the running engine for the report cases: Ana waits, Mia and Max
// manage; a menu of two dishes and fish sold by the kilo; the register open.
#include <stdexcept>
#include <string>

#include "engine/orders/orders.hpp"
#include "orders/till.hpp"
#include "queries/order_totals.hpp"
#include "support/menu.hpp"

namespace reports_test {

using Json = nlohmann::json;

// The soup's name is a parameter so that a case can store the menu again with the dish renamed
// while ids and prices stay the same.
inline Json reports_menu(const std::string& soup_name = "Soup") {
  return corvanto::support::brand_menu(
      "main",
      Json::array({Json{{"id", "mains"},
                        {"items", Json::array({Json{{"id", "soup"}, {"name", Json{{"en", soup_name}}},
                                                    {"priceMinor", 1000}},
                                               Json{{"id", "cake"}, {"name", Json{{"en", "Cake"}}},
                                                    {"priceMinor", 400}},
                                               Json{{"id", "fish"}, {"name", Json{{"en", "Fish"}}},
                                                    {"priceMinor", 3200}, {"soldBy", "kg"}}})}}}));
}

class ReportVenue : public corvanto::orders_till::Till {
 public:
  ReportVenue() {
    start_engine();
    corvanto::support::store_menu(*this, "main", reports_menu());
    must("register.open", {{"openingFloatMinor", 0}}, "mia");
  }

  corvanto::engine::Handled must(const std::string& kind, Json payload, const std::string& actor = "ana") {
    auto handled = send(kind, payload, actor);
    if (!handled) throw std::runtime_error(kind + " " + payload.dump() + ": " + handled.error().display());
    return *handled;
  }

  // Keys in extra replace the defaults or join them, so {"guestCount", 2} opens the same order
  // with two guests.
  std::string open_order(const std::string& actor = "ana", Json extra = Json::object()) {
    Json payload{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}};
    payload.update(extra);
    return *must("order.open", payload, actor).events.at(0).order_id;
  }

  std::string add(const std::string& order, const std::string& item = "soup", int qty = 1) {
    // These prices repeat those of reports_menu and have to change with them; an id other than
    // soup or cake gets the fish's price.
    const std::int64_t price = item == "soup" ? 1000 : item == "cake" ? 400 : 3200;
    Json payload{{"orderId", order}, {"catalogItemId", item}, {"brand", "main"},
                 {"qty", qty}, {"unitPriceMinor", price}};
    // 1000 thousandths are one kilo, so the fish line is worth its full 3200.
    if (item == "fish") payload["qtyMilli"] = 1000;
    return must("item.add", payload).events.at(0).payload.at("orderItemId").get<std::string>();
  }

  std::int64_t due(const std::string& order) {
    return with_conn([&](SQLite::Database& conn) {
      return corvanto::queries::order_total(conn, order).value() -
             corvanto::engine::orders::order_paid(conn, order).value();
    });
  }

  // Pays what is due in cash (with the tip) and closes the order when payment left it open.
  std::string pay(const std::string& order, std::int64_t tip = 0, Json extra = Json::object()) {
    // The amount is worked out before extra is merged, so a case can change the method and still
    // pay exactly what is due.
    Json payload{{"orderId", order}, {"method", "cash"}, {"amountMinor", due(order)}, {"tipMinor", tip}};
    payload.update(extra);
    auto paid = must("tender.apply", payload);
    std::string tender;
    for (const auto& e : paid.events)
      if (e.type == "tender.applied") tender = e.payload.at("tenderId").get<std::string>();
    close(order);
    return tender;
  }

  void close(const std::string& order) {
    // Payment may already have closed the order, and a refused second close would throw in must.
    if (one("SELECT status FROM orders WHERE id = '" + order + "'") == "open")
      must("order.close", {{"orderId", order}});
  }
};

}  // namespace reports_test
