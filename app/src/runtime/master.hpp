#pragma once
// The device's running role, and the start of the master: its database opened and tracked, the
// engine built around it, the forwarders of its broadcasts started, the windows told it is live.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/engine.hpp"
#include "runtime/forward.hpp"
#include "runtime/lan.hpp"
#include "runtime/replica.hpp"
#include "shell.hpp"

namespace corvanto::app::runtime {

inline constexpr std::string_view kMinClientVersion = "0.6.1";
inline constexpr std::string_view kMediaFolder = "kiosk-media";
inline constexpr std::string_view kMultiDeviceOff =
    "multi-device is off \u2014 no LAN server, no mDNS advertisement";

struct MasterRuntime {
  // Declared first so that it is destroyed last: its threads end once the engine below is gone.
  Forwarders forwarders;
  std::shared_ptr<engine::Engine> engine;
  std::filesystem::path db_path;
  // Declared after the engine so that it stops first: its servers end before the engine goes.
  std::shared_ptr<LanSide> lan = std::make_shared<LanSide>();
};

// One form per role; every visit names each form.
using Runtime = std::variant<MasterRuntime, ReplicaRuntime>;

// The one word for this device's place on the venue network: "unconfigured" without a role, "live"
// on the master (whether or not a LAN server runs), the link status on a replica.
std::string_view lan_status_word(const std::optional<Runtime>& runtime);

// `runtime::server_wanted`: whether the master wants any LAN service (lan.enabled, else
// agent.enabled); the first read that fails is the answer.
db::Result<bool> server_wanted(SQLite::Database& conn);

// Starts the master on data_dir/file, and its LAN side when a switch asks for it. Only the open
// and the engine can fail it; the error text is theirs. `shell` must outlive the runtime.
std::expected<Runtime, std::string> start_master(Shell& shell, const std::filesystem::path& data_dir,
                                                 const std::string& file, LanPlace place = {});

}  // namespace corvanto::app::runtime
