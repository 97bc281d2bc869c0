// Printers, the cash drawer, scanners, scales and keyboards.
#include "handler_table.hpp"

namespace corvanto::app::commands {

}  // namespace corvanto::app::commands
