/*
 * Fills a new Handlers from the registrations table, setting each handler under its id.
 */
#include "command_handlers.hpp"

#include "handler_table.hpp"

namespace corvanto::app {

Handlers built_in_handlers() {
  Handlers handlers;
  for (const auto& [id, handler] : commands::kRegistrations) handlers.set(id, handler);
  return handlers;
}

}  // namespace corvanto::app
