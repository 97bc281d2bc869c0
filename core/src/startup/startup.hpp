#pragma once
// Opening the venue database as the program does: `db::open` brings the file to the current
// layout, then the fix-ups at open that need areas above the database run, in one fixed order.
// Every place that opens the venue database for real goes through `open` here, so none of them can
// leave a fix-up out.
#include <filesystem>

#include "db/db.hpp"

namespace corvanto::startup {

// `db::open`, then each fix-up in turn: phone digits of older customers, bare PIN proofs stretched,
// the catalog index rebuilt, a pending erasure scrub (otherwise the log truncated), missing image
// thumbnails. A failing thumbnail backfill is logged and the open goes on; any other failure closes
// the connection and is returned. Each fix-up that writes does its work and its mark in one
// transaction, so an interrupted open redoes it.
db::Result<db::Connection> open(const std::filesystem::path& path);

}  // namespace corvanto::startup
