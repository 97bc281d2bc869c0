#include "private_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/fd_io.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;

namespace {

std::string os_failure(std::string_view what, const fs::path& path, int error) {
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(error));
}

}  // namespace

std::expected<void, std::string> write_private_file(const fs::path& target, std::string_view text) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temp = (folder / fmt::format(".{}.XXXXXX", target.filename().string())).string();
  // mkstemp makes the file with mode 0600: what it holds is never readable by others, not even
  // for a moment.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(os_failure("cannot create a file in", folder, errno));
  const auto fail = [&](std::string_view what) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(os_failure(what, target, error));
  };
  if (!util::write_all(fd, text.data(), text.size())) return fail("cannot write");
  if (::fsync(fd) != 0) return fail("cannot sync");
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(os_failure("cannot write", target, error));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(os_failure("cannot replace", target, error));
  }
  // The rename itself is durable only once the folder is.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace corvanto::app
