#pragma once
// Off-site archives: the venue database as one file, a consistent snapshot with the cached photos
// taken out (a manifest names them), compressed to one zstd frame and, when the venue has a
// passphrase, wrapped in the age v1 format. Built into "offsite-queue" in the data folder, read
// back by staging (destination.hpp), readable with `age -d | zstd -d` and sqlite3.
//
// Nothing here takes a lock. The live connection is reached through a `LiveConnection`, which
// runs a function under the lock that guards it, so that a caller holds that lock only for the
// snapshot and the photo rows, never for compression, encryption or file copies.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::offsite {

struct OffsiteError {
  enum class Kind { Sqlite, Io, Encrypt, Decrypt, Integrity, Destination };
  Kind kind;
  std::string detail;
  // "sqlite: ...", "io: ...", "encrypt: ...", "decrypt: ...",
  // "snapshot failed integrity check: ...", "destination: ..."
  std::string display() const;
};

template <class T>
using Result = std::expected<T, OffsiteError>;

inline constexpr std::uint64_t kExpansionBound = 4294967296;  // 4 GiB
inline constexpr std::string_view kNotEncryptedHere =
    "this destination is encrypted and the file is not \u2014 it was not written by this venue";

struct PhotoRow {
  std::string url;
  std::string content_type;
  std::string sha256;  // 64 lower-case hex characters of the SHA-256 of `bytes`
  std::string bytes;
};

struct QueuedBuild {
  std::string name;
  std::int64_t archive_bytes = 0;
  std::int64_t events = 0;
  std::optional<std::string> covered_date;
  friend bool operator==(const QueuedBuild&, const QueuedBuild&) = default;
};

constexpr auto describe(records::Tag<QueuedBuild>) {
  using namespace records;
  using Q = QueuedBuild;
  return record<Q>("QueuedBuild", refuse_unknown, field("name", &Q::name), field("archiveBytes", &Q::archive_bytes),
                   field("events", &Q::events), field("coveredDate", &Q::covered_date));
}

// Runs a function on the live connection under the lock that guards it.
using LiveConnection = std::function<void(const std::function<void(SQLite::Database&)>&)>;
// A connection that needs no lock (a test's, or one the caller already guards).
LiveConnection borrowed(SQLite::Database& conn);

// "corvanto-20250131-123456Z-v1.4.2_beta_7-offsite.db.zst.age" for 2025-01-31T12:34:56Z and
// 1.4.2-beta+7, whether or not the archive is encrypted.
std::string archive_name(std::string_view now, std::string_view version);

// The first half of a build, the only one that needs the live connection: "VACUUM INTO"
// data_dir/"offsite-tmp"/"snapshot.db". On failure the scratch folder is removed.
Result<void> snapshot(SQLite::Database& live, const std::filesystem::path& data_dir);
// The second half, on the snapshot alone: the photo manifest, the emptied image cache, the
// integrity check, compression, encryption and the move into the queue. The scratch folder goes
// whatever the outcome.
Result<QueuedBuild> pack_snapshot(const std::filesystem::path& data_dir, std::string_view passphrase,
                                  std::string_view now, std::string_view version);
// Both halves.
Result<QueuedBuild> build_to_queue(SQLite::Database& live, const std::filesystem::path& data_dir,
                                   std::string_view passphrase, std::string_view now, std::string_view version);

// Every row of image_cache with its digest.
Result<std::vector<PhotoRow>> read_photos(SQLite::Database& conn);

// The age layer for a passphrase; an empty passphrase gives the bytes unchanged.
Result<std::string> encrypt(std::string_view bytes, std::string_view passphrase);
// The reverse. A file that does not begin with the age version line is taken as it is, unless
// `require_encrypted`, when it is refused (integrity, kNotEncryptedHere).
Result<std::string> decrypt(std::string_view bytes, std::string_view passphrase, bool require_encrypted);

// The sum of the sizes the zstd frames' headers name; none when any frame names none (or is
// damaged, which the decompression itself then reports).
std::optional<std::uint64_t> declared_size(std::string_view frames);

// Writes everything that comes out of the zstd frame(s) in `frame` to the sink, 8 KiB at a time,
// and answers the count; more than `bound` bytes, or more than the frames' headers name when
// they all name their size, is refused as soon as it shows (the sink has seen up to 8 KiB past
// it; its owner removes them), and frames naming more than `bound` before anything is written.
// A damaged or cut-short frame is an io failure.
using Sink = std::function<std::expected<void, std::string>(std::string_view)>;
Result<std::uint64_t> decompress_bounded(std::string_view frame, const Sink& sink,
                                         std::uint64_t bound = kExpansionBound);
// One zstd frame at level 3.
Result<std::string> compress(std::string_view bytes);

// Whether the photo manifest names photos that image_cache lacks.
db::Result<bool> refill_needed(SQLite::Database& conn);

struct RefillCounts {
  std::int64_t refilled = 0;
  std::int64_t missing = 0;
};

class Destination;
// Fetches the photos the manifest names and the cache lacks from "photos/<sha256>.age"; the live
// connection is taken only to read the manifest and to store each photo.
Result<RefillCounts> refill_photos(const LiveConnection& live, Destination& destination, std::string_view passphrase,
                                   bool require_encrypted, std::string_view fetched_at);

}  // namespace corvanto::offsite
