#include "runtime/master.hpp"

#include "app_config.hpp"
#include "app_state.hpp"
#include "config/network.hpp"
#include "media/store.hpp"
#include "revocations/register.hpp"
#include "runtime/device_model.hpp"
#include "runtime/open_tracked.hpp"
#include "util/log.hpp"
#include "util/overloaded.hpp"
#include "util/try.hpp"

namespace corvanto::app::runtime {

namespace {

auto runtime_log() { return util::logger("corvanto_pos_lib::runtime"); }

// Until the LAN side is built, wanting it only earns a warning; a switch that cannot be read
// keeps it off rather than opening the venue to the network on a guess.
void report_lan_switches(engine::Engine& engine) {
  auto wanted = engine.with_conn([](SQLite::Database& conn) { return server_wanted(conn); });
  if (!wanted)
    runtime_log()->error("could not read the server switches ({}); the LAN side stays off",
                         wanted.error());
  else if (!*wanted)
    runtime_log()->info("{}", kMultiDeviceOff);
  else
    runtime_log()->warn("{}", kNoLanServer);
}

}  // namespace

std::string_view lan_status_word(const std::optional<Runtime>& runtime) {
  if (!runtime) return "unconfigured";
  return std::visit(util::Overloaded{[](const MasterRuntime&) { return std::string_view("live"); }}, *runtime);
}

db::Result<bool> server_wanted(SQLite::Database& conn) {
  if (TRY(corvanto::config::lan_enabled(conn))) return true;
  return corvanto::config::agent_enabled(conn);
}

std::expected<Runtime, std::string> start_master(Shell& shell, const std::filesystem::path& data_dir,
                                                 const std::string& file) {
  const std::string version(app::config::kVersion);
  auto conn = open_tracked(data_dir, file, version, now_iso());
  if (!conn) return std::unexpected(conn.error().message);
  auto created = engine::Engine::create(std::move(*conn));
  if (!created) return std::unexpected(created.error().display());
  std::shared_ptr<engine::Engine> engine = std::move(*created);
  // The erasure register is re-applied here once customer erasure exists.
  // A restored backup may hold device tokens ended since; they end again before anyone is served.
  if (auto revoked = engine->set_revocation_register(revocations::Register::in_dir(data_dir)); !revoked)
    runtime_log()->error("could not re-apply the revoked-device register: {}", revoked.error().display());

  auto& live = engine->live();
  live.set_app_version(version);
  live.declare_min_client_version(std::string(kMinClientVersion));
  engine->set_media_store(media::MediaStore(data_dir / kMediaFolder));
  report_lan_switches(*engine);

  MasterRuntime master{Forwarders{}, engine, data_dir / file};
  master.forwarders.events(shell, engine->subscribe());
  if (auto recorded = engine->record_startup(version); !recorded)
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
  shell.emit(kStatusEvent, "live", std::nullopt);

  engine->record_model(engine->master_device_id(), device_model());
  engine->record_form_factor(engine->master_device_id(), std::string("computer"));
  return Runtime(std::move(master));
}

}  // namespace corvanto::app::runtime
