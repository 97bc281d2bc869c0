#pragma once
// The handlers of the commands this build answers.
#include "dispatcher.hpp"

namespace corvanto::app {

Handlers built_in_handlers();

}  // namespace corvanto::app
