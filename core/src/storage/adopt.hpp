#pragma once
// Making a venue database brought in from its off-site backup this device's own: a new venue
// epoch, the lost master demoted to an inactive terminal, every device token cleared, and the
// former master's identity and any replica position forgotten.
#include <cstdint>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::storage {

// In one transaction; answers the new epoch (the former one plus one).
db::Result<std::int64_t> adopt_imported_venue(SQLite::Database& conn);

}  // namespace corvanto::storage
