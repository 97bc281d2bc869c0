/*
 * Keeps credentials as one JSON object in a private file, with no copy in memory between calls.
 * Each change reads the whole object, alters one key and writes everything back under the mutex,
 * so calls on the same store cannot lose each other's updates. read() takes no lock itself and
 * relies on its callers holding it.
 */
#include "secret_store.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "private_files.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

bool is_credential_key(std::string_view key) {
  for (std::string_view exact : {"sync_credential", "intake_device", "b2b_credential", "backup_passphrase",
                                 kFiscalOperatorPassword, kRestreamerLogin})
    if (key == exact) return true;
  // The bare prefix matches too: "camera_credential_" with no id after it counts as a credential
  // key.
  for (std::string_view prefix : {"email_credential_", "camera_credential_", "shelf_label_credential_"})
    if (key.starts_with(prefix)) return true;
  return false;
}

// Read again on every call: the file is small, and nothing can go stale between two readers.
std::expected<Json, std::string> SecretStore::read() const {
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // A file that exists but cannot be opened is an error, not an empty store; otherwise the next
    // put() would replace all its credentials with a single key.
    if (fs::exists(file_, ec)) return std::unexpected(fmt::format("{} cannot be read", file_.filename().string()));
    return Json::object();
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = Json::parse(text.str(), nullptr, false);
  // Never the content in the message: it is the secrets.
  if (parsed.is_discarded() || !parsed.is_object())
    return std::unexpected(fmt::format("{} is not a JSON object", file_.filename().string()));
  return parsed;
}

std::expected<std::optional<Json>, std::string> SecretStore::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto values = read();
  if (!values) return std::unexpected(values.error());
  auto it = values->find(key);
  if (it == values->end()) return std::optional<Json>();
  return std::optional<Json>(*it);
}

std::expected<void, std::string> SecretStore::put(std::string_view key, Json value) {
  std::lock_guard lock(mutex_);
  auto values = read();
  if (!values) return std::unexpected(values.error());
  if (value.is_null()) {
    // Clearing a key that is not set succeeds without touching the file.
    if (!values->contains(key)) return {};
    values->erase(std::string(key));
  } else {
    (*values)[std::string(key)] = std::move(value);
  }
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default would throw.
  return write_private_file(file_, values->dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::expected<void, std::string> SecretStore::clear() {
  std::lock_guard lock(mutex_);
  // Written without reading first, so clearing also works on a file that read() rejects as
  // malformed.
  return write_private_file(file_, "{}\n");
}

}  // namespace corvanto::app
