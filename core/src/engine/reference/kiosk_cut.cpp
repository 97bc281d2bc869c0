/*
 * Cuts events, snapshot tables and reference data in place, down to what a kiosk may hold. An
 * event is either replaced whole by a withheld marker or has its payload edited by kind and then
 * searched for cost members. Snapshot tables go through one shared template, whichever of two
 * containers holds them. Reference data loses some settings outright, while its catalogue
 * documents are parsed, stripped and written back as text.
 */
#include "engine/reference/kiosk_cut.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/reference/screens.hpp"
#include "records/json_text.hpp"
#include "config/rows.hpp"

namespace corvanto::engine::kiosk {

using records::Json;

namespace {

// Compared with the start of the kind: "customer.created" is withheld, but
// "order.customer_assigned" is not and goes to edit_kiosk_payload instead.
constexpr std::array<std::string_view, 14> kKioskWithheldBeginnings = {
    "customer.",          "reservation.",          "pre_order.",           "external_order.",
    "purchasing.",        "costing.",              "timeclock.",           "loyalty.",
    "order.delivery_set", "order.dispatched",      "order.delivered",      "order.tracking_set",
    "order.courier_requested", "order.courier_updated",
};

constexpr std::array<std::string_view, 15> kKioskEmptiedTables = {
    "customers",       "reservations",         "pre_orders",       "pre_order_lines",
    "pre_order_deposits", "order_deliveries",  "external_orders",  "external_order_picking",
    "purchasing_suppliers", "purchase_orders", "purchase_receipts", "shifts",
    "loyalty_members", "loyalty_entries",      "loyalty_holds",
};

// These columns are set to null rather than removed, so a row keeps its full set of members.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kKioskBlankedColumns = {{
    {"orders", "customer_id"},
    {"orders", "customer_display_name"},
    {"orders", "customer_group_id"},
    {"orders", "customer_note"},
    {"stock_movements", "unit_cost_minor"},
    {"stock_units", "cost_milli"},
    {"stock_units", "cost_source"},
    {"order_items", "cost_minor"},
    {"orders", "vat_exemption_reference"},
    {"orders", "vat_exemption_verification"},
}};

constexpr std::array<std::string_view, 2> kKioskDroppedConfig = {config::row::intake_commission_terms.key,
                                                                 config::row::fiscal_device.key};
constexpr std::array<std::string_view, 2> kKioskCatalogConfig = {config::row::catalog_local_preserved.key,
                                                                 config::row::catalog_local_earlier};

// Lowercases a copy first, so "unitCostMinor" becomes "unitcostminor" and matches.
bool names_a_cost(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("cost") != std::string::npos;
}

// The payload must be an object, which withhold_event checks before calling. Kinds not named here
// pass through unchanged and still get the cost strip afterwards.
void edit_kiosk_payload(std::string_view kind, Json& payload) {
  if (kind == "order.opened") {
    payload.erase("customerNote");
  } else if (kind == "order.split") {
    auto checks = payload.find("checks");
    if (checks == payload.end() || !checks->is_array()) return;
    for (Json& check : *checks) {
      if (!check.is_object()) continue;
      check.erase("customerId");
      check.erase("customerDisplayName");
    }
  } else if (kind == "order.customer_cleared") {
    payload["customerId"] = "";
  } else if (kind == "order.customer_assigned") {
    // Set to empty strings rather than erased, so both members are present afterwards even if they
    // were missing before; the four names below are removed altogether.
    payload["customerId"] = "";
    payload["displayName"] = "";
    for (const char* name : {"groupId", "legalName", "legalNameIntl", "idNumber"}) payload.erase(name);
  } else if (kind == "order.vat_exemption_applied") {
    screens::strip_vat_exemption_document(payload);
  }
}

// The lookup is passed in because the tables come as a map or as a JSON object. Edits must not
// depend on a row's values: the snapshot writer runs this cut once over a probe row and applies
// what it finds to all rows of the table.
template <class Tables>
void cut_kiosk_tables(Tables& tables, auto find) {
  for (auto name : kKioskEmptiedTables)
    if (Json* rows = find(tables, name)) *rows = Json::array();
  for (auto [table, column] : kKioskBlankedColumns) {
    Json* rows = find(tables, table);
    if (!rows || !rows->is_array()) continue;
    for (Json& row : *rows) {
      if (!row.is_object()) continue;
      if (auto it = row.find(column); it != row.end()) *it = nullptr;
    }
  }
}

}  // namespace

void strip_cost_keys(Json& value) {
  if (value.is_array()) {
    for (Json& element : value) strip_cost_keys(element);
  } else if (value.is_object()) {
    // The iterator moves on before the recursive call, or is replaced by what erase returns, so
    // removing a member never leaves it dangling. A matching member goes with everything beneath
    // it.
    for (auto it = value.begin(); it != value.end();) {
      if (names_a_cost(it.key()))
        it = value.erase(it);
      else
        strip_cost_keys(*it++);
    }
  }
}

// Narrower than strip_cost_keys: "costMinor" goes, while a name such as "costSource" stays.
void strip_cost(Json& value) {
  if (value.is_array()) {
    for (Json& element : value) strip_cost(element);
  } else if (value.is_object()) {
    value.erase("costMinor");
    for (Json& member : value) strip_cost(member);
  }
}

std::string without_cost(std::string_view document) {
  auto parsed = records::parse(document);
  // Text that cannot be parsed cannot be searched for costs, so none of it is passed on.
  if (!parsed) return "{}";
  strip_cost(*parsed);
  return records::write_text(*parsed);
}

void withhold_event(records::Event& event) {
  for (auto beginning : kKioskWithheldBeginnings) {
    if (!event.type.starts_with(beginning)) continue;
    // Epoch and sequence number are left as they are, so the kiosk's count of events has no gap.
    event.type = std::string(screens::withheld_kind);
    event.order_id.reset();
    event.payload = Json::object();
    return;
  }
  if (!event.payload.is_object()) return;
  edit_kiosk_payload(event.type, event.payload);
  strip_cost_keys(event.payload);
}

void withhold_snapshot(std::map<std::string, Json>& tables) {
  cut_kiosk_tables(tables, [](std::map<std::string, Json>& t, std::string_view name) -> Json* {
    // The map's default ordering compares std::string keys only, hence the temporary string.
    auto it = t.find(std::string(name));
    return it == t.end() ? nullptr : &it->second;
  });
}

void withhold_snapshot(Json& tables) {
  if (!tables.is_object()) return;
  cut_kiosk_tables(tables, [](Json& t, std::string_view name) -> Json* {
    auto it = t.find(name);
    return it == t.end() ? nullptr : &*it;
  });
}

void withhold_reference(records::ReferenceData& reference) {
  for (auto& row : reference.catalog_cache) row.payload = without_cost(row.payload);
  std::erase_if(reference.venue_config, [](const records::ConfigPair& pair) {
    return std::ranges::find(kKioskDroppedConfig, pair.key) != kKioskDroppedConfig.end();
  });
  // Limited to the catalogue settings, because without_cost would turn any other value that is not
  // JSON into "{}".
  for (auto& pair : reference.venue_config)
    if (std::ranges::find(kKioskCatalogConfig, pair.key) != kKioskCatalogConfig.end())
      pair.value = without_cost(pair.value);
}

}  // namespace corvanto::engine::kiosk
