#pragma once
// What a paired device may do: its jobs (`policy` of device_registry) and the payment options an
// order screen takes (`payments`). Unreadable stored text is never an error here; each reader
// falls back as its comment says.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/error.hpp"
#include "records/codec.hpp"

namespace corvanto::engine {

// Who may let the device leave the venue's set of devices.
enum class DeviceLeave { confirm, manager, master };

constexpr auto describe(records::Tag<DeviceLeave>) {
  return records::variants<DeviceLeave>("confirm", "manager", "master");
}

// Job names in use: "orders", "price", "count", "receive", "labels", "intake".
struct DevicePolicy {
  std::optional<DeviceLeave> leave;
  std::optional<std::vector<std::string>> jobs;  // absent: every job
  std::optional<bool> biometrics;
  std::optional<bool> personal;

  bool empty() const { return !leave && !jobs && !biometrics && !personal; }
  bool operator==(const DevicePolicy&) const = default;
};

constexpr auto describe(records::Tag<DevicePolicy>) {
  using namespace records;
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

constexpr auto describe(records::Tag<DevicePayments>) {
  using namespace records;
  return record<DevicePayments>("DevicePayments", skip_unknown,
                                field("options", &DevicePayments::options));
}

// No text: the empty policy. Unreadable text: the strict fallback (both options off, leave
// "master", no `jobs`).
DevicePolicy policy_from_json(std::optional<std::string_view> text);
// None for the empty policy; otherwise compact text, absent members left out.
std::optional<std::string> policy_to_json(const DevicePolicy& policy);

// Unreadable text: no options, a device that takes no payment.
DevicePayments payments_from_json(std::string_view text);
std::string payments_to_json(const DevicePayments& payments);

// The job rule: true when the device has no row, a NULL policy, or a readable policy without
// `jobs`; otherwise true exactly when `jobs` lists the job (same bytes). A policy that cannot be
// read grants no job and is logged: a damaged row must not widen what a device may do.
db::Result<bool> device_has_job(SQLite::Database& conn, std::string_view device_id,
                                std::string_view job);

// None when the device has no row or a NULL `payments` (no restriction); unreadable text gives
// an empty option list.
Result<std::optional<DevicePayments>> device_payments(SQLite::Database& conn,
                                                      std::string_view device_id);

}  // namespace corvanto::engine
