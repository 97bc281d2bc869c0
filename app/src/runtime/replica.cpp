#include "runtime/replica.hpp"

namespace corvanto::app::runtime {

std::expected<Runtime, std::string> start_replica(const DeviceProfile& profile) {
  if (!profile.master_url) return std::unexpected("profile has no master url");
  if (!profile.device_token) return std::unexpected("profile has no device token");
  if (!profile.device_id) return std::unexpected("profile has no device id");
  return std::unexpected("this build cannot run a replica yet");
}

}  // namespace corvanto::app::runtime
