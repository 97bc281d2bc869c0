#pragma once
// The master's LAN side: the device server on the venue network (port lan.port, the master's TLS
// identity), the assistant door on 127.0.0.1:agent.port and the mDNS announcement, started
// together from the venue's switches and stopped together. Nothing here fails towards its
// caller: what did not start says why in the `Lan`, and in the log.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/network.hpp"
#include "discovery/discovery.hpp"
#include "engine/engine.hpp"
#include "records/codec.hpp"
#include "server/server.hpp"
#include "util/lock_rank.hpp"

namespace corvanto::app::runtime {

// One server of the LAN side: the port it bound while it listens, or why it could not start.
struct Listener {
  std::unique_ptr<server::Server> server;
  std::optional<std::uint16_t> port;
  std::optional<std::string> error;

  // Stops the server (its streams closed first) and forgets its port and error.
  void stop();
};

struct Lan {
  Listener devices;  // the devices' server on the venue network
  Listener door;     // the agent's door on this machine
  std::optional<discovery::Responder> mdns;
  bool advertising = false;

  // Stops the devices' server, withdraws the announcement, then stops the door. Harmless on a
  // stopped `Lan`. The caller holds the lan lock.
  void stop();
};

// Where the device server listens and whether it may announce itself: the venue network and
// mDNS unless a test keeps both to this machine.
struct LanPlace {
  std::string host = "0.0.0.0";
  bool announce = true;
};

// The `Lan` behind its lock, as the master runtime and the commands share it.
struct LanSide {
  util::Ranked<std::mutex> lock{util::LockRank::lan, "lan lock"};  // taken before the engine lock, never after it
  Lan lan;
  LanPlace place;
};

// (Re)starts the LAN side from the switches, blocking until every service has bound or failed.
// Must not be called from one of a server's I/O threads.
void start_lan(const std::shared_ptr<engine::Engine>& engine, LanSide& side, const std::filesystem::path& data_dir);

// After a switch changed or a device was revoked: `start_lan` when lan.enabled or agent.enabled
// is on, else stop everything. A switch that cannot be read keeps the LAN side off and is
// logged: the venue is never opened to the network on a guess.
void apply_lan_switches(const std::shared_ptr<engine::Engine>& engine, LanSide& side,
                        const std::filesystem::path& data_dir);

// The LAN status of the master's settings screen.
struct LanStatus {
  bool enabled = false;
  bool answered = false;
  bool advertise = true;
  std::uint16_t port = corvanto::config::kDefaultLanPort;
  std::optional<std::uint16_t> listening_on;
  bool advertising = false;
  std::optional<std::string> error;
  std::optional<std::string> cert_sha256;
  std::vector<std::string> addresses;
  std::string master_device_id;
};

constexpr auto describe(records::Tag<LanStatus>) {
  using namespace records;
  using S = LanStatus;
  return record<S>("LanStatus", skip_unknown, field("enabled", &S::enabled), field("answered", &S::answered),
                   field("advertise", &S::advertise), field("port", &S::port),
                   field("listeningOn", &S::listening_on), field("advertising", &S::advertising),
                   field("error", &S::error), field("certSha256", &S::cert_sha256),
                   field("addresses", &S::addresses), field("masterDeviceId", &S::master_device_id));
}

struct AgentStatus {
  bool enabled = false;
  std::optional<std::uint16_t> listening_on;
  std::optional<std::string> error;
  std::string endpoint_path = "/v1/mcp";
  std::string protocol_version = "2025-06-18";
};

constexpr auto describe(records::Tag<AgentStatus>) {
  using namespace records;
  using S = AgentStatus;
  return record<S>("AgentStatus", skip_unknown, field("enabled", &S::enabled), field("listeningOn", &S::listening_on),
                   field("error", &S::error), field("endpointPath", &S::endpoint_path),
                   field("protocolVersion", &S::protocol_version));
}

// The two status answers, read from the switches (under the engine lock), then the `Lan` (under
// the lan lock).
engine::Result<LanStatus> lan_status_of(const std::shared_ptr<engine::Engine>& engine, LanSide& side,
                                        const std::filesystem::path& data_dir);
engine::Result<AgentStatus> agent_status_of(const std::shared_ptr<engine::Engine>& engine, LanSide& side);

}  // namespace corvanto::app::runtime
