#include "shell_commands.hpp"

#include <mutex>

#include "storage/stats.hpp"

namespace corvanto::app {

namespace {

constexpr std::string_view kNotSetUp = "device not set up";

// The master's engine under the reader side of the runtime lock, or the failure a command gives
// before set-up.
template <class Work>
Outcome with_master(AppState& state, Work&& work) {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) return std::unexpected(CommandFailure::internal(std::string(kNotSetUp)));
  return std::forward<Work>(work)(*engine);
}

Outcome database_stats(CallContext& call) {
  const auto path = db_path(call.state);
  return with_master(call.state, [&](engine::Engine& engine) -> Outcome {
    auto stats = engine.with_conn([&](SQLite::Database& conn) { return storage::stats(conn, path); });
    if (!stats) return std::unexpected(from_database(std::move(stats.error())));
    // Stored texts may hold bytes that are not UTF-8; they must not break the answer.
    return Json::parse(storage::to_json(*stats).dump(-1, ' ', false, Json::error_handler_t::replace));
  });
}

Outcome get_business_date(CallContext& call) {
  return with_master(call.state, [](engine::Engine& engine) -> Outcome {
    auto date = engine.current_business_date();
    if (!date) return std::unexpected(from_engine(std::move(date.error())));
    return Json(std::move(*date));
  });
}

// The public form: the device token never reaches a page.
Outcome get_device_profile(CallContext& call) {
  auto profile = runtime::load_profile(call.state.data_dir);
  if (!profile) return Json(nullptr);
  return records::to_json(profile->public_form());
}

Outcome lan_status(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  return Json(std::string(runtime::lan_status_word(call.state.runtime)));
}

// Only a replica knows its master from the master's greeting; this build runs none.
Outcome lan_master(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  return Json(nullptr);
}

}  // namespace

Handlers built_in_handlers() {
  Handlers h;
  h.set(CommandId::host_platform, [](CallContext&) -> Outcome { return Json("linux"); });
  h.set(CommandId::dev_set_clock_offset, [](CallContext&) -> Outcome {
    return std::unexpected(CommandFailure::rejected(records::Rejection::make(
        records::RejectionCode::Forbidden, "the clock cannot be moved in a release build")));
  });
  const auto play_only = [](CallContext&) -> Outcome {
    return std::unexpected(
        CommandFailure::internal("updates come from Google Play only on Android"));
  };
  h.set(CommandId::play_update_check, play_only);
  h.set(CommandId::play_update_start, play_only);
  h.set(CommandId::os_notify, [](CallContext& call) -> Outcome {
    if (!call.shell) return Json(false);
    const Args& a = call.args;
    return Json(call.shell->notify(a.text(0), a.optional_text(1), a.text(2), a.text(3), a.boolean(4)));
  });
  h.set(CommandId::database_stats, database_stats);
  h.set(CommandId::get_business_date, get_business_date);
  h.set(CommandId::get_device_profile, get_device_profile);
  h.set(CommandId::lan_status, lan_status);
  h.set(CommandId::lan_master, lan_master);
  return h;
}

}  // namespace corvanto::app
