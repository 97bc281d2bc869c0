#pragma once
// Thumbnails missing from older image-cache rows, made when the database opens.
#include <cstdint>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::images {

// Makes the renditions of every cached picture without a thumbnail and stores them when they
// include one, leaving `fetched_at` alone; gives how many rows it completed. Rows without a
// thumbnail stay as they are and are tried again at the next run.
db::Result<std::int64_t> backfill_thumbs(SQLite::Database& conn);

}  // namespace corvanto::images
