#pragma once
// A replica's copy of the venue made the venue database of a new master: the next epoch, this
// device the one active master, and where its log begins (db::log_baseline).
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::replica {

// In one transaction: venue_epoch := cursor epoch + 1 and the baseline := the cursor; with this
// device's id, every other master row becomes an inactive terminal without a token hash and this
// device's row (inserted as "Master" when missing) the active master, and master_device_id names
// it; without one, master_device_id is removed and the registry left alone. Answers the new epoch.
db::Result<std::int64_t> promote(SQLite::Database& conn, std::int64_t epoch, std::int64_t seq,
                                 const std::optional<std::string>& device_id);

}  // namespace corvanto::replica
