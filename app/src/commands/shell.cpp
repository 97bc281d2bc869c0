// The desktop shell's own commands: the host, notifications, updates and the developer clock.
#include <shared_mutex>

#include "config/updates.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "runtime/replica.hpp"
#include "updater/updater.hpp"

namespace corvanto::app::commands {

namespace {

Outcome updates_only_from_play() {
  return std::unexpected(CommandFailure::internal("updates come from the app store only on Android"));
}

// The feed the venue saved under its update settings, on this device's copy of them; none when
// none is saved or the device is not set up.
std::optional<std::string> saved_feed(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  db::Result<std::optional<std::string>> got = std::optional<std::string>{};
  if (auto engine = master_engine(state)) {
    auto guard = engine->lock();
    got = corvanto::config::saved_update_feed(guard->conn);
  } else if (auto side = replica_side(state)) {
    got = side->store->with([&](replica::Replica& r) { return corvanto::config::saved_update_feed(r.conn()); });
  }
  return got ? *got : std::nullopt;
}

// The feed a check asks: a page's own address only from someone who may change the update
// settings; anyone else's check asks the saved feed (else the build's), whatever the page named.
std::optional<std::string> feed_for(CallContext& call, const std::optional<std::string>& named) {
  if (named && !util::utf8::trim(*named).empty() &&
      require_writer(call.state, call.window, Permission::VenueWrite, "changing the update feed"))
    return named;
  return saved_feed(call.state);
}

}  // namespace

Outcome play_update_check(CallContext&) { return updates_only_from_play(); }

Outcome play_update_start(CallContext&) { return updates_only_from_play(); }

// The feed is asked from the worker pool; the pending release lives in the application state,
// so a check from one window readies the install for the main window alike.
Outcome update_check(CallContext& call) {
  const auto args = UpdateCheckArgs::of(call);
  auto checked = updater::update_check(updater::built_in(), call.state.updater, feed_for(call, args.endpoint));
  if (!checked) return std::unexpected(CommandFailure::internal(checked.error()));
  return AnswerText::of(*checked);
}

// The progress goes to the main window alone, the only one that may run the command.
Outcome update_install(CallContext& call) {
  Shell* shell = call.shell;
  const auto progress = [shell](const Json& payload) {
    if (shell) shell->emit(updater::kProgressEvent, payload, std::string("main"));
  };
  auto installed = updater::update_install(updater::built_in(), call.state.updater, progress);
  if (!installed) return std::unexpected(CommandFailure::internal(installed.error()));
  return nullptr;
}

Outcome host_platform(CallContext&) { return Json("linux"); }

Outcome os_notify(CallContext& call) {
  const auto args = OsNotifyArgs::of(call);
  if (!call.shell) return Json(false);
  return Json(call.shell->notify(args.key, args.order_id, args.title, args.body, args.attention));
}

Outcome dev_set_clock_offset(CallContext&) {
  return std::unexpected(CommandFailure::rejected(records::Rejection::make(
      records::RejectionCode::Forbidden, "the clock cannot be moved in a release build")));
}

}  // namespace corvanto::app::commands
