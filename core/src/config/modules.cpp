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

// Each module reads the switch its row names, handed in as `key`; the few that read their switch
// through a reader of their own take none.
Read<bool> cameras_on(SQLite::Database& db, std::string_view key) {
  const auto cameras = ModuleJson::parse(TRY(value(db, key)).value_or(""), nullptr, false);
  return cameras.is_boolean() && cameras.get<bool>();
}

// The revenue service's documents are issued only in Georgia, in lari.
Read<bool> b2b_on(SQLite::Database& db, std::string_view key) {
  if (!TRY(module_on(db, key))) return false;
  return letter_code(TRY(value(db, row::venue_country.key)), 2) == "GE" &&
         letter_code(TRY(value(db, row::venue_currency.key)), 3) == "GEL";
}

Read<bool> languages_on(SQLite::Database& db) {
  const auto languages = ModuleJson::parse(TRY(value(db, row::catalog_languages.key)).value_or(""), nullptr, false);
  return languages.is_array() && languages.size() > 1;
}

struct Listed {
  OfModule module;
  Read<bool> (*on)(SQLite::Database& db, std::string_view switch_key);
};

// In the modules tab's order. The usage report reads the device server's and the assistant's
// switches exactly, as their commands write them.
constexpr Listed kModuleTable[] = {
    {module_id::cameras, cameras_on},
    {module_id::shelf_labels, exact_switch},
    {module_id::price_labels, exact_switch},
    {module_id::customers, exact_switch},
    {module_id::loyalty, keyless<loyalty_on>},
    {module_id::delivery, exact_switch},
    {module_id::devices, exact_switch},
    {module_id::agent, exact_switch},
    {module_id::b2b, b2b_on},
    {module_id::email, exact_switch},
    {module_id::floor, keyless<floor_enabled>},
    {module_id::inventory, exact_switch},
    {module_id::purchasing, exact_switch},
    {module_id::costing, exact_switch},
    {module_id::kiosk, exact_switch},
    {module_id::packaging, exact_switch},
    {module_id::languages, keyless<languages_on>},
    {module_id::timeclock, exact_switch},
    {module_id::preorders, exact_switch},
    {module_id::reservations, exact_switch},
    {module_id::scanning, exact_switch},
    {module_id::scale, exact_switch},
    {module_id::stations, keyless<stations_on>},
    {module_id::supply, exact_switch},
};

}  // namespace

std::span<const Module> modules() {
  static const std::vector<Module> table = [] {
    std::vector<Module> all;
    for (const Listed& listed : kModuleTable)
      all.push_back({listed.module.id, module_switch(listed.module.id), listed.on});
    return all;
  }();
  return table;
}

Read<std::vector<std::string>> modules_switched_on(SQLite::Database& db) {
  std::vector<std::string> ids;
  for (const Module& module : modules())
    if (TRY(module.on(db, module.switch_key))) ids.emplace_back(module.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace corvanto::config
