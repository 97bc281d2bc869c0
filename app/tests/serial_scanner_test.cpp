// Serial barcode scanners, read through real pseudo-terminals: the cuts into scans, the idle
// cut, a scanner unplugged and plugged back in, and the port list from a device tree.
#include "hardware/serial/serial.hpp"

#include <fcntl.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"

namespace {

namespace fs = std::filesystem;
namespace serial = corvanto::app::serial;
using corvanto::app::Json;
using namespace std::chrono_literals;

// The scanner's end of a pseudo-terminal: what is written here arrives at the port `path`.
class FakeScanner {
 public:
  FakeScanner() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
    path_ = ::ptsname(master_);
  }
  ~FakeScanner() { unplug(); }
  const std::string& path() const { return path_; }
  int fd() const { return master_; }
  void write(std::string_view bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("short write");
  }
  // The line made raw from this side at once: bytes written before the reader has reopened a
  // replugged port are then not translated (CR to LF) by the default line settings.
  void raw() {
    termios t{};
    if (::tcgetattr(master_, &t) != 0) throw std::runtime_error("no line settings");
    ::cfmakeraw(&t);
    if (::tcsetattr(master_, TCSANOW, &t) != 0) throw std::runtime_error("line settings refused");
  }
  void unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// Every event a reader sent, in order.
class Events {
 public:
  serial::SerialState::Emit sink() {
    return [this](std::string_view event, const Json& payload) {
      std::lock_guard lock(mutex_);
      seen_.push_back(Json{{"event", event}, {"payload", payload}});
    };
  }
  // Waits at most 3 s for `n` events.
  std::vector<Json> wait(std::size_t n) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (seen_.size() >= n) return seen_;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Json> now() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<Json> seen_;
};

Json scan(const std::string& port, Json text, Json bytes, const char* end) {
  return Json{{"event", serial::kScanEvent},
              {"payload", {{"port", port}, {"text", std::move(text)}, {"bytes", std::move(bytes)}, {"terminatedBy", end}}}};
}
Json bytes_of(std::string_view s) {
  Json out = Json::array();
  for (unsigned char c : s) out.push_back(c);
  return out;
}
Json text_scan(const std::string& port, const std::string& text, const char* end) {
  return scan(port, text, bytes_of(text), end);
}

TEST(SerialScanner, BytesAreCutIntoScansAtCrLfAndOverflow) {
  struct Case {
    std::vector<std::string> writes;  // each arrives as its own read
    std::vector<std::pair<std::string, const char*>> scans;
  } cases[] = {
      {{"ABC\r\n"}, {{"ABC", "cr"}}},
      {{"ABC\n"}, {{"ABC", "lf"}}},
      {{"ABC\n\r"}, {{"ABC", "lf"}}},
      {{"A\rB\n"}, {{"A", "cr"}, {"B", "lf"}}},
      {{"ABC\r", "\nDEF\n"}, {{"ABC", "cr"}, {"DEF", "lf"}}},
      {{"\r\n\n"}, {}},
      {{std::string(5000, '7'), "\r"}, {{std::string(4096, '7'), "overflow"}, {std::string(904, '7'), "cr"}}},
  };
  for (const Case& c : cases) {
    FakeScanner scanner;
    Events events;
    serial::SerialState state;
    ASSERT_TRUE(state.open(scanner.path(), 9600, 0, events.sink()));
    for (const auto& w : c.writes) {
      scanner.write(w);
      std::this_thread::sleep_for(60ms);  // separate reads
    }
    scanner.write("END\r");  // every case's scans have come once this one has
    std::vector<Json> want;
    for (const auto& [text, end] : c.scans) want.push_back(text_scan(scanner.path(), text, end));
    want.push_back(text_scan(scanner.path(), "END", "cr"));
    EXPECT_EQ(events.wait(want.size()), want) << c.writes.front().substr(0, 8);
  }
}

TEST(SerialScanner, InvalidUtf8IsReplacedInTheTextAndKeptInTheBytes) {
  FakeScanner scanner;
  Events events;
  serial::SerialState state;
  ASSERT_TRUE(state.open(scanner.path(), 9600, 0, events.sink()));
  scanner.write("\xC3\x28\r");
  EXPECT_EQ(events.wait(1), std::vector<Json>{scan(scanner.path(), "\xEF\xBF\xBD(", Json::array({195, 40}), "cr")});
}

TEST(SerialScanner, APauseCutsAScanOnlyWhenAnIdleTimeIsSet) {
  FakeScanner timed, untimed;
  Events timed_events, untimed_events;
  serial::SerialState state;
  ASSERT_TRUE(state.open(timed.path(), 9600, 60, timed_events.sink()));
  ASSERT_TRUE(state.open(untimed.path(), 9600, 0, untimed_events.sink()));
  timed.write("ABC");
  untimed.write("ABC");
  EXPECT_EQ(timed_events.wait(1), std::vector<Json>{text_scan(timed.path(), "ABC", "idle")});
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(untimed_events.now().empty());
  untimed.write("\r");
  EXPECT_EQ(untimed_events.wait(1), std::vector<Json>{text_scan(untimed.path(), "ABC", "cr")});
}

TEST(SerialScanner, AnOpenPortKeepsItsRateWhenOpenedAgain) {
  FakeScanner scanner;
  Events events;
  serial::SerialState state;
  ASSERT_TRUE(state.open(scanner.path(), 9600, 0, events.sink()));
  ASSERT_TRUE(state.open(scanner.path(), 4800, 0, events.sink()));
  EXPECT_EQ(serial::line_speed(scanner.fd()), 9600u);
  scanner.write("ONE\r");
  EXPECT_EQ(events.wait(1), std::vector<Json>{text_scan(scanner.path(), "ONE", "cr")});  // one reader, not two
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events.now().size(), 1u);
}

