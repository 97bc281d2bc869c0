#pragma once
// A master with kiosks switched on: the line menu of brand "main" with a few items only the
// counter sells ("beer" needs an age check, "retired" is off sale, "secret_soda" sits in a
// section the kiosks hide, "hidden_pie" is hidden itself), commands sent as kiosk "kiosk-1" (or
// another kiosk) or as Ana at the till, and rows laid down for what a kiosk never does itself.
#include <atomic>
#include <string>

#include "db/migrations.hpp"
#include "lines/line_venue.hpp"

namespace kiosk_venue {

namespace support = corvanto::support;
namespace engine = corvanto::engine;
using corvanto::records::Json;
using line_venue::menu_item;

inline Json kiosk_menu() {
  Json mains = Json::array({menu_item("burger", 1000), menu_item("beer", 450, {{"minimumAge", 18}}),
                            menu_item("retired", 300, {{"active", false}}),
                            menu_item("hidden_pie", 500)});
  Json drinks{{"id", "drinks"},
              {"items", Json::array({menu_item("cola", 300)})},
              {"sections", Json::array({Json{{"id", "secret"},
                                             {"items", Json::array({menu_item("secret_soda", 250)})}}})}};
  return support::brand_menu("main", Json::array({Json{{"id", "mains"}, {"items", mains}}, drinks}));
}

class KioskVenue : public line_venue::LineTill {
 public:
  KioskVenue() {
    support::store_menu(*this, "main", kiosk_menu());
    store("kiosk.enabled", "true");
    store("kiosk.sendAtConfirm", "true");
    store("kiosk.hidden", R"({"categories":["main/secret"],"items":["main/hidden_pie"]})");
  }

  // As the kiosk sends it; the device id it writes itself is not its own.
  engine::Result<engine::Handled> from_kiosk(const std::string& kind, Json payload,
                                             const std::string& kiosk = "kiosk-1") {
    auto command = support::till_command(kind, std::move(payload), "written-by-kiosk", "s-9");
    command.command_id = "k-" + std::to_string(++sent_);
    return engine().handle_from(std::move(command), engine::Sender{kiosk, "kiosk"});
  }
  engine::Result<engine::Handled> from_till(const std::string& kind, Json payload,
                                            const std::string& actor = "ana") {
    auto command = support::till_command(kind, std::move(payload), "till-1", actor);
    command.command_id = "t-" + std::to_string(++sent_);
    return engine().handle_from(std::move(command), engine::Sender{"till-1", "terminal"});
  }

  static Json open_payload(const std::string& type = "dine_in") {
    return {{"orderType", type}, {"channel", type == "dine_in" ? "dine_in" : "takeaway"}, {"brand", "main"}};
  }
  std::string kiosk_order(const std::string& kiosk = "kiosk-1") {
    auto opened = from_kiosk("order.open", open_payload(), kiosk);
    if (!opened) throw std::runtime_error(opened.error().display());
    return *opened->events.at(0).order_id;
  }
  // A line of the kiosk's order, added by the kiosk.
  std::string kiosk_line(const std::string& order_id, const std::string& kiosk = "kiosk-1") {
    auto added = from_kiosk("item.add", line(order_id, "burger", 1000), kiosk);
    if (!added) throw std::runtime_error(added.error().display());
    return added->events.at(0).payload.at("orderItemId").get<std::string>();
  }
  void pay_toward(const std::string& order_id) {
    exec("INSERT INTO tenders (id, order_id, business_date, method, amount_minor, staff_id, created_at) "
         "VALUES ('tn-" + order_id + "', " + support::lit(order_id) + ", '2026-03-14', 'cash', 100, 'ana', 't')");
    recount();
  }
  // The kiosks' kept counts of open unpaid orders made again after rows laid down by hand, which
  // the projection never saw.
  void recount() {
    with_conn([](SQLite::Database& conn) {
      if (!corvanto::db::keep_kiosk_unpaid_counts(conn)) throw std::runtime_error("recount");
    });
  }
  // A fired ticket's event, laid down in an epoch of its own so that the engine's numbering of
  // its own events is not disturbed.
  void fire(const std::string& order_id) {
    exec("INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
         "actor_staff_id, device_id, payload, created_at) SELECT 999, (SELECT COUNT(*) + 1 FROM order_events), "
         "'fired-' || order_id, 'fire', business_date, 'ticket.fired', 1, order_id, 'ana', 'till-1', '{}', "
         "created_at FROM order_events WHERE order_id = " + support::lit(order_id) + " AND type = 'order.opened'");
  }
  long long order_events() { return std::stoll(one("SELECT COUNT(*) FROM order_events")); }

 private:
  // Two tills may send at once (the pause race): each command still gets an id of its own.
  std::atomic<int> sent_ = 0;
};

}  // namespace kiosk_venue
