#pragma once
#include <expected>
#include <string>

#include "runtime/master.hpp"
#include "runtime/profile.hpp"

namespace corvanto::app::runtime {

// A replica needs its master's address, its token and its id, checked in that order; with all
// three this build still refuses, having no LAN client to follow a master with.
std::expected<Runtime, std::string> start_replica(const DeviceProfile& profile);

}  // namespace corvanto::app::runtime
