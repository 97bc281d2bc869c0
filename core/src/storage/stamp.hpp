#pragma once
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::storage {

// Records `instant` as the database's creation date ("db.created_at") when none is recorded and
// the event log is still empty; a database that already holds events is never stamped, and its
// age then rests on its first event. Called whenever the device opens its database.
db::Result<void> stamp_created(SQLite::Database& conn, std::string_view instant);

}  // namespace corvanto::storage
