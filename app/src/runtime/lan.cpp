/*
 * Starts, restarts, stops and reports the master's network services from switches stored in the
 * database. Both ways of starting go through start_lan, which stops whatever runs and then brings
 * up the agent door, the device server and the mDNS announcement in that order. The outcome is
 * left in the shared Lan as a port or an error text, which the two status functions read later.
 * The lan lock guards that shared state and is held for a whole restart, so a status call waits
 * for the restart to finish.
 */
#include "runtime/lan.hpp"

#include <cassert>

#include "config/rows.hpp"
#include "config/network.hpp"
#include "config/store.hpp"
#include "runtime/profile.hpp"
#include "tls/identity.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::runtime {
namespace {

auto lan_log() { return util::logger("corvanto_pos_lib::runtime::lan"); }

// Runs one config reader on the engine's connection and hands back its result unchanged, so each
// caller chooses its own answer to a failed read.
template <class Read>
auto read_switch(engine::Engine& engine, Read read) {
  return engine.with_conn([&](SQLite::Database& conn) { return read(conn); });
}

// Expects the lan lock to be held, since it writes to lan. A switch that cannot be read counts as
// on here; start_lan has already returned if its own read of lan.enabled failed.
void announce(const std::shared_ptr<engine::Engine>& engine, Lan& lan, std::uint16_t port) {
  const bool wanted = engine->with_conn([](SQLite::Database& conn) {
    auto on = corvanto::config::lan_enabled(conn);
    if (on && !*on) return false;
    auto advertise = corvanto::config::lan_advertise(conn);
    return !advertise || *advertise;
  });
  if (!wanted) {
    lan_log()->info("mDNS advertisement is switched off \u2014 devices join by typed address");
    return;
  }
  std::string name = "Corvanto";
  // Trimming only tests for a blank name: "  " keeps the default, while any other name is
  // announced as stored.
  if (auto venue = engine->devices().venue_info(); venue && !util::utf8::trim(venue->name).empty()) name = venue->name;
  const std::string id = engine->devices().master_device_id();
  auto responder = discovery::advertise(name, id, engine->copies().epoch(), port, engine->live().app_version());
  if (!responder) {
    lan_log()->warn("mDNS advertisement failed (manual host entry still works): {}", responder.error());
    return;
  }
  lan.mdns.reset();
  lan.mdns.emplace(std::move(*responder));
  lan.advertising = true;
}

}  // namespace

// The error is cleared along with the port, so a failure from an earlier start does not show up
// after a restart.
void Listener::stop() {
  if (server) {
    server->stop();
    server.reset();
  }
  port.reset();
  error.reset();
}

void Lan::stop() {
  devices.stop();
  if (mdns) {
    mdns->shutdown();
    mdns.reset();
  }
  door.stop();
  advertising = false;
}

void start_lan(const std::shared_ptr<engine::Engine>& engine, LanSide& side, const std::filesystem::path& data_dir) {
  // A start from an I/O thread would wait on its own thread for the old server to end.
  assert(!server::on_io_thread());
  std::lock_guard guard(side.lock);
  Lan& lan = side.lan;
  // The old servers must be gone before the new ones bind, as they may want the same ports. It
  // also means that each early return below leaves its service stopped, not running on old
  // settings.
  lan.stop();

  if (auto profile = load_profile(data_dir); profile && profile->training) {
    lan_log()->info("training venue: no LAN server, no agent door, no mDNS advertisement");
    return;
  }
  auto port = read_switch(*engine, corvanto::config::lan_port);
  if (!port) lan_log()->warn("could not read lan.port ({}); using {}", port.error(), corvanto::config::kDefaultLanPort);
  const std::uint16_t lan_port = port ? *port : corvanto::config::kDefaultLanPort;
  auto lan_on = read_switch(*engine, corvanto::config::lan_enabled);
  if (!lan_on) lan_log()->error("could not read lan.enabled ({}); the LAN server stays off", lan_on.error());
  auto agent_on = read_switch(*engine, corvanto::config::agent_enabled);

  // Handled before the LAN switch is acted on, so the door can run with the LAN server off. A
  // failure to bind it is recorded and the LAN server is still tried.
  if (agent_on && *agent_on) {
    auto agent_port = read_switch(*engine, corvanto::config::agent_port);
    const std::uint16_t door_port = agent_port ? *agent_port : corvanto::config::kDefaultAgentPort;
    server::ServerOptions options;
    options.host = "127.0.0.1";
    options.port = door_port;
    options.io_threads = 1;
    options.blocking_threads = 1;
    auto door = server::Server::start_door(engine, options);
    if (!door) {
      lan_log()->error("agent door failed to bind 127.0.0.1:{}: {}", door_port, door.error());
      lan.door.error = fmt::format("could not listen on port {}: {}", door_port, door.error());
    } else {
      lan_log()->info("agent door listening on {}", (*door)->bound_address());
      // Read the port before the move on the next line, which leaves *door null.
      lan.door.port = (*door)->port();
      lan.door.server = std::move(*door);
    }
  }

  if (!lan_on || !*lan_on) {
    if (lan_on) lan_log()->info("multi-device is off \u2014 the agent door is serving and the LAN server is not");
    return;
  }
  auto identity = tls::TlsIdentity::load_or_generate(data_dir);
  if (!identity) {
    lan_log()->error("LAN TLS identity unavailable: {}", identity.error().message);
    lan.devices.error = "could not create the network certificate: " + identity.error().message;
    return;
  }
  // A failure here is only logged; the server starts with the identity all the same.
  if (auto recorded = engine->devices().record_master_cert(identity->fingerprint()); !recorded)
    lan_log()->warn("could not record the master's certificate on its registry row: {}", recorded.error());

  server::ServerOptions options;
  options.host = side.place.host;
  options.port = lan_port;
  auto started = server::Server::start_tls(engine, *identity, options);
  if (!started) {
    lan_log()->error("LAN server failed to bind :{}: {}", lan_port, started.error());
    lan.devices.error = fmt::format("could not listen on port {}: {}", lan_port, started.error());
    return;
  }
  lan_log()->info("LAN server listening on {}", (*started)->bound_address());
  lan.devices.port = (*started)->port();
  lan.devices.server = std::move(*started);
  // Comes last, so devices are not pointed at a server that failed to bind. If announcing fails,
  // the server keeps running.
  if (side.place.announce) announce(engine, lan, lan_port);
}

