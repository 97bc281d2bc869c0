#include "process_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "util/utf8.hpp"

extern char** environ;

namespace corvanto::app {

namespace {

constexpr const char* kWaylandLibraries[] = {"/usr/lib/libwayland-client.so",
                                             "/usr/lib/x86_64-linux-gnu/libwayland-client.so",
                                             "/usr/lib64/libwayland-client.so"};

}  // namespace

std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string text(value);
  if (!util::utf8::valid(text)) return std::nullopt;
  return text;
}

std::optional<Reexec> plan_reexec(const EnvReader& env, const FileExists& exists) {
  if (!env("APPIMAGE")) return std::nullopt;
  if (env("__CORVANTO_REEXEC")) return std::nullopt;
  for (const char* library : kWaylandLibraries) {
    if (!exists(library)) continue;
    auto old = env("LD_PRELOAD");
    return Reexec{library, old ? std::string(library) + ":" + *old : std::string(library)};
  }
  return std::nullopt;
}

void reexec(const Reexec& plan, char** argv) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  if (::setenv("LD_PRELOAD", plan.ld_preload.c_str(), 1) != 0) return;
  if (::setenv("__CORVANTO_REEXEC", "1", 1) != 0) return;
  ::execv(self.c_str(), argv);
  // Still here: run in this process, without the preload.
  ::unsetenv("__CORVANTO_REEXEC");
}

std::string program_to_start() {
  if (auto image = read_env("APPIMAGE"); image && !image->empty()) return *image;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

void wait_for_relauncher() {
  const auto marker = read_env(kRelaunchedBy);
  ::unsetenv(kRelaunchedBy);
  if (!marker) return;
  char* end = nullptr;
  const long relauncher = std::strtol(marker->c_str(), &end, 10);
  if (end == marker->c_str() || *end != '\0' || relauncher <= 1) return;
  // This process is its starter's child until that one has ended and let go of its files and
  // sockets (the kernel closes them before it hands the child on). A starter that never ends is
  // not waited for past the bound.
  for (int waited_ms = 0; ::getppid() == static_cast<pid_t>(relauncher) && waited_ms < 30'000; waited_ms += 10)
    ::usleep(10'000);
}

std::vector<std::string> child_environment() {
  const bool reexecuted = read_env("__CORVANTO_REEXEC").has_value();
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view e(*entry);
    if (e.starts_with("__CORVANTO_REEXEC=")) continue;
    if (e.starts_with(std::string(kRelaunchedBy) + "=")) continue;
    if (reexecuted && e.starts_with("LD_PRELOAD=")) {
      std::string_view value = e.substr(11);
      for (const char* library : kWaylandLibraries) {
        const std::string_view l(library);
        if (value == l) value = {};
        else if (value.starts_with(l) && value.size() > l.size() && value[l.size()] == ':') value.remove_prefix(l.size() + 1);
        else continue;
        break;
      }
      if (value.empty()) continue;
      out.push_back("LD_PRELOAD=" + std::string(value));
      continue;
    }
    out.emplace_back(e);
  }
  return out;
}

std::string restart_program(char** argv) {
  const std::string program = program_to_start();
  if (program.empty()) return "cannot find this program's file";
  std::vector<char*> args;
  for (char** arg = argv; *arg; ++arg)
    if (arg == argv || std::string_view(*arg) != "--master") args.push_back(*arg);
  args.push_back(nullptr);
  // From an image the old name is the AppRun of a mount that ends with this process.
  if (read_env("APPIMAGE")) args[0] = const_cast<char*>(program.c_str());
  auto environment = child_environment();
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  ::execve(program.c_str(), args.data(), envp.data());
  return std::strerror(errno);
}

bool disable_dmabuf_renderer() {
  if (read_env("WEBKIT_DISABLE_DMABUF_RENDERER")) return true;
  return ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1) == 0;
}

}  // namespace corvanto::app
