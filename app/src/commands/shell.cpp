// The desktop shell's own commands: the host, notifications, updates and the developer clock.
#include "handler_table.hpp"

namespace corvanto::app::commands {

namespace {

Outcome updates_only_from_play() {
  return std::unexpected(CommandFailure::internal("updates come from Google Play only on Android"));
}

}  // namespace

Outcome play_update_check(CallContext&) { return updates_only_from_play(); }

Outcome play_update_start(CallContext&) { return updates_only_from_play(); }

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
