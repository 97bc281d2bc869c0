#pragma once
// USB scales that speak the HID point-of-sale scale report: the HID devices of this computer
// with a mark on the scales, and one reader per open scale sending each new weight to every
// window. hidapi is reached only from scale.cpp.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "hardware/device/readers.hpp"

namespace corvanto::app::scale {

inline constexpr std::string_view kReadingEvent = "pos-hardware://scale-reading";
inline constexpr std::string_view kErrorEvent = "pos-hardware://scale-error";

struct HidScaleInfo {
  std::string path;
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial_number;
  bool likely = false;  // the collection's usage page is that of scales (0x8D)
  bool operator==(const HidScaleInfo&) const = default;
};

constexpr auto describe(records::Tag<HidScaleInfo>) {
  using namespace records;
  using R = HidScaleInfo;
  return record<R>("HidScaleInfo", skip_unknown, field("path", &R::path), field("vid", &R::vid), field("pid", &R::pid),
                   field("manufacturer", &R::manufacturer), field("product", &R::product),
                   field("serialNumber", &R::serial_number), field("likely", &R::likely));
}

struct ScaleReading {
  std::string path;
  std::string status;
  std::string unit;
  std::int64_t value_milli = 0;  // thousandths of `unit`
  std::vector<std::uint8_t> raw;
  bool operator==(const ScaleReading&) const = default;
};

nlohmann::json to_json(const ScaleReading& reading);

// One report decoded, or none when the bytes are not a scale report.
std::optional<ScaleReading> parse_report(const std::string& path, std::span<const std::uint8_t> report);

// Scales first, then by path; each path once (a device with a scale collection is a scale).
std::vector<HidScaleInfo> scales_first(std::vector<HidScaleInfo> devices);

// "could not open <path>: <error>", with the udev advice when the error is about permission.
std::string open_error_hint(const std::string& path, const std::string& error);

std::expected<std::vector<HidScaleInfo>, std::string> list_hid_scales();

// What a reader needs of an open HID device.
class ScaleDevice {
 public:
  virtual ~ScaleDevice() = default;
  // Bytes read, 0 when `timeout_ms` passed with nothing, negative on an error.
  virtual int read(std::uint8_t* into, std::size_t size, int timeout_ms) = 0;
  virtual std::string error() = 0;
};

// Hands an event and its payload to every window; false when it could not be sent.
using Emit = std::function<bool(std::string_view event, const nlohmann::json& payload)>;
using Now = std::function<std::chrono::steady_clock::time_point()>;

// Reads reports until the stop flag is set or the device fails; an unchanged reading is sent
// again only once the heartbeat (at least 50 ms) has passed.
void read_loop(ScaleDevice& device, const std::string& path, std::uint64_t heartbeat_ms, const std::atomic<bool>& stop,
               const Emit& emit, const Now& now = [] { return std::chrono::steady_clock::now(); });

// The open scales of the process, by path.
class ScaleState {
 public:
  ScaleState() = default;
  ~ScaleState();  // stops every reader and waits for them
  ScaleState(const ScaleState&) = delete;
  ScaleState& operator=(const ScaleState&) = delete;

  // A path already open answers success and keeps its reader, also one that has ended.
  std::expected<void, std::string> open(const std::string& path, std::uint64_t heartbeat_ms, Emit emit);
  void close(const std::string& path);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> open_;
  device::Readers readers_;
};

ScaleState& process_scales();

}  // namespace corvanto::app::scale
