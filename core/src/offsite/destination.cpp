#include "offsite/destination.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <date/date.h>
#include <date/iso_week.h>
#include <fmt/format.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "backup/backup.hpp"
#include "util/fd_io.hpp"
#include "util/utf8.hpp"

namespace corvanto::offsite {

namespace fs = std::filesystem;

namespace {

// Kept free on the disk of the backups folder while an archive is unpacked there.
constexpr std::uint64_t kStagingReserve = 64u << 20;

OffsiteError destination_error(std::string text) { return {OffsiteError::Kind::Destination, std::move(text)}; }
OffsiteError file_error(std::string text) { return {OffsiteError::Kind::Io, std::move(text)}; }
std::string path_text(const fs::path& p) { return util::utf8::lossy(p.native()); }

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(file_error(fmt::format("cannot read {}: {}", path_text(path), std::strerror(errno))));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::unexpected(file_error(fmt::format("cannot read {}", path_text(path))));
  return std::move(out).str();
}

// The regular files directly in `folder`, by name ascending; none when the folder is absent.
Result<std::vector<std::string>> regular_files(const fs::path& folder) {
  std::error_code ec;
  (void)fs::status(folder, ec);
  if (ec || !fs::exists(folder, ec)) return std::vector<std::string>{};
  std::vector<std::string> names;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(file_error(fmt::format("cannot read {}: {}", path_text(folder), ec.message())));
  for (const auto& entry : it) {
    const bool regular = entry.is_regular_file(ec);
    if (ec) return std::unexpected(file_error(fmt::format("cannot read {}: {}", path_text(entry.path()), ec.message())));
    if (regular) names.push_back(util::utf8::lossy(entry.path().filename().native()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Dated {
  std::string key;  // YYYYMMDD-HHMMSSZ
  date::year_month_day day;
  std::string name;
};

std::optional<Dated> dated(const std::string& name) {
  if (name.size() < 25 || !name.starts_with("corvanto-") || name[17] != '-' || name[24] != 'Z') return std::nullopt;
  const std::string digits = name.substr(9, 8);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const date::year_month_day day{date::year(std::stoi(digits.substr(0, 4))),
                                 date::month(static_cast<unsigned>(std::stoi(digits.substr(4, 2)))),
                                 date::day(static_cast<unsigned>(std::stoi(digits.substr(6, 2))))};
  if (!day.ok()) return std::nullopt;
  return Dated{digits + "-" + name.substr(18, 7), day, name};
}

// Writes and syncs `bytes` to `path`, replacing it.
Result<void> write_synced(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(file_error(fmt::format("cannot write {}: {}", path_text(path), std::strerror(errno))));
  if (!util::write_all(fd, bytes.data(), bytes.size())) {
    const int e = errno;
    ::close(fd);
    return std::unexpected(file_error(fmt::format("cannot write {}: {}", path_text(path), std::strerror(e))));
  }
  const bool synced = ::fsync(fd) == 0;
  const int e = errno;
  if (::close(fd) != 0 || !synced)
    return std::unexpected(file_error(fmt::format("cannot write {}: {}", path_text(path), std::strerror(e))));
  return {};
}

}  // namespace

// --- The folder destination -------------------------------------------------------------------

Result<fs::path> LocalPath::abs(std::string_view key) const {
  auto refused = [&] { return std::unexpected(destination_error(fmt::format("bad relative path: {}", key))); };
  if (key.find(':') != std::string_view::npos) return refused();
  std::size_t start = 0;
  for (;;) {
    const auto sep = key.find_first_of("/\\", start);
    const std::string_view segment = key.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (segment.empty() || segment == "..") return refused();
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  return root_ / fs::path(std::string(key));
}

Result<void> LocalPath::probe() {
  std::error_code ec;
  (void)fs::status(root_, ec);
  if (ec || !fs::exists(root_, ec))
    return std::unexpected(destination_error("the folder does not exist or is not connected: " + path_text(root_)));
  const fs::path probe_file = root_ / ".corvanto-write-probe";
  std::ofstream out(probe_file, std::ios::binary | std::ios::trunc);
  const int open_errno = errno;
  if (out) out << "probe";
  if (out) out.flush();
  if (!out) return std::unexpected(destination_error(std::string("the folder is not writable: ") + std::strerror(open_errno)));
  out.close();
  fs::remove(probe_file, ec);
  return {};
}

Result<void> LocalPath::put(std::string_view key, std::string_view bytes) {
  auto path = abs(key);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(file_error(fmt::format("cannot create {}: {}", path_text(path->parent_path()), ec.message())));
  fs::path part = *path;
  part.replace_extension("part");
  if (auto written = write_synced(part, bytes); !written) return written;
  fs::rename(part, *path, ec);
  if (ec) return std::unexpected(file_error(fmt::format("cannot move {} into place: {}", path_text(part), ec.message())));
  return {};
}

bool LocalPath::exists(std::string_view key) {
  auto path = abs(key);
  if (!path) return false;
  std::error_code ec;
  return fs::exists(*path, ec) && !ec;
}

Result<std::string> LocalPath::get(std::string_view key) {
  auto path = abs(key);
  if (!path) return std::unexpected(path.error());
  return read_file(*path);
}

Result<void> LocalPath::remove(std::string_view key) {
  auto path = abs(key);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  if (!fs::remove(*path, ec) || ec)
    return std::unexpected(file_error(fmt::format("cannot delete {}: {}", path_text(*path),
                                                  ec ? ec.message() : std::string("No such file or directory"))));
  return {};
}

Result<std::vector<std::string>> LocalPath::list(std::string_view prefix) {
  auto path = abs(prefix);
  if (!path) return std::unexpected(path.error());
  return regular_files(*path);
}

// --- Queue and flush --------------------------------------------------------------------------

Result<std::vector<std::string>> queued(const fs::path& data_dir) {
  auto names = regular_files(data_dir / "offsite-queue");
  if (!names) return names;
  std::erase_if(*names, [](const std::string& n) { return n.size() < 4 || !n.ends_with(".age"); });
  return names;
}

Result<FlushReport> flush(const LiveConnection& live, const fs::path& data_dir, Destination& destination,
                          std::string_view passphrase) {
  if (auto probed = destination.probe(); !probed) return std::unexpected(probed.error());
  FlushReport report;
  auto waiting = queued(data_dir);
  if (!waiting) return std::unexpected(waiting.error());
  for (const std::string& name : *waiting) {
    const fs::path file = data_dir / "offsite-queue" / name;
    auto bytes = read_file(file);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string key = "archives/" + name;
    if (auto put = destination.put(key, *bytes); !put) return std::unexpected(put.error());
    if (!destination.exists(key))
      return std::unexpected(destination_error(fmt::format("uploaded {} but the destination does not list it", name)));
    std::error_code ec;
    if (!fs::remove(file, ec) || ec)
      return std::unexpected(file_error(fmt::format("cannot delete {}: {}", path_text(file), ec.message())));
    report.uploaded.push_back(name);
  }

  Result<std::vector<PhotoRow>> photos = std::vector<PhotoRow>{};
  live([&](SQLite::Database& conn) { photos = read_photos(conn); });
  if (!photos) return std::unexpected(photos.error());
  for (const PhotoRow& photo : *photos) {
    const std::string key = "photos/" + photo.sha256 + ".age";
    if (destination.exists(key)) {
      ++report.photos_skipped;
      continue;
    }
    auto sealed = encrypt(photo.bytes, passphrase);
    if (!sealed) return std::unexpected(sealed.error());
    if (auto put = destination.put(key, *sealed); !put) return std::unexpected(put.error());
    ++report.photos_uploaded;
  }

  auto archives = destination.list("archives");
  if (!archives) return std::unexpected(archives.error());
  for (const std::string& loser : retention_losers(*archives)) {
    if (auto gone = destination.remove("archives/" + loser); !gone) return std::unexpected(gone.error());
    report.pruned.push_back(loser);
  }
  return report;
}

// --- Retention --------------------------------------------------------------------------------

std::vector<std::string> retention_losers(const std::vector<std::string>& names) {
  std::vector<Dated> entries;
  for (const std::string& name : names)
    if (auto d = dated(name)) entries.push_back(std::move(*d));
  std::stable_sort(entries.begin(), entries.end(), [](const Dated& a, const Dated& b) { return a.key > b.key; });

  using Week = std::pair<int, unsigned>;
  using Month = std::pair<int, unsigned>;
  std::vector<date::year_month_day> days;
  std::vector<Week> weeks;
  std::vector<Month> months;
  std::vector<std::string> losers;
  auto keep_in = [](auto& list, const auto& value, std::size_t cap) {
    if (list.size() >= cap || std::find(list.begin(), list.end(), value) != list.end()) return false;
    list.push_back(value);
    return true;
  };
  for (const Dated& e : entries) {
    const iso_week::year_weeknum_weekday iso{date::sys_days(e.day)};
    const Week week{static_cast<int>(iso.year()), static_cast<unsigned>(iso.weeknum())};
    const Month month{static_cast<int>(e.day.year()), static_cast<unsigned>(e.day.month())};
    bool kept = keep_in(days, e.day, 7);
    kept = keep_in(weeks, week, 4) || kept;
    kept = keep_in(months, month, 12) || kept;
    if (!kept) losers.push_back(e.name);
  }
  return losers;
}

// --- Staging ----------------------------------------------------------------------------------

Result<std::string> stage_archive_into_backups(const fs::path& data_dir, Destination& destination,
                                               std::string_view name, std::string_view passphrase,
                                               bool require_encrypted) {
  if (name.empty() || name.find_first_of("/:\\") != std::string_view::npos || name.find("..") != std::string_view::npos)
    return std::unexpected(destination_error(fmt::format("not an archive name: {}", name)));
  auto fetched = destination.get("archives/" + std::string(name));
  if (!fetched) return std::unexpected(fetched.error());
  auto frame = decrypt(*fetched, passphrase, require_encrypted);
  fetched->clear();
  if (!frame) return std::unexpected(frame.error());

  std::string local(name);
  if (local.size() > 7 && local.ends_with(".zst.age")) local.resize(local.size() - 8);
  const fs::path folder = backup::dir(data_dir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(file_error(fmt::format("cannot create {}: {}", path_text(folder), ec.message())));
  const fs::path target = folder / local;
  fs::path temp = target;
  temp.replace_extension("part");

  // Unpacking stops short of filling the disk the live database needs to go on writing.
  std::uint64_t room = kExpansionBound;
  if (struct statvfs vfs {}; ::statvfs(folder.c_str(), &vfs) == 0) {
    const std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    room = std::min(room, free > kStagingReserve ? free - kStagingReserve : 0);
  }
  const auto no_room = [&] {
    return file_error(fmt::format("no room to unpack the archive: it expands past the {} bytes free", room));
  };
  if (const auto declared = declared_size(*frame); declared && room < kExpansionBound && *declared > room)
    return std::unexpected(no_room());
  auto unpack = [&]() -> Result<void> {
    // Never through a link someone left under the temporary name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(file_error(fmt::format("cannot write {}: {}", path_text(temp), std::strerror(errno))));
    std::uint64_t written = 0;
    auto sink = [&, fd](std::string_view bytes) -> std::expected<void, std::string> {
      if (room < kExpansionBound && written + bytes.size() > room) return std::unexpected(no_room().detail);
      written += bytes.size();
      if (!util::write_all(fd, bytes.data(), bytes.size())) return std::unexpected(std::string(std::strerror(errno)));
      return {};
    };
    auto count = decompress_bounded(*frame, sink);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!count) return std::unexpected(count.error());
    if (!synced) return std::unexpected(file_error(fmt::format("cannot sync {}", path_text(temp))));
    auto checked = db::guard([&]() -> std::optional<std::string> {
      SQLite::Database staged(path_text(temp), SQLite::OPEN_READONLY);
      SQLite::Statement q(staged, "PRAGMA integrity_check");
      if (!q.executeStep()) return std::string("no answer");
      std::string first = q.getColumn(0).getString();
      if (first == "ok") return std::nullopt;
      return first;
    });
    if (!checked) return std::unexpected(OffsiteError{OffsiteError::Kind::Integrity, checked.error().message});
    if (*checked) return std::unexpected(OffsiteError{OffsiteError::Kind::Integrity, **checked});
    return {};
  };
  if (auto unpacked = unpack(); !unpacked) {
    fs::remove(temp, ec);
    return std::unexpected(unpacked.error());
  }
  fs::rename(temp, target, ec);
  if (ec) return std::unexpected(file_error(fmt::format("cannot move {} into place: {}", path_text(temp), ec.message())));
  return local;
}

}  // namespace corvanto::offsite
