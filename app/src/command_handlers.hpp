#pragma once
// The handlers of the commands this build answers. Each is one function, named as its command,
// in the source of the command's group under commands/ (shell.cpp, backup.cpp, ...); the build
// finds it there, declares it and registers it, and refuses a handler of no command, of another
// group's command or of one already handled. A command without a handler answers the internal
// failure "command <name> is not available in this build".
#include "dispatcher.hpp"

namespace corvanto::app {

Handlers built_in_handlers();

}  // namespace corvanto::app