void apply_lan_switches(const std::shared_ptr<engine::Engine>& engine, LanSide& side,
                        const std::filesystem::path& data_dir) {
  // Either switch is enough: with lan.enabled off and agent.enabled on this yields true, and
  // start_lan then opens the door alone. If lan.enabled cannot be read, the agent switch is not
  // looked at.
  auto wanted = engine->with_conn([](SQLite::Database& conn) -> db::Result<bool> {
    auto lan_on = corvanto::config::lan_enabled(conn);
    if (!lan_on) return std::unexpected(std::move(lan_on.error()));
    if (*lan_on) return true;
    return corvanto::config::agent_enabled(conn);
  });
  if (!wanted) lan_log()->error("could not read the server switches ({}); the LAN side stays off", wanted.error());
  if (wanted && *wanted) {
    // The lan lock must not be held at this call, because start_lan takes it itself and the mutex
    // is not recursive.
    start_lan(engine, side, data_dir);
    return;
  }
  // Reached when both switches are off and also when reading them failed.
  std::lock_guard guard(side.lock);
  side.lan.stop();
}

engine::Result<LanStatus> lan_status_of(const std::shared_ptr<engine::Engine>& engine, LanSide& side,
                                        const std::filesystem::path& data_dir) {
  LanStatus status;
  {
    // This guard ends with its block, before the lan lock is taken below. Keeping it longer would
    // take the two locks in the forbidden order.
    auto guard = engine->lock();
    auto& conn = guard->conn;
    status.enabled = TRY(corvanto::config::lan_enabled(conn));
    // Looks at the stored row itself, because the plain bool above cannot tell a missing answer
    // from a given one.
    status.answered = TRY(corvanto::config::read(conn, corvanto::config::row::lan_enabled)).has_value();
    status.advertise = TRY(corvanto::config::lan_advertise(conn));
    status.port = TRY(corvanto::config::lan_port(conn));
  }
  status.master_device_id = engine->devices().master_device_id();
  std::lock_guard guard(side.lock);
  // May create the identity if there is none yet. On failure the fingerprint stays empty and the
  // rest of the status is still returned.
  if (auto identity = tls::TlsIdentity::load_or_generate(data_dir)) status.cert_sha256 = identity->fingerprint();
  status.listening_on = side.lan.devices.port;
  status.advertising = side.lan.advertising;
  status.error = side.lan.devices.error;
  status.addresses = discovery::local_addresses();
  return status;
}

engine::Result<AgentStatus> agent_status_of(const std::shared_ptr<engine::Engine>& engine, LanSide& side) {
  AgentStatus status;
  // The engine is finished with before the lan lock is taken, which keeps the lock order.
  status.enabled = TRY(read_switch(*engine, corvanto::config::agent_enabled));
  std::lock_guard guard(side.lock);
  status.listening_on = side.lan.door.port;
  status.error = side.lan.door.error;
  return status;
}

}  // namespace corvanto::app::runtime
