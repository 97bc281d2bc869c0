#include "runtime/master.hpp"

#include "app_config.hpp"
#include "app_state.hpp"
#include "config/network.hpp"
#include "media/store.hpp"
#include "erasure/register.hpp"
#include "engine/devices/devices.hpp"
#include "tls/identity.hpp"
#include "runtime/device_model.hpp"
#include "runtime/open_tracked.hpp"
#include "util/log.hpp"
#include "util/overloaded.hpp"
#include "util/try.hpp"

namespace corvanto::app::runtime {

namespace {

auto runtime_log() { return util::logger("corvanto_pos_lib::runtime"); }

// The certificate is made (or read) at every start, so that the settings screen and the master's
// registry row name it before the LAN side first runs. A switch that cannot be read keeps the LAN
// side off rather than opening the venue to the network on a guess.
void start_lan_side(const std::shared_ptr<engine::Engine>& engine, LanSide& side, const std::filesystem::path& data_dir) {
  if (auto identity = tls::TlsIdentity::load_or_generate(data_dir); !identity)
    runtime_log()->error("LAN TLS identity unavailable: {}", identity.error().message);
  else if (auto recorded = engine->devices().record_master_cert(identity->fingerprint()); !recorded)
    runtime_log()->warn("could not record the master's certificate on its registry row: {}", recorded.error());
  auto wanted = engine->with_conn([](SQLite::Database& conn) { return server_wanted(conn); });
  if (!wanted)
    runtime_log()->error("could not read the server switches ({}); the LAN side stays off", wanted.error());
  else if (!*wanted)
    runtime_log()->info("{}", kMultiDeviceOff);
  else
    start_lan(engine, side, data_dir);
}

}  // namespace

std::string_view lan_status_word(const std::optional<Runtime>& runtime) {
  if (!runtime) return "unconfigured";
  return std::visit(util::Overloaded{[](const MasterRuntime&) { return std::string_view("live"); },
                                     [](const ReplicaRuntime& replica) { return replica_status_word(replica); }},
                    *runtime);
}

db::Result<bool> server_wanted(SQLite::Database& conn) {
  if (TRY(corvanto::config::lan_enabled(conn))) return true;
  return corvanto::config::agent_enabled(conn);
}

std::expected<Runtime, std::string> start_master(Shell& shell, const std::filesystem::path& data_dir,
                                                 const std::string& file, LanPlace place) {
  const std::string version(app::config::kVersion);
  auto conn = open_tracked(data_dir, file, version, now_iso());
  if (!conn) return std::unexpected(conn.error().message);
  auto created = engine::Engine::create(std::move(*conn));
  if (!created) return std::unexpected(created.error().display());
  std::shared_ptr<engine::Engine> engine = std::move(*created);
  // A restored backup may hold device tokens ended since; they end again before anyone is served.
  if (auto revoked = engine->devices().set_revocation_register(revocations::Register::in_dir(data_dir)); !revoked)
    runtime_log()->error("could not re-apply the revoked-device register: {}", revoked.error().display());
  // And guests erased since, who are erased again.
  if (auto erased = engine->erasures().set_register(erasure::Register::in_dir(data_dir)); !erased)
    runtime_log()->error("could not re-apply the erasure register: {}", erased.error().display());

  auto& live = engine->live();
  live.set_app_version(version);
  live.declare_min_client_version(std::string(kMinClientVersion));
  engine->cache().set_media_store(media::MediaStore(data_dir / kMediaFolder));

  MasterRuntime master{Forwarders{}, engine, data_dir / file};
  master.lan->place = std::move(place);
  master.forwarders.events(shell, engine->subscribe());
  if (auto recorded = engine->devices().record_startup(version); !recorded)
    runtime_log()->warn("could not record startup in the log: {}", recorded.error().display());
  // The forwarder must not keep the engine alive, or it would never end.
  std::weak_ptr<engine::Engine> weak = engine;
  master.forwarders.focus(shell, live.subscribe_focus(), [weak] {
    auto held = weak.lock();
    return held ? held->live().focus_list() : std::vector<engine::DisplayFocus>{};
  });
  master.forwarders.scroll(shell, live.subscribe_scroll());
  master.forwarders.join_requests(shell, live.subscribe_join_requests());
  master.forwarders.locate(shell, live.subscribe_locate());
  master.forwarders.stills(shell, live.subscribe_stills());
  shell.emit(kStatusEvent, "live", std::nullopt);

  engine->devices().record_model(engine->devices().master_device_id(), device_model());
  engine->devices().record_form_factor(engine->devices().master_device_id(), std::string("computer"));
  start_lan_side(engine, *master.lan, data_dir);
  return Runtime(std::move(master));
}

}  // namespace corvanto::app::runtime
