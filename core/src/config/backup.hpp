#pragma once
// Where the venue's off-site backups go, and whether they are encrypted, as the backup tab stores
// them: "backup.destination" and "backup.encrypted". The off-site service and the settings read
// them here, through one reader.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// "backup.destination": {"kind":"localPath","path":...} or {"kind":"androidFolder","uri":...,"label":...}.
struct OffsiteDestination {
  enum class Kind { LocalPath, AndroidFolder };
  Kind kind = Kind::LocalPath;
  std::string path;   // LocalPath
  std::string uri;    // AndroidFolder
  std::string label;  // AndroidFolder
  friend bool operator==(const OffsiteDestination&, const OffsiteDestination&) = default;
};

// The pages' form of a destination; the commands read it with destination_from_json, which
// also names the member a kind lacks.
constexpr auto describe(records::Tag<OffsiteDestination::Kind>) {
  return records::variants<OffsiteDestination::Kind>("localPath", "androidFolder");
}
constexpr auto describe(records::Tag<OffsiteDestination>) {
  using namespace records;
  using D = OffsiteDestination;
  return record<D>("OffsiteDestination", skip_unknown, field("kind", &D::kind),
                   field("path", &D::path).defaulted().omit_default(), field("uri", &D::uri).defaulted().omit_default(),
                   field("label", &D::label).defaulted().omit_default());
}

// Other members are ignored; the error names a missing member or the two kinds.
std::expected<OffsiteDestination, std::string> destination_from_json(const records::Json& value);
// A stored text read as a destination; the error says why it is none.
std::expected<OffsiteDestination, std::string> destination_from_text(std::string_view text);

// The stored destination; none when absent, unreadable or not a destination.
Read<std::optional<OffsiteDestination>> backup_destination(SQLite::Database& db);
// Whether new archives are encrypted: off only for the stored text exactly "false".
Read<bool> backup_encrypted(SQLite::Database& db);

}  // namespace corvanto::config
