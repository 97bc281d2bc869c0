#include "runtime/stop.hpp"

namespace corvanto::app::runtime {

void stop_runtime(AppState& state, bool /*leave*/) { replace_runtime(state, std::nullopt); }

void restart_program(Shell* shell) {
  if (shell) shell->restart();
}

}  // namespace corvanto::app::runtime
