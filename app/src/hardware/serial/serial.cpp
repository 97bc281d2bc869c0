#include "hardware/serial/serial.hpp"

#include <algorithm>
#include <fstream>

#include <spdlog/spdlog.h>

#include "util/utf8.hpp"

namespace corvanto::app::serial {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string_view frame(std::vector<std::uint8_t>& gathered, std::uint8_t byte, bool after_cr) {
  if (byte == 10) return after_cr ? "" : "lf";
  if (byte == 13) return "cr";
  gathered.push_back(byte);
  return "";
}

bool is_usb_serial_name(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view prefix : {"ttyUSB", "ttyACM", "rfcomm", "cu.usb", "tty.usb"})
    if (name.starts_with(prefix)) return true;
  return false;
}

std::optional<std::string> stable_path_for(const std::string& path, const fs::path& by_id) {
  std::error_code ec;
  const fs::path port = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  fs::directory_iterator entries(by_id, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : entries) {
    std::error_code link_ec;
    const fs::path target = fs::canonical(entry.path(), link_ec);
    if (!link_ec && target == port) return (by_id / entry.path().filename()).string();
  }
  return std::nullopt;
}

std::string open_error_hint(const std::string& path, const PortError& error) {
  std::string text = "could not open " + path + ": " + error.text;
  if (error.kind == PortError::Kind::no_device)
    text += ". The port is not there — check the scanner is plugged in and switched to Virtual COM mode rather than keyboard mode.";
  else if (error.kind == PortError::Kind::permission_denied)
    text += ". On Linux this is normally group membership: add the user to `uucp` (Arch/Manjaro) or `dialout` "
            "(Debian/Ubuntu) and log out and back in.";
  return text;
}

namespace {

std::optional<std::string> read_attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

std::optional<std::uint16_t> hex16(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    std::size_t used = 0;
    const unsigned long v = std::stoul(*text, &used, 16);
    if (used != text->size() || v > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(v);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The port's kind and USB facts, from its device's place in the device tree: the nearest
// ancestor holding "idVendor" is the USB device.
SerialPortInfo describe_port(const fs::path& tty, const std::string& name, const fs::path& dev) {
  SerialPortInfo info;
  info.path = (dev / name).string();
  info.kind = "unknown";
  std::error_code ec;
  const fs::path device = fs::canonical(tty / "device", ec);
  if (!ec) {
    for (fs::path at = device; !at.empty() && at != at.root_path(); at = at.parent_path()) {
      if (fs::exists(at / "idVendor")) {
        info.kind = "usb";
        info.vid = hex16(read_attribute(at / "idVendor"));
        info.pid = hex16(read_attribute(at / "idProduct"));
        info.manufacturer = read_attribute(at / "manufacturer");
        info.product = read_attribute(at / "product");
        info.serial_number = read_attribute(at / "serial");
        break;
      }
    }
    if (info.kind == "unknown") {
      const fs::path subsystem = fs::canonical(device / "subsystem", ec);
      if (!ec && subsystem.filename() == "pci") info.kind = "pci";
      if (!ec && subsystem.filename() == "bluetooth") info.kind = "bluetooth";
    }
  }
  if (info.kind == "unknown" && name.starts_with("rfcomm")) info.kind = "bluetooth";
  return info;
}

}  // namespace

std::expected<std::vector<SerialPortInfo>, std::string> list_serial_ports(const fs::path& sysfs_tty, const fs::path& dev,
                                                                          const fs::path& by_id) {
  std::error_code ec;
  fs::directory_iterator entries(sysfs_tty, ec);
  if (ec) return std::unexpected("could not list serial ports: " + ec.message());
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // A port is a tty with a device behind it (Bluetooth's rfcomm ports have none); the serial
    // driver's placeholders of absent UARTs say type 0.
    const bool has_device = fs::exists(entry.path() / "device");
    if (!has_device && !name.starts_with("rfcomm")) continue;
    if (read_attribute(entry.path() / "type") == "0") continue;
    names.push_back(name);
  }
  std::ranges::sort(names);
  std::vector<SerialPortInfo> ports;
  for (const auto& name : names) {
    SerialPortInfo info = describe_port(sysfs_tty / name, name, dev);
    info.likely = info.kind == "usb" || info.kind == "bluetooth" || is_usb_serial_name(info.path);
    info.stable_path = stable_path_for(info.path, by_id);
    ports.push_back(std::move(info));
  }
  return ports;
}

// --- One open port ---------------------------------------------------------------------------

namespace {

struct Reader {
  std::string path;
  std::uint32_t baud = 0;
  std::uint64_t idle_ms = 0;
  SerialState::Timings timings;
  SerialState::Emit emit;
  std::shared_ptr<std::atomic<bool>> stop;
  // The scans of the current second, and those dropped in it; used by the reading thread only.
  mutable std::chrono::steady_clock::time_point second_began{};
  mutable int sent_this_second = 0;
  mutable long long dropped_this_second = 0;

