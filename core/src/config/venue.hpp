#pragma once
// The venue's own settings that several areas read: its name, its time zone's name, the first
// language of its menus, and the shelf-label connections set up for it.
#include <optional>
#include <string>
#include <vector>

#include "config/store.hpp"

namespace corvanto::config {

// "venue.name" as stored; "Corvanto" when absent.
Read<std::string> venue_name(SQLite::Database& db);
// "venue.timezone" as stored (the caller finds the zone), or nothing.
Read<std::optional<std::string>> venue_timezone(SQLite::Database& db);
// The first element of "catalog.languages" when it is a non-empty JSON array of texts.
Read<std::optional<std::string>> first_catalog_language(SQLite::Database& db);
// The ids (texts, exact) of the objects of "shelfLabels.connections"; unreadable gives none.
Read<std::vector<std::string>> shelf_label_connection_ids(SQLite::Database& db);

}  // namespace corvanto::config
