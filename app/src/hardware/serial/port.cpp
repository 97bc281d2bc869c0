#include "hardware/serial/port.hpp"

#include "hardware/device/device_path.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace corvanto::app::serial {

namespace {

// The kernel's termios2, which carries the speed as a number. Its header cannot stand beside
// <termios.h> (both declare struct termios), and a unity build may put them in one unit, so the
// layout and its two requests are spelled here.
struct LineSettings {
  tcflag_t c_iflag;
  tcflag_t c_oflag;
  tcflag_t c_cflag;
  tcflag_t c_lflag;
  cc_t c_line;
  cc_t c_cc[19];
  speed_t c_ispeed;
  speed_t c_ospeed;
};
static_assert(sizeof(LineSettings) == 44);
constexpr unsigned long kGetLine = _IOR('T', 0x2A, LineSettings);
constexpr unsigned long kSetLine = _IOW('T', 0x2B, LineSettings);
constexpr tcflag_t kSpeedMask = CBAUD;
constexpr tcflag_t kSpeedAsNumber = 0010000;  // BOTHER
constexpr unsigned kInputSpeedShift = 16;       // IBSHIFT
constexpr int kWriteWaitMs = 2000;

PortError system_error(int err) {
  PortError e;
  e.text = std::strerror(err);
  if (err == ENOENT || err == ENODEV || err == ENXIO) e.kind = PortError::Kind::no_device;
  if (err == EACCES || err == EPERM) e.kind = PortError::Kind::permission_denied;
  return e;
}

}  // namespace

std::expected<Port, PortError> Port::open(const std::string& path, std::uint32_t baud) {
  if (baud == 0) return std::unexpected(PortError{PortError::Kind::other, "a speed of 0 baud hangs the line up"});
  const int fd = device::open_character_device(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(system_error(errno));
  Port port(fd);
  if (::ioctl(fd, TIOCEXCL) != 0) return std::unexpected(system_error(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(system_error(errno));
  LineSettings t{};
  if (::ioctl(fd, kGetLine, &t) != 0) return std::unexpected(system_error(errno));
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | kSpeedMask | (kSpeedMask << kInputSpeedShift));
  t.c_cflag |= CS8 | CLOCAL | CREAD | kSpeedAsNumber | (kSpeedAsNumber << kInputSpeedShift);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::ioctl(fd, kSetLine, &t) != 0) return std::unexpected(system_error(errno));
  return port;
}

Port::Port(Port&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Port& Port::operator=(Port&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Port::~Port() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, PortError> Port::read(std::uint8_t* into, std::size_t size, std::chrono::milliseconds wait) {
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (ready == 0) return 0;
  if (ready < 0) {
    if (errno == EINTR) return 0;
    return std::unexpected(system_error(errno));
  }
  const ssize_t n = ::read(fd_, into, size);
  if (n > 0) return static_cast<std::size_t>(n);
  if (n == 0) return std::unexpected(PortError{PortError::Kind::no_device, "the device hung up"});
  if ((errno == EAGAIN || errno == EINTR) && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) return 0;
  if (errno == EAGAIN) return std::unexpected(PortError{PortError::Kind::no_device, "the device hung up"});
  return std::unexpected(system_error(errno));
}

std::expected<void, PortError> Port::write_all(std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return std::unexpected(system_error(errno));
    // The device's queue is full: wait for room, but not for ever.
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, kWriteWaitMs);
    if (ready == 0) return std::unexpected(PortError{PortError::Kind::other, "the device took no more bytes"});
    if (ready < 0 && errno != EINTR) return std::unexpected(system_error(errno));
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
      return std::unexpected(PortError{PortError::Kind::no_device, "the device hung up"});
  }
  if (::tcdrain(fd_) != 0) return std::unexpected(system_error(errno));
  return {};
}

void Port::discard_pending() { (void)::tcflush(fd_, TCIOFLUSH); }

std::optional<std::uint32_t> line_speed(int fd) {
  LineSettings t{};
  if (::ioctl(fd, kGetLine, &t) != 0) return std::nullopt;
  return t.c_ospeed;
}

}  // namespace corvanto::app::serial
