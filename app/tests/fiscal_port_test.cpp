// The fiscal register's port, over real pseudo-terminals standing in for the register's cable:
// speeds, pending input across opens, how an answer is cut from the bytes, and every refusal the
// page shows as it comes.
#include "fiscal_port/fiscal_port.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "hardware/serial/port.hpp"
#include "master_fixture.hpp"
#include "sign_in.hpp"

namespace fiscal_port_test {

namespace fs = std::filesystem;
namespace app = corvanto::app;
namespace fiscal = corvanto::app::fiscal_port;
using app::Json;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The register's end of a pseudo-terminal: what is written here arrives at the port `path`.
class FakeRegister {
 public:
  FakeRegister() {
    main_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (main_ < 0 || ::grantpt(main_) != 0 || ::unlockpt(main_) != 0) throw std::runtime_error("no pty");
    path_ = ::ptsname(main_);
  }
  ~FakeRegister() { ::close(main_); }
  const std::string& path() const { return path_; }
  std::optional<std::uint32_t> speed() const { return corvanto::app::serial::line_speed(main_); }
  void send(std::string_view bytes) const {
    if (::write(main_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("short write");
  }
  // What the port writes until it has written `size` bytes, or two seconds have passed.
  std::string received_bytes(std::size_t size) const {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (out.size() < size && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{main_, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) out += received();
    }
    return out;
  }
  // What the port has written so far.
  std::string received() const {
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(main_, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int main_ = -1;
  std::string path_;
};

std::string text(const std::expected<Bytes, std::string>& answer) {
  if (!answer) return "error: " + answer.error();
  return std::string(answer->begin(), answer->end());
}

TEST(FiscalPort, OneSpeedKeepsThePendingInputAnotherReplacesThePort) {
  FakeRegister device;
  fiscal::FiscalPortState state;
  ASSERT_TRUE(fiscal::open(state, device.path(), 9600));
  EXPECT_EQ(device.speed(), 9600u);
  device.send("PENDING");
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(fiscal::open(state, device.path(), 9600));
  EXPECT_EQ(text(fiscal::read(state, device.path(), 500)), "PENDING");

  device.send("STALE");
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(fiscal::open(state, device.path(), 19200));
  EXPECT_EQ(device.speed(), 19200u);
  EXPECT_EQ(text(fiscal::read(state, device.path(), 50)), "");

  // A rate off the terminal's fixed list.
  ASSERT_TRUE(fiscal::open(state, device.path(), 250000));
  EXPECT_EQ(device.speed(), 250000u);
  fiscal::close(state, device.path());
}

TEST(FiscalPort, AFailedReopenLeavesThePortClosed) {
  app_test::ScratchDir dir;
  FakeRegister device;
  const std::string link = (dir.path() / "register").string();
  fs::create_symlink(device.path(), link);
  fiscal::FiscalPortState state;
  ASSERT_TRUE(fiscal::open(state, link, 9600));
  fs::remove(link);
  EXPECT_EQ(fiscal::open(state, link, 19200).error(),
            "no device at " + link + " — check the cable, and that the device is switched on");
  EXPECT_EQ(text(fiscal::read(state, link, 0)), "error: fiscal port " + link + " is not open");
  fs::create_symlink(device.path(), link);
  EXPECT_TRUE(fiscal::open(state, link, 19200));  // the old handle let go of its lock
}

// The quiet time is widened where a pause must stay inside one answer, so that a loaded machine
// cannot stretch the writer's pause past it. An answer that must begin before the deadline is
// already waiting when the read starts: a writer woken late would otherwise begin it after.
TEST(FiscalPort, AnAnswerIsOneBurstHoweverLateItBegins) {
  struct Case {
    fiscal::Timings timings;
    bool waiting;  // the first part sent before the read starts
    std::chrono::milliseconds first_at, pause;
    std::uint64_t timeout_ms;
    std::vector<std::string> reads;
  } cases[] = {
      {{20ms, 300ms}, false, 0ms, 30ms, 1000, {"0123456789ABCDE", ""}},
      {{20ms, 40ms}, false, 0ms, 250ms, 1000, {"0123456789", "ABCDE"}},
      // Begun late, while the read waits.
      {{20ms, 1000ms}, false, 150ms, 150ms, 5000, {"0123456789ABCDE", ""}},
      // Begun before the deadline, ended after it.
      {{20ms, 1000ms}, true, 0ms, 150ms, 50, {"0123456789ABCDE", ""}},
  };
  for (const Case& c : cases) {
    FakeRegister device;
    fiscal::FiscalPortState state(c.timings);
    ASSERT_TRUE(fiscal::open(state, device.path(), 9600));
    if (c.waiting) device.send("0123456789");
    std::thread writer([&] {
      std::this_thread::sleep_for(c.first_at);
      if (!c.waiting) device.send("0123456789");
      std::this_thread::sleep_for(c.pause);
      device.send("ABCDE");
    });
    std::vector<std::string> reads;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      if (i + 1 == c.reads.size()) writer.join();
      reads.push_back(text(fiscal::read(state, device.path(), i == 0 ? c.timeout_ms : 300)));
    }
    EXPECT_EQ(reads, c.reads) << c.pause.count() << " ms pause, first part " << (c.waiting ? "waiting" : "sent late");
  }
}

TEST(FiscalPort, SilenceAnswersNothingOnceTheTimeIsUp) {
  FakeRegister device;
  fiscal::FiscalPortState state;
  ASSERT_TRUE(fiscal::open(state, device.path(), 9600));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(text(fiscal::read(state, device.path(), 120)), "");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 120ms);
  EXPECT_EQ(text(fiscal::read(state, device.path(), 0)), "");  // one look, no wait
}

// Another program holds the device's lock until it is stopped.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
    child_ = ::fork();
    if (child_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)::write(ready[1], "L", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char got = 0;
    const bool locked = ::read(ready[0], &got, 1) == 1;
    ::close(ready[0]);
    if (!locked) throw std::runtime_error("the holder could not lock " + path);
  }
  ~LockHolder() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }

