#include "backup/backup.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "util/log.hpp"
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

}  // namespace

std::string BackupError::display() const {
  return fmt::format("{}: {}", kind == Kind::Sqlite ? "sqlite" : "io", detail);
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
  if (auto pruned = prune(base, kKeptCopies); !pruned) return std::unexpected(pruned.error());
  return target;
}

std::expected<std::size_t, BackupError> prune(const fs::path& base, std::size_t keep) {
  const fs::path folder = dir(base);
  auto names = copy_names(folder);
  if (!names) return std::unexpected(names.error());
  std::size_t removed = 0;
  for (std::size_t i = keep; i < names->size(); ++i) {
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
