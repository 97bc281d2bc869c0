#pragma once
// Scrubbing erased guests' data out of the database file: after an erasure the freed pages and
// the write-ahead log may still hold it, so the file is compacted and the log truncated. A mark in
// sync_state ("erasure.scrub_pending") carries a scrub that could not finish to the next open.
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::erasure {

// Sets the pending mark, inside the caller's transaction.
db::Result<void> mark_scrub_pending(SQLite::Database& conn);

// Compacts the file ("VACUUM"), clears the mark when that worked, then truncates the log. Never
// fails: every problem is logged.
void scrub_files(SQLite::Database& conn);

// Checkpoints and truncates the write-ahead log. Never fails: problems are logged.
void truncate_log(SQLite::Database& conn);

// At every open: scrubs when the mark is there, otherwise only truncates the log. Only a failure
// to read the mark is returned.
db::Result<void> scrub_at_open(SQLite::Database& conn);

}  // namespace corvanto::erasure
