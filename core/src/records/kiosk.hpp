#pragma once
// The kiosk's event payloads.
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

// "kiosk.paused" and "kiosk.resumed".
struct KioskPauseChangedPayload {
  std::optional<std::string> reason;
  std::string by_staff_id;
  bool operator==(const KioskPauseChangedPayload&) const = default;
};

constexpr auto describe(Tag<KioskPauseChangedPayload>) {
  using P = KioskPauseChangedPayload;
  return record<P>("KioskPauseChangedPayload", skip_unknown, field("reason", &P::reason),
                   field("byStaffId", &P::by_staff_id));
}

}  // namespace corvanto::records
