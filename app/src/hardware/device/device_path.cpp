#include "hardware/device/device_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace corvanto::app::device {

std::expected<std::string, int> device_file(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::unexpected(ENOENT);
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::unexpected(errno);
  const std::string canonical(resolved);
  struct stat st {};
  if (!canonical.starts_with("/dev/")) return std::unexpected(ENODEV);
  if (::lstat(canonical.c_str(), &st) != 0) return std::unexpected(errno);
  if (!S_ISCHR(st.st_mode)) return std::unexpected(ENODEV);
  return canonical;
}

int open_character_device(const std::string& path, int flags) {
  auto file = device_file(path);
  if (!file) {
    errno = file.error();
    return -1;
  }
  const int fd = ::open(file->c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    // Left open on purpose: closing a descriptor of a file the process holds elsewhere would drop
    // its locks. Swapping a name under /dev needs root, so this stays a theory.
    errno = ENODEV;
    return -1;
  }
  return fd;
}

}  // namespace corvanto::app::device
