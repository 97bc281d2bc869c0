#pragma once
// What a device of the venue is for and which payments it takes, its registry row as reference
// data carries it, and the device events' payloads.
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

// Who may let the device leave the venue's set of devices. Also read in the object form
// {"manager": null}.
enum class DeviceLeave { confirm, manager, master };

constexpr auto describe(Tag<DeviceLeave>) {
  return variants<DeviceLeave>("confirm", "manager", "master");
}

// Job names in use: "orders", "price", "count", "receive", "labels", "intake".
struct DevicePolicy {
  std::optional<DeviceLeave> leave;
  std::optional<std::vector<std::string>> jobs;  // absent: the five default jobs
  std::optional<bool> biometrics;
  std::optional<bool> personal;

  bool empty() const { return !leave && !jobs && !biometrics && !personal; }
  // Member by member: an absent member equals only an absent one, and jobs compare in order.
  bool operator==(const DevicePolicy&) const = default;
};

constexpr auto describe(Tag<DevicePolicy>) {
  return record<DevicePolicy>("DevicePolicy", skip_unknown,
                              field("leave", &DevicePolicy::leave).omit_none(),
                              field("jobs", &DevicePolicy::jobs).omit_none(),
                              field("biometrics", &DevicePolicy::biometrics).omit_none(),
                              field("personal", &DevicePolicy::personal).omit_none());
}

// The payment option names an order screen takes.
struct DevicePayments {
  std::vector<std::string> options;
  bool operator==(const DevicePayments&) const = default;
};

constexpr auto describe(Tag<DevicePayments>) {
  return record<DevicePayments>("DevicePayments", skip_unknown,
                                field("options", &DevicePayments::options));
}

// One row of device_registry as reference data carries it to a replica.
struct DeviceRegistryRow {
  std::string id;
  std::string name;
  std::string role;
  std::optional<std::string> lan_token_hash;
  bool active = true;
  std::optional<std::string> last_seen_at;
  std::optional<std::string> app_version;
  std::optional<std::string> platform;
  std::optional<DevicePayments> payments;  // absent: every option
  DevicePolicy policy;
  std::optional<std::string> cert_sha256;
  bool operator==(const DeviceRegistryRow&) const = default;
};

constexpr auto describe(Tag<DeviceRegistryRow>) {
  using R = DeviceRegistryRow;
  return record<R>("DeviceRegistryRow", skip_unknown, field("id", &R::id), field("name", &R::name),
                   field("role", &R::role), field("lanTokenHash", &R::lan_token_hash),
                   field("active", &R::active), field("lastSeenAt", &R::last_seen_at),
                   field("appVersion", &R::app_version), field("platform", &R::platform),
                   field("payments", &R::payments), field("policy", &R::policy).defaulted(),
                   field("certSha256", &R::cert_sha256).omit_none());
}

// "device.paired", "device.revoked", "device.forgotten".
struct DevicePayload {
  std::string device_id;
  std::string name;
  std::string role;
  bool operator==(const DevicePayload&) const = default;
};

constexpr auto describe(Tag<DevicePayload>) {
  using P = DevicePayload;
  return record<P>("DevicePayload", skip_unknown, field("deviceId", &P::device_id),
                   field("name", &P::name), field("role", &P::role));
}

// "device.renamed": `name` is the new name.
struct DeviceRenamedPayload {
  std::string device_id;
  std::string name;
  std::string previous_name;
  std::string role;
  bool operator==(const DeviceRenamedPayload&) const = default;
};

constexpr auto describe(Tag<DeviceRenamedPayload>) {
  using P = DeviceRenamedPayload;
  return record<P>("DeviceRenamedPayload", skip_unknown, field("deviceId", &P::device_id),
                   field("name", &P::name), field("previousName", &P::previous_name),
                   field("role", &P::role));
}

// "device.policy_set": the policy as stored after the change, and before it.
struct DevicePolicySetPayload {
  std::string device_id;
  std::string name;
  std::string role;
  DevicePolicy policy;
  DevicePolicy previous;
  bool operator==(const DevicePolicySetPayload&) const = default;
};

constexpr auto describe(Tag<DevicePolicySetPayload>) {
  using P = DevicePolicySetPayload;
  return record<P>("DevicePolicySetPayload", skip_unknown, field("deviceId", &P::device_id),
                   field("name", &P::name), field("role", &P::role), field("policy", &P::policy),
                   field("previous", &P::previous));
}

// "device.payments_set": each list absent (null) for every option.
struct DevicePaymentsSetPayload {
  std::string device_id;
  std::string name;
  std::string role;
  std::optional<std::vector<std::string>> options;
  std::optional<std::vector<std::string>> previous;
  bool operator==(const DevicePaymentsSetPayload&) const = default;
};

constexpr auto describe(Tag<DevicePaymentsSetPayload>) {
  using P = DevicePaymentsSetPayload;
  return record<P>("DevicePaymentsSetPayload", skip_unknown, field("deviceId", &P::device_id),
                   field("name", &P::name), field("role", &P::role), field("options", &P::options),
                   field("previous", &P::previous));
}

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
