#pragma once
// "device.json" in the data folder: whether this device is set up, in which role, how a replica
// reaches its master and which database file holds its data. Nothing keeps a copy in memory:
// whoever needs the profile reads the file again.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::app::runtime {

struct TrainingInfo {
  std::string started_at;  // RFC 3339 UTC
  std::string started_by_staff_id;
  std::optional<std::string> ended_at;
  friend bool operator==(const TrainingInfo&, const TrainingInfo&) = default;
};

constexpr auto describe(records::Tag<TrainingInfo>) {
  using namespace records;
  return record<TrainingInfo>("TrainingInfo", skip_unknown,
                              field("startedAt", &TrainingInfo::started_at),
                              field("startedByStaffId", &TrainingInfo::started_by_staff_id),
                              field("endedAt", &TrainingInfo::ended_at).omit_none());
}

struct DeviceProfile {
  std::string role;  // only exactly "master" means the master
  std::optional<std::string> master_url;
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
  // The bearer token the master issued: a credential, never logged and never handed to a page.
  std::optional<std::string> device_token;
  std::optional<std::string> master_cert_sha256;
  std::optional<std::string> db_file;
  std::optional<TrainingInfo> training;
  std::optional<TrainingInfo> last_training;
  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;

  // What the pages receive: the same profile without `device_token`.
  DeviceProfile public_form() const;
};

constexpr auto describe(records::Tag<DeviceProfile>) {
  using namespace records;
  return record<DeviceProfile>(
      "DeviceProfile", skip_unknown, field("role", &DeviceProfile::role),
      field("masterUrl", &DeviceProfile::master_url).omit_none(),
      field("deviceId", &DeviceProfile::device_id).omit_none(),
      field("deviceName", &DeviceProfile::device_name).omit_none(),
      field("deviceToken", &DeviceProfile::device_token).omit_none(),
      field("masterCertSha256", &DeviceProfile::master_cert_sha256).omit_none(),
      field("dbFile", &DeviceProfile::db_file).omit_none(),
      field("training", &DeviceProfile::training).omit_none(),
      field("lastTraining", &DeviceProfile::last_training).omit_none());
}

inline constexpr const char* kProfileFile = "device.json";

// The profile in the data folder, or none: the device is not set up. A file that is there but
// cannot be read as a profile, or whose `dbFile` is not a plain file name (a path separator, an
// absolute path, "." or ".."), is left untouched and logged once with the kind of fault (never
// its content, which may hold the token). Only the runtime writes the file.
std::optional<DeviceProfile> load_profile(const std::filesystem::path& data_dir);

// The profile as the file holds it: indented by two spaces, members in their order, absent ones
// left out, no newline at the end.
std::string profile_text(const DeviceProfile& profile);

// Replaces "device.json" through a private temporary file (mode 0600, synced, renamed), so a crash
// leaves the old profile or the new one, never a truncated file that reads as "not set up".
std::expected<void, std::string> save_profile(const std::filesystem::path& data_dir,
                                              const DeviceProfile& profile);

// The database file: `dbFile` when given, else "corvanto.db" for a master without a device id,
// else "replica.db".
std::string db_file(const DeviceProfile& profile);

}  // namespace corvanto::app::runtime
