#pragma once
// The camera settings the back end itself acts on.
#include <optional>
#include <string>

#include "config/store.hpp"

namespace corvanto::config {

// "cameras.restreamerUrl": the venue's own restreamer, trimmed of white space and trailing "/";
// nothing when none is saved (the camera host then runs its own beside the program).
Read<std::optional<std::string>> venue_restreamer(SQLite::Database& db);

}  // namespace corvanto::config
