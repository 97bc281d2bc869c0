// This device and its peers: its profile and set-up, pairing, the LAN and the assistant agent.
#include <mutex>
#include <shared_mutex>

#include "engine/device_rights.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "runtime/replica.hpp"

namespace corvanto::app::commands {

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
