#pragma once
// One TCP connection to a printer, every step bounded by a time-out.
#include <chrono>
#include <expected>
#include <span>
#include <string>

#include "hardware/printing/printing.hpp"

namespace corvanto::app::printing {

class TcpStream {
 public:
  // The operating system's text on failure ("Connection refused", "Connection timed out").
  static std::expected<TcpStream, std::string> connect(const Endpoint& to, std::chrono::milliseconds timeout);
  TcpStream(TcpStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TcpStream& operator=(TcpStream&&) = delete;
  ~TcpStream();
  // The whole buffer, continuing after partial writes and interruptions.
  std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);
  // One read of at most `at_most` bytes; empty when the peer closed.
  std::expected<Bytes, std::string> read_some(std::size_t at_most, std::chrono::milliseconds timeout);

 private:
  explicit TcpStream(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Writes are gathered and go out at each flush (a job flushes at every cut and at its end), so a
// receipt of many small instructions leaves in a few segments rather than one per instruction.
class NetworkDriver final : public Driver {
 public:
  NetworkDriver(TcpStream stream, std::chrono::milliseconds timeout) : stream_(std::move(stream)), timeout_(timeout) {}
  PrinterResult<void> write(std::span<const std::uint8_t> bytes) override;
  PrinterResult<void> flush() override;
  PrinterResult<Bytes> read(std::size_t at_most) override;

 private:
  PrinterResult<void> send_held();
  static constexpr std::size_t kHeldMost = 64 * 1024;
  std::mutex mutex_;
  TcpStream stream_;
  std::chrono::milliseconds timeout_;
  Bytes held_;
};

}  // namespace corvanto::app::printing
