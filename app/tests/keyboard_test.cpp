// Whether a keyboard is attached, from copies of the kernel's input device list, and the
// on-screen keyboard toggle with stand-in programs run for real.
#include "hardware/keyboard/keyboard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app_test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace keyboard = corvanto::app::keyboard;
using namespace std::chrono_literals;

const std::string kPower =
    "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\nN: Name=\"Power Button\"\nH: Handlers=kbd event0 \n"
    "B: EV=3\nB: KEY=10000000000000 0\n";
const std::string kSleep =
    "I: Bus=0019 Vendor=0000 Product=0003 Version=0000\nN: Name=\"Sleep Button\"\nH: Handlers=kbd event1 \n"
    "B: EV=3\nB: KEY=4000 0 0 0 0 0 0 0 0 0 0 0 0\n";
const std::string kSpeaker =
    "I: Bus=0010 Vendor=001f Product=0001 Version=0100\nN: Name=\"PC Speaker\"\nH: Handlers=kbd event2 \n"
    "B: EV=40001\nB: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n";
std::string keyboard_block(const std::string& handlers, std::size_t key_chars) {
  return "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\nN: Name=\"AT Translated Set 2 keyboard\"\nH: Handlers=" +
         handlers + "\nB: EV=120013\nB: KEY=" + std::string(key_chars, 'f') + "\n";
}

TEST(PhysicalKeyboard, OnlyAFullKeyboardCounts) {
  const std::string buttons = kPower + "\n" + kSleep + "\n" + kSpeaker;
  struct Case {
    std::string devices;
    bool keyboard;
  } cases[] = {
      {buttons, false},
      {buttons + "\n" + keyboard_block("sysrq kbd event3 leds", 60), true},
      {keyboard_block("sysrq kbd leds", 60), false},           // no event handler
      {keyboard_block("sysrq kbd event3 leds", 20), false},    // a button's short key map
      {keyboard_block("sysrq kbd event3 leds", 21), true},
      {keyboard_block("mouse0 event4", 60), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(keyboard::lists_keyboard(c.devices), c.keyboard) << c.devices;
}

// Stand-in keyboard programs in a folder of the test's, first on the search path: each is a
// script that runs until stopped, so its process carries the script's name.
class VirtualKeyboard : public ::testing::Test {
 protected:
  VirtualKeyboard() : saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const std::string bin = (dir_.path() / "bin").string();
    fs::create_directories(bin);
    // Another user runs the programs too.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    ::setenv("PATH", bin.c_str(), 1);
  }
  ~VirtualKeyboard() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    for (pid_t pid : others_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  fs::path program(const std::string& name) {
    const fs::path file = dir_.path() / "bin" / name;
    std::ofstream(file) << "#!/bin/sh\nwhile :; do /bin/sleep 0.05; done\n";
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec |
                              fs::perms::others_read | fs::perms::group_exec);
    return file;
  }
  // A process not started by the toggle, as `uid` when given.
  pid_t run_apart(const fs::path& file, std::optional<uid_t> uid = std::nullopt) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(127);
      ::execl(file.c_str(), file.filename().c_str(), nullptr);
      ::_exit(127);
    }
    others_.push_back(pid);
    // Until the child has exec'd it still carries this program's name; a loaded machine can take
    // longer than any fixed pause to get there. The kernel keeps 15 characters of the name.
    const std::string name = file.filename().string().substr(0, 15);
    for (int i = 0; i < 250 && comm_of(pid) != name; ++i) std::this_thread::sleep_for(20ms);
    return pid;
  }
  static std::string comm_of(pid_t pid) {
    std::ifstream comm(fs::path("/proc") / std::to_string(pid) / "comm");
    std::string c;
    std::getline(comm, c);
    return c;
  }
  // The pids of this case's stand-ins named exactly `name`: a process of that name counts only
  // when it runs a script of this case's folder, as another run of these cases on the machine (or
  // a real keyboard) has processes of the same names. A stand-in's shell forks for each sleep, and
  // until the child has exec'd it carries the same name and command line: a child of a stand-in
  // is not counted as another.
  std::vector<pid_t> named(const std::string& name) const {
    const std::string script = (dir_.path() / "bin" / name).string();
    std::vector<std::pair<pid_t, pid_t>> found;  // pid, parent
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::ifstream comm(e.path() / "comm");
      std::string c;
      if (!std::getline(comm, c) || c != name) continue;
      std::ifstream cmdline(e.path() / "cmdline");
      std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
      std::replace(args.begin(), args.end(), '\0', ' ');
      if ((args + " ").find(script + " ") == std::string::npos) continue;
      std::ifstream stat(e.path() / "stat");
      std::string s;
      std::getline(stat, s);
      const auto close = s.rfind(')');
      if (close == std::string::npos || s.find(") Z") != std::string::npos) continue;
      std::istringstream rest(s.substr(close + 2));
      std::string state;
      pid_t parent = 0;
      rest >> state >> parent;
      found.emplace_back(std::stoi(e.path().filename().string()), parent);
    }
    for (const auto& [pid, parent] : found)
      if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == parent; })) out.push_back(pid);
    return out;
  }
  static bool alive(pid_t pid) { return ::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

  app_test::ScratchDir dir_;
  std::string saved_path_;
  std::vector<pid_t> others_;
};

