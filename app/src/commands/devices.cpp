// This device and its peers: its profile and set-up, pairing, the LAN and the assistant agent.
#include <mutex>
#include <shared_mutex>

#include "handler_table.hpp"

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
  return Json(nullptr);
}

}  // namespace corvanto::app::commands
