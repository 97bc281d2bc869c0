#include "hardware/keyboard/keyboard.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "util/utf8.hpp"

extern char** environ;

namespace corvanto::app::keyboard {

namespace {

constexpr const char* kPrograms[] = {"onboard", "squeekboard", "florence", "xvkbd"};

bool is_keyboard_block(std::string_view block) {
  const std::string upper = util::utf8::ascii_upper(block);
  if (upper.find("EV=") == std::string::npos) return false;
  for (std::string_view not_one : {"POWER BUTTON", "VIDEO BUS", "SLEEP BUTTON", "PC SPEAKER"})
    if (upper.find(not_one) != std::string::npos) return false;
  bool handler = false, long_keys = false;
  std::size_t at = 0;
  while (at <= block.size()) {
    const auto end = std::min(block.find('\n', at), block.size());
    const std::string_view line = block.substr(at, end - at);
    if (line.starts_with("H: Handlers=") && line.find("kbd") != std::string_view::npos &&
        line.find("event") != std::string_view::npos)
      handler = true;
    if (line.starts_with("B: KEY=") && line.size() - 7 > 20) long_keys = true;
    at = end + 1;
  }
  return handler && long_keys;
}

// The program this process started, while it runs.
struct Started {
  std::mutex mutex;
  std::optional<pid_t> pid;
  std::string name;
};
Started& started() {
  static Started s;
  return s;
}

bool still_running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Whether the process draws on this program's display: another screen's keyboard is not ours.
bool on_our_display(const std::filesystem::path& proc) {
  const char* ours = std::getenv("DISPLAY");
  if (!ours) return true;
  std::ifstream in(proc / "environ", std::ios::binary);
  const std::string wanted = std::string("DISPLAY=") + ours;
  std::string entry;
  while (std::getline(in, entry, '\0'))
    if (entry == wanted) return true;
  return false;
}

// This user's processes named exactly `name`, on this display.
std::vector<pid_t> own_processes_named(const std::string& name) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string dir = entry.path().filename().string();
    if (dir.empty() || dir.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    if (!std::getline(comm, command) || command != name) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      // A keyboard that ended and is not reaped yet is no keyboard to stop: counting it would
      // leave the next toggle doing nothing.
      if (line.starts_with("State:") && line.find('Z') != std::string::npos) break;
      if (!line.starts_with("Uid:")) continue;
      std::istringstream fields(line.substr(4));
      uid_t real = 0;
      if (fields >> real && real == ::getuid() && on_our_display(entry.path())) found.push_back(static_cast<pid_t>(std::stol(dir)));
      break;
    }
  }
  return found;
}

// Ends the program this process started, if it still runs; whether there was one.
bool stop_started(Started& mine) {
  if (!mine.pid) return false;
  const pid_t pid = *std::exchange(mine.pid, std::nullopt);
  if (!still_running(pid)) return false;
  ::kill(pid, SIGTERM);
  // Reaped when it goes within a moment; one that lingers is left to end by itself.
  for (int i = 0; i < 50 && still_running(pid); ++i) ::usleep(10000);
  return true;
}

Screen& known_screen() {
  static Screen screen;
  return screen;
}

std::optional<pid_t> start(const char* program, Screen screen) {
  pid_t pid = 0;
  auto words = placement_arguments(program, screen);
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The keyboard runs for minutes: it takes none of this program's files or sockets with it,
  // which would keep a closed connection open or a port bound for as long.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int failed = ::posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return pid;
}

}  // namespace

void set_screen(Screen screen) {
  Started& mine = started();
  std::lock_guard lock(mine.mutex);
  known_screen() = screen;
}

std::vector<std::string> placement_arguments(std::string_view program, Screen screen) {
  if (screen.width <= 0 || screen.height <= 0) return {};
  const int height = static_cast<int>(screen.height * kKeyboardShare);
  const int top = screen.y + screen.height - height;
  if (program == "xvkbd") return {"-geometry", fmt::format("{}x{}+{}+{}", screen.width, height, screen.x, top)};
  if (program == "onboard")
    return {"-x", std::to_string(screen.x), "-y", std::to_string(top), "-s", fmt::format("{}x{}", screen.width, height)};
  return {};
}

bool lists_keyboard(std::string_view devices) {
  std::size_t at = 0;
  while (at < devices.size()) {
    auto end = devices.find("\n\n", at);
    if (end == std::string_view::npos) end = devices.size();
    if (is_keyboard_block(devices.substr(at, end - at))) return true;
    at = end + 2;
  }
  return false;
}

bool has_physical_keyboard() {
  std::ifstream in("/proc/bus/input/devices");
  if (!in) {
    spdlog::warn("Cannot read /proc/bus/input/devices");
    return true;
  }
  std::stringstream text;
  text << in.rdbuf();
  return lists_keyboard(text.str());
}

void toggle_virtual_keyboard() {
  Started& mine = started();
  std::lock_guard lock(mine.mutex);
  for (const char* program : kPrograms) {
    if (mine.pid && mine.name == program && stop_started(mine)) return;
    if (const auto running = own_processes_named(program); !running.empty()) {
      for (pid_t pid : running) ::kill(pid, SIGTERM);
      return;
    }
    if (auto pid = start(program, known_screen())) {
      mine.pid = *pid;
      mine.name = program;
      return;
    }
  }
  spdlog::warn("No virtual keyboard found on Linux");
}

void close_started_keyboard() {
  Started& mine = started();
  std::lock_guard lock(mine.mutex);
  stop_started(mine);
}

}  // namespace corvanto::app::keyboard
