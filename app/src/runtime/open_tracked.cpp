/*
 * Opens a role's database in a fixed order: backup, open with migration, then the version and
 * creation stamps. Problems with the backup or the stamps are logged and passed over, so the
 * caller gets either a usable connection or the error of the open.
 */
#include "runtime/open_tracked.hpp"

#include "backup/backup.hpp"
#include "startup/startup.hpp"
#include "storage/stamp.hpp"
#include "util/log.hpp"

namespace corvanto::app::runtime {

db::Result<db::Connection> open_tracked(const std::filesystem::path& data_dir,
                                        const std::filesystem::path& file, std::string_view version,
                                        std::string_view now) {
  auto log = util::logger("corvanto_pos_lib::runtime");
  // An absolute file would replace data_dir in this join, so callers pass a bare name such as
  // "replica.db".
  const std::filesystem::path path = data_dir / file;
  // Before the open: opening is what migrates.
  if (auto copy = backup::before_migration(path, data_dir, now, version); !copy)
    log->error("could not back up {} before migrating: {}", path.string(), copy.error().display());
  else if (*copy)
    log->info("backed up to {} before migrating to v{}", (*copy)->filename().string(), version);
  auto conn = startup::open(path);
  if (!conn) return std::unexpected(std::move(conn.error()));
  // Runs only after a successful open, so a file that failed to open is not marked with this
  // version.
  if (auto stamped = backup::stamp_version(*conn, version); !stamped)
    log->warn("could not record the migrating app version: {}", stamped.error());
  if (auto stamped = storage::stamp_created(*conn, now); !stamped)
    log->warn("could not record the database creation date: {}", stamped.error());
  return conn;
}

}  // namespace corvanto::app::runtime
