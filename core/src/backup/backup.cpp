#include "backup/backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/db.hpp"
#include "util/fd_io.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/utf8.hpp"

namespace corvanto::backup {

namespace fs = std::filesystem;

namespace {

auto backup_log() { return util::logger("corvanto_pos_core::backup"); }

BackupError sqlite_error(const db::Error& e) { return {BackupError::Kind::Sqlite, e.message}; }
BackupError io_error(const std::error_code& ec) { return {BackupError::Kind::Io, ec.message()}; }

// Each character that is not an ASCII letter, digit or "." becomes one "_", so a name never
// carries a separator or a byte a file system may refuse.
std::string slug(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      out += (std::isalnum(c) || c == '.') ? static_cast<char>(c) : '_';
      ++at;
      continue;
    }
    out += '_';
    at += util::utf8::decode(text, at).length;
  }
  return out;
}

// The ".db" files of the folder, newest name first; an absent folder has none.
std::expected<std::vector<std::string>, BackupError> copy_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(io_error(ec));
    if (it->path().extension() == ".db") names.push_back(it->path().filename().string());
  }
  if (ec) return std::unexpected(io_error(ec));
  std::ranges::stable_sort(names, std::greater<>());
  return names;
}

std::expected<std::optional<std::string>, db::Error> read_version(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<std::string> {
    if (!conn.tableExists("sync_state")) return std::nullopt;
    SQLite::Statement q(conn, "SELECT value FROM sync_state WHERE key = 'schema.app_version'");
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

db::Result<bool> is_empty(SQLite::Database& conn) {
  return db::guard([&] {
    if (!conn.tableExists("order_events")) return true;
    SQLite::Statement q(conn, "SELECT EXISTS (SELECT 1 FROM order_events)");
    q.executeStep();
    return q.getColumn(0).getInt() == 0;
  });
}

bool all_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The reverse of file_name: when, by which version and why, read from the name alone. A name
// that does not follow the format keeps itself as its time and has neither version nor reason.
void parse_name(std::string_view name, BackupFile& file) {
  file.created_at = std::string(name);
  constexpr std::string_view kPrefix = "corvanto-";
  if (name.size() < 12 || !name.starts_with(kPrefix) || !name.ends_with(".db")) return;
  std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 3);
  const auto dash = middle.find('-');
  if (dash == std::string_view::npos) return;
  const std::string_view date = middle.substr(0, dash);
  std::string_view time = middle.substr(dash + 1);
  std::optional<std::string_view> rest;
  if (const auto second = time.find('-'); second != std::string_view::npos) {
    rest = time.substr(second + 1);
    time = time.substr(0, second);
  }
  while (time.ends_with('Z')) time.remove_suffix(1);
  if (date.size() != 8 || !all_digits(date) || time.size() != 6 || !all_digits(time)) return;
  file.created_at = fmt::format("{}-{}-{}T{}:{}:{}Z", date.substr(0, 4), date.substr(4, 2), date.substr(6, 2),
                                time.substr(0, 2), time.substr(2, 2), time.substr(4, 2));
  if (!rest) return;
  std::string_view version = *rest;
  if (const auto at = rest->find('-'); at != std::string_view::npos) {
    version = rest->substr(0, at);
    file.reason = std::string(rest->substr(at + 1));
  }
  if (version.starts_with('v')) file.app_version = std::string(version.substr(1));
}

// Whether sqlite_master holds a table of that name.
db::Result<bool> has_table(SQLite::Database& conn, const char* table) {
  return db::guard([&] {
    SQLite::Statement q(conn, "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)");
    q.bind(1, table);
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  });
}

// The tables, views and triggers the program lays down in a new database, read once from one it
// lays down in memory.
struct OwnSchema {
  std::set<std::string> tables;
  std::set<std::string> views;                   // made again at every open
  std::map<std::string, std::string> triggers;   // name -> its CREATE text, which must match
};

const std::optional<OwnSchema>& own_schema() {
  static const std::optional<OwnSchema> schema = []() -> std::optional<OwnSchema> {
    auto conn = db::open(":memory:");
    if (!conn) {
      backup_log()->error("backup: the program's own schema could not be laid out: {}", conn.error().message);
      return std::nullopt;
    }
    OwnSchema own;
    auto read = db::guard([&] {
      SQLite::Statement q(*conn, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view', 'trigger')");
      while (q.executeStep()) {
        const std::string type = q.getColumn(0).getString();
        std::string name = q.getColumn(1).getString();
        if (type == "table") own.tables.insert(std::move(name));
        else if (type == "view") own.views.insert(std::move(name));
        else own.triggers.emplace(std::move(name), q.getColumn(2).getString());
      }
    });
    if (!read) return std::nullopt;
    // SQLite's own bookkeeping, and the photo manifest an off-site archive carries.
    for (const char* extra : {"sqlite_sequence", "sqlite_stat1", "sqlite_stat4", "backup_photo_manifest"})
      own.tables.insert(extra);
    return own;
  }();
  return schema;
}

constexpr std::string_view kForeignObjects = "this backup holds objects this program does not make";

// A copy carries its own schema into the program: a trigger of its own runs at the first write
// after the restore, as the program. Only what the program itself makes may come along.
std::expected<void, BackupError> refuse_foreign_objects(SQLite::Database& conn) {
  const auto& own = own_schema();
  if (!own) return std::unexpected(BackupError{BackupError::Kind::Unsound, std::string(kForeignObjects)});
  std::vector<std::string> foreign;
  auto read = db::guard([&] {
    SQLite::Statement q(conn, "SELECT type, name, sql FROM sqlite_master WHERE type <> 'index'");
    while (q.executeStep()) {
      const std::string type = q.getColumn(0).getString();
      const std::string name = q.getColumn(1).getString();
      bool known = false;
      if (type == "table") {
        known = own->tables.contains(name);
      } else if (type == "view") {
        known = own->views.contains(name);
      } else if (type == "trigger") {
        const auto at = own->triggers.find(name);
        known = at != own->triggers.end() && !q.getColumn(2).isNull() && q.getColumn(2).getString() == at->second;
      }
      if (!known) foreign.push_back(type + " " + name);
    }
  });
  if (!read) return std::unexpected(sqlite_error(read.error()));
  if (foreign.empty()) return {};
  backup_log()->warn("backup: refused a copy holding {}", fmt::join(foreign, ", "));
  return std::unexpected(BackupError{BackupError::Kind::Unsound, std::string(kForeignObjects)});
}

// A copy is a plain file of the folder: a link (symbolic or hard) placed there could make a
// restore or an export read another file, the live database among them.
bool plain_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

BackupError errno_error() { return io_error(std::error_code(errno, std::generic_category())); }

// The chosen copy into `to`, a new file only the program's user may read, through the copy's
// own descriptor so that nothing swapped in after the name was checked is read instead.
std::expected<void, BackupError> copy_private(const fs::path& from, const fs::path& to, std::string_view name) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    if (errno == ELOOP) return std::unexpected(BackupError{BackupError::Kind::NotFound, std::string(name)});
    return std::unexpected(errno_error());
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !plain_file(st)) {
    ::close(in);
    return std::unexpected(BackupError{BackupError::Kind::NotFound, std::string(name)});
  }
  ::unlink(to.c_str());
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const auto failed = errno_error();
    ::close(in);
    return std::unexpected(failed);
  }
  std::expected<void, BackupError> result;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = std::unexpected(errno_error());
      break;
    }
    if (n == 0) break;
    if (!util::write_all(out, buf, static_cast<std::size_t>(n))) {
      result = std::unexpected(errno_error());
      break;
    }
  }
  if (result && (::fchmod(out, 0600) != 0 || ::fsync(out) != 0)) result = std::unexpected(errno_error());
  ::close(in);
  if (::close(out) != 0 && result) result = std::unexpected(errno_error());
  if (!result) ::unlink(to.c_str());
  return result;
}

