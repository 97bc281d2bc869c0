#pragma once
// The device's own key-value files in the data folder (the front end keeps "pos-storage.json"):
// one JSON object each, written indented by two spaces. Values under credential keys are sealed
// (ChaCha20-Poly1305) before they reach the disk; callers see them as they were set.
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvanto::app {

// "sync_credential", "intake_device", "b2b_credential", "backup_passphrase" and every key
// beginning "email_credential_", "camera_credential_" or "shelf_label_credential_".
bool is_credential_key(std::string_view key);

class PreferenceFile {
 public:
  // `seal_key_file` holds the 32-byte key that seals credentials; made on first need.
  PreferenceFile(std::filesystem::path file, std::filesystem::path seal_key_file);

  // None when the key is absent; a missing file reads as an empty object.
  std::expected<std::optional<nlohmann::json>, std::string> get(std::string_view key);
  std::expected<void, std::string> set(const std::string& key, nlohmann::json value);
  // Whether the key was there.
  std::expected<bool, std::string> remove(std::string_view key);
  // Writes every key, sealing the credentials (also those that were found unsealed).
  std::expected<void, std::string> save();
  // Empties the store and its file.
  std::expected<void, std::string> clear();

 private:
  std::expected<void, std::string> load();

  std::filesystem::path file_;
  std::filesystem::path seal_key_file_;
  std::mutex mutex_;
  bool loaded_ = false;
  nlohmann::json values_ = nlohmann::json::object();
};

// One open store per file name, shared by every window and the back end.
class PreferenceStores {
 public:
  explicit PreferenceStores(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
  // The store of a plain file name in the data folder.
  std::expected<PreferenceFile*, std::string> open(std::string_view name);

 private:
  std::filesystem::path data_dir_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<PreferenceFile>, std::less<>> files_;
};

}  // namespace corvanto::app
