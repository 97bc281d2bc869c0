#pragma once
// The kiosk's locked window and what staff may do once the maintenance door has opened: the door
// itself (its file beside the data, the ten-minute grant), leaving kiosk mode, the cabinet's
// power, and the facts its maintenance menu shows. Everything here first asks whether this device
// is a kiosk, by its profile on disk.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_failure.hpp"
#include "engine/kiosk/kiosk.hpp"
#include "records/codec.hpp"
#include "records/json_text.hpp"
#include "runtime/profile.hpp"

namespace corvanto::app {
struct AppState;
}

namespace corvanto::app::kiosk_lock {

inline constexpr std::string_view kDoorFile = "kiosk-door.json";
inline constexpr std::chrono::seconds kGrant{600};

// The lock of the kiosk's window and the door's grant, in memory only: a restart forgets both.
class KioskLockState {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit KioskLockState(Now now = [] { return Clock::now(); }) : now_(std::move(now)) {}

  // Success while a grant runs, else "the maintenance code has not been entered".
  std::expected<void, CommandFailure> require_grant();
  void grant();
  // Engaging always ends the grant; leaving keeps it.
  void engage();
  void release();
  bool engaged();

  // Door attempts are taken one at a time, so that no miss is lost to a second attempt's write.
  std::mutex& door() { return door_; }

 private:
  Now now_;
  std::mutex mutex_;  // "kiosk lock"
  std::optional<Clock::time_point> granted_until_;
  bool engaged_ = false;
  std::mutex door_;
};

// The profile, when this device is a kiosk; else "this device is not a kiosk".
std::expected<runtime::DeviceProfile, CommandFailure> require_kiosk(const std::filesystem::path& data_dir);

// The whole door attempt: role, stored code record, the file, the decision, the file written
// through a private temporary, the grant on "opened". `now_unix`: the wall clock in seconds.
std::expected<records::Json, CommandFailure> door_open(AppState& state, KioskLockState& lock, std::string_view code,
                                                       std::int64_t now_unix);

// What the maintenance menu shows of the device, members always written, in this order.
struct KioskDeviceFacts {
  std::optional<std::string> name;
  std::string app_version;
  std::string platform = "linux";
  std::optional<std::string> local_address;
  bool operator==(const KioskDeviceFacts&) const = default;
};

constexpr auto describe(records::Tag<KioskDeviceFacts>) {
  using namespace records;
  using F = KioskDeviceFacts;
  return record<F>("KioskDeviceFacts", skip_unknown, field("name", &F::name), field("appVersion", &F::app_version),
                   field("platform", &F::platform), field("localAddress", &F::local_address));
}

// The facts: the registry's name for this device (else the profile's), the version, the
// platform and the address that routes to the master.
std::expected<KioskDeviceFacts, CommandFailure> device_facts(AppState& state);

// Whether a close request of any window must be refused: only while the lock is engaged, grant or
// not.
bool refuse_close_while_locked(KioskLockState& lock);

// Runs "systemctl" (found through PATH) with the one argument and waits for it: none on success,
// else "systemctl: <error>" or "systemctl refused (exit status: N)".
std::optional<std::string> run_systemctl(std::string_view argument);

// The IPv4 address of the interface that routes to the master's address ("https://host:port/..."),
// none when the address is malformed or nothing routes there. Sends nothing.
std::optional<std::string> local_address(const std::optional<std::string>& master_url);

}  // namespace corvanto::app::kiosk_lock
