#pragma once
// The device events' payloads.
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

// "device.started": the main terminal's program started.
struct DeviceStartedPayload {
  std::string device_id;
  std::string role;
  std::string app_version;
  bool operator==(const DeviceStartedPayload&) const = default;
};

constexpr auto describe(Tag<DeviceStartedPayload>) {
  using P = DeviceStartedPayload;
  return record<P>("DeviceStartedPayload", skip_unknown, field("deviceId", &P::device_id),
                   field("role", &P::role), field("appVersion", &P::app_version));
}

}  // namespace corvanto::records
