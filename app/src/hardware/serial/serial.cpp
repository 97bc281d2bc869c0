#include "hardware/serial/serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

std::optional<speed_t> speed_of(std::uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

PortError system_error(int err) {
  PortError e;
  e.text = std::strerror(err);
  if (err == ENOENT || err == ENODEV || err == ENXIO) e.kind = PortError::Kind::no_device;
  if (err == EACCES || err == EPERM) e.kind = PortError::Kind::permission_denied;
  return e;
}

// A port held for exclusive use: 8 data bits, no parity, one stop bit, no flow control, raw
// bytes; the modem lines are left as they are.
class Port {
 public:
  static std::expected<Port, PortError> open(const std::string& path, std::uint32_t baud) {
    const auto speed = speed_of(baud);
    if (!speed) return std::unexpected(PortError{PortError::Kind::other, "unsupported baud rate " + std::to_string(baud)});
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error(errno));
    Port port(fd);
    if (::ioctl(fd, TIOCEXCL) != 0) return std::unexpected(system_error(errno));
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return std::unexpected(system_error(errno));
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::cfsetispeed(&t, *speed);
    ::cfsetospeed(&t, *speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return std::unexpected(system_error(errno));
    return port;
  }
  Port(Port&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Port& operator=(Port&&) = delete;
  ~Port() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Bytes read, 0 after `wait` with nothing, or none on an error (the port is gone).
  std::optional<std::size_t> read(std::uint8_t* into, std::size_t size, std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (ready == 0) return 0;
    if (ready < 0) return errno == EINTR ? std::optional<std::size_t>(0) : std::nullopt;
    if (!(p.revents & POLLIN)) return std::nullopt;  // hung up or failed
    const ssize_t n = ::read(fd_, into, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return std::nullopt;
  }

 private:
  explicit Port(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct Reader {
  std::string path;
  std::uint32_t baud = 0;
  std::uint64_t idle_ms = 0;
  SerialState::Timings timings;
  SerialState::Emit emit;
  std::shared_ptr<std::atomic<bool>> stop;

  void send_scan(std::vector<std::uint8_t>& gathered, std::string_view terminated_by) const {
    if (gathered.empty()) return;
    std::vector<std::uint8_t> bytes;
    bytes.swap(gathered);
    gathered.reserve(256);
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
      if (!n) return;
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

  void supervise(Port first) const {
    std::optional<Port> port(std::move(first));
    int failed = 0;
    for (;;) {
      read_run(*port);
      port.reset();  // pending bytes go with the run
      if (stop->load()) return;
      for (;;) {
        std::this_thread::sleep_for(timings.reopen_pause);
        if (stop->load()) return;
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
  for (auto& [stop, thread] : readers_) stop->store(true);
  for (auto& [stop, thread] : readers_)
    if (thread.joinable()) thread.join();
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

void SerialState::close(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(path);
  if (found == open_.end()) return;
  found->second->store(true);
  open_.erase(found);
}

SerialState& process_scanners() {
  static SerialState scanners;
  return scanners;
}

}  // namespace corvanto::app::serial
