#pragma once
// The device's own key-value file "pos-storage.json" in the data folder, which the front end
// keeps and the back end reads: one JSON object, written indented by two spaces, mode 0600.
// It never holds a credential: those are the secret store's (secret_store.hpp), and one found in
// a file written before is moved there when the file is first read.
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "secret_store.hpp"

namespace corvanto::app {

inline constexpr const char* kPageStoreFile = "pos-storage.json";

class PreferenceFile {
 public:
  // `seal_key_file` is the key earlier builds sealed credentials in the file with; it is read
  // only to move such a credential out, and removed once that is done.
  PreferenceFile(std::filesystem::path file, std::filesystem::path seal_key_file, SecretStore& secrets);

  // None when the key is absent (always for a credential key); a missing file reads as empty.
  std::expected<std::optional<nlohmann::json>, std::string> get(std::string_view key);
  // A credential key is refused: the page store never holds one.
  std::expected<void, std::string> set(const std::string& key, nlohmann::json value);
  // Whether the key was there.
  std::expected<bool, std::string> remove(std::string_view key);
  std::expected<void, std::string> save();
  // Empties the store and its file.
  std::expected<void, std::string> clear();

 private:
  std::expected<void, std::string> load();
  std::expected<void, std::string> move_credentials_out();
  std::expected<void, std::string> write();

  std::filesystem::path file_;
  std::filesystem::path seal_key_file_;
  SecretStore& secrets_;
  std::mutex mutex_;
  bool loaded_ = false;
  nlohmann::json values_ = nlohmann::json::object();
};

// The one open page store, shared by every window and the back end, and the secret store beside it.
class PreferenceStores {
 public:
  explicit PreferenceStores(std::filesystem::path data_dir) : data_dir_(data_dir), secrets_(std::move(data_dir)) {}
  // The store of this file name: only "pos-storage.json" is one; no other file of the data
  // folder (the device profile, the secrets) opens as a store.
  std::expected<PreferenceFile*, std::string> open(std::string_view name);
  SecretStore& secrets() { return secrets_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  std::filesystem::path data_dir_;
  SecretStore secrets_;
  std::mutex mutex_;
  std::unique_ptr<PreferenceFile> page_store_;
};

}  // namespace corvanto::app
