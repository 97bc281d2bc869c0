#include "downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "util/fd_io.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;

namespace {

fs::path home_folder() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path("/");
}

// A line of user-dirs.dirs reads XDG_DOWNLOAD_DIR="$HOME/Downloads"; only $HOME is expanded
// there, and a relative value is taken from the home folder.
std::optional<fs::path> configured_downloads(const fs::path& file, const fs::path& home) {
  std::ifstream in(file);
  std::string line;
  static constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
  while (std::getline(in, line)) {
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME")) return home / fs::path(value.substr(5)).relative_path();
    return fs::path(value).is_absolute() ? fs::path(value) : home / value;
  }
  return std::nullopt;
}

bool within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::string numbered(const fs::path& leaf, int n) {
  if (n == 1) return leaf.string();
  return fmt::format("{} ({}){}", leaf.stem().string(), n, leaf.extension().string());
}

// The files this run wrote, by where they lie, with the file each one was: "Open" hands the desktop
// only what the program itself saved, never whatever else the folder holds (a downloaded
// launcher or script the desktop would run).
struct Saved {
  dev_t device;
  ino_t inode;
};
std::mutex saved_lock;
std::map<fs::path, Saved> saved_files;

void remember_saved(const fs::path& path, int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return;
  std::error_code error;
  const fs::path where = fs::canonical(path, error);
  if (error) return;
  std::lock_guard lock(saved_lock);
  saved_files[where] = Saved{info.st_dev, info.st_ino};
}

bool saved_here(const fs::path& where) {
  struct stat info{};
  if (::lstat(where.c_str(), &info) != 0) return false;
  std::lock_guard lock(saved_lock);
  const auto found = saved_files.find(where);
  return found != saved_files.end() && found->second.device == info.st_dev && found->second.inode == info.st_ino;
}

}  // namespace

fs::path downloads_folder() {
  const fs::path home = home_folder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path dirs = (config && *config ? fs::path(config) : home / ".config") / "user-dirs.dirs";
  return configured_downloads(dirs, home).value_or(home / "Downloads");
}

std::expected<fs::path, std::string> write_download(const fs::path& folder, std::string_view name,
                                                    std::span<const std::uint8_t> bytes) {
  const fs::path relative(name);
  if (relative.empty() || relative.filename().empty())
    return std::unexpected(fmt::format("not a file name: {}", name));
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    return std::unexpected(fmt::format("{} is not a name inside Downloads", name));
  for (const auto& part : relative)
    if (part == "..") return std::unexpected(fmt::format("{} leads out of Downloads", name));

  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path root = fs::canonical(folder, error);
  if (error) return std::unexpected(fmt::format("the Downloads folder cannot be used: {}", error.message()));
  // Any folder on the way may be a link: where it really leads decides.
  const fs::path parent = fs::canonical(root / relative.parent_path(), error);
  if (error) return std::unexpected(fmt::format("no such folder in Downloads: {}", relative.parent_path().string()));
  if (!within(parent, root)) return std::unexpected(fmt::format("{} leads out of Downloads", name));

  // O_EXCL refuses any name already there, a link included, so nothing is ever replaced and a
  // link planted under the name is never followed. A receipt or document names guests and
  // amounts: only the owner reads it.
  for (int n = 1; n <= 999; ++n) {
    const fs::path target = parent / numbered(relative.filename(), n);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(fmt::format("{}: {}", target.filename().string(), std::strerror(errno)));
    }
    const bool whole = util::write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    const int saved = errno;
    if (whole) remember_saved(target, fd);
    ::close(fd);
    if (!whole) {
      // A partial file would look like a saved document.
      ::unlink(target.c_str());
      return std::unexpected(fmt::format("{}: {}", target.filename().string(), std::strerror(saved)));
    }
    return target;
  }
  return std::unexpected(fmt::format("too many files named like {} in Downloads", relative.filename().string()));
}

std::expected<fs::path, std::string> download_to_open(const fs::path& folder, std::string_view path) {
  const fs::path asked(path);
  if (asked.empty()) return std::unexpected("no file named");
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error) return std::unexpected(fmt::format("the Downloads folder cannot be used: {}", error.message()));
  // Where the name really leads, links and ".." resolved, decides.
  const fs::path target = fs::canonical(asked.is_absolute() ? asked : root / asked, error);
  if (error) return std::unexpected(fmt::format("no such file in Downloads: {}", path));
  if (!within(target, root) || target == root) return std::unexpected(fmt::format("{} is not a file in Downloads", path));
  if (!fs::is_regular_file(target, error)) return std::unexpected(fmt::format("{} is not a file in Downloads", path));
  if (!saved_here(target)) return std::unexpected(fmt::format("{} is not a file this program saved", path));
  return target;
}

}  // namespace corvanto::app
