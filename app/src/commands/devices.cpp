// This device and its peers: its profile and set-up, pairing, the LAN and the assistant agent.
#include <mutex>
#include <shared_mutex>

#include "engine/device_rights.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "queries/usage_facts.hpp"
#include "runtime/replica.hpp"
#include "telemetry.hpp"
#include "usage_report.hpp"

namespace corvanto::app::commands {

// The public form: the device token never reaches a page.
Outcome get_device_profile(CallContext& call) {
  auto profile = runtime::load_profile(call.state.data_dir);
  if (!profile) return Json(nullptr);
  return records::to_json(profile->public_form());
}

// --- Set-up as the master ---------------------------------------------------------------------

// The writer side is held from the look at the slot to the installation: a second set-up waits
// and then finds the first one's master, so two engines are never started on one database.
Outcome setup_master(CallContext& call) {
  // An unreadable profile records no training and lets the set-up pass.
  if (auto stored = runtime::load_profile(call.state.data_dir); stored && stored->training)
    return std::unexpected(CommandFailure::rejected(records::Rejection::make(
        records::RejectionCode::IllegalState, "setup master is not possible in training \u2014 leave training first")));
  if (!call.shell) return std::unexpected(CommandFailure::internal("could not start master: no window shell"));
  std::unique_lock lock(call.state.runtime_lock);
  if (call.state.runtime) return std::unexpected(CommandFailure::internal("device already set up"));
  const runtime::DeviceProfile profile{.role = "master", .db_file = std::string("corvanto.db")};
  if (auto saved = runtime::save_profile(call.state.data_dir, profile); !saved)
    return std::unexpected(CommandFailure::internal("could not save profile: " + saved.error()));
  auto started = runtime::start_master(*call.shell, call.state.data_dir, *profile.db_file);
  if (!started) return std::unexpected(CommandFailure::internal("could not start master: " + started.error()));
  call.state.runtime = std::move(*started);
  call.state.sign_ins.clear();
  return records::to_json(profile.public_form());
}

// --- Usage facts ------------------------------------------------------------------------------

// Any device has an identity; it needs no role.
Outcome telemetry_install(CallContext& call) {
  auto identity = telemetry::install_identity(call.state.data_dir);
  if (!identity) return std::unexpected(CommandFailure::internal("could not read the install id: " + identity.error()));
  return records::to_json(*identity);
}

Outcome telemetry_activity(CallContext& call) {
  return with_device_conn_now(call.state, [](SQLite::Database& conn, util::Instant now) {
    return queries::venue_activity(conn, now);
  });
}

Outcome telemetry_sizes(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& conn) { return queries::venue_sizes(conn); });
}

// One run of the daily report, which the page's schedule starts; the facts only a page knows
// come with it.
Outcome send_usage_report(CallContext& call) {
  const auto args = SendUsageReportArgs::of(call);
  const usage::PageFacts page{args.skin, args.ui_language, args.os_language};
  return Json(usage::send_usage_report(call.state, page, usage::post_to(usage::account_service()), util::system_now()));
}

Outcome lan_status(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  return Json(std::string(runtime::lan_status_word(call.state.runtime)));
}

// Only a replica knows its master from the master's greeting; this build runs none.
Outcome lan_master(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  return to_answer(std::optional<runtime::MasterInfo>());
}

namespace {

// The stored text of one of this device's registry columns, or none when this device is bound by
// nothing: no readable profile, the master itself, or a profile without a device id.
template <class Answer>
Outcome this_device_setting(AppState& state, const char* sql, Answer answer) {
  auto profile = runtime::load_profile(state.data_dir);
  if (!profile || profile->role == "master" || !profile->device_id) return answer(std::nullopt);
  return with_device_conn(state, [&](SQLite::Database& conn) -> db::Result<Json> {
    auto stored = db::guard([&]() -> std::optional<std::string> {
      SQLite::Statement q(conn, sql);
      q.bind(1, *profile->device_id);
      if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
      return q.getColumn(0).getString();
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return answer(*stored);
  });
}

}  // namespace

// What the master decided this device is for; the master itself is bound by nothing.
Outcome this_device_policy(CallContext& call) {
  return this_device_setting(call.state, "SELECT policy FROM device_registry WHERE id = ?1",
                             [](const std::optional<std::string>& text) {
                               return to_answer(engine::policy_from_json(text));
                             });
}

// The payment options this device offers; none (null) takes every option.
Outcome this_device_payments(CallContext& call) {
  return this_device_setting(call.state, "SELECT payments FROM device_registry WHERE id = ?1",
                             [](const std::optional<std::string>& text) -> Json {
                               if (!text) return Json(nullptr);
                               return to_answer(engine::payments_from_json(*text));
                             });
}

}  // namespace corvanto::app::commands