// The port is a link in a folder of the test's, so that the scanner can come back under the
// same name with a new pseudo-terminal behind it.
// A port that sends scans without end (a looped cable, an echoing terminal) reaches the windows
// at a scanner's pace at most: the rest are dropped, and the first of them come through whole.
TEST(SerialScanner, AFloodOfScansIsCutToTheBudget) {
  FakeScanner scanner;
  scanner.raw();
  Events events;
  serial::SerialState state;
  ASSERT_TRUE(state.open(scanner.path(), 9600, 0, events.sink()));
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += std::to_string(i % 10) + "\r";
  scanner.write(flood);
  const auto seen = events.wait(serial::kScansPerSecond);
  ASSERT_GE(seen.size(), static_cast<std::size_t>(serial::kScansPerSecond));
  EXPECT_EQ(seen.front(), text_scan(scanner.path(), "0", "cr"));
  std::this_thread::sleep_for(300ms);
  // The flood may straddle the turn of a second, and no more.
  EXPECT_LE(events.now().size(), static_cast<std::size_t>(2 * serial::kScansPerSecond));
}

TEST(SerialScanner, AnUnpluggedScannerIsReportedOnceAndItsReturnOnce) {
  app_test::ScratchDir dir;
  const std::string port = (dir.path() / "scanner").string();
  auto scanner = std::make_unique<FakeScanner>();
  fs::create_symlink(scanner->path(), port);
  Events events;
  serial::SerialState state(serial::SerialState::Timings{25ms, 20ms, 8});
  ASSERT_TRUE(state.open(port, 9600, 0, events.sink()));

  // Away for less than eight tries, with bytes pending: nothing is reported and the bytes go.
  scanner->write("PEND");
  std::this_thread::sleep_for(60ms);
  scanner->unplug();
  fs::remove(port);
  scanner = std::make_unique<FakeScanner>();
  scanner->raw();
  fs::create_symlink(scanner->path(), port);
  std::this_thread::sleep_for(150ms);
  scanner->write("BACK\r");
  EXPECT_EQ(events.wait(1), std::vector<Json>{text_scan(port, "BACK", "cr")});

  // Away for longer: one error with what to check, then one empty message on return.
  scanner->unplug();
  fs::remove(port);
  const auto away = events.wait(2);
  ASSERT_EQ(away.size(), 2u);
  EXPECT_EQ(away[1]["event"], serial::kErrorEvent);
  EXPECT_EQ(away[1]["payload"]["port"], port);
  const std::string message = away[1]["payload"]["message"];
  EXPECT_TRUE(message.starts_with("could not open " + port + ": ")) << message;
  EXPECT_NE(message.find("The port is not there — check the scanner is plugged in"), std::string::npos) << message;
  std::this_thread::sleep_for(300ms);  // many more failed tries
  EXPECT_EQ(events.now().size(), 2u);
  scanner = std::make_unique<FakeScanner>();
  scanner->raw();
  fs::create_symlink(scanner->path(), port);
  const auto back = events.wait(3);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2], (Json{{"event", serial::kErrorEvent}, {"payload", {{"port", port}, {"message", ""}}}}));
  scanner->write("AGAIN\n");
  EXPECT_EQ(events.wait(4).back(), text_scan(port, "AGAIN", "lf"));
  state.close(port);
}

