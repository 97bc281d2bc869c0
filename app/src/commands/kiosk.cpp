// The kiosk: its settings, pause and maintenance, its media, and the cabinet's power, door and
// lock.
#include "handler_table.hpp"

namespace corvanto::app::commands {

}  // namespace corvanto::app::commands
