#pragma once
// What the engine holds in memory for the venue's devices, beside the database: the clock pairing
// codes and join requests expire by, the live pairing code, the join requests waiting, the open
// streams, and the revoked-device register ended tokens are written to. Each has a lock of its
// own, never taken while the same caller holds the engine lock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/devices/connections.hpp"
#include "engine/devices/join_request.hpp"
#include "engine/devices/pairing_state.hpp"
#include "engine/devices/revocations.hpp"
#include "util/poison_mutex.hpp"

namespace corvanto::engine {

struct DeviceState {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit DeviceState(Clock clock) : clock(std::move(clock)) {}

  Clock clock;
  util::PoisonMutex<PairingState> pairing{util::LockRecovery{"pairing lock", "corvanto_pos_core::engine"}};
  util::PoisonMutex<std::vector<JoinRequest>> join_requests{
      util::LockRecovery{"join requests lock", "corvanto_pos_core::engine"}};
  Connections connections;
  util::PoisonMutex<std::optional<revocations::Register>> revocations{
      util::LockRecovery{"revoked-device register lock", "corvanto_pos_core::engine"}};
};

}  // namespace corvanto::engine
