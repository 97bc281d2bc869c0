#pragma once
// What every command may reach: the private data folder and the device's running role, none until
// the device is set up.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <variant>

#include "engine/engine.hpp"
#include "records/codec.hpp"

namespace corvanto::app {

// "device.json" in the data folder: the role this device was set up in.
struct DeviceProfile {
  std::string role;
  std::optional<std::string> db_file;
  std::optional<std::string> device_id;
  std::optional<std::string> master_url;
  std::optional<std::string> device_token;
};

constexpr auto describe(records::Tag<DeviceProfile>) {
  using namespace records;
  return record<DeviceProfile>("DeviceProfile", skip_unknown,
                               field("role", &DeviceProfile::role),
                               field("dbFile", &DeviceProfile::db_file).defaulted().omit_none(),
                               field("deviceId", &DeviceProfile::device_id).defaulted().omit_none(),
                               field("masterUrl", &DeviceProfile::master_url).defaulted().omit_none(),
                               field("deviceToken", &DeviceProfile::device_token).defaulted().omit_none());
}

// The profile in the data folder; none when the file is missing, unreadable or not a profile
// (the file is left as it is).
std::optional<DeviceProfile> load_profile(const std::filesystem::path& data_dir);
// The profile's database file: its own name, else "corvanto.db" for a master without a device
// id, else "replica.db".
std::string db_file(const DeviceProfile& profile);

struct MasterRuntime {
  std::shared_ptr<engine::Engine> engine;
  std::filesystem::path db_path;
};

// Only the master runs in this build; a replica needs the LAN client.
using Runtime = std::variant<MasterRuntime>;

struct AppState {
  explicit AppState(std::filesystem::path dir, std::optional<Runtime> started = std::nullopt)
      : data_dir(std::move(dir)), runtime(std::move(started)) {}

  const std::filesystem::path data_dir;
  // Commands take the reader side; whatever replaces the role takes the writer side.
  std::shared_mutex runtime_lock;
  std::optional<Runtime> runtime;
};

// The master's engine, or none before set-up; the caller holds `runtime_lock`.
std::shared_ptr<engine::Engine> master_engine(const AppState& state);

// The venue database file as the profile on disk names it ("corvanto.db" when there is none).
std::filesystem::path db_path(const AppState& state);
// The current instant in UTC, whole seconds: 2025-03-01T09:15:00Z.
std::string now_iso();

// Creates the folder and its parents and sets it to mode 0700 (owner only), also when it existed.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& dir);

// The set-up step's part that needs no window: makes the data folder (mode 0700, every start),
// reads the profile and starts the device in its role. The error is the text shown after
// "Failed to setup app: ".
std::expected<std::unique_ptr<AppState>, std::string> set_up_device(
    const std::filesystem::path& data_dir);

}  // namespace corvanto::app