  bool within_budget() const {
    const auto now = std::chrono::steady_clock::now();
    if (now - second_began >= std::chrono::seconds(1)) {
      if (dropped_this_second > 0)
        spdlog::warn("serial scanner {}: {} scans dropped in one second (more than {})", path, dropped_this_second,
                     kScansPerSecond);
      second_began = now;
      sent_this_second = 0;
      dropped_this_second = 0;
    }
    if (sent_this_second < kScansPerSecond) {
      ++sent_this_second;
      return true;
    }
    ++dropped_this_second;
    return false;
  }

  void send_scan(std::vector<std::uint8_t>& gathered, std::string_view terminated_by) const {
    if (gathered.empty()) return;
    std::vector<std::uint8_t> bytes;
    bytes.swap(gathered);
    gathered.reserve(256);
    if (!within_budget()) return;
    const std::string raw(bytes.begin(), bytes.end());
    try {
      emit(kScanEvent, Json{{"port", path}, {"text", util::utf8::lossy(raw)}, {"bytes", bytes},
                            {"terminatedBy", terminated_by}});
    } catch (const std::exception& e) {
      spdlog::warn("serial scan emit failed on {}: {}", path, e.what());
    }
  }

  void send_error(const std::string& message) const {
    try {
      emit(kErrorEvent, Json{{"port", path}, {"message", message}});
    } catch (const std::exception&) {
    }
  }

  // Reads scans until the port fails or the reader is stopped.
  void read_run(Port& port) const {
    std::vector<std::uint8_t> gathered;
    gathered.reserve(256);
    bool after_cr = false;
    auto last_data = std::chrono::steady_clock::now();
    std::uint8_t buffer[256];
    while (!stop->load()) {
      const auto n = port.read(buffer, sizeof buffer, timings.read_wait);
      if (stop->load()) return;
      if (!n) return;  // the port is gone: the supervisor reopens it
      if (*n == 0) {
        if (idle_ms != 0 && !gathered.empty() &&
            std::chrono::steady_clock::now() - last_data >= std::chrono::milliseconds(idle_ms))
          send_scan(gathered, "idle");
        continue;
      }
      last_data = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < *n; ++i) {
        const std::uint8_t byte = buffer[i];
        const std::string_view end = frame(gathered, byte, after_cr);
        if (!end.empty())
          send_scan(gathered, end);
        else if (gathered.size() > 4095)
          send_scan(gathered, "overflow");
        after_cr = byte == 13;
      }
    }
  }

  // False once the reader is stopped; a close waits for this, so it is cut short.
  bool pause_unless_stopped() const {
    const auto until = std::chrono::steady_clock::now() + timings.reopen_pause;
    while (std::chrono::steady_clock::now() < until) {
      if (stop->load()) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(timings.read_wait, until - std::chrono::steady_clock::now()));
    }
    return !stop->load();
  }

  void supervise(Port first) const {
    std::optional<Port> port(std::move(first));
    int failed = 0;
    for (;;) {
      read_run(*port);
      port.reset();  // pending bytes go with the run
      if (stop->load()) return;
      for (;;) {
        if (!pause_unless_stopped()) return;
        auto again = Port::open(path, baud);
        if (!again) {
          if (++failed == timings.reported_after) send_error(open_error_hint(path, again.error()));
          continue;
        }
        if (failed >= timings.reported_after) send_error("");
        failed = 0;
        port.emplace(std::move(*again));
        break;
      }
    }
  }
};

}  // namespace

SerialState::~SerialState() {
  std::lock_guard lock(mutex_);
  device::stop_and_join(readers_);
}

std::expected<void, std::string> SerialState::open(const std::string& path, std::uint32_t baud, std::uint64_t idle_ms,
                                                   Emit emit) {
  {
    std::lock_guard lock(mutex_);
    if (open_.contains(path)) return {};
  }
  auto port = Port::open(path, baud);
  if (!port) return std::unexpected(open_error_hint(path, port.error()));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  open_[path] = stop;
  Reader reader{path, baud, idle_ms, timings_, std::move(emit), stop};
  try {
    readers_.emplace_back(stop, std::thread([reader = std::move(reader), port = std::move(*port)]() mutable {
      reader.supervise(std::move(port));
    }));
  } catch (const std::system_error& e) {
    return std::unexpected("could not start reader for " + path + ": " + e.what());
  }
  return {};
}

// Waits for the path's reader to let go of the port, so that the port can be opened again at
// once: its lock is held until then.
void SerialState::close(const std::string& path) {
  std::thread reader;
  {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(path);
    if (found == open_.end()) return;
    const auto stop = found->second;
    stop->store(true);
    open_.erase(found);
    const auto running = std::ranges::find_if(readers_, [&](const auto& r) { return r.first == stop; });
    if (running != readers_.end()) {
      reader = std::move(running->second);
      readers_.erase(running);
    }
  }
  if (reader.joinable()) reader.join();
}

SerialState& process_scanners() {
  static SerialState scanners;
  return scanners;
}

}  // namespace corvanto::app::serial
