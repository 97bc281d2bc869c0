#include "storage/adopt.hpp"

#include <string>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "db/db.hpp"

namespace corvanto::storage {

db::Result<std::int64_t> adopt_imported_venue(SQLite::Database& conn) {
  auto former = db::venue_epoch(conn);
  if (!former) return std::unexpected(former.error());
  const std::int64_t epoch = *former + 1;
  auto adopted = db::guard([&] {
    conn.exec("BEGIN IMMEDIATE");
    SQLite::Statement e(conn,
                        "INSERT INTO sync_state (key, value) VALUES ('venue_epoch', ?1)\n"
                        "         ON CONFLICT(key) DO UPDATE SET value = ?1");
    e.bind(1, std::to_string(epoch));
    e.exec();
    conn.exec("UPDATE device_registry SET role = 'terminal', active = 0, lan_token_hash = NULL WHERE role = 'master'");
    conn.exec("UPDATE device_registry SET lan_token_hash = NULL");
    conn.exec("DELETE FROM sync_state WHERE key IN ('master_device_id', 'replica_cursor')");
    conn.exec("COMMIT");
  });
  if (!adopted) {
    if (sqlite3_get_autocommit(conn.getHandle()) == 0) (void)db::guard([&] { conn.exec("ROLLBACK"); });
    return std::unexpected(adopted.error());
  }
  return epoch;
}

}  // namespace corvanto::storage
