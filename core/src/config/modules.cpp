#include "config/modules.hpp"
#include "config/rows.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "config/floor.hpp"
#include "config/loyalty.hpp"
#include "config/routing.hpp"
#include "config/text.hpp"
#include "util/try.hpp"

namespace corvanto::config {

namespace {

using ModuleJson = nlohmann::json;

template <const std::string_view& key>
Read<bool> exactly_true(SQLite::Database& db) {
  return module_on(db, key);
}

Read<bool> cameras_on(SQLite::Database& db) {
  const auto cameras = ModuleJson::parse(TRY(value(db, row::cameras_enabled.key)).value_or(""), nullptr, false);
  return cameras.is_boolean() && cameras.get<bool>();
}

// The revenue service's documents are issued only in Georgia, in lari.
Read<bool> b2b_on(SQLite::Database& db) {
  if (!TRY(module_on(db, row::b2b_enabled.key))) return false;
  return letter_code(TRY(value(db, row::venue_country.key)), 2) == "GE" &&
         letter_code(TRY(value(db, row::venue_currency.key)), 3) == "GEL";
}

Read<bool> languages_on(SQLite::Database& db) {
  const auto languages = ModuleJson::parse(TRY(value(db, row::catalog_languages.key)).value_or(""), nullptr, false);
  return languages.is_array() && languages.size() > 1;
}

constexpr std::string_view kShelfLabels = row::shelf_labels_enabled.key;
constexpr std::string_view kPriceLabels = row::price_labels_enabled.key;
constexpr std::string_view kCustomers = row::customers_enabled.key;
constexpr std::string_view kIntake = row::intake_enabled.key;
constexpr std::string_view kLan = row::lan_enabled.key;
constexpr std::string_view kAgent = row::agent_enabled.key;
constexpr std::string_view kEmail = row::email_enabled.key;
constexpr std::string_view kInventory = row::inventory_enabled.key;
constexpr std::string_view kPurchasing = row::purchasing_enabled.key;
constexpr std::string_view kCosting = row::costing_enabled.key;
constexpr std::string_view kKiosk = row::kiosk_enabled.key;
constexpr std::string_view kPackaging = row::packaging_enabled.key;
constexpr std::string_view kTimeclock = row::timeclock_enabled.key;
constexpr std::string_view kPreorders = row::preorders_enabled.key;
constexpr std::string_view kReservations = row::reservations_enabled.key;
constexpr std::string_view kScan = row::scan_enabled.key;
constexpr std::string_view kScale = row::scale_enabled.key;
constexpr std::string_view kSupply = row::supply_enabled.key;

// The usage report reads the device server's and the assistant's switches exactly, as their
// commands write them.
constexpr Module kModuleTable[] = {
    {"cameras", row::cameras_enabled.key, cameras_on},
    {"shelflabels", kShelfLabels, exactly_true<kShelfLabels>},
    {"pricelabels", kPriceLabels, exactly_true<kPriceLabels>},
    {"customers", kCustomers, exactly_true<kCustomers>},
    {"loyalty", row::loyalty_enabled.key, loyalty_on},
    {"delivery", kIntake, exactly_true<kIntake>},
    {"devices", kLan, exactly_true<kLan>},
    {"agent", kAgent, exactly_true<kAgent>},
    {"b2b", row::b2b_enabled.key, b2b_on},
    {"email", kEmail, exactly_true<kEmail>},
    {"floor", row::floor_enabled.key, floor_enabled},
    {"inventory", kInventory, exactly_true<kInventory>},
    {"purchasing", kPurchasing, exactly_true<kPurchasing>},
    {"costing", kCosting, exactly_true<kCosting>},
    {"kiosk", kKiosk, exactly_true<kKiosk>},
    {"packaging", kPackaging, exactly_true<kPackaging>},
    {"languages", "", languages_on},
    {"timeclock", kTimeclock, exactly_true<kTimeclock>},
    {"preorders", kPreorders, exactly_true<kPreorders>},
    {"reservations", kReservations, exactly_true<kReservations>},
    {"scanning", kScan, exactly_true<kScan>},
    {"scale", kScale, exactly_true<kScale>},
    {"stations", row::stations_enabled.key, stations_on},
    {"supply", kSupply, exactly_true<kSupply>},
};

}  // namespace

std::span<const Module> modules() { return kModuleTable; }

Read<std::vector<std::string>> modules_switched_on(SQLite::Database& db) {
  std::vector<std::string> ids;
  for (const Module& module : kModuleTable)
    if (TRY(module.on(db))) ids.emplace_back(module.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace corvanto::config
