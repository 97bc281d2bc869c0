#pragma once
// Printing on receipt and kitchen printers, every byte of it: a job stages the ESC/POS commands
// of its operations and sends them at each cut and at the end; the query, the raw send and the
// drawer pulse talk to a printer without an operation list. Every failure is a text.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "hardware/printing/ops.hpp"

namespace corvanto::app::printing {

struct PrinterError {
  enum class Kind : std::uint8_t { io, input, invalid_response };
  Kind kind = Kind::io;
  std::string message;
  // "IO error: …", "Input error: …" or "Invalid response: …".
  std::string shown() const;
  static PrinterError io(std::string message) { return {Kind::io, std::move(message)}; }
  static PrinterError input(std::string message) { return {Kind::input, std::move(message)}; }
};

template <class T>
using PrinterResult = std::expected<T, PrinterError>;

// The shown form of a printer error, logged at error level as "Printer error: " + that form.
std::string map_err(const PrinterError& error);

// Where bytes go: a TCP stream, a USB interface or a buffer.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual PrinterResult<void> write(std::span<const std::uint8_t> bytes) = 0;
  virtual PrinterResult<void> flush() { return {}; }
  virtual PrinterResult<Bytes> read(std::size_t at_most) = 0;
};

// The bytes a job printed into memory (system targets), shared with whoever takes them.
struct PrintBuffer {
  std::mutex mutex;
  Bytes bytes;
  Bytes take();
};

class BufferDriver final : public Driver {
 public:
  explicit BufferDriver(std::shared_ptr<PrintBuffer> buffer) : buffer_(std::move(buffer)) {}
  PrinterResult<void> write(std::span<const std::uint8_t> bytes) override;
  PrinterResult<Bytes> read(std::size_t) override { return Bytes{}; }

 private:
  std::shared_ptr<PrintBuffer> buffer_;
};

// Instructions staged in memory and sent in order, one driver write each; nothing is sent
// until print(), and a failing write drops whatever was staged after it.
class StagingPrinter {
 public:
  explicit StagingPrinter(std::unique_ptr<Driver> driver) : driver_(std::move(driver)) {}
  void stage(std::string label, Bytes bytes);
  PrinterResult<void> print();
  Driver& driver() { return *driver_; }

 private:
  struct Instruction {
    std::string label;  // for the log only
    Bytes bytes;
  };
  std::unique_ptr<Driver> driver_;
  std::vector<Instruction> staged_;
};

// The socket address to use for host:port: the first IPv4 address, else the first of any family.
struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
  std::string ip;  // written out as text
};
std::expected<Endpoint, std::string> resolve(const std::string& host, std::uint16_t port);
// A loopback, link-local or unspecified address (IPv4, IPv6, or IPv4 mapped into IPv6).
bool is_own_or_neighbour(const Endpoint& endpoint);

// A staging printer on a new print buffer, and the buffer.
std::pair<StagingPrinter, std::shared_ptr<PrintBuffer>> buffer_printer();

// A USB printer: the first device with these ids, its first interface setting with bulk OUT and
// IN endpoints, claimed; every transfer waits at most `timeout`.
PrinterResult<StagingPrinter> usb_printer(std::uint16_t vendor_id, std::uint16_t product_id,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(8));

// How a USB printer is opened. Tests put a stand-in here (no printer is on this bus); the program
// keeps libusb's.
using UsbOpener = std::function<PrinterResult<std::unique_ptr<Driver>>(std::uint16_t, std::uint16_t,
                                                                      std::chrono::milliseconds)>;
void set_usb_opener(UsbOpener opener);
PrinterResult<std::unique_ptr<Driver>> open_usb_libusb(std::uint16_t vendor_id, std::uint16_t product_id,
                                                       std::chrono::milliseconds timeout);

// The bytes of one operation list, staged onto `printer` after ESC @; an operation error ends it.
PrinterResult<void> stage_and_print(StagingPrinter& printer, const std::vector<PrintOp>& ops);

std::expected<void, std::string> print_job(const PrinterTarget& target, const std::vector<PrintOp>& ops);
// The printer's answer, 0 to 128 bytes; the time-out is held within 100 ms and 10 s.
std::expected<Bytes, std::string> query(const PrinterTarget& target, std::span<const std::uint8_t> payload,
                                        std::uint64_t timeout_ms);
std::expected<void, std::string> send_raw(const PrinterTarget& target, std::span<const std::uint8_t> bytes);
std::expected<void, std::string> open_cash_drawer(const PrinterTarget& target);

inline constexpr std::string_view kNoSystemPrinting = "System printer printing is only supported on Windows";
inline constexpr std::size_t kRawPiece = 16384;

}  // namespace corvanto::app::printing
