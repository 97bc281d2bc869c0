#include "engine/orders/master_device.hpp"

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"

namespace corvanto::engine::orders {

bool closed_on_master(SQLite::Database& conn, const records::Command& command) {
  if (command.device_id == "master") return true;
  try {
    db::KeptStatement q_kept(conn, "SELECT value FROM sync_state WHERE key = 'master_device_id'");
    auto& q = *q_kept;
    return q.executeStep() && q.getColumn(0).getString() == command.device_id;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace corvanto::engine::orders
