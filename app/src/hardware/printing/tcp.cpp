#include "hardware/printing/tcp.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

namespace corvanto::app::printing {

namespace {

std::string os_text(int error) { return std::strerror(error); }

// Waits until the socket is ready for `events`, or the time-out passes (ETIMEDOUT).
int wait_ready(int fd, short events, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return 0;
    if (n == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

std::expected<TcpStream, std::string> TcpStream::connect(const Endpoint& to, std::chrono::milliseconds timeout) {
  const int fd = ::socket(to.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(os_text(errno));
  TcpStream stream(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(os_text(errno));
    if (const int waited = wait_ready(fd, POLLOUT, timeout); waited != 0) return std::unexpected(os_text(waited));
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return std::unexpected(os_text(errno));
    if (error != 0) return std::unexpected(os_text(error));
  }
  // Small commands (a drawer pulse, a status question) go out at once.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return stream;
}

TcpStream::~TcpStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> TcpStream::write_all(std::span<const std::uint8_t> bytes,
                                                      std::chrono::milliseconds timeout) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(os_text(errno));
    if (const int waited = wait_ready(fd_, POLLOUT, timeout); waited != 0) return std::unexpected(os_text(waited));
  }
  return {};
}

std::expected<Bytes, std::string> TcpStream::read_some(std::size_t at_most, std::chrono::milliseconds timeout) {
  Bytes out(at_most);
  for (;;) {
    const ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
    if (n >= 0) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(os_text(errno));
    if (const int waited = wait_ready(fd_, POLLIN, timeout); waited != 0) return std::unexpected(os_text(waited));
  }
}

PrinterResult<void> NetworkDriver::send_held() {
  auto held = std::exchange(held_, {});
  if (auto written = stream_.write_all(held, timeout_); !written) return std::unexpected(PrinterError::io(written.error()));
  return {};
}

PrinterResult<void> NetworkDriver::write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  return held_.size() >= kHeldMost ? send_held() : PrinterResult<void>{};
}

PrinterResult<void> NetworkDriver::flush() {
  std::lock_guard lock(mutex_);
  return send_held();
}

PrinterResult<Bytes> NetworkDriver::read(std::size_t at_most) {
  std::lock_guard lock(mutex_);
  if (auto sent = send_held(); !sent) return std::unexpected(std::move(sent.error()));
  auto got = stream_.read_some(at_most, timeout_);
  if (!got) return std::unexpected(PrinterError::io(got.error()));
  return std::move(*got);
}

}  // namespace corvanto::app::printing
