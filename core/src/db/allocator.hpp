#pragma once
// How this program has SQLite manage its memory: without memory statistics, and small blocks
// through a per-thread cache.

namespace corvanto::db {

// Applies the settings once per process; they take only before SQLite's first use, so the first
// database open calls this. False when SQLite was already in use (it then runs on its defaults).
bool configure_sqlite();

}  // namespace corvanto::db
