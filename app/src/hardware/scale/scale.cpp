#include "hardware/scale/scale.hpp"

#include <algorithm>
#include <cstring>
#include <cctype>
#include <limits>

#include <hidapi/hidapi.h>
#include <spdlog/spdlog.h>

#include "hardware/device/device_path.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::scale {

using Json = nlohmann::json;

namespace {

std::string_view status_name(std::uint8_t code) {
  switch (code) {
    case 1: return "fault";
    case 2: return "zero";
    case 3: return "motion";
    case 4: return "stable";
    case 5: return "under_zero";
    case 6: return "over_capacity";
    case 7: return "calibration";
    case 8: return "rezero";
    default: return "unknown";
  }
}

std::string_view unit_name(std::uint8_t code) {
  static constexpr std::string_view names[] = {"unknown", "mg", "g",  "kg", "ct", "tael", "gr",
                                               "dwt",     "t",  "ton", "ozt", "oz", "lb"};
  return code < std::size(names) ? names[code] : "unknown";
}

// The weight times 10^(exponent + 3): thousandths of the unit, saturating upwards and rounded
// half up downwards.
std::int64_t milli_of(std::uint16_t weight, std::int8_t exponent) {
  const int shift = exponent + 3;
  std::int64_t value = weight;
  if (shift >= 0) {
    for (int i = 0; i < shift && value != 0; ++i) {
      if (value > std::numeric_limits<std::int64_t>::max() / 10) return std::numeric_limits<std::int64_t>::max();
      value *= 10;
    }
    return value;
  }
  if (-shift > 6) return 0;  // a divisor of 10^7 or more leaves nothing of 16 bits
  std::int64_t d = 1;
  for (int i = 0; i < -shift; ++i) d *= 10;
  return (value + d / 2) / d;
}

std::optional<std::string> utf8_of(const wchar_t* text) {
  if (!text) return std::nullopt;
  std::string out;
  for (; *text; ++text) {
    const auto c = static_cast<char32_t>(*text);
    util::utf8::encode(out, (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? char32_t{0xFFFD} : c);
  }
  return out;
}

}  // namespace

Json to_json(const ScaleReading& r) {
  return Json{{"path", r.path}, {"status", r.status}, {"unit", r.unit}, {"valueMilli", r.value_milli}, {"raw", r.raw}};
}

std::optional<ScaleReading> parse_report(const std::string& path, std::span<const std::uint8_t> report) {
  if (report.empty()) return std::nullopt;
  std::span<const std::uint8_t> data;
  if (report[0] == 3 && report.size() >= 6)
    data = report.subspan(1, 5);
  else if (report.size() == 5)
    data = report;
  else
    return std::nullopt;
  ScaleReading r;
  r.path = path;
  r.status = status_name(data[0]);
  r.unit = unit_name(data[1]);
  if (r.status == "stable" || r.status == "motion") {
    const auto weight = static_cast<std::uint16_t>(data[3] | (data[4] << 8));
    r.value_milli = milli_of(weight, static_cast<std::int8_t>(data[2]));
  }
  r.raw.assign(report.begin(), report.end());
  return r;
}

std::vector<HidScaleInfo> scales_first(std::vector<HidScaleInfo> devices) {
  std::ranges::stable_sort(devices, [](const HidScaleInfo& a, const HidScaleInfo& b) {
    if (a.likely != b.likely) return a.likely;
    return a.path < b.path;
  });
  std::vector<HidScaleInfo> out;
  for (auto& d : devices)
    if (std::ranges::none_of(out, [&](const HidScaleInfo& kept) { return kept.path == d.path; }))
      out.push_back(std::move(d));
  return out;
}

std::string open_error_hint(const std::string& path, const std::string& error) {
  std::string text = "could not open " + path + ": " + error;
  const std::string lowered = util::utf8::ascii_lower(error);
  if (lowered.find("permission") != std::string::npos || lowered.find("denied") != std::string::npos ||
      lowered.find("access") != std::string::npos)
    text += ". On Linux a HID device is root-only until udev says otherwise: add a rule such as "
            "`SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"<vid>\", MODE=\"0660\", GROUP=\"plugdev\"` (or "
            "TAG+=\"uaccess\" on a desktop) to /etc/udev/rules.d/, reload udev, and re-plug the scale.";
  return text;
}

namespace {

std::string hid_failure() {
  const auto text = utf8_of(hid_error(nullptr));
  return text.value_or("unknown error");
}

}  // namespace

std::expected<std::vector<HidScaleInfo>, std::string> list_hid_scales() {
  if (hid_init() != 0) return std::unexpected("could not open the HID subsystem: " + hid_failure());
  std::vector<HidScaleInfo> devices;
  hid_device_info* all = hid_enumerate(0, 0);
  for (const hid_device_info* d = all; d; d = d->next) {
    HidScaleInfo info;
    info.path = util::utf8::lossy(d->path ? d->path : "");
    info.vid = d->vendor_id;
    info.pid = d->product_id;
    info.manufacturer = utf8_of(d->manufacturer_string);
    info.product = utf8_of(d->product_string);
    info.serial_number = utf8_of(d->serial_number);
    info.likely = d->usage_page == 0x8D;
    devices.push_back(std::move(info));
  }
  hid_free_enumeration(all);
  return scales_first(std::move(devices));
}

void read_loop(ScaleDevice& device, const std::string& path, std::uint64_t heartbeat_ms, const std::atomic<bool>& stop,
               const Emit& emit, const Now& now) {
  const auto heartbeat = std::chrono::milliseconds(std::max<std::uint64_t>(heartbeat_ms, 50));
  auto last_sent_at = now();
  std::optional<std::tuple<std::string, std::string, std::int64_t>> last;
  std::uint8_t buffer[64];
  while (!stop.load()) {
    const int n = device.read(buffer, sizeof buffer, 100);
    if (n < 0) {
      emit(kErrorEvent, Json{{"path", path}, {"message", "the scale stopped answering: " + device.error()}});
      return;
    }
    if (n == 0) continue;
    auto reading = parse_report(path, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    if (!reading) continue;
    const auto key = std::make_tuple(reading->status, reading->unit, reading->value_milli);
    const auto at = now();
    if (last && *last == key && at - last_sent_at < heartbeat) continue;
    if (!emit(kReadingEvent, to_json(*reading))) spdlog::warn("scale reading emit failed on {}: no window took it", path);
    last = key;
    last_sent_at = at;
  }
}

// --- Open scales -----------------------------------------------------------------------------

namespace {

class HidDevice final : public ScaleDevice {
 public:
  explicit HidDevice(hid_device* device) : device_(device) {}
  ~HidDevice() override { hid_close(device_); }
  int read(std::uint8_t* into, std::size_t size, int timeout_ms) override {
    return hid_read_timeout(device_, into, size, timeout_ms);
  }
  std::string error() override { return utf8_of(hid_error(device_)).value_or("unknown error"); }

 private:
  hid_device* device_;
};

}  // namespace

ScaleState::~ScaleState() {
  std::lock_guard lock(mutex_);
  device::stop_and_join(readers_);
}

std::expected<void, std::string> ScaleState::open(const std::string& path, std::uint64_t heartbeat_ms, Emit emit) {
  {
    std::lock_guard lock(mutex_);
    if (open_.contains(path)) return {};
  }
  if (hid_init() != 0) return std::unexpected("could not open the HID subsystem: " + hid_failure());
  if (path.find('\0') != std::string::npos) return std::unexpected(open_error_hint(path, "the path holds a NUL character"));
  const auto file = device::device_file(path);
  if (!file) return std::unexpected(open_error_hint(path, std::strerror(file.error())));
  hid_device* opened = hid_open_path(file->c_str());
  if (!opened) return std::unexpected(open_error_hint(path, hid_failure()));
  auto device = std::make_unique<HidDevice>(opened);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  open_[path] = stop;
  try {
    readers_.emplace_back(stop, std::thread([device = std::move(device), path, heartbeat_ms, stop, emit = std::move(emit)] {
      read_loop(*device, path, heartbeat_ms, *stop, emit);
    }));
  } catch (const std::system_error& e) {
    return std::unexpected("could not start reader for " + path + ": " + e.what());
  }
  return {};
}

void ScaleState::close(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(path);
  if (found == open_.end()) return;
  found->second->store(true);
  open_.erase(found);
}

ScaleState& process_scales() {
  static ScaleState scales;
  return scales;
}

}  // namespace corvanto::app::scale