// The newest copy named older than a day before `now`, by the stamp in its name; it outlives
// the count so that a burst of copies cannot push yesterday's state out of the folder.
std::optional<std::string> day_old_copy(const std::vector<std::string>& names, std::string_view now) {
  const auto at = util::parse_rfc3339(now);
  if (!at) return std::nullopt;
  const auto cutoff = *at - std::chrono::hours(24);
  for (const auto& name : names) {
    BackupFile file;
    parse_name(name, file);
    if (file.created_at == name) continue;  // not named by this program
    if (auto made = util::parse_rfc3339(file.created_at); made && *made <= cutoff) return name;
  }
  return std::nullopt;
}

}  // namespace

std::string BackupError::display() const {
  switch (kind) {
    case Kind::Sqlite: return fmt::format("sqlite: {}", detail);
    case Kind::Io: return fmt::format("io: {}", detail);
    case Kind::NotFound: return fmt::format("no backup named {}", detail);
    case Kind::BadName: return fmt::format("not a backup file name: {}", detail);
    case Kind::Unsound: return fmt::format("not a sound backup: {}", detail);
  }
  return detail;
}

fs::path dir(const fs::path& base) { return base / "backups"; }

std::string file_name(std::string_view now, std::string_view version, std::string_view reason) {
  std::string digits;
  for (char c : now)
    if (c >= '0' && c <= '9' && digits.size() < 14) digits += c;
  const std::size_t date = std::min<std::size_t>(digits.size(), 8);
  return fmt::format("corvanto-{}-{}Z-v{}-{}.db", digits.substr(0, date), digits.substr(date),
                     slug(version), slug(reason));
}

