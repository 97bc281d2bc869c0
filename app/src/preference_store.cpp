#include "preference_store.hpp"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <span>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "images/images.hpp"
#include "private_files.hpp"
#include "util/log.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Earlier builds kept credentials in this file, sealed as {"$sealed": base64(nonce | text | tag)}
// under a key in "store.key"; they are opened once to be moved out.
constexpr const char* kSealed = "$sealed";
using SealKey = std::array<unsigned char, 32>;

std::optional<SealKey> seal_key(const fs::path& file) {
  SealKey key{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.read(reinterpret_cast<char*>(key.data()), key.size());
  if (in.gcount() != static_cast<std::streamsize>(key.size())) return std::nullopt;
  return key;
}

// ChaCha20-Poly1305 opened, its tag checked.
std::optional<std::vector<unsigned char>> open_sealed(const SealKey& key, const unsigned char* nonce,
                                                      std::span<const unsigned char> in, unsigned char* tag) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  std::vector<unsigned char> out(in.size() + 16);
  int n = 0, tail = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
    return std::nullopt;
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

bool is_sealed(const Json& value) {
  return value.is_object() && value.size() == 1 && value.contains(kSealed) && value[kSealed].is_string();
}

std::expected<Json, std::string> unseal(const SealKey& key, const Json& value) {
  auto bytes = images::from_base64(value[kSealed].get<std::string>());
  if (!bytes || bytes->size() < 28) return std::unexpected("a sealed credential is damaged");
  std::array<unsigned char, 16> tag{};
  std::copy(bytes->end() - 16, bytes->end(), tag.begin());
  auto text = open_sealed(key, bytes->data(), {bytes->data() + 12, bytes->size() - 28}, tag.data());
  if (!text) return std::unexpected("a sealed credential does not open with this device's key");
  auto parsed = Json::parse(text->begin(), text->end(), nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("a sealed credential is damaged");
  return parsed;
}

}  // namespace

PreferenceFile::PreferenceFile(fs::path file, fs::path seal_key_file, SecretStore& secrets)
    : file_(std::move(file)), seal_key_file_(std::move(seal_key_file)), secrets_(secrets) {}

std::expected<void, std::string> PreferenceFile::load() {
  if (loaded_) return {};
  std::ifstream in(file_, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = Json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
      return std::unexpected(fmt::format("{} is not a JSON object", file_.filename().string()));
    values_ = std::move(parsed);
  }
  if (auto moved = move_credentials_out(); !moved) return moved;
  loaded_ = true;
  return {};
}

// A credential found in the file goes to the secret store (unless that already holds a newer
// one) and leaves the file at once; the old sealing key goes when nothing sealed is left.
std::expected<void, std::string> PreferenceFile::move_credentials_out() {
  std::vector<std::string> found;
  for (const auto& [key, value] : values_.items())
    if (is_credential_key(key)) found.push_back(key);
  if (!found.empty()) {
    const auto sealing = seal_key(seal_key_file_);
    for (const std::string& key : found) {
      Json value = values_[key];
      if (is_sealed(value)) {
        std::expected<Json, std::string> opened = std::unexpected(std::string("its key is gone"));
        if (sealing) opened = unseal(*sealing, value);
        if (!opened) {
          util::logger("corvanto::store")->warn("the credential {} in {} cannot be opened ({}); it is dropped", key,
                                                file_.filename().string(), opened.error());
          value = nullptr;
        } else {
          value = std::move(*opened);
        }
      }
      auto held = secrets_.get(key);
      if (!held) return std::unexpected(held.error());
      if (!*held && !value.is_null())
        if (auto put = secrets_.put(key, std::move(value)); !put) return put;
      values_.erase(key);
    }
    if (auto written = write(); !written) return written;
    util::logger("corvanto::store")->info("moved {} credential(s) out of {}", found.size(), file_.filename().string());
  }
  std::error_code ec;
  fs::remove(seal_key_file_, ec);
  return {};
}

std::expected<std::optional<Json>, std::string> PreferenceFile::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(); !loaded) return std::unexpected(loaded.error());
  auto it = values_.find(key);
  if (it == values_.end()) return std::optional<Json>();
  return std::optional<Json>(*it);
}

std::expected<void, std::string> PreferenceFile::set(const std::string& key, Json value) {
  if (is_credential_key(key))
    return std::unexpected(fmt::format("{} is a credential, which the back end keeps: set it with set_secret", key));
  std::lock_guard lock(mutex_);
  if (auto loaded = load(); !loaded) return loaded;
  values_[key] = std::move(value);
  return {};
}

std::expected<bool, std::string> PreferenceFile::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(); !loaded) return std::unexpected(loaded.error());
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

std::expected<void, std::string> PreferenceFile::write() {
  return write_private_file(file_, values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::expected<void, std::string> PreferenceFile::save() {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(); !loaded) return loaded;
  return write();
}

std::expected<void, std::string> PreferenceFile::clear() {
  std::lock_guard lock(mutex_);
  values_ = Json::object();
  loaded_ = true;
  return write();
}

std::expected<PreferenceFile*, std::string> PreferenceStores::open(std::string_view name) {
  if (name != kPageStoreFile) return std::unexpected(fmt::format("{} is not a store of this program", name));
  std::lock_guard lock(mutex_);
  if (!page_store_)
    page_store_ = std::make_unique<PreferenceFile>(data_dir_ / kPageStoreFile, data_dir_ / "store.key", secrets_);
  return page_store_.get();
}

}  // namespace corvanto::app
