#pragma once
// Calls the pages make to the window shell's own services ("plugin:<name>|<operation>"), which
// the shell answers before the command dispatcher sees them.
#include "dispatcher.hpp"

namespace corvanto::app {

// Answers the call and returns true when it names a shell service this build offers.
bool answer_plugin_call(Call& call);

}  // namespace corvanto::app
