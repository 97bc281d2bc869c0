#pragma once
// What the off-site commands share: the destination setting and the encryption switch as the
// venue stores them, the five off-site stamps in sync_state and whether they still belong to the
// configured destination, the destination implementation for a setting, and the archive list.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "offsite/destination.hpp"

namespace corvanto::offsite {

inline constexpr std::string_view kCoveredDate = "backup.offsite.covered_date";
inline constexpr std::string_view kLastDestination = "backup.offsite.last_destination";
inline constexpr std::string_view kLastOk = "backup.offsite.last_ok";
inline constexpr std::string_view kLastArchive = "backup.offsite.last_archive";
inline constexpr std::string_view kLastError = "backup.offsite.last_error";

inline constexpr std::string_view kAndroidOnly =
    "this backup folder was chosen on an Android device and is reachable only there";

// "backup.destination": {"kind":"localPath","path":...} or {"kind":"androidFolder","uri":...,"label":...}.
struct OffsiteDestination {
  enum class Kind { LocalPath, AndroidFolder };
  Kind kind = Kind::LocalPath;
  std::string path;   // LocalPath
  std::string uri;    // AndroidFolder
  std::string label;  // AndroidFolder
  friend bool operator==(const OffsiteDestination&, const OffsiteDestination&) = default;
};

// Other members are ignored; the error names a missing member or the two kinds.
std::expected<OffsiteDestination, std::string> destination_from_json(const nlohmann::json& value);
// Members in the record's order, "kind" first.
nlohmann::ordered_json destination_json(const OffsiteDestination& destination);
std::string destination_text(const OffsiteDestination& destination);

// None when the setting is absent, unreadable or not a destination.
std::optional<OffsiteDestination> offsite_destination_of(SQLite::Database& conn);
// The stored text as it is, none when absent or unreadable.
std::optional<std::string> offsite_destination_raw(SQLite::Database& conn);
// Off only for the stored text exactly "false".
bool offsite_encrypted_of(SQLite::Database& conn);

// Equal JSON values, or identical bytes when either is not JSON.
bool same_destination(std::string_view a, std::string_view b);

db::Result<std::optional<std::string>> sync_state_get(SQLite::Database& conn, std::string_view key);
// Upserts, or deletes for none; a failure is logged ("offsite: could not stamp <key>: ...") and dropped.
void sync_state_stamp(SQLite::Database& conn, std::string_view key, const std::optional<std::string>& value);
// Whether the stamps describe the configured destination.
db::Result<bool> offsite_stamps_current(SQLite::Database& conn);

// The implementation for a destination; an Android folder is not reachable here (kAndroidOnly).
std::expected<std::unique_ptr<Destination>, std::string> offsite_provider(const OffsiteDestination& destination);

struct OffsiteArchive {
  std::string name;
  std::optional<std::string> created_at;  // from the name's stamp, RFC 3339 UTC
  friend bool operator==(const OffsiteArchive&, const OffsiteArchive&) = default;
};
// Newest first (descending bytes, stable).
std::vector<OffsiteArchive> archives_from_names(std::vector<std::string> names);
nlohmann::json archives_json(const std::vector<OffsiteArchive>& archives);

}  // namespace corvanto::offsite
