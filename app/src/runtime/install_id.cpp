#include "runtime/install_id.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app_config.hpp"
#include "engine/engine.hpp"
#include "runtime/profile.hpp"
#include "util/digest.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::runtime {

namespace fs = std::filesystem;

namespace {

// The trimmed text of `file`; none when it is missing, unreadable or blank.
std::optional<std::string> kept_id(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  const auto kept = util::utf8::trim(text);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

bool write_id(const fs::path& file, const std::string& id) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << id;
  out.close();
  return static_cast<bool>(out);
}

// One spelling per folder: symbolic links and "." or ".." steps resolved as far as they exist.
fs::path same_folder(const fs::path& folder) {
  std::error_code ec;
  auto resolved = fs::weakly_canonical(folder, ec);
  if (ec) resolved = fs::absolute(folder, ec).lexically_normal();
  auto text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::optional<fs::path> config_folder() {
  const std::string id(config::kIdentifier);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / id;
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return fs::path(home) / ".config" / id;
  return std::nullopt;
}

std::optional<fs::path> default_data_folder() {
  const std::string id(config::kIdentifier);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / id;
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
    return fs::path(home) / ".local" / "share" / id;
  return std::nullopt;
}

std::optional<std::string> install_id(const fs::path& folder) {
  const fs::path file = folder / kInstallIdFile;
  if (auto kept = kept_id(file)) return kept;
  std::string fresh = engine::new_install_id();
  if (!write_id(file, fresh)) return std::nullopt;
  return fresh;
}

std::optional<std::string> install_id_of_data_folder(const fs::path& data_dir) {
  const auto config = config_folder();
  if (!config) return std::nullopt;
  const fs::path folder = same_folder(data_dir);
  const fs::path own = *config / kInstallIdsFolder / util::sha256_hex(folder.string()).substr(0, 32);
  if (auto kept = kept_id(own)) return kept;

  // Older builds kept one id for every data folder, and the master knows each device that paired
  // then by it. Only one folder may carry it on: the first that asks and either registered with
  // it (it holds a device profile) or is the folder those builds were started on by default.
  const fs::path adopted = *config / kInstallIdAdoptedFile;
  std::error_code ec;
  if (auto shared = kept_id(*config / kInstallIdFile); shared && !fs::exists(adopted, ec)) {
    const auto by_default = default_data_folder();
    const bool registered = load_profile(data_dir).has_value();
    if (registered || (by_default && same_folder(*by_default) == folder)) {
      if (!write_id(own, *shared) || !write_id(adopted, folder.string())) return std::nullopt;
      return shared;
    }
  }
  std::string fresh = engine::new_install_id();
  if (!write_id(own, fresh)) return std::nullopt;
  return fresh;
}

}  // namespace corvanto::app::runtime
