#pragma once
// A venue whose platform orders arrive as the intake service submits them: actor
// "intake-bridge" on the master, with the fixed command ids it uses, so a repeated report is a
// replay. Staff act from the till "dev-1" (Ana a waiter, Mia a manager). The menu of brand
// "main": "soup" 500 from three stock components, "flour" sold by the kg, "bag" a packaging
// item, "grill" in section "hot".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orders/till.hpp"
#include "support/menu.hpp"

namespace platform_venue {

namespace support = corvanto::support;
namespace engine = corvanto::engine;
using corvanto::records::Json;

inline Json platform_menu() {
  const auto item = [](const std::string& id, std::int64_t price, Json extra = Json::object()) {
    Json out{{"id", id}, {"name", Json{{"en", id}}}, {"priceMinor", price}};
    out.update(extra);
    return out;
  };
  Json mains = Json::array(
      {item("soup", 500,
            {{"stockComponents",
              {Json{{"unit", "unit:stock"}, {"perMilli", 300}},
               Json{{"unit", "unit:onion"}, {"perMilli", 50}},
               Json{{"unit", "unit:salt"}, {"perMilli", 2}}}}}),
       item("flour", 400, {{"soldBy", "kg"}}), item("bag", 20, {{"packagingClass", "container"}})});
  Json hot = Json::array({item("grill", 900)});
  return support::brand_menu("main", Json::array({Json{{"id", "mains"}, {"items", mains}},
                                                  Json{{"id", "hot"}, {"items", hot}}}));
}

// A line of the platform's document.
inline Json platform_line(const std::string& id, std::int64_t qty, std::int64_t unit,
                          Json extra = Json::object()) {
  Json line{{"externalId", id}, {"name", "Line " + id}, {"qty", qty}, {"unitPriceMinor", unit}};
  line.update(extra);
  return line;
}

// The order document: `lines` under brand "main", charged `total`.
inline Json platform_document(const std::string& id, Json lines, std::int64_t total,
                              Json extra = Json::object()) {
  Json doc{{"externalOrderId", id}, {"platform", "wolt"},   {"displayCode", "A12"},
           {"brand", "main"},       {"orderType", "delivery"}, {"channel", "delivery"},
           {"paymentType", "prepaid"}, {"customerName", "Guest"}, {"customerPhone", "+100"},
           {"customerNote", "ring twice"}, {"items", std::move(lines)}, {"totalMinor", total},
           {"currency", "EUR"}};
  doc.update(extra);
  return doc;
}

class PlatformVenue : public corvanto::orders_till::Till {
 public:
  PlatformVenue() {
    start_engine();
    store("venue.currency", "EUR");
    support::store_menu(*this, "main", platform_menu());
  }

  // As the intake service sends: "intake-bridge" on the master under a fixed command id.
  engine::Result<engine::Handled> intake(const std::string& command_id, const std::string& kind,
                                         Json payload) {
    auto command = support::till_command(kind, std::move(payload), "master", "intake-bridge");
    command.command_id = command_id;
    return engine().handle_from(std::move(command), std::nullopt);
  }
  engine::Result<engine::Handled> receive(const Json& document) {
    return intake("extord-recv-" + document.value("externalOrderId", ""),
                  "external_order.receive", document);
  }
  engine::Result<engine::Handled> accept(const std::string& id,
                                         std::optional<std::int64_t> prep = std::nullopt) {
    Json payload{{"externalOrderId", id}};
    if (prep) payload["prepTimeMinutes"] = *prep;
    return intake("extord-accept-" + id, "external_order.accept", payload);
  }
  engine::Result<engine::Handled> sync(const std::string& id, const std::string& state) {
    return intake("extord-" + state + "-" + id, "external_order.status_sync",
                  {{"externalOrderId", id}, {"state", state}});
  }
  // Received and accepted; the local order's id.
  std::string accepted(const Json& document) {
    expect_ok(receive(document));
    auto done = accept(document.value("externalOrderId", ""));
    expect_ok(done);
    return done ? *done->events.at(0).order_id : std::string();
  }

  // A staff command from the till under an id of its own.
  engine::Result<engine::Handled> staff(const std::string& kind, Json payload,
                                        const std::string& actor = "mia",
                                        const std::string& device = "dev-1") {
    auto command = support::till_command(kind, std::move(payload), device, actor);
    command.command_id = "staff-" + std::to_string(++staff_sent_);
    return engine().handle_from(std::move(command), std::nullopt);
  }

  static void expect_ok(const engine::Result<engine::Handled>& handled) {
    if (!handled) ADD_FAILURE() << "refused: " << handled.error().display();
  }
  // "<CODE> <message>", or "accepted".
  static std::string outcome(const engine::Result<engine::Handled>& handled) {
    if (handled) return "accepted";
    const auto* refusal = handled.error().rejection();
    if (!refusal) return handled.error().display();
    return std::string(corvanto::records::wire(refusal->code)) + " " + refusal->message;
  }
  static std::vector<std::string> kinds(const engine::Result<engine::Handled>& handled) {
    std::vector<std::string> out;
    if (handled)
      for (const auto& event : handled->events) out.push_back(event.type);
    return out;
  }

 private:
  int staff_sent_ = 0;
};

}  // namespace platform_venue
