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

#include "config/backup.hpp"
#include "db/error.hpp"
#include "offsite/destination.hpp"
#include "records/codec.hpp"

namespace corvanto::offsite {

inline constexpr std::string_view kCoveredDate = "backup.offsite.covered_date";
inline constexpr std::string_view kLastDestination = "backup.offsite.last_destination";
inline constexpr std::string_view kLastOk = "backup.offsite.last_ok";
inline constexpr std::string_view kLastArchive = "backup.offsite.last_archive";
inline constexpr std::string_view kLastError = "backup.offsite.last_error";

inline constexpr std::string_view kAndroidOnly =
    "this backup folder was chosen on an Android device and is reachable only there";

// The destination as the venue stores it; its record and reader are the settings' own.
using config::OffsiteDestination;
using config::destination_from_json;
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
constexpr auto describe(records::Tag<OffsiteArchive>) {
  using namespace records;
  using A = OffsiteArchive;
  return record<A>("OffsiteArchive", refuse_unknown, field("name", &A::name), field("createdAt", &A::created_at));
}

// What one run did; the empty report when it had nothing to do.
struct OffsiteRunReport {
  std::optional<QueuedBuild> built;
  std::vector<std::string> uploaded;
  std::int64_t photos_uploaded = 0;
  std::int64_t photos_skipped = 0;
  std::vector<std::string> pruned;
  std::int64_t photos_refilled = 0;
  std::int64_t photos_missing = 0;
  std::int64_t queued = 0;
  std::optional<std::string> error;  // the flush's failure
  friend bool operator==(const OffsiteRunReport&, const OffsiteRunReport&) = default;
};

constexpr auto describe(records::Tag<OffsiteRunReport>) {
  using namespace records;
  using R = OffsiteRunReport;
  return record<R>("OffsiteRunReport", refuse_unknown, field("built", &R::built), field("uploaded", &R::uploaded),
                   field("photosUploaded", &R::photos_uploaded), field("photosSkipped", &R::photos_skipped),
                   field("pruned", &R::pruned), field("photosRefilled", &R::photos_refilled),
                   field("photosMissing", &R::photos_missing), field("queued", &R::queued),
                   field("error", &R::error));
}

// What the backup tab shows; the stamps are null when they belong to another destination.
struct OffsiteStatus {
  nlohmann::json destination;  // the destination record, or null
  std::optional<std::string> last_ok;
  std::optional<std::string> last_archive;
  std::optional<std::string> last_error;
  std::int64_t queued = 0;
  bool encrypted = true;
  friend bool operator==(const OffsiteStatus&, const OffsiteStatus&) = default;
};

constexpr auto describe(records::Tag<OffsiteStatus>) {
  using namespace records;
  using S = OffsiteStatus;
  return record<S>("OffsiteStatus", refuse_unknown, field("destination", &S::destination),
                   field("lastOk", &S::last_ok), field("lastArchive", &S::last_archive),
                   field("lastError", &S::last_error), field("queued", &S::queued), field("encrypted", &S::encrypted));
}

// Newest first (descending bytes, stable).
std::vector<OffsiteArchive> archives_from_names(std::vector<std::string> names);

}  // namespace corvanto::offsite
