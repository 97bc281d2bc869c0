// The kiosk: its settings, pause and maintenance, its media, and the cabinet's power, door and
// lock.
#include <chrono>
#include <optional>
#include <shared_mutex>
#include <type_traits>

#include <fmt/format.h>

#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "config/kiosk.hpp"
#include "engine/kiosk/kiosk.hpp"
#include "fixed_sets.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "kiosk_lock/kiosk_lock.hpp"
#include "images/images.hpp"
#include "master.hpp"
#include "media/store.hpp"
#include "permissions/try_source.hpp"
#include "runtime/replica.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

// --- Settings, pause and maintenance: every set-up device reads its own copy ------------------

Outcome get_kiosk_config(CallContext& call) {
  return with_device_conn(call.state, corvanto::config::kiosk);
}

Outcome get_kiosk_pause(CallContext& call) {
  return with_device_conn(call.state, engine::kiosk::pause_state);
}

Outcome get_kiosk_maintenance_latest(CallContext& call) {
  return with_device_conn(call.state, engine::kiosk::maintenance_latest);
}

// The code is typed where guests stand, so the engine refuses a colleague's PIN as the code. That
// refusal tells whether a guess is someone's PIN, so it counts as a wrong PIN of this window, and
// while the window must wait no PIN is tested at all.
Outcome set_kiosk_maintenance_code(CallContext& call) {
  const auto args = SetKioskMaintenanceCodeArgs::of(call);
  TRY(require_permission(call.state, args.actor_staff_id, Permission::DevicesWrite,
                         "setting the kiosks' maintenance code"));
  return with_master(call.state, [&](engine::Engine& engine) -> Outcome {
    if (auto wait = permissions::TrySource::refusal()) return std::unexpected(CommandFailure::rejected(*wait));
    auto events = engine.settings().set_kiosk_maintenance_code(std::optional<std::string>(args.actor_staff_id), args.code);
    if (!events) {
      const auto* refusal = events.error().rejection();
      if (refusal && refusal->reason == records::RefusalReason::MaintenanceCodeIsAPin)
        permissions::TrySource::tally_wrong_pin();
      return std::unexpected(from_engine(std::move(events.error())));
    }
    return AnswerText::of(*events);
  });
}

}  // namespace corvanto::app::commands

namespace corvanto::app::commands {

// --- The door, the lock and the power: on a kiosk only -----------------------------------------

Outcome kiosk_door_open(CallContext& call) {
  const auto args = KioskDoorOpenArgs::of(call);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return kiosk_lock::door_open(call.state, call.state.kiosk_lock, args.code, now.count());
}

namespace {

// Full screen and kept above the others, or neither; the failure names what the shell refused.
Outcome lock_window(Shell* shell, std::string_view window, bool locked) {
  if (!shell) return std::unexpected(CommandFailure::internal("no window shell"));
  const std::string label(window);
  const bool done = locked ? shell->set_fullscreen(label, true) && shell->set_keep_above(label, true)
                           : shell->set_keep_above(label, false) && shell->set_fullscreen(label, false);
  if (!done) return std::unexpected(CommandFailure::internal(fmt::format("no window is labelled {}", label)));
  return Json(nullptr);
}

}  // namespace

Outcome kiosk_lock_engage(CallContext& call) {
  if (auto kiosk = kiosk_lock::require_kiosk(call.state.data_dir); !kiosk) return std::unexpected(std::move(kiosk.error()));
  call.state.kiosk_lock.engage();
  return lock_window(call.shell, call.window, true);
}

Outcome kiosk_leave(CallContext& call) {
  if (auto kiosk = kiosk_lock::require_kiosk(call.state.data_dir); !kiosk) return std::unexpected(std::move(kiosk.error()));
  if (auto granted = call.state.kiosk_lock.require_grant(); !granted) return std::unexpected(std::move(granted.error()));
  call.state.kiosk_lock.release();
  return lock_window(call.shell, call.window, false);
}

// Nothing runs without the door's grant; the kiosk lock is not held while "systemctl" runs.
Outcome kiosk_power(CallContext& call) {
  const auto args = KioskPowerArgs::of(call);
  const auto action = records::read<KioskPower>(args.action);  // checked by the dispatcher
  if (!action) return std::unexpected(CommandFailure::internal(action.error().message));
  if (auto kiosk = kiosk_lock::require_kiosk(call.state.data_dir); !kiosk) return std::unexpected(std::move(kiosk.error()));
  if (auto granted = call.state.kiosk_lock.require_grant(); !granted) return std::unexpected(std::move(granted.error()));
  if (*action == KioskPower::RestartApp) {
    if (!call.shell) return std::unexpected(CommandFailure::internal("no window shell"));
    call.shell->restart();
    return Json(nullptr);
  }
  if (auto refused = kiosk_lock::run_systemctl(*action == KioskPower::RestartDevice ? "reboot" : "poweroff"))
    return std::unexpected(CommandFailure::internal(std::move(*refused)));
  return Json(nullptr);
}

Outcome kiosk_device_facts(CallContext& call) {
  auto facts = kiosk_lock::device_facts(call.state);
  if (!facts) return std::unexpected(std::move(facts.error()));
  return AnswerText::of(*facts);
}

}  // namespace corvanto::app::commands

