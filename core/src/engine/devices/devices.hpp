#pragma once
// The device registry as staff see it: one `DeviceView` per row, and the rules a policy and a
// payment setting are normalised by before they are stored. The operations themselves are
// `Engine` members (engine.hpp), since each change is recorded as a device event.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/device_rights.hpp"
#include "engine/error.hpp"
#include "records/codec.hpp"

namespace corvanto::engine {

// The latest stored event made on a device by someone other than "system".
struct DeviceLastAction {
  std::string at;
  std::string event_type;
  std::string staff_id;
  bool operator==(const DeviceLastAction&) const = default;
};

constexpr auto describe(records::Tag<DeviceLastAction>) {
  using namespace records;
  using A = DeviceLastAction;
  return record<A>("DeviceLastAction", skip_unknown, field("at", &A::at),
                   field("eventType", &A::event_type), field("staffId", &A::staff_id));
}

// One registered device, as the device lists answer it.
struct DeviceView {
  std::string id;
  std::string name;
  std::string role;
  bool active = true;
  std::optional<std::string> last_seen_at;
  std::optional<std::string> app_version;
  std::optional<std::string> platform;
  std::optional<std::string> actor_staff_id;  // left out when none
  std::optional<std::string> model;
  std::optional<DevicePayments> payments;
  DevicePolicy policy;
  std::optional<std::string> form_factor;
  std::optional<DeviceLastAction> last_action;
  bool operator==(const DeviceView&) const = default;
};

constexpr auto describe(records::Tag<DeviceView>) {
  using namespace records;
  using V = DeviceView;
  return record<V>("DeviceView", skip_unknown, field("id", &V::id), field("name", &V::name),
                   field("role", &V::role), field("active", &V::active),
                   field("lastSeenAt", &V::last_seen_at), field("appVersion", &V::app_version),
                   field("platform", &V::platform),
                   field("actorStaffId", &V::actor_staff_id).omit_none(),
                   field("model", &V::model), field("payments", &V::payments),
                   field("policy", &V::policy), field("formFactor", &V::form_factor),
                   field("lastAction", &V::last_action));
}

// A device name, a kiosk's included, holds at most this many characters.
inline constexpr std::size_t kDeviceNameMaxChars = 64;

// The jobs in the order a stored list keeps them; the first five are a device's default.
inline constexpr std::string_view kJobs[] = {"orders", "price", "count", "receive", "labels", "intake"};

// The policy as it is stored: its jobs known, without repeats and in canonical order, and the
// five defaults written as no list at all. Refuses an unknown job and an empty list.
Result<DevicePolicy> normalised_policy(DevicePolicy policy);

// The option ids trimmed, blanks and repeats dropped, in the order first given; refuses more
// than 50 ids or one longer than 64 characters.
Result<std::vector<std::string>> normalised_payment_options(const std::vector<std::string>& options);

}  // namespace corvanto::engine
