#pragma once
// A test's hold on an off-site run between its snapshot and the rest of the build, when the run
// holds no engine lock: what the hook does there, other commands must be able to do.
#include <functional>

namespace corvanto::app::commands {

void set_offsite_after_snapshot(std::function<void()> hook);

}  // namespace corvanto::app::commands
