#pragma once
// The update settings the back end itself acts on.
#include <optional>
#include <string>

#include "config/store.hpp"

namespace corvanto::config {

// "updates.endpoint": the feed the venue saved, trimmed; nothing when none is saved (the build's
// own feed is asked then).
Read<std::optional<std::string>> saved_update_feed(SQLite::Database& db);

}  // namespace corvanto::config