 private:
  pid_t child_ = -1;
};

class FiscalPortCommands : public app_test::BossAndWaiter {
 protected:
  void save_port(const std::string& port) {
    const Json entry = {{"driverId", "daisy"}, {"settings", {{"port", port}}}};
    ASSERT_TRUE(ask("set_venue_config_as", {{"actorStaffId", "boss"}, {"entries", Json::array({Json::array({"fiscal.device", entry.dump()})})}}).ok);
  }
  static Json failure(const app::Answer& a) {
    if (a.ok) return "ok";
    return a.value.json().contains("rejection") ? a.value.json()["rejection"]["message"] : a.value.json()["message"];
  }
};

// As the page calls them: the bytes go both ways as Base64, and every failure is the text shown.
TEST_F(FiscalPortCommands, FramesGoBothWaysAndEachRefusalSaysWhy) {
  sign_in("boss", "1111");
  FakeRegister device;
  const std::string path = device.path();
  save_port(path);

  EXPECT_EQ(failure(ask("fiscal_port_write", {{"path", path}, {"base64", "AQID"}})),
            "fiscal port " + path + " is not open");
  EXPECT_EQ(failure(ask("fiscal_port_read", {{"path", path}, {"timeoutMs", 0}})), "fiscal port " + path + " is not open");
  EXPECT_TRUE(ask("fiscal_port_close", {{"path", path}}).ok);

  ASSERT_TRUE(ask("fiscal_port_open", {{"path", path}, {"baud", 9600}}).ok);
  const auto refused = ask("fiscal_port_write", {{"path", path}, {"base64", "%%%"}});
  EXPECT_EQ(refused.value, (Json{{"kind", "internal"}, {"message", "frame bytes are not valid base64"}}));
  ASSERT_TRUE(ask("fiscal_port_write", {{"path", path}, {"base64", "AQID"}}).ok);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(device.received(), std::string("\x01\x02\x03", 3));  // and nothing of the refused one
  device.send(std::string("\x06\xff", 2));
  EXPECT_EQ(ask("fiscal_port_read", {{"path", path}, {"timeoutMs", 500}}).value, "Bv8=");
  EXPECT_EQ(ask("fiscal_port_read", {{"path", path}, {"timeoutMs", 0}}).value, "");
  EXPECT_TRUE(ask("fiscal_port_close", {{"path", path}}).ok);

  EXPECT_EQ(failure(ask("fiscal_port_open", {{"path", "/dev/nope"}, {"baud", 9600}})),
            "no device at /dev/nope — check the cable, and that the device is switched on");
  {
    LockHolder other(path);
    const std::string locked = failure(ask("fiscal_port_open", {{"path", path}, {"baud", 9600}}));
    EXPECT_TRUE(locked.starts_with("could not open " + path + ": ")) << locked;
    EXPECT_GT(locked.size(), ("could not open " + path + ": ").size()) << locked;
  }
  EXPECT_TRUE(ask("fiscal_port_open", {{"path", path}, {"baud", 9600}}).ok);
  EXPECT_TRUE(ask("fiscal_port_close", {{"path", path}}).ok);
}

// Frames reach a fiscal line only from someone signed in, and only on the register's saved port
// unless that person may change the fiscal settings; no other file is ever opened as a port.
TEST_F(FiscalPortCommands, ALineNeedsAPersonAndTheSavedPort) {
  FakeRegister saved, other;
  sign_in("boss", "1111");
  save_port(saved.path());
  app::report_presence(*state_, "main", std::nullopt);
  const auto open = [&](const std::string& path) { return ask("fiscal_port_open", {{"path", path}, {"baud", 9600}}); };
  const auto write = [&](const std::string& path) { return ask("fiscal_port_write", {{"path", path}, {"base64", "Wg=="}}); };
  EXPECT_EQ(failure(open(saved.path())), "sign in on this screen first");
  EXPECT_EQ(failure(write(saved.path())), "sign in on this screen first");
  sign_in("wes", "2222");
  ASSERT_TRUE(open(saved.path()).ok);
  ASSERT_TRUE(write(saved.path()).ok);
  EXPECT_EQ(saved.received_bytes(1), "Z");
  const std::string refusal = "using a port other than the fiscal register's needs someone who may fiscal.write";
  EXPECT_EQ(failure(open(other.path())), refusal);
  EXPECT_EQ(failure(write(other.path())), refusal);
  // The venue's own database is no port, whoever asks.
  app::report_presence(*state_, "main", std::nullopt);
  sign_in("boss", "1111");
  const std::string database = (dir_.path() / "corvanto.db").string();
  EXPECT_EQ(failure(open(database)), "no device at " + database + " — check the cable, and that the device is switched on");
  ASSERT_TRUE(open(other.path()).ok) << "a fiscal.write holder tries a register not saved yet";
}

// The operator password: set by a holder of fiscal.write into the back end's store, refused in
// the venue's settings, never in an answer, and still in the one frame the register needs it in.
class OperatorPassword : public app_test::BossAndWaiter {
 protected:
  static constexpr const char* kPassword = "pw4711x";

