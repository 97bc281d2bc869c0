#pragma once
// Barcode scanners on a serial port (virtual COM mode, RS-232, Bluetooth serial): the ports of
// this computer, and one reading thread per open scanner that cuts the bytes into scans at CR,
// LF, a pause or 4096 bytes and outlives the scanner being unplugged and plugged back in.
// The port itself is port.hpp's.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hardware/serial/port.hpp"
#include "records/codec.hpp"
#include "hardware/device/readers.hpp"

namespace corvanto::app::serial {

inline constexpr std::string_view kScanEvent = "pos-hardware://serial-scan";
inline constexpr std::string_view kErrorEvent = "pos-hardware://serial-error";
// A scanner reads a few codes a second; a port that sends more (a looped cable, a terminal that
// echoes) would flood every window. Scans past this many in a second are dropped and counted.
inline constexpr int kScansPerSecond = 20;

struct SerialPortInfo {
  std::string path;
  std::string kind;  // "usb", "pci", "bluetooth" or "unknown"
  std::optional<std::uint16_t> vid;
  std::optional<std::uint16_t> pid;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial_number;
  bool likely = false;
  std::optional<std::string> stable_path;
  bool operator==(const SerialPortInfo&) const = default;
};

constexpr auto describe(records::Tag<SerialPortInfo>) {
  using namespace records;
  using R = SerialPortInfo;
  return record<R>("SerialPortInfo", skip_unknown, field("path", &R::path), field("kind", &R::kind),
                   field("vid", &R::vid), field("pid", &R::pid), field("manufacturer", &R::manufacturer),
                   field("product", &R::product), field("serialNumber", &R::serial_number),
                   field("likely", &R::likely), field("stablePath", &R::stable_path));
}

// Appends `byte` to the scan being gathered, or names the end it marks: "cr", "lf", or "" for
// none (the LF of a CR LF pair is swallowed: "" and nothing appended).
std::string_view frame(std::vector<std::uint8_t>& gathered, std::uint8_t byte, bool after_cr);

// Whether the device name looks like a USB or Bluetooth serial device.
bool is_usb_serial_name(std::string_view path);

// The port's alias in `by_id` that leads to the same device.
std::optional<std::string> stable_path_for(const std::string& path,
                                           const std::filesystem::path& by_id = "/dev/serial/by-id");

// "could not open <path>: <text>", with what to do when the port is missing or forbidden.
std::string open_error_hint(const std::string& path, const PortError& error);

// The serial ports under `sysfs_tty` (/sys/class/tty), their device files in `dev`.
std::expected<std::vector<SerialPortInfo>, std::string> list_serial_ports(
    const std::filesystem::path& sysfs_tty = "/sys/class/tty", const std::filesystem::path& dev = "/dev",
    const std::filesystem::path& by_id = "/dev/serial/by-id");

struct ReaderTimings {
  std::chrono::milliseconds read_wait{25};
  std::chrono::milliseconds reopen_pause{750};
  int reported_after = 8;  // failed re-opens in a row before the port is reported missing
};

// The open scanners of the process, by path.
class SerialState {
 public:
  // Hands an event and its payload to every window; from a reading thread.
  using Emit = std::function<void(std::string_view event, const nlohmann::json& payload)>;
  using Timings = ReaderTimings;

  explicit SerialState(Timings timings = {}) : timings_(timings) {}
  // Stops every reader and waits for them.
  ~SerialState();
  SerialState(const SerialState&) = delete;
  SerialState& operator=(const SerialState&) = delete;

  // A path already open answers success and keeps its reader as it is.
  std::expected<void, std::string> open(const std::string& path, std::uint32_t baud, std::uint64_t idle_ms, Emit emit);
  // Accepts a path that is not open.
  void close(const std::string& path);

 private:
  Timings timings_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> open_;
  device::Readers readers_;
};

SerialState& process_scanners();

}  // namespace corvanto::app::serial
