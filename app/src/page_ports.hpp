#pragma once
// The ports of this machine the pages' web requests may reach: those of the addresses a person
// saved for services the pages talk to on this machine (the order bridge, the venue's restreamer,
// a back office paired over plain http on loopback). Read afresh at each request, so that a saved
// change applies at once.
#include "app_state.hpp"
#include "http_plugin.hpp"

namespace corvanto::app {

ThisMachinePorts saved_page_ports(AppState& state);

}  // namespace corvanto::app
