#include "config/modules.hpp"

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
  const auto cameras = ModuleJson::parse(TRY(value(db, "cameras.enabled")).value_or(""), nullptr, false);
  return cameras.is_boolean() && cameras.get<bool>();
}

// The revenue service's documents are issued only in Georgia, in lari.
Read<bool> b2b_on(SQLite::Database& db) {
  if (!TRY(module_on(db, "b2b.enabled"))) return false;
  return letter_code(TRY(value(db, "venue.country")), 2) == "GE" &&
         letter_code(TRY(value(db, "venue.currency")), 3) == "GEL";
}

Read<bool> languages_on(SQLite::Database& db) {
  const auto languages = ModuleJson::parse(TRY(value(db, "catalog.languages")).value_or(""), nullptr, false);
  return languages.is_array() && languages.size() > 1;
}

constexpr std::string_view kShelfLabels = "shelfLabels.enabled";
constexpr std::string_view kPriceLabels = "priceLabels.enabled";
constexpr std::string_view kCustomers = "customers.enabled";
constexpr std::string_view kIntake = "intake.enabled";
constexpr std::string_view kLan = "lan.enabled";
constexpr std::string_view kAgent = "agent.enabled";
constexpr std::string_view kEmail = "email.enabled";
constexpr std::string_view kInventory = "inventory.enabled";
constexpr std::string_view kPurchasing = "purchasing.enabled";
constexpr std::string_view kCosting = "costing.enabled";
constexpr std::string_view kKiosk = "kiosk.enabled";
constexpr std::string_view kPackaging = "packaging.enabled";
constexpr std::string_view kTimeclock = "timeclock.enabled";
constexpr std::string_view kPreorders = "preorders.enabled";
constexpr std::string_view kReservations = "reservations.enabled";
constexpr std::string_view kScan = "scan.enabled";
constexpr std::string_view kScale = "scale.enabled";
constexpr std::string_view kSupply = "supply.enabled";

// The usage report reads the device server's and the assistant's switches exactly, as their
// commands write them.
constexpr Module kModuleTable[] = {
    {"cameras", "cameras.enabled", cameras_on},
    {"shelflabels", kShelfLabels, exactly_true<kShelfLabels>},
    {"pricelabels", kPriceLabels, exactly_true<kPriceLabels>},
    {"customers", kCustomers, exactly_true<kCustomers>},
    {"loyalty", "loyalty.enabled", loyalty_on},
    {"delivery", kIntake, exactly_true<kIntake>},
    {"devices", kLan, exactly_true<kLan>, false},
    {"agent", kAgent, exactly_true<kAgent>, false},
    {"b2b", "b2b.enabled", b2b_on},
    {"email", kEmail, exactly_true<kEmail>},
    {"floor", "floor.enabled", floor_enabled},
    {"inventory", kInventory, exactly_true<kInventory>},
    {"purchasing", kPurchasing, exactly_true<kPurchasing>},
    {"costing", kCosting, exactly_true<kCosting>},
    {"kiosk", kKiosk, exactly_true<kKiosk>},
    {"packaging", kPackaging, exactly_true<kPackaging>},
    {"languages", "", languages_on, false},
    {"timeclock", kTimeclock, exactly_true<kTimeclock>},
    {"preorders", kPreorders, exactly_true<kPreorders>},
    {"reservations", kReservations, exactly_true<kReservations>},
    {"scanning", kScan, exactly_true<kScan>},
    {"scale", kScale, exactly_true<kScale>},
    {"stations", "stations.enabled", stations_on},
    {"supply", kSupply, exactly_true<kSupply>},
};

}  // namespace

std::span<const Module> modules() { return kModuleTable; }

bool is_module_switch(std::string_view key) {
  if (key == "kds.enabled") return true;
  return std::ranges::any_of(kModuleTable, [&](const Module& m) { return m.on_modules_tab && m.switch_key == key; });
}

Read<std::vector<std::string>> modules_switched_on(SQLite::Database& db) {
  std::vector<std::string> ids;
  for (const Module& module : kModuleTable)
    if (TRY(module.on(db))) ids.emplace_back(module.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace corvanto::config
