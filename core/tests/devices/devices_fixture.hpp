#pragma once
// A running master whose monotonic clock the test moves, with helpers to mint codes and pair
// devices through the engine as the LAN route does.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"

namespace devices_test {

using namespace corvanto;
using namespace std::chrono_literals;

class DeviceVenue : public support::VenueTest {
 protected:
  DeviceVenue() {
    adjust_options = [this](engine::EngineOptions& options) {
      options.device_clock = [this] { return mono; };
    };
    start_engine();
    store("venue.name", "Rosa");
  }

  engine::PairRequest request(std::string code, std::string name = "Till", std::string role = "terminal") {
    return engine::PairRequest{std::move(code), std::move(name), std::move(role), "1.2.0",
                               std::string("linux"), std::nullopt, std::nullopt};
  }

  // Pairs with a freshly minted code; the answer, or a failed test.
  engine::PairResponse pair(engine::PairRequest r) {
    r.code = engine().devices().generate_pairing_code();
    auto answer = engine().devices().pair_device(r);
    if (!answer) {
      ADD_FAILURE() << "pairing failed: " << answer.error().display();
      return {};
    }
    return *answer;
  }
  std::string paired(std::string name = "Till", std::string role = "terminal") {
    return pair(request("", std::move(name), std::move(role))).device_id;
  }

  std::string column(const std::string& id, const std::string& name) {
    return one("SELECT " + name + " FROM device_registry WHERE id = '" + id + "'");
  }
  std::string nullable(const std::string& id, const std::string& name) {
    auto r = rows("SELECT " + name + " FROM device_registry WHERE id = '" + id + "'");
    return r.empty() ? "<no row>" : r[0][0];
  }
  // The stored device events: kind and payload text, oldest first.
  support::Rows device_events() {
    return rows("SELECT type, payload FROM order_events WHERE type LIKE 'device.%' ORDER BY seq");
  }
  // Makes every event record fail, as a full disk would.
  void refuse_events() {
    exec("CREATE TRIGGER no_events BEFORE INSERT ON order_events BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }

  std::chrono::steady_clock::time_point mono{std::chrono::hours(1000)};
};

template <class T>
std::string message_of(const engine::Result<T>& result) {
  return support::refusal_of(result).message;
}
template <class T>
records::RejectionCode code_of(const engine::Result<T>& result) {
  return support::refusal_of(result).code;
}

}  // namespace devices_test
