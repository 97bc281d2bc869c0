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

namespace corvanto::app {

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
  for (const char* library : {"/usr/lib/libwayland-client.so",
                              "/usr/lib/x86_64-linux-gnu/libwayland-client.so",
                              "/usr/lib64/libwayland-client.so"}) {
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

std::string restart_program(char** argv) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ec.message();
  std::vector<char*> args;
  for (char** arg = argv; *arg; ++arg)
    if (arg == argv || std::string_view(*arg) != "--master") args.push_back(*arg);
  args.push_back(nullptr);
  ::execv(self.c_str(), args.data());
  return std::strerror(errno);
}

bool disable_dmabuf_renderer() {
  if (read_env("WEBKIT_DISABLE_DMABUF_RENDERER")) return true;
  return ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1) == 0;
}

}  // namespace corvanto::app
