#pragma once
// One row per setting that code outside this area reads: its key, written once here, and the
// reader that gives the row its type. A caller names the row (`read(db, row::costing_enabled)`),
// never the key, so that a key is read one way wherever it is read, and a caller expecting
// another type than the row's does not compile.
#include <optional>
#include <string>
#include <string_view>

#include "config/store.hpp"

namespace corvanto::config {

template <class T>
struct Row {
  std::string_view key;
  Read<T> (*reader)(SQLite::Database& db, std::string_view key);
};

template <class T>
Read<T> read(SQLite::Database& db, const Row<T>& row) {
  return row.reader(db, row.key);
}

// The stored text as it stands, for a caller that keeps or compares it whole.
Read<std::optional<std::string>> as_stored(SQLite::Database& db, std::string_view key);
// A module's own switch, exact (`module_on`).
Read<bool> exact_switch(SQLite::Database& db, std::string_view key);
// The usage report's switch: absent or empty, on; a JSON boolean, its value; other JSON, on;
// text that is not JSON, off only when it is "false".
Read<bool> on_unless_false(SQLite::Database& db, std::string_view key);
bool on_unless_false(const std::optional<std::string>& stored);

namespace row {

// Module switches.
inline constexpr Row<bool> costing_enabled{"costing.enabled", exact_switch};
inline constexpr Row<bool> customers_enabled{"customers.enabled", exact_switch};
inline constexpr Row<bool> email_enabled{"email.enabled", exact_switch};
inline constexpr Row<bool> inventory_enabled{"inventory.enabled", exact_switch};
inline constexpr Row<bool> inventory_recipes{"inventory.recipes", exact_switch};
inline constexpr Row<bool> preorders_enabled{"preorders.enabled", exact_switch};
inline constexpr Row<bool> purchasing_enabled{"purchasing.enabled", exact_switch};
inline constexpr Row<bool> reservations_enabled{"reservations.enabled", exact_switch};
inline constexpr Row<bool> scan_label_price_wins{"scan.labelPriceWins", exact_switch};
inline constexpr Row<bool> shelf_labels_enabled{"shelfLabels.enabled", exact_switch};
inline constexpr Row<bool> telemetry_enabled{"telemetry.enabled", on_unless_false};
inline constexpr Row<bool> timeclock_enabled{"timeclock.enabled", exact_switch};

// Texts their readers keep or compare whole.
inline constexpr Row<std::optional<std::string>> agent_max_range_days_in_service{"agent.maxRangeDaysInService", as_stored};
inline constexpr Row<std::optional<std::string>> backup_destination{"backup.destination", as_stored};
inline constexpr Row<std::optional<std::string>> costing_policy{"costing.policy", as_stored};
inline constexpr Row<std::optional<std::string>> customers_source{"customers.source", as_stored};
inline constexpr Row<std::optional<std::string>> fiscal_device{"fiscal.device", as_stored};
inline constexpr Row<std::optional<std::string>> fiscal_path{"fiscal.path", as_stored};
inline constexpr Row<std::optional<std::string>> intake_campaigns{"intake.campaigns", as_stored};
inline constexpr Row<std::optional<std::string>> intake_commission_terms{"intake.commissionTerms", as_stored};
inline constexpr Row<std::optional<std::string>> kiosk_maintenance_code{"kiosk.maintenanceCode", as_stored};
inline constexpr Row<std::optional<std::string>> lan_enabled_as_stored{"lan.enabled", as_stored};
inline constexpr Row<std::optional<std::string>> lan_min_client_version{"lan.minClientVersion", as_stored};
inline constexpr Row<std::optional<std::string>> loyalty_claim_window_days{"loyalty.claimWindowDays", as_stored};
inline constexpr Row<std::optional<std::string>> loyalty_consent_version{"loyalty.consentVersion", as_stored};
inline constexpr Row<std::optional<std::string>> loyalty_offline_redeem_cap{"loyalty.offlineRedeemCap", as_stored};
inline constexpr Row<std::optional<std::string>> loyalty_source{"loyalty.source", as_stored};
inline constexpr Row<std::optional<std::string>> printers_as_stored{"printers", as_stored};
inline constexpr Row<std::optional<std::string>> purchasing_authority{"purchasing.authority", as_stored};
inline constexpr Row<std::optional<std::string>> purchasing_scope{"purchasing.scope", as_stored};
inline constexpr Row<std::optional<std::string>> stations_as_stored{"stations", as_stored};
inline constexpr Row<std::optional<std::string>> venue_addresses{"venue.addresses", as_stored};
inline constexpr Row<std::optional<std::string>> venue_country{"venue.country", as_stored};
inline constexpr Row<std::optional<std::string>> venue_currency_as_stored{"venue.currency", as_stored};

}  // namespace row

}  // namespace corvanto::config
