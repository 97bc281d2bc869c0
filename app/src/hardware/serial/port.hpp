#pragma once
// One serial device held for this program alone, at any speed: what the scanners' readers and
// the fiscal register's port share.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace corvanto::app::serial {

struct PortError {
  enum class Kind { no_device, permission_denied, other };
  Kind kind = Kind::other;
  std::string text;
};

// 8 data bits, no parity, one stop bit, no flow control, raw bytes, the modem lines left as
// they are. The speed is set as a number, not picked from the terminal's fixed list, so a
// device at 250000 baud opens as one at 9600 does. Exclusive: the terminal is marked so (which
// turns away other users' opens) and a lock is taken (which turns away any program that asks for
// it too, root's included).
class Port {
 public:
  static std::expected<Port, PortError> open(const std::string& path, std::uint32_t baud);
  Port(Port&& other) noexcept;
  Port& operator=(Port&& other) noexcept;
  ~Port();

  // Bytes read, 0 after `wait` with nothing (or an interrupted wait), or the error that ended
  // the read (the device is gone).
  std::expected<std::size_t, PortError> read(std::uint8_t* into, std::size_t size, std::chrono::milliseconds wait);
  // Every byte, then waits for them to leave.
  std::expected<void, PortError> write_all(std::span<const std::uint8_t> bytes);
  // Drops what the device sent and what is still queued for it; a failure is of no consequence.
  void discard_pending();

 private:
  explicit Port(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The output speed the terminal behind `fd` is set to (a pseudo-terminal's main side answers
// for its other side), or none when it cannot be read.
std::optional<std::uint32_t> line_speed(int fd);

}  // namespace corvanto::app::serial
