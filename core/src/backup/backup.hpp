#pragma once
// Local copies of the venue database in the folder "backups" beside it, each a whole database
// written by SQLite's own VACUUM INTO and named for when, by which program version and why it was
// taken; the newest ten are kept. Before the program opens a database that another version used
// last, a "migration" copy is taken, so that a schema change can always be undone.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::backup {

struct BackupError {
  enum class Kind { Sqlite, Io };
  Kind kind;
  std::string detail;
  // "sqlite: ..." or "io: ..."
  std::string display() const;
};

inline constexpr std::size_t kKeptCopies = 10;

// base/"backups"; nothing is created.
std::filesystem::path dir(const std::filesystem::path& base);

// "corvanto-" + stamp + "-v" + version slug + "-" + reason slug + ".db": the stamp is the digits
// of `now` (RFC 3339 UTC, whole seconds), the first eight, "-", the rest, "Z".
std::string file_name(std::string_view now, std::string_view version, std::string_view reason);

// Copies the database behind `conn` into base/"backups" (made when missing), then prunes the
// folder to ten copies; gives the new copy's path. A name already taken gets ".1" before ".db".
std::expected<std::filesystem::path, BackupError> create(SQLite::Database& conn,
                                                         const std::filesystem::path& base,
                                                         std::string_view now,
                                                         std::string_view version,
                                                         std::string_view reason);

// Removes every copy (".db" file) after the first `keep` in descending name order, newest
// first; gives how many went. One that cannot be removed is logged and kept.
std::expected<std::size_t, BackupError> prune(const std::filesystem::path& base, std::size_t keep);

// The copy taken before `db_path` is opened by this version: none when the file does not exist,
// when it records this very version, or when it records none and its event log is empty.
std::expected<std::optional<std::filesystem::path>, BackupError> before_migration(
    const std::filesystem::path& db_path, const std::filesystem::path& base, std::string_view now,
    std::string_view version);

// Records the running version (sync_state "schema.app_version") for the next start to compare.
db::Result<void> stamp_version(SQLite::Database& conn, std::string_view version);

}  // namespace corvanto::backup
