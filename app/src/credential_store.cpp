#include "credential_store.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace corvanto::app {

namespace {

// The keys the file at `path` holds, read from disk as it is (a missing file holds none).
std::expected<std::vector<std::string>, std::string> keys_on_disk(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::vector<std::string>{};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return std::unexpected(fmt::format("{} cannot be read", path.filename().string()));
  auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object())
    return std::unexpected(fmt::format("{} is not a JSON object", path.filename().string()));
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  return keys;
}

std::expected<void, std::string> check_empty(const std::filesystem::path& path) {
  auto keys = keys_on_disk(path);
  if (!keys) return std::unexpected(fmt::format("could not read the store back to check it: {}", keys.error()));
  if (!keys->empty())
    return std::unexpected(fmt::format("{} still holds: {}", path.filename().string(), fmt::join(*keys, ", ")));
  return {};
}

}  // namespace

std::expected<void, std::string> clear_credential_store(PreferenceStores& stores) {
  auto page_store = stores.open(kPageStoreFile);
  if (!page_store) return std::unexpected(page_store.error());
  if (auto cleared = (*page_store)->clear(); !cleared) return cleared;
  if (auto checked = check_empty(stores.data_dir() / kPageStoreFile); !checked) return checked;
  if (auto cleared = stores.secrets().clear(); !cleared) return cleared;
  return check_empty(stores.secrets().file());
}

}  // namespace corvanto::app
