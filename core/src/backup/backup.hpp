#pragma once
// Local copies of the venue database in the folder "backups" beside it, each a whole database
// written by SQLite's own VACUUM INTO and named for when, by which program version and why it was
// taken; the newest ten are kept. Before the program opens a database that another version used
// last, a "migration" copy is taken, so that a schema change can always be undone.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::backup {

struct BackupError {
  enum class Kind { Sqlite, Io, NotFound, BadName, Unsound };
  Kind kind;
  std::string detail;  // the engine's or system's text, the requested name, or what is unsound
  // "sqlite: ...", "io: ...", "no backup named ...", "not a backup file name: ...",
  // "not a sound backup: ..."
  std::string display() const;
};

// One copy as its name and the file system describe it. A name not in this program's format is
// still listed: createdAt is then the name itself, and version and reason are absent.
struct BackupFile {
  std::string name;
  std::string path;  // invalid UTF-8 replaced
  std::int64_t bytes = 0;
  std::string created_at;
  std::optional<std::string> app_version;
  std::optional<std::string> reason;  // with a clash suffix: "manual.1"
  friend bool operator==(const BackupFile&, const BackupFile&) = default;
};

constexpr auto describe(records::Tag<BackupFile>) {
  using namespace records;
  using B = BackupFile;
  return record<B>("BackupFile", skip_unknown, field("name", &B::name), field("path", &B::path),
                   field("bytes", &B::bytes), field("createdAt", &B::created_at),
                   field("appVersion", &B::app_version), field("reason", &B::reason));
}

inline constexpr std::size_t kKeptCopies = 10;

// base/"backups"; nothing is created.
std::filesystem::path dir(const std::filesystem::path& base);

// "corvanto-" + stamp + "-v" + version slug + "-" + reason slug + ".db": the stamp is the digits
// of `now` (RFC 3339 UTC, whole seconds), the first eight, "-", the rest, "Z".
std::string file_name(std::string_view now, std::string_view version, std::string_view reason);

// Copies the database behind `conn` into base/"backups" (made when missing), then prunes the
// folder to ten copies (and the newest one older than a day); gives the new copy's path. A name already taken gets ".1" before ".db".
std::expected<std::filesystem::path, BackupError> create(SQLite::Database& conn,
                                                         const std::filesystem::path& base,
                                                         std::string_view now,
                                                         std::string_view version,
                                                         std::string_view reason);

// Removes every copy (".db" file) after the first `keep` in descending name order, newest
// first, but the newest copy whose name dates it a day or more before `now`; gives how many went.
// One that cannot be removed is logged and kept.
std::expected<std::size_t, BackupError> prune(const std::filesystem::path& base, std::size_t keep,
                                              std::string_view now);

// The copies in base/"backups" (every ".db" file), newest name first; none when the folder is
// missing. A copy that cannot be examined fails the whole listing.
std::expected<std::vector<BackupFile>, BackupError> list(const std::filesystem::path& base);

// The copy at `path`, described from its name and size.
std::expected<BackupFile, BackupError> describe(const std::filesystem::path& path);

// The path of the copy named `name` (a file name, never a path): refused as BadName when empty,
// shorter than 3 bytes, holding "/", a backslash or "..", or not ending in ".db"; NotFound unless a
// regular file of that name is there, itself and not a link to one (symbolic or hard).
std::expected<std::filesystem::path, BackupError> resolve(const std::filesystem::path& base,
                                                          std::string_view name);

// Deletes the copy; a reset report beside it stays.
std::expected<void, BackupError> remove(const std::filesystem::path& base, std::string_view name);

// Passes a copy that SQLite finds sound, that holds the venue's core tables and that holds no
// table, view or trigger the program does not make itself ("this backup holds objects this
// program does not make").
std::expected<void, BackupError> confirm_restorable(const std::filesystem::path& path);

// Puts the copy `name` in place of the live database at `live`, which nothing may hold open:
// checks it, keeps a "pre_restore" copy of the live file (when there is one), replaces the file
// (readable by the program's user only) and deletes its "-wal" and "-shm" companions. Up to the
// pre-restore copy nothing has changed.
std::expected<void, BackupError> restore(const std::filesystem::path& base, const std::filesystem::path& live,
                                         std::string_view name, std::string_view now,
                                         std::string_view version);

// The copy taken before `db_path` is opened by this version: none when the file does not exist,
// when it records this very version, or when it records none and its event log is empty.
std::expected<std::optional<std::filesystem::path>, BackupError> before_migration(
    const std::filesystem::path& db_path, const std::filesystem::path& base, std::string_view now,
    std::string_view version);

// Records the running version (sync_state "schema.app_version") for the next start to compare.
db::Result<void> stamp_version(SQLite::Database& conn, std::string_view version);

}  // namespace corvanto::backup
