#pragma once
// The lookup index of the cached menus: catalog_items (each item with its section and entry) and
// catalog_barcodes. Derived data, always rebuilt as a whole from every cached brand menu.
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::catalog {

// Empties both index tables and fills them again from catalog_cache, inside the caller's
// transaction if there is one. A menu or item that does not parse is logged and left out; only
// database errors are returned.
db::Result<void> rebuild_catalog_index(SQLite::Database& conn);

}  // namespace corvanto::catalog