TEST_F(VirtualKeyboard, TheFirstProgramIsStartedAndTheToggleStopsOnlyWhatItStarted) {
  program("squeekboard");
  const pid_t similar = run_apart(program("onboard-settings"));
  const pid_t squeek = run_apart(dir_.path() / "bin" / "squeekboard");
  program("onboard");

  keyboard::toggle_virtual_keyboard();  // onboard comes first, and none of that name runs
  std::vector<pid_t> started;
  for (int i = 0; i < 100 && started.empty(); ++i, std::this_thread::sleep_for(20ms)) started = named("onboard");
  ASSERT_EQ(started.size(), 1u);
  keyboard::toggle_virtual_keyboard();  // and stops it again
  for (int i = 0; i < 100 && !named("onboard").empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(named("onboard").empty());
  EXPECT_TRUE(alive(similar));
  EXPECT_TRUE(alive(squeek));
}

TEST_F(VirtualKeyboard, AnotherUsersKeyboardIsLeftAndOneOfOursIsStopped) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const fs::path onboard = program("onboard");
  const pid_t theirs = run_apart(onboard, 65534);
  keyboard::toggle_virtual_keyboard();  // theirs does not count: ours is started
  std::vector<pid_t> ours;
  for (int i = 0; i < 100 && ours.size() < 2; ++i, std::this_thread::sleep_for(20ms)) ours = named("onboard");
  ASSERT_EQ(ours.size(), 2u);
  keyboard::toggle_virtual_keyboard();
  for (int i = 0; i < 100 && named("onboard").size() > 1; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(named("onboard"), std::vector<pid_t>{theirs});

  // One of ours that this program did not start is stopped by its exact name.
  const pid_t mine = run_apart(onboard);
  keyboard::toggle_virtual_keyboard();
  for (int i = 0; i < 100 && alive(mine); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(alive(mine));
  EXPECT_TRUE(alive(theirs));
}

TEST_F(VirtualKeyboard, ClosingEndsOnlyTheKeyboardThisProgramStartedAndStartsNone) {
  const fs::path onboard = program("onboard");
  keyboard::close_started_keyboard();  // none started: nothing is started either
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(named("onboard").empty());

  keyboard::toggle_virtual_keyboard();
  std::vector<pid_t> started;
  for (int i = 0; i < 100 && started.empty(); ++i, std::this_thread::sleep_for(20ms)) started = named("onboard");
  ASSERT_EQ(started.size(), 1u);
  const pid_t apart = run_apart(onboard);
  keyboard::close_started_keyboard();
  for (int i = 0; i < 100 && named("onboard").size() > 1; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(named("onboard"), std::vector<pid_t>{apart});
  keyboard::close_started_keyboard();  // a keyboard this program did not start stays
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(named("onboard"), std::vector<pid_t>{apart});
}

TEST_F(VirtualKeyboard, TheKeyboardTakesNoneOfThisProgramsFiles) {
  program("onboard");
  // As a socket of this program's is: opened without close-on-exec.
  const int held = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 3);
  keyboard::toggle_virtual_keyboard();
  std::vector<pid_t> started;
  for (int i = 0; i < 100 && started.empty(); ++i, std::this_thread::sleep_for(20ms)) started = named("onboard");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(started[0]) / "fd" / std::to_string(held)));
  keyboard::toggle_virtual_keyboard();
  ::close(held);
}

TEST_F(VirtualKeyboard, WithoutAnyProgramTheToggleDoesNothing) {
  keyboard::toggle_virtual_keyboard();
  // Nothing was started: this process has no child at all.
  std::vector<std::string> children;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string s;
    if (!std::getline(stat, s) || s.rfind(')') == std::string::npos) continue;
    std::istringstream fields(s.substr(s.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == ::getpid()) children.push_back(s);
  }
  EXPECT_EQ(children, std::vector<std::string>{});
}

// The keyboard takes the foot of the screen across its width, never its top left; a program the
// desktop places takes no place of ours.
TEST(VirtualKeyboardPlace, TheKeyboardStandsAtTheFootOfTheScreen) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* program;
    keyboard::Screen screen;
    Words words;
  };
  const Case cases[] = {
      {"xvkbd", {0, 0, 1024, 768}, {"-geometry", "1024x230+0+538"}},
      {"xvkbd", {1920, 0, 1440, 900}, {"-geometry", "1440x270+1920+630"}},
      {"onboard", {0, 0, 1024, 768}, {"-x", "0", "-y", "538", "-s", "1024x230"}},
      {"florence", {0, 0, 1024, 768}, {}},
      {"squeekboard", {0, 0, 1024, 768}, {}},
      {"xvkbd", {0, 0, 0, 0}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyboard::placement_arguments(c.program, c.screen), c.words) << c.program << " " << c.screen.width;
}

}  // namespace