std::expected<fs::path, BackupError> create(SQLite::Database& conn, const fs::path& base,
                                            std::string_view now, std::string_view version,
                                            std::string_view reason) {
  const fs::path folder = dir(base);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(io_error(ec));
  std::string name = file_name(now, version, reason);
  // One alternative only: a third copy in the same second meets SQLite's refusal to write into an
  // existing file.
  if (fs::exists(folder / name, ec)) {
    std::string_view stem = name;
    while (stem.ends_with(".db")) stem.remove_suffix(3);
    name = std::string(stem) + ".1.db";
  }
  const fs::path target = folder / name;
  auto copied = db::guard([&] {
    SQLite::Statement q(conn, "VACUUM INTO ?1");
    q.bind(1, target.string());
    q.exec();
  });
  if (!copied) return std::unexpected(sqlite_error(copied.error()));
  if (auto pruned = prune(base, kKeptCopies, now); !pruned) return std::unexpected(pruned.error());
  return target;
}

std::expected<BackupFile, BackupError> describe(const fs::path& path) {
  BackupFile file;
  file.name = util::utf8::lossy(path.filename().native());
  file.path = util::utf8::lossy(path.native());
  parse_name(file.name, file);
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::unexpected(io_error(ec));
  file.bytes = static_cast<std::int64_t>(size);
  return file;
}

