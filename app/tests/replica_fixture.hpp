// A till paired with a running master over the LAN, its runtime behind the real dispatcher: the
// fixture of the tests that ask a replica's commands of a real master.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "runtime/replica.hpp"
#include "server/lan_fixture.hpp"

namespace app_test {

class ReplicaOfLanMaster : public lan_test::LanTest {
 protected:
  ~ReplicaOfLanMaster() override {
    dispatcher_.reset();
    state_.reset();
  }
  // Pairs a device of `role` named "Till" with the master (its policy's `jobs`, a JSON list, when
  // given) and starts its runtime.
  void follow(const std::string& role, const std::optional<std::string>& jobs = std::nullopt) {
    const auto device = pair(role, "Till");
    if (jobs)
      venue.exec("UPDATE device_registry SET policy = '{\"jobs\":" + *jobs + "}' WHERE id = '" + device.id + "'");
    corvanto::app::runtime::DeviceProfile profile{.role = role,
                                                  .master_url = "https://127.0.0.1:" + std::to_string(port()),
                                                  .device_id = device.id,
                                                  .device_token = device.token,
                                                  .master_cert_sha256 = identity.fingerprint()};
    corvanto::app::runtime::LinkPauses pauses{std::chrono::minutes(10), std::chrono::minutes(10),
                                              std::chrono::minutes(10)};
    auto started = corvanto::app::runtime::start_replica(shell_, dir_.path(), profile, pauses);
    if (!started) throw std::runtime_error(started.error());
    state_ = std::make_unique<corvanto::app::AppState>(dir_.path(),
                                                       corvanto::app::runtime::Runtime{std::move(*started)});
    dispatcher_ = std::make_unique<corvanto::app::Dispatcher>(corvanto::app::built_in_handlers(), *state_, nullptr,
                                                              [](std::function<void()> task) { task(); });
  }
  corvanto::app::Answer ask(std::string name, corvanto::app::Json payload = corvanto::app::Json::object()) {
    return dispatch(*dispatcher_, std::move(name), std::move(payload));
  }

  ScratchDir dir_;
  RecordingShell shell_;
  std::unique_ptr<corvanto::app::AppState> state_;
  std::unique_ptr<corvanto::app::Dispatcher> dispatcher_;
};

}  // namespace app_test
