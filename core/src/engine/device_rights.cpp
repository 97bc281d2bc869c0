/*
 * Reads what a device may do from the policy and payments texts in its device_registry row, and
 * converts both between text and records. A missing policy restricts nothing, while one that
 * cannot be read grants no jobs. Payments that cannot be read become a default DevicePayments.
 */
#include "engine/device_rights.hpp"

#include <algorithm>

#include <SQLiteCpp/Statement.h>

#include "util/log.hpp"
#include "util/try.hpp"
#include "db/statement_cache.hpp"

namespace corvanto::engine {

namespace {

auto log() { return util::logger("corvanto_pos_core::engine"); }

// One nullable text column of the device's registry row; none for no row or NULL.
db::Result<std::optional<std::string>> registry_text(SQLite::Database& conn, const char* sql,
                                                     std::string_view device_id) {
  return db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement kept(conn, sql);
    auto& q = *kept;
    // The view is copied into a string for the call, and SQLiteCpp's bind keeps its own copy of
    // it.
    q.bind(1, std::string(device_id));
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

}  // namespace

DevicePolicy policy_from_json(std::optional<std::string_view> text) {
  if (!text) return {};
  auto policy = records::read_text<DevicePolicy>(*text);
  if (policy) return std::move(*policy);
  // Unreadable text gets this fixed policy and not the default one, so damage is not taken for a
  // missing policy.
  return DevicePolicy{DeviceLeave::master, std::nullopt, false, false};
}

// An empty policy is written as none, which policy_from_json reads back as the default.
std::optional<std::string> policy_to_json(const DevicePolicy& policy) {
  if (policy.empty()) return std::nullopt;
  return records::to_text(policy);
}

DevicePayments payments_from_json(std::string_view text) {
  auto payments = records::read_text<DevicePayments>(text);
  if (payments) return std::move(*payments);
  return DevicePayments{};
}

std::string payments_to_json(const DevicePayments& payments) { return records::to_text(payments); }

// Parses the text itself instead of using policy_from_json, whose fallback would hide that the
// text was unreadable.
db::Result<bool> device_has_job(SQLite::Database& conn, std::string_view device_id,
                                std::string_view job) {
  auto text = TRY(registry_text(conn, "SELECT policy FROM device_registry WHERE id = ?1", device_id));
  if (!text) return true;
  auto policy = records::read_text<DevicePolicy>(*text);
  if (!policy) {
    log()->error("device {} has a policy that does not read ({}); it is given no jobs", device_id,
                 policy.error().text());
    return false;
  }
  if (!policy->jobs) return true;
  // A list that is present but empty matches nothing, so the device has no job at all.
  return std::ranges::find(*policy->jobs, job) != policy->jobs->end();
}

Result<std::optional<DevicePayments>> device_payments(SQLite::Database& conn,
                                                      std::string_view device_id) {
  auto text =
      TRY(registry_text(conn, "SELECT payments FROM device_registry WHERE id = ?1", device_id));
  // None means nothing is stored; unreadable text still gives a value.
  if (!text) return std::nullopt;
  return payments_from_json(*text);
}

}  // namespace corvanto::engine
