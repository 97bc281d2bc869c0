// This device and its peers: its profile and set-up, pairing, the LAN and the assistant agent.
#include "handler_table.hpp"

namespace corvanto::app::commands {

Outcome get_device_profile(CallContext& call) {
  auto profile = load_profile(call.state.data_dir);
  if (!profile) return Json(nullptr);
  return records::to_json(*profile);
}

}  // namespace corvanto::app::commands
