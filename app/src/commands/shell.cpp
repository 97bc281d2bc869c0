// The desktop shell's own commands: the host, notifications, updates and the developer clock.
#include "handler_table.hpp"
#include "updater/updater.hpp"

namespace corvanto::app::commands {

namespace {

Outcome updates_only_from_play() {
  return std::unexpected(CommandFailure::internal("updates come from the app store only on Android"));
}

}  // namespace

Outcome play_update_check(CallContext&) { return updates_only_from_play(); }

Outcome play_update_start(CallContext&) { return updates_only_from_play(); }

// The feed is asked from the worker pool; the pending release lives in the application state,
// so a check from one window readies the install for the main window alike.
Outcome update_check(CallContext& call) {
  const auto args = UpdateCheckArgs::of(call);
  auto checked = updater::update_check(updater::built_in(), call.state.updater, args.endpoint);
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