  std::string message(const app::Answer& a) {
    if (a.ok) return "ok";
    const Json value = a.value.json();
    if (!value.is_object()) return a.value.text();
    const Json& m = value.contains("rejection") ? value["rejection"]["message"] : value["message"];
    return m.is_string() ? m.get<std::string>() : a.value.text();
  }
  // Every answer the page got goes through here, so the test can say none carried the password.
  app::Answer page(std::string name, Json payload) {
    app::Answer a = ask(std::move(name), std::move(payload));
    answers_ += a.value.text() + "\n";
    return a;
  }
  void save_device(const std::string& port) {
    const Json entry = {{"driverId", "daisy"}, {"settings", {{"port", port}}}};
    ASSERT_TRUE(page("set_venue_config_as", {{"actorStaffId", "boss"}, {"entries", Json::array({Json::array({"fiscal.device", entry.dump()})})}}).ok);
  }
  // What every file of the data folder holds, the secret store aside.
  std::string data_folder_without_secrets() {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file() || entry.path() == state_->secrets().file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  std::string answers_;
};

TEST_F(OperatorPassword, OnlyTheRegistersFrameCarriesIt) {
  sign_in("boss", "1111");
  FakeRegister device, elsewhere;
  const std::string path = device.path();
  const Json with_password = {{"driverId", "daisy"}, {"settings", {{"port", path}, {"operatorPassword", kPassword}}}};
  const auto stored = page("set_venue_config_as", {{"actorStaffId", "boss"}, {"entries", Json::array({Json::array({"fiscal.device", with_password.dump()})})}});
  EXPECT_EQ(message(stored), "the operator password is a credential, which the back end keeps: set it with set_secret");
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'fiscal.device'"), "<none>");

  save_device(path);
  ASSERT_TRUE(page("fiscal_port_open", {{"path", path}, {"baud", 9600}}).ok);
  const Json open_receipt = {{"path", path}, {"sequence", 5}, {"operatorNumber", 3}};
  EXPECT_EQ(message(page("fiscal_port_open_receipt", open_receipt)),
            "the fiscal register's operator password is not set — enter it on the fiscal tab");
  ASSERT_TRUE(page("set_secret", {{"key", "fiscal_operator_password"}, {"value", kPassword}}).ok);

  ASSERT_TRUE(page("fiscal_port_open_receipt", open_receipt).ok);
  // START, length 0x24 + 9, sequence 0x20 + 5, "open a fiscal receipt" 0x30, "3,pw4711x",
  // POSTAMBLE, the byte sum 0x0312 as nibbles plus 0x30, END.
  const std::string frame("\x01\x2d\x25\x30" "3,pw4711x" "\x05\x30\x33\x31\x32\x03", 19);
  EXPECT_EQ(device.received_bytes(frame.size()), frame);

  // Not to a line the page picks, nor with a password that would break the frame.
  ASSERT_TRUE(page("fiscal_port_open", {{"path", elsewhere.path()}, {"baud", 9600}}).ok);
  EXPECT_EQ(message(page("fiscal_port_open_receipt", {{"path", elsewhere.path()}, {"sequence", 6}, {"operatorNumber", 3}})),
            elsewhere.path() + " is not the fiscal register's saved port");
  ASSERT_TRUE(page("set_secret", {{"key", "fiscal_operator_password"}, {"value", "1,pw4711x"}}).ok);
  EXPECT_EQ(message(page("fiscal_port_open_receipt", {{"path", path}, {"sequence", 6}, {"operatorNumber", 3}})),
            "the operator password holds a character the register cannot take");
  // A byte written after the refusals is the first each line gets: nothing went before it.
  for (const auto* line : {&device, &elsewhere}) {
    ASSERT_TRUE(page("fiscal_port_write", {{"path", line->path()}, {"base64", "Wg=="}}).ok);
    EXPECT_EQ(line->received_bytes(1), "Z");
  }

  EXPECT_TRUE(page("secret_is_set", {{"key", "fiscal_operator_password"}}).value.json().get<bool>());
  EXPECT_EQ(answers_.find("pw4711x"), std::string::npos) << answers_;
  EXPECT_EQ(data_folder_without_secrets().find("pw4711x"), std::string::npos);
  // A document an earlier build stored with the password reads back without it.
  engine().with_conn([&](SQLite::Database& conn) {
    SQLite::Statement q(conn, "UPDATE venue_config SET value = ?1 WHERE key = 'fiscal.device'");
    q.bind(1, with_password.dump());
    q.exec();
  });
  // One key at a time or several at once.
  const Json without = {{"driverId", "daisy"}, {"settings", {{"port", path}}}};
  const auto read = page("get_venue_config", {{"key", "fiscal.device"}});
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(Json::parse(read.value.json().get<std::string>()), without);
  const auto several = page("get_venue_configs", {{"keys", {"venue.name", "fiscal.device"}}});
  ASSERT_TRUE(several.ok) << several.value.text();
  EXPECT_EQ(Json::parse(several.value.json().at(1).get<std::string>()), without);
  EXPECT_EQ(answers_.find(kPassword), std::string::npos) << answers_;

  page("fiscal_port_close", {{"path", path}});
  page("fiscal_port_close", {{"path", elsewhere.path()}});
}

}  // namespace fiscal_port_test
