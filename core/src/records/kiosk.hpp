#pragma once
// The kiosk's command and event payloads, and what the screens read of the pause and of each
// kiosk's maintenance.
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
  return record<P>("KioskPauseChangedPayload", skip_unknown, field("reason", &P::reason).omit_none(),
                   field("byStaffId", &P::by_staff_id));
}

// "kiosk.pause": absent and null both mean no reason.
struct KioskPausePayload {
  std::optional<std::string> reason;
  bool operator==(const KioskPausePayload&) const = default;
};

constexpr auto describe(Tag<KioskPausePayload>) {
  using P = KioskPausePayload;
  return record<P>("KioskPausePayload", skip_unknown, field("reason", &P::reason));
}

// "kiosk.maintenance", as the kiosk sends it; the event adds the kiosk's "deviceId".
struct KioskMaintenancePayload {
  std::string action;
  std::string occurred_at;
  bool operator==(const KioskMaintenancePayload&) const = default;
};

constexpr auto describe(Tag<KioskMaintenancePayload>) {
  using P = KioskMaintenancePayload;
  return record<P>("KioskMaintenancePayload", skip_unknown, field("action", &P::action),
                   field("occurredAt", &P::occurred_at));
}

// The "kiosk.maintenance" event: what the kiosk sent, with the kiosk's "deviceId" added.
struct KioskMaintenanceRecordedPayload {
  std::string action;
  std::optional<std::string> device_id;
  std::string occurred_at;
  bool operator==(const KioskMaintenanceRecordedPayload&) const = default;
};

constexpr auto describe(Tag<KioskMaintenanceRecordedPayload>) {
  using P = KioskMaintenanceRecordedPayload;
  return record<P>("KioskMaintenanceRecordedPayload", skip_unknown, field("action", &P::action),
                   field("deviceId", &P::device_id).defaulted().omit_none(),
                   field("occurredAt", &P::occurred_at));
}

// The pause row as the screens read it; `reason` is always written, null when none.
struct KioskPauseView {
  bool paused = false;
  std::optional<std::string> reason;
  std::string changed_by_staff_id;
  std::string changed_at;
  bool operator==(const KioskPauseView&) const = default;
};

constexpr auto describe(Tag<KioskPauseView>) {
  using P = KioskPauseView;
  return record<P>("KioskPauseView", skip_unknown, field("paused", &P::paused),
                   field("reason", &P::reason),
                   field("changedByStaffId", &P::changed_by_staff_id),
                   field("changedAt", &P::changed_at));
}

// One kiosk's latest maintenance action.
struct KioskMaintenanceLatest {
  std::string device_id;
  std::string action;
  std::string occurred_at;
  bool operator==(const KioskMaintenanceLatest&) const = default;
};

constexpr auto describe(Tag<KioskMaintenanceLatest>) {
  using P = KioskMaintenanceLatest;
  return record<P>("KioskMaintenanceLatest", skip_unknown, field("deviceId", &P::device_id),
                   field("action", &P::action), field("occurredAt", &P::occurred_at));
}

}  // namespace corvanto::records
