/*
 * Decides whether a command's device is the master, asking the kept answer first and sync_state
 * only when there is none.
 */
#include "engine/orders/master_device.hpp"

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "engine/orders/order_reads.hpp"

namespace corvanto::engine::orders {

bool closed_on_master(SQLite::Database& conn, const records::Command& command) {
  if (command.device_id == "master") return true;
  // Every close asks; the engine keeps the answer until sync_state is written.
  const HeaderMemo* memo = HeaderMemo::for_connection(conn);
  HeaderCache* across = memo ? memo->across() : nullptr;
  // A non-null answer may itself be none, meaning the row was found missing; that also spares the
  // query.
  if (const auto* kept = across ? across->master_device() : nullptr)
    return *kept == command.device_id;
  try {
    db::KeptStatement q_kept(conn, "SELECT value FROM sync_state WHERE key = 'master_device_id'");
    auto& q = *q_kept;
    std::optional<std::string> master;
    if (q.executeStep()) master = q.getColumn(0).getString();
    // A missing row is kept too, whereas a read that throws never gets here and keeps nothing.
    if (across) across->keep_master_device(master);
    return master == command.device_id;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace corvanto::engine::orders
