// Outgoing documents: the e-mail outbox and business-to-business invoices.
#include "handler_table.hpp"

namespace corvanto::app::commands {

}  // namespace corvanto::app::commands
