#include "replica/promotion.hpp"

#include <fmt/format.h>

#include "db/db.hpp"
#include "db/transaction.hpp"

namespace corvanto::replica {

namespace {

void put_state(SQLite::Database& conn, const char* key, const std::string& value) {
  SQLite::Statement q(conn, "INSERT OR REPLACE INTO sync_state (key, value) VALUES (?1, ?2)");
  q.bind(1, key);
  q.bind(2, value);
  q.exec();
}

}  // namespace

db::Result<std::int64_t> promote(SQLite::Database& conn, std::int64_t epoch, std::int64_t seq,
                                 const std::optional<std::string>& device_id) {
  const std::int64_t next = epoch + 1;
  auto done = db::in_transaction(conn, [&] {
    put_state(conn, "venue_epoch", std::to_string(next));
    put_state(conn, db::kLogBaselineKey, fmt::format("{}:{}", epoch, seq));
    if (!device_id) {
      conn.exec("DELETE FROM sync_state WHERE key = 'master_device_id'");
      return;
    }
    SQLite::Statement others(conn,
                             "UPDATE device_registry SET role = 'terminal', active = 0, lan_token_hash = NULL "
                             "WHERE role = 'master' AND id <> ?1");
    others.bind(1, *device_id);
    others.exec();
    SQLite::Statement self(conn,
                           "INSERT INTO device_registry (id, name, role) VALUES (?1, 'Master', 'master') "
                           "ON CONFLICT (id) DO UPDATE SET role = 'master', active = 1, lan_token_hash = NULL");
    self.bind(1, *device_id);
    self.exec();
    put_state(conn, "master_device_id", *device_id);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return next;
}

}  // namespace corvanto::replica
