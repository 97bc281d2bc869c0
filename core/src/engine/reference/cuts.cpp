#include "engine/reference/kiosk_cut.hpp"
#include "engine/reference/reference.hpp"
#include "engine/reference/screens.hpp"

namespace corvanto::engine::reference {

records::Event event_for(std::string_view role, records::Event event) {
  if (role == "terminal") return event;
  // A replica's own log names who acted; nothing else may learn it.
  event.actor_staff_id.reset();
  event.device_id.reset();
  if (role == "kds" || role == "display")
    screens::withhold_event(role, event);
  else if (role == "kiosk")
    kiosk::withhold_event(event);
  return event;
}

}  // namespace corvanto::engine::reference
