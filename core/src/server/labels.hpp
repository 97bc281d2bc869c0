#pragma once
// Who may use the master's shelf-label routes: a terminal with the "labels" job, while the venue
// has shelf labels switched on.
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::server {

// True only when "shelfLabels.enabled" holds exactly "true", the device's row (active or not)
// has the role "terminal", and its jobs include "labels".
db::Result<bool> labels_device(SQLite::Database& conn, std::string_view device_id);

}  // namespace corvanto::server