namespace corvanto::app::commands {

// --- Films: received on the master in pieces, held by name, pulled by the kiosks ---------------

namespace {

auto kiosk_media_log() { return util::logger("corvanto_pos_lib::kiosk_media"); }

media::MediaStore media_store(const AppState& state) { return media::MediaStore(state.data_dir / "kiosk-media"); }

CommandFailure media_failure(const media::MediaError& error) {
  const std::string text = error.text();
  kiosk_media_log()->warn("kiosk media: {}", text);
  return CommandFailure::internal(text);
}

// The role alone decides; the store is opened on the folder, not taken from the engine.
std::expected<void, CommandFailure> master_gate(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  if (master_engine(state)) return {};
  if (replica_side(state)) return std::unexpected(CommandFailure::internal(std::string(kMasterOnly)));
  return std::unexpected(CommandFailure::internal("device not set up"));
}

template <class T>
Outcome media_answer(const media::MediaResult<T>& result) {
  if (!result) return std::unexpected(media_failure(result.error()));
  if constexpr (std::is_void_v<T>)
    return Json(nullptr);
  else
    return Json(*result);
}

}  // namespace

Outcome kiosk_media_begin(CallContext& call) {
  const auto args = KioskMediaBeginArgs::of(call);
  if (auto gate = master_gate(call.state); !gate) return std::unexpected(std::move(gate.error()));
  return media_answer(media_store(call.state).begin(args.sha));
}

Outcome kiosk_media_append(CallContext& call) {
  const auto args = KioskMediaAppendArgs::of(call);
  if (auto gate = master_gate(call.state); !gate) return std::unexpected(std::move(gate.error()));
  auto bytes = images::from_base64(args.base64);
  if (!bytes) return std::unexpected(CommandFailure::internal("media bytes are not valid base64"));
  return media_answer(media_store(call.state).append(args.sha, args.offset, *bytes));
}

Outcome kiosk_media_finish(CallContext& call) {
  const auto args = KioskMediaFinishArgs::of(call);
  if (auto gate = master_gate(call.state); !gate) return std::unexpected(std::move(gate.error()));
  auto finished = media_store(call.state).finish(args.sha);
  if (!finished && finished.error().kind == media::MediaError::Kind::Mismatch) return Json(false);
  if (!finished) return std::unexpected(media_failure(finished.error()));
  return Json(true);
}

Outcome kiosk_media_held(CallContext& call) {
  const auto args = KioskMediaHeldArgs::of(call);
  const auto store = media_store(call.state);
  Json out = Json::array();
  for (const auto& name : args.shas) {
    const auto sha = name.get<std::string>();
    if (auto size = store.size(sha); size && *size) out.push_back(Json::array({sha, **size}));
  }
  return out;
}

Outcome kiosk_media_read(CallContext& call) {
  const auto args = KioskMediaReadArgs::of(call);
  auto read = media_store(call.state).read_range(args.sha, args.offset, args.len);
  if (!read) {
    using Kind = media::MediaError::Kind;
    if (read.error().kind == Kind::NoSuchFile || read.error().kind == Kind::BadRange) return Json(nullptr);
    return std::unexpected(media_failure(read.error()));
  }
  return Json(images::to_base64(read->bytes));
}

Outcome kiosk_media_prune(CallContext& call) {
  const auto args = KioskMediaPruneArgs::of(call);
  return media_answer(media_store(call.state).prune(args.keep.get<std::vector<std::string>>()));
}

// On a replica the pull never fails: whatever went wrong is asked again on the next pass.
Outcome kiosk_media_fetch(CallContext& call) {
  const auto args = KioskMediaFetchArgs::of(call);
  std::optional<client::LanClient> lan;
  {
    std::shared_lock lock(call.state.runtime_lock);
    if (auto side = replica_side(call.state))
      lan.emplace(side->client);
    else if (!master_engine(call.state))
      return std::unexpected(CommandFailure::internal("device not set up"));
  }
  const auto store = media_store(call.state);
  if (!lan) {
    auto held = store.held(args.sha);
    if (!held) return std::unexpected(media_failure(held.error()));
    return Json(held->has_value());
  }
  auto pulled = client::blocking<client::Result<bool>>([&] { return lan->fetch_media(store, args.sha); });
  if (!pulled) {
    kiosk_media_log()->info("kiosk media fetch failed, will be asked again: {}", pulled.error().display());
    return Json(false);
  }
  return Json(*pulled);
}

}  // namespace corvanto::app::commands