TEST(SerialScanner, OpenFailuresSayWhatToCheck) {
  serial::SerialState state;
  const auto missing = state.open("/dev/corvanto-no-such-port", 9600, 0, [](std::string_view, const Json&) {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("could not open /dev/corvanto-no-such-port: "));
  EXPECT_TRUE(missing.error().ends_with("switched to Virtual COM mode rather than keyboard mode.")) << missing.error();
  EXPECT_EQ(serial::open_error_hint("/dev/ttyUSB0", {serial::PortError::Kind::permission_denied, "Permission denied"}),
            "could not open /dev/ttyUSB0: Permission denied. On Linux this is normally group membership: add the user "
            "to `uucp` (Arch/Manjaro) or `dialout` (Debian/Ubuntu) and log out and back in.");
  EXPECT_EQ(serial::open_error_hint("/dev/ttyS0", {serial::PortError::Kind::other, "Input/output error"}),
            "could not open /dev/ttyS0: Input/output error");
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text << "\n";
}

// A device tree shaped as the kernel's: a USB modem-class scanner, a PCI card's port, a
// placeholder of an absent UART and a Bluetooth link.
TEST(SerialPorts, TheListSaysWhatEachPortIsAndWhichAreLikelyScanners) {
  app_test::ScratchDir root;
  const fs::path sys = root.path() / "sys", tty = sys / "class/tty", dev = root.path() / "dev";
  const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
  write_file(usb / "idVendor", "05e0");
  write_file(usb / "idProduct", "1200");
  write_file(usb / "manufacturer", "Symbol");
  write_file(usb / "product", "Scanner");
  fs::create_directories(usb / "1-2:1.0/tty/ttyACM0");
  const fs::path pci = sys / "devices/pci0000:00/0000:00:1c.0";
  fs::create_directories(sys / "bus/pci");
  fs::create_directories(pci);
  fs::create_directory_symlink(sys / "bus/pci", pci / "subsystem");
  const fs::path uart = sys / "devices/platform/serial8250";
  fs::create_directories(uart);
  fs::create_directories(tty);
  fs::create_directories(tty / "ttyACM0");
  fs::create_directory_symlink(usb / "1-2:1.0", tty / "ttyACM0/device");
  fs::create_directories(tty / "ttyS4");
  fs::create_directory_symlink(pci, tty / "ttyS4/device");
  fs::create_directories(tty / "ttyS1");
  fs::create_directory_symlink(uart, tty / "ttyS1/device");
  write_file(tty / "ttyS1/type", "0");
  fs::create_directories(tty / "rfcomm0");
  fs::create_directories(tty / "tty0");  // a console: no device behind it
  fs::create_directories(dev / "serial/by-id");
  write_file(dev / "ttyACM0", "");
  write_file(dev / "ttyS4", "");
  fs::create_symlink("../../ttyACM0", dev / "serial/by-id/usb-Symbol_Scanner_S123-if00");

  auto ports = serial::list_serial_ports(tty, dev, dev / "serial/by-id");
  ASSERT_TRUE(ports) << ports.error();
  std::vector<serial::SerialPortInfo> want = {
      {(dev / "rfcomm0").string(), "bluetooth", {}, {}, {}, {}, {}, true, {}},
      {(dev / "ttyACM0").string(), "usb", 0x05e0, 0x1200, "Symbol", "Scanner", {}, true,
       (dev / "serial/by-id/usb-Symbol_Scanner_S123-if00").string()},
      {(dev / "ttyS4").string(), "pci", {}, {}, {}, {}, {}, false, {}},
  };
  EXPECT_EQ(*ports, want);
  EXPECT_FALSE(serial::list_serial_ports(root.path() / "nowhere"));
}

TEST(SerialPorts, UsbAndBluetoothNamesAreLikely) {
  for (auto [path, likely] : std::initializer_list<std::pair<const char*, bool>>{
           {"/dev/ttyACM0", true}, {"/dev/ttyUSB3", true}, {"/dev/rfcomm0", true}, {"/dev/cu.usbmodem1", true},
           {"tty.usbserial", true}, {"/dev/ttyS0", false}, {"/dev/ttyusb0", false}, {"/dev/usb/ttyX", false}})
    EXPECT_EQ(serial::is_usb_serial_name(path), likely) << path;
}

// Through the dispatcher as the page calls it: scans reach every window.
TEST(SerialScannerCommands, ScansGoToEveryWindow) {
  namespace app = corvanto::app;
  app_test::ScratchDir dir;
  app_test::RecordingShell shell;
  auto state = app::set_up_device(shell, dir.path(), true);
  ASSERT_TRUE(state) << state.error();
  app::Dispatcher dispatcher(app::built_in_handlers(), **state, &shell, [](std::function<void()> task) { task(); });
  FakeScanner scanner;
  auto opened = app_test::dispatch(dispatcher, "open_serial_scanner", {{"path", scanner.path()}, {"baud", 9600}, {"idleMs", 0}});
  ASSERT_TRUE(opened.ok) << opened.value.text();
  scanner.write("4006381333931\r");
  std::optional<app_test::RecordingShell::Emitted> got;
  for (int i = 0; i < 300 && !got; ++i) {
    for (const auto& e : shell.emitted())
      if (e.event == serial::kScanEvent) got = e;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->label, std::nullopt);
  EXPECT_EQ(got->payload["text"], "4006381333931");
  EXPECT_TRUE(app_test::dispatch(dispatcher, "close_serial_scanner", {{"path", scanner.path()}}).ok);
  EXPECT_FALSE(app_test::dispatch(dispatcher, "open_serial_scanner",
                                  {{"path", "/dev/corvanto-no-such-port"}, {"baud", 9600}, {"idleMs", 0}})
                   .ok);
}

}  // namespace
