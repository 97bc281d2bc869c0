#pragma once
// What the handlers that read the master's database share.
#include <shared_mutex>
#include <string>
#include <utility>

#include "dispatcher.hpp"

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

}  // namespace corvanto::app::commands
