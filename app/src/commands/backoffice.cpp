// The back office: reports, staff and roles, the venue's settings, the catalogue and images,
// customers, loyalty, stock and purchasing, and what the cloud back office syncs.
#include "handler_table.hpp"

namespace corvanto::app::commands {

}  // namespace corvanto::app::commands
