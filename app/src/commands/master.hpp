#pragma once
// What the handlers that read the master's database share.
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "command_failure.hpp"
#include "dispatcher.hpp"
#include "engine/context.hpp"
#include "engine/engine.hpp"

namespace corvanto::app::commands {

// The master's engine under the reader side of the runtime lock, or the failure a command gives
// before set-up.
template <class Work>
Outcome with_master(AppState& state, Work&& work) {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) return std::unexpected(CommandFailure::internal("device not set up"));
  return std::forward<Work>(work)(*engine);
}

// One read on the master's connection, under the runtime's reader lock and the engine lock; the
// query answers a db::Result of something JSON can hold. A database failure is logged and the
// page learns only "internal error".
template <class Query>
Outcome with_device_conn(AppState& state, Query&& query) {
  return with_master(state, [&](engine::Engine& engine) -> Outcome {
    auto guard = engine.lock();
    auto result = std::forward<Query>(query)(guard->conn);
    if (!result) return std::unexpected(from_database(std::move(result.error())));
    return Json(std::move(*result));
  });
}

// The same read for a business date the caller may leave out: then it is today's, taken by the
// venue's business clock on the same connection under the same lock, so a roll-over between the
// two cannot split them.
template <class Query>
Outcome with_device_conn_on(AppState& state, const std::optional<std::string>& business_date,
                            Query&& query) {
  return with_master(state, [&](engine::Engine& engine) -> Outcome {
    auto guard = engine.lock();
    std::string date;
    if (business_date) {
      date = *business_date;
    } else {
      auto clock = engine::read_business_clock(guard->conn, guard->statements);
      if (!clock) return std::unexpected(from_engine(std::move(clock.error())));
      date = clock->date_of(engine.wall_clock()());
    }
    auto result = std::forward<Query>(query)(guard->conn, date);
    if (!result) return std::unexpected(from_database(std::move(result.error())));
    return Json(std::move(*result));
  });
}

}  // namespace corvanto::app::commands
