#pragma once
// The settings the staff checks read: the venue's permissions document, the copy kept while a
// back office serves the roles, and the two role lists of the built-in rule. The documents are
// handed over exactly as stored (the roles code parses them and may write them back verbatim).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/store.hpp"

namespace corvanto::config {

// "permissions", as stored.
Read<std::optional<std::string>> permissions_text(SQLite::Database& db);
// "permissions.preserved", as stored.
Read<std::optional<std::string>> preserved_permissions_text(SQLite::Database& db);
// "approvals.managerRoles" and "cameras.viewRoles": a JSON array of texts; anything else is
// nothing.
Read<std::optional<std::vector<std::string>>> manager_roles(SQLite::Database& db);
Read<std::optional<std::vector<std::string>>> camera_view_roles(SQLite::Database& db);
// "approvals.voidFiredAlways": on when present and its text is anything but exactly "false".
Read<bool> void_fired_always(SQLite::Database& db);
// "returns.windowDays": a whole number of days above 0, surrounding spaces allowed; else 30.
Read<std::int64_t> return_window_days(SQLite::Database& db);

}  // namespace corvanto::config
