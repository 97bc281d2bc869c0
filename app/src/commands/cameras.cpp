// Cameras: frames, streams and their relay.
#include "handler_table.hpp"

namespace corvanto::app::commands {

}  // namespace corvanto::app::commands
