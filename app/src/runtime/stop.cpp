#include "runtime/stop.hpp"

#include <utility>

#include "client/blocking.hpp"
#include "runtime/replica.hpp"
#include "util/log.hpp"

namespace corvanto::app::runtime {

void stop_runtime(AppState& state, bool leave) {
  std::optional<Runtime> old;
  {
    std::unique_lock lock(state.runtime_lock);
    old = std::exchange(state.runtime, std::nullopt);
    state.sign_ins.clear();
  }
  // Best effort: a master that does not hear it keeps the device active until a manager
  // revokes it there.
  if (leave && old)
    if (const auto* replica = std::get_if<ReplicaRuntime>(&*old)) {
      const client::LanClient lan = replica->side->client;
      auto left = client::blocking<client::Result<void>>([&] { return lan.leave(); });
      if (!left) util::logger("corvanto_pos_lib")->warn("the master did not hear this device leave: {}", left.error().display());
    }
  old.reset();
}

void restart_program(Shell* shell) {
  if (shell) shell->restart();
}

}  // namespace corvanto::app::runtime
