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
#include "records/device.hpp"

namespace corvanto::engine {

using records::DeviceLeave;
using records::DevicePayments;
using records::DevicePolicy;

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
