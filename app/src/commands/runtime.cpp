// The fiscal device's port.
#include "handler_table.hpp"

namespace corvanto::app::commands {

}  // namespace corvanto::app::commands
