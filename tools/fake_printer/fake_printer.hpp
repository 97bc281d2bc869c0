#pragma once
// The project's test printer: a TCP listener on 127.0.0.1 that keeps every byte of every
// connection, answers status questions with bytes it is given, and can refuse connections or
// take them without ever reading, as a printer that is off or jammed does. `transcript` reads
// ESC/POS back into lines a test can compare.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvanto::tools {

using Bytes = std::vector<std::uint8_t>;

class FakePrinter {
 public:
  // Listens on 127.0.0.1:port (0: a free port).
  explicit FakePrinter(std::uint16_t port = 0);
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  std::uint16_t port() const { return port_; }
  // Whenever what a connection has sent ends with `question`, `reply` is written back.
  void answer(Bytes question, Bytes reply);
  // Accepted connections are never read from (a small receive buffer fills at once).
  void stop_reading(bool on) { never_read_ = on; }
  // Stops listening: connections are refused until `listen_again`.
  void refuse();
  void listen_again();

  // The bytes of each connection, in the order they were accepted.
  std::vector<Bytes> connections() const;
  // Waits (at most `limit`) until `count` connections have been closed by their peer.
  bool wait_closed(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Called with each connection's bytes when its peer closes it.
  void on_closed(std::function<void(std::size_t, const Bytes&)> hook);

 private:
  void open_listener();
  void accept_loop();
  void serve(std::size_t index, int fd);

  std::uint16_t port_ = 0;
  std::atomic<int> listener_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> never_read_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Bytes> connections_;
  std::size_t closed_ = 0;
  std::vector<std::pair<Bytes, Bytes>> answers_;
  std::vector<std::thread> servers_;
  std::vector<int> open_fds_;
  std::function<void(std::size_t, const Bytes&)> hook_;
};

// ESC/POS as lines: "init", "text \"Hi\" bold center 2x2", "feed 3", "cut", "drawer 0 25 255",
// "qr size 4 level 31 \"data\"", "raster 512x100", "hex 1b 42"; a text run ends at its print
// command (ESC d n or a line feed), with the attributes in force when it was printed. A TSPL or
// ZPL label job reads as one line a label: "tspl label 399x239 copies 1 | TEXT …" (TSPL at 203 dpi).
std::vector<std::string> transcript(const Bytes& bytes);

}  // namespace corvanto::tools
