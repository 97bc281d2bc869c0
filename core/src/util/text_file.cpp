#include "util/text_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/fd_io.hpp"
#include "util/utf8.hpp"

namespace corvanto::util {

namespace fs = std::filesystem;

namespace {

std::string file_failure(std::string_view what, const fs::path& path, int error) {
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(error));
}

// Closes the descriptor on every path out.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }
  // The close whose failure counts (a write may only fail there).
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(file_failure("cannot open", path, errno));
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_failure("cannot read", path, errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!utf8::valid(text))
    return std::unexpected(fmt::format("{} is not UTF-8 text", path.string()));
  return text;
}

std::expected<void, std::string> replace_file(const fs::path& target, const fs::path& temp,
                                              std::string_view text, mode_t mode) {
  // A leftover temporary file could carry a wider mode than the one asked for; O_EXCL on a fresh
  // name makes sure the mode is this call's.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(file_failure("cannot remove", temp, errno));
  OpenFile file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.get() < 0) return std::unexpected(file_failure("cannot create", temp, errno));
  if (auto written = write_all(file.get(), text.data(), text.size()); !written)
    return std::unexpected(file_failure("cannot write", temp, written.error()));
  if (::fsync(file.get()) != 0) return std::unexpected(file_failure("cannot sync", temp, errno));
  if (file.close() != 0) return std::unexpected(file_failure("cannot write", temp, errno));
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return std::unexpected(file_failure("cannot replace", target, errno));
  // The rename itself is durable only once the folder is.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (OpenFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0)
    ::fsync(dir.get());
  return {};
}

}  // namespace corvanto::util
