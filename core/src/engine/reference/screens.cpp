/*
 * Filters events and snapshot tables in place for kitchen screens and customer displays. The role
 * matters only for loyalty, which is withheld from "kds" and left for other roles. An event is
 * either replaced by an empty marker or loses selected payload members, and a snapshot has whole
 * tables emptied and two order columns set to null.
 */
#include "engine/reference/screens.hpp"

#include <algorithm>
#include <array>

namespace corvanto::engine::screens {

using records::Json;

namespace {

// Matched as whole names, while the prefixes below cover every kind that begins with them.
constexpr std::array<std::string_view, 10> kWithheldKinds = {
    "customer.created", "customer.updated",   "customer.synced",  "customer.archived",
    "order.delivery_set", "order.tracking_set", "order.dispatched", "order.delivered",
    "order.courier_requested", "order.courier_updated",
};
constexpr std::array<std::string_view, 2> kWithheldPrefixes = {"timeclock.", "pre_order."};

constexpr std::array<std::string_view, 6> kWithheldTables = {
    "customers", "shifts", "pre_orders", "pre_order_lines", "pre_order_deposits", "order_deliveries",
};
constexpr std::array<std::string_view, 3> kLoyaltyTables = {
    "loyalty_members", "loyalty_entries", "loyalty_holds",
};

bool is_kitchen(std::string_view role) { return role == "kds"; }

// For example, "loyalty.earned" is withheld from "kds" but reaches "display", whereas
// "timeclock.started" is withheld from both.
bool withheld(std::string_view role, std::string_view kind) {
  if (std::ranges::find(kWithheldKinds, kind) != kWithheldKinds.end()) return true;
  for (auto prefix : kWithheldPrefixes)
    if (kind.starts_with(prefix)) return true;
  return is_kitchen(role) && kind.starts_with("loyalty.");
}

template <class Tables>
void empty_tables(std::string_view role, Tables& tables, auto find) {
  // Only a table that is present is emptied; a missing one is not added.
  auto empty = [&](std::string_view name) {
    if (Json* rows = find(tables, name)) *rows = Json::array();
  };
  for (auto name : kWithheldTables) empty(name);
  if (is_kitchen(role))
    for (auto name : kLoyaltyTables) empty(name);
  Json* orders = find(tables, "orders");
  if (!orders || !orders->is_array()) return;
  for (Json& row : *orders) {
    if (!row.is_object()) continue;
    // A column is set to null only where the row already has it, so no row gains a member.
    for (const char* column : {"vat_exemption_reference", "vat_exemption_verification"})
      if (auto it = row.find(column); it != row.end()) *it = nullptr;
  }
}

}  // namespace

// Also called by the kiosk's filter, so a change here alters what kiosks receive too.
void strip_vat_exemption_document(Json& payload) {
  if (!payload.is_object()) return;
  payload["reference"] = "";
  payload.erase("verification");
}

void withhold_event(std::string_view role, records::Event& event) {
  if (withheld(role, event.type)) {
    event.type = std::string(withheld_kind);
    // The order goes as well as the payload, since its id would still tell which order the hidden
    // event belongs to.
    event.order_id.reset();
    event.payload = Json::object();
    return;
  }
  if (!event.payload.is_object()) return;
  if (event.type == "order.vat_exemption_applied") {
    strip_vat_exemption_document(event.payload);
  } else if (event.type == "order.customer_assigned") {
    for (const char* name : {"legalName", "legalNameIntl", "idNumber"}) event.payload.erase(name);
  }
}

void withhold_snapshot(std::string_view role, std::map<std::string, Json>& tables) {
  // The lookup returns a pointer into the caller's map, so emptying a table through it changes the
  // map itself.
  empty_tables(role, tables, [](std::map<std::string, Json>& t, std::string_view name) -> Json* {
    auto it = t.find(std::string(name));
    return it == t.end() ? nullptr : &it->second;
  });
}

void withhold_snapshot(std::string_view role, Json& tables) {
  // Tables held in anything but an object cannot be looked up by name.
  if (!tables.is_object()) return;
  empty_tables(role, tables, [](Json& t, std::string_view name) -> Json* {
    auto it = t.find(name);
    return it == t.end() ? nullptr : &*it;
  });
}

}  // namespace corvanto::engine::screens
