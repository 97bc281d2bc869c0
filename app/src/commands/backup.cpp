// Backups, the database's upkeep and its statistics.
#include "handler_table.hpp"
#include "master.hpp"
#include "storage/stats.hpp"

namespace corvanto::app::commands {

Outcome database_stats(CallContext& call) {
  const auto path = db_path(call.state);
  return with_master(call.state, [&](engine::Engine& engine) -> Outcome {
    auto stats = engine.with_conn([&](SQLite::Database& conn) { return storage::stats(conn, path); });
    if (!stats) return std::unexpected(from_database(std::move(stats.error())));
    // Stored texts may hold bytes that are not UTF-8; they must not break the answer.
    return Json::parse(storage::to_json(*stats).dump(-1, ' ', false, Json::error_handler_t::replace));
  });
}

}  // namespace corvanto::app::commands
