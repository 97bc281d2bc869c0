#pragma once
// Taking the device's running role out before its database is replaced, cleared or left, and
// asking for the program to start again on what the data folder then holds.
#include "app_state.hpp"
#include "shell.hpp"

namespace corvanto::app::runtime {

// Under the writer side of the runtime lock, once every running command has answered, takes the
// role out and stops it: the master's engine (and with it its connection to the database) goes.
// From then on commands find the device not set up. With `leave` a replica first tells its master
// it leaves (3 s, a failure only logged). Cannot fail; without a role nothing happens.
void stop_runtime(AppState& state, bool leave);

// The program starts again once the calling command has answered; nothing where no window shell
// runs.
void restart_program(Shell* shell);

}  // namespace corvanto::app::runtime
