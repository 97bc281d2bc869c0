#pragma once
// What every command may reach: the private data folder, the device's running role (none until
// the device is set up), who is signed in on each window, and the key-value stores the front end
// shares with the back end.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "camera_relay/relay.hpp"
#include "cameras/restreamer.hpp"
#include "engine/engine.hpp"
#include "kiosk_lock/kiosk_lock.hpp"
#include "pin_tries.hpp"
#include "preference_store.hpp"
#include "runtime/master.hpp"
#include "runtime/profile.hpp"
#include "shell.hpp"
#include "util/lock_rank.hpp"
#include "sign_ins.hpp"
#include "updater/updater.hpp"

namespace corvanto::app {

using runtime::Runtime;

struct AppState {
  explicit AppState(std::filesystem::path dir, std::optional<Runtime> started = std::nullopt)
      : data_dir(std::move(dir)), runtime(std::move(started)), own_stores_(data_dir) {}

  const std::filesystem::path data_dir;
  // Commands take the reader side; whatever replaces the role takes the writer side.
  util::Ranked<std::shared_mutex> runtime_lock{util::LockRank::runtime, "runtime lock"};
  std::optional<Runtime> runtime;
  // By window label; never written down, and emptied whenever the role is replaced.
  SignIns sign_ins;
  // Wrong PINs by window label, across persons; in memory only.
  PinTries pin_tries;
  // The kiosk's window lock and the maintenance door's grant; in memory only.
  kiosk_lock::KioskLockState kiosk_lock;
  // The restreamer this program started, killed whenever a window is destroyed.
  restreamer::RestreamerState restreamer;
  // The loopback relays of the live views on this device.
  camera_relay::Relays camera_relays;
  // The release the last successful update check found; in memory only.
  updater::UpdaterState updater;

  // The stores the window shell opened (so that a value a page set is seen at once), else stores
  // of this state's own over the same folder.
  PreferenceStores& stores() { return shared_stores ? *shared_stores : own_stores_; }
  PreferenceStores* shared_stores = nullptr;
  // The credentials, which only the back end reads.
  SecretStore& secrets() { return stores().secrets(); }

 private:
  PreferenceStores own_stores_;
};

// Puts a new role (or none) in place under the writer side of the runtime lock, once every
// running command has answered; every window is signed out with it.
void replace_runtime(AppState& state, std::optional<Runtime> runtime);

// The master's engine, or none before set-up and on a replica; the caller holds `runtime_lock`.
std::shared_ptr<engine::Engine> master_engine(const AppState& state);
// The replica's side (its client and store), or none on a master and before set-up; the caller
// holds `runtime_lock`. A copy outlives a role change: a command started on it ends on it.
std::shared_ptr<runtime::ReplicaSide> replica_side(const AppState& state);

// The venue database file as the profile on disk names it ("corvanto.db" when there is none).
std::filesystem::path db_path(const AppState& state);
// The current instant in UTC, whole seconds: 2025-03-01T09:15:00Z.
std::string now_iso();

// Creates the folder and its parents and sets it to mode 0700 (owner only), also when it existed
// empty or as this program's data folder; a folder holding other files but none of the program's
// is refused, untouched.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& dir);
// The refusal of make_private_folder alone, touching nothing.
std::expected<void, std::string> refuse_foreign_folder(const std::filesystem::path& dir);

// The set-up step's part that needs no window: makes the data folder (mode 0700, every start),
// reads the profile and starts the device in its role. With `master_if_unset` a device without a
// profile file is set up as the master: its profile is written only once that start succeeded,
// so a failed start leaves no profile behind. The error is the text shown after
// "Failed to setup app: ".
std::expected<std::unique_ptr<AppState>, std::string> set_up_device(
    Shell& shell, const std::filesystem::path& data_dir, bool master_if_unset = false);

}  // namespace corvanto::app