std::expected<std::vector<BackupFile>, BackupError> list(const fs::path& base) {
  const fs::path folder = dir(base);
  auto names = copy_names(folder);
  if (!names) return std::unexpected(names.error());
  std::vector<BackupFile> files;
  for (const auto& name : *names) {
    auto file = describe(folder / name);
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

std::expected<fs::path, BackupError> resolve(const fs::path& base, std::string_view name) {
  // The name comes from a page: only a plain file name of this folder is ever looked up.
  const bool bad = name.empty() || name.find_first_of("/\\") != std::string_view::npos ||
                   name.find("..") != std::string_view::npos || name.size() < 3 || !name.ends_with(".db");
  if (bad) return std::unexpected(BackupError{BackupError::Kind::BadName, std::string(name)});
  fs::path path = dir(base) / std::string(name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !plain_file(st))
    return std::unexpected(BackupError{BackupError::Kind::NotFound, std::string(name)});
  return path;
}

std::expected<void, BackupError> remove(const fs::path& base, std::string_view name) {
  auto path = resolve(base, name);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  if (!fs::remove(*path, ec) && ec) return std::unexpected(io_error(ec));
  return {};
}

std::expected<void, BackupError> confirm_restorable(const fs::path& path) {
  auto conn = db::guard([&] { return SQLite::Database(path.native(), SQLite::OPEN_READONLY); });
  if (!conn) return std::unexpected(sqlite_error(conn.error()));
  auto verdict = db::guard([&] {
    SQLite::Statement q(*conn, "PRAGMA integrity_check");
    return q.executeStep() ? q.getColumn(0).getString() : std::string();
  });
  // A file that is not a database at all fails here, on its first read.
  if (!verdict) return std::unexpected(BackupError{BackupError::Kind::Unsound, verdict.error().message});
  if (*verdict != "ok") return std::unexpected(BackupError{BackupError::Kind::Unsound, *verdict});
  for (const char* table : {"order_events", "venue_config", "staff", "device_registry"}) {
    auto present = has_table(*conn, table);
    if (!present) return std::unexpected(sqlite_error(present.error()));
    if (!*present) return std::unexpected(BackupError{BackupError::Kind::Unsound, fmt::format("no {} table", table)});
  }
  return refuse_foreign_objects(*conn);
}

std::expected<void, BackupError> restore(const fs::path& base, const fs::path& live, std::string_view name,
                                         std::string_view now, std::string_view version) {
  auto chosen = resolve(base, name);
  if (!chosen) return std::unexpected(chosen.error());
  // The pre-restore copy prunes the folder, which may take the chosen copy when it is the oldest
  // of ten: it is staged beside the live file first (also so that the swap is one rename). The
  // staged file is the one checked and put in place, so what was checked is what goes live.
  const fs::path staged = live.native() + ".restoring";
  if (auto copied = copy_private(*chosen, staged, name); !copied) return std::unexpected(copied.error());
  const auto unstage = [&] {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(staged.native() + suffix, ignored);
  };
  if (auto sound = confirm_restorable(staged); !sound) {
    unstage();
    return std::unexpected(sound.error());
  }
  std::error_code ec;
  if (fs::exists(live, ec)) {
    auto conn = db::guard([&] { return SQLite::Database(live.native(), SQLite::OPEN_READWRITE); });
    if (!conn) {
      unstage();
      return std::unexpected(sqlite_error(conn.error()));
    }
    if (auto kept = create(*conn, base, now, version, "pre_restore"); !kept) {
      unstage();
      return std::unexpected(kept.error());
    }
  }
  fs::rename(staged, live, ec);
  if (ec) {
    unstage();
    return std::unexpected(io_error(ec));
  }
  for (const char* companion : {"-wal", "-shm"}) {
    const fs::path file = live.native() + companion;
    if (fs::exists(file, ec) && !fs::remove(file, ec) && ec) return std::unexpected(io_error(ec));
  }
  unstage();
  return {};
}

std::expected<std::size_t, BackupError> prune(const fs::path& base, std::size_t keep, std::string_view now) {
  const fs::path folder = dir(base);
  auto names = copy_names(folder);
  if (!names) return std::unexpected(names.error());
  const auto day_old = day_old_copy(*names, now);
  std::size_t removed = 0;
  for (std::size_t i = keep; i < names->size(); ++i) {
    if ((*names)[i] == day_old) continue;
    std::error_code ec;
    if (fs::remove(folder / (*names)[i], ec)) {
      ++removed;
    } else if (ec) {
      backup_log()->warn("backup: could not prune {}: {}", (*names)[i], ec.message());
    }
  }
  return removed;
}

std::expected<std::optional<fs::path>, BackupError> before_migration(const fs::path& db_path,
                                                                     const fs::path& base,
                                                                     std::string_view now,
                                                                     std::string_view version) {
  std::error_code ec;
  if (!fs::exists(db_path, ec)) return std::nullopt;
  auto conn = db::guard([&] { return SQLite::Database(db_path.native(), SQLite::OPEN_READWRITE); });
  if (!conn) return std::unexpected(sqlite_error(conn.error()));
  auto recorded = read_version(*conn);
  if (!recorded) return std::unexpected(sqlite_error(recorded.error()));
  if (*recorded == version) return std::nullopt;
  if (!*recorded) {
    auto empty = is_empty(*conn);
    if (!empty) return std::unexpected(sqlite_error(empty.error()));
    if (*empty) return std::nullopt;
  }
  auto copy = create(*conn, base, now, version, "migration");
  if (!copy) return std::unexpected(copy.error());
  return std::optional<fs::path>(std::move(*copy));
}

db::Result<void> stamp_version(SQLite::Database& conn, std::string_view version) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "INSERT INTO sync_state (key, value) VALUES ('schema.app_version', ?1) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    q.bind(1, std::string(version));
    q.exec();
  });
}

}  // namespace corvanto::backup
