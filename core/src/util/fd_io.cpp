/*
 * Repeats write until the buffer is used up or a write fails.
 */
#include "util/fd_io.hpp"

#include <cerrno>

#include <unistd.h>

namespace corvanto::util {

std::expected<void, int> write_all(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    // Size would stay the same here, so going round again could loop forever.
    if (n == 0) return std::unexpected(0);
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace corvanto::util
