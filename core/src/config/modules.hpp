#pragma once
// The venue's modules: each one's id, the switch that turns it on (the row that names itself that
// module's switch), and whether it is on as the module itself reads that switch. The modules
// tab's switches, the page's list of modules and the usage report's list of modules in use are
// all this table.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"

namespace corvanto::config {

struct Module {
  std::string_view id;          // as the usage report names it
  std::string_view switch_key;  // empty: no switch of its own (the menu's languages)
  Read<bool> (*on)(SQLite::Database& db, std::string_view switch_key);
};

std::span<const Module> modules();

// The ids of the modules that are on, in byte order.
Read<std::vector<std::string>> modules_switched_on(SQLite::Database& db);

}  // namespace corvanto::config
