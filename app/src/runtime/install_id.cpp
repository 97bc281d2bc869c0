#include "runtime/install_id.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app_config.hpp"
#include "engine/engine.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::runtime {

namespace fs = std::filesystem;

std::optional<fs::path> config_folder() {
  const std::string id(config::kIdentifier);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / id;
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return fs::path(home) / ".config" / id;
  return std::nullopt;
}

std::optional<std::string> install_id(const fs::path& folder) {
  const fs::path file = folder / kInstallIdFile;
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      if (!in.bad()) {
        const auto kept = util::utf8::trim(text);
        if (!kept.empty()) return std::string(kept);
      }
    }
  }
  std::string fresh = engine::new_install_id();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::nullopt;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << fresh;
  out.close();
  if (!out) return std::nullopt;
  return fresh;
}

std::optional<std::string> install_id() {
  auto folder = config_folder();
  if (!folder) return std::nullopt;
  return install_id(*folder);
}

}  // namespace corvanto::app::runtime
