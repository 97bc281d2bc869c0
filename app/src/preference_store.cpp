#include "preference_store.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "images/images.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The member that marks a sealed value in the file: {"$sealed": base64(nonce | text | tag)}.
constexpr const char* kSealed = "$sealed";
using SealKey = std::array<unsigned char, 32>;

std::expected<SealKey, std::string> seal_key(const fs::path& file) {
  SealKey key{};
  if (std::ifstream in(file, std::ios::binary); in) {
    in.read(reinterpret_cast<char*>(key.data()), key.size());
    if (in.gcount() == static_cast<std::streamsize>(key.size())) return key;
    return std::unexpected(fmt::format("{} is damaged", file.string()));
  }
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    return std::unexpected("no random bytes for the store key");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(key.data()), key.size());
    if (!out) return std::unexpected(fmt::format("cannot write {}", file.string()));
  }
  ::chmod(file.c_str(), 0600);
  return key;
}

// One ChaCha20-Poly1305 pass; `encrypt` false checks the tag and opens.
std::optional<std::vector<unsigned char>> chacha(bool encrypt, const SealKey& key,
                                                 const unsigned char* nonce,
                                                 std::span<const unsigned char> in,
                                                 unsigned char* tag) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  std::vector<unsigned char> out(in.size() + 16);
  int n = 0, tail = 0;
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce,
                                encrypt ? 1 : 0) != 1)
    return std::nullopt;
  if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag) != 1) return std::nullopt;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
    return std::nullopt;
  if (encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag) != 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

std::expected<Json, std::string> seal(const SealKey& key, const Json& value) {
  const std::string text = value.dump();
  std::array<unsigned char, 12> nonce{};
  std::array<unsigned char, 16> tag{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::unexpected("no random bytes");
  auto body = chacha(true, key, nonce.data(),
                     {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, tag.data());
  if (!body) return std::unexpected("sealing a credential failed");
  std::vector<std::uint8_t> sealed(nonce.begin(), nonce.end());
  sealed.insert(sealed.end(), body->begin(), body->end());
  sealed.insert(sealed.end(), tag.begin(), tag.end());
  return Json{{kSealed, images::to_base64(sealed)}};
}

bool is_sealed(const Json& value) {
  return value.is_object() && value.size() == 1 && value.contains(kSealed) && value[kSealed].is_string();
}

std::expected<Json, std::string> unseal(const SealKey& key, const Json& value) {
  auto bytes = images::from_base64(value[kSealed].get<std::string>());
  if (!bytes || bytes->size() < 28) return std::unexpected("a sealed credential is damaged");
  std::array<unsigned char, 16> tag{};
  std::copy(bytes->end() - 16, bytes->end(), tag.begin());
  auto text = chacha(false, key, bytes->data(), {bytes->data() + 12, bytes->size() - 28}, tag.data());
  if (!text) return std::unexpected("a sealed credential does not open with this device's key");
  auto parsed = Json::parse(text->begin(), text->end(), nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("a sealed credential is damaged");
  return parsed;
}

}  // namespace

bool is_credential_key(std::string_view key) {
  for (std::string_view exact : {"sync_credential", "intake_device", "b2b_credential", "backup_passphrase"})
    if (key == exact) return true;
  for (std::string_view prefix : {"email_credential_", "camera_credential_", "shelf_label_credential_"})
    if (key.starts_with(prefix)) return true;
  return false;
}

PreferenceFile::PreferenceFile(fs::path file, fs::path seal_key_file)
    : file_(std::move(file)), seal_key_file_(std::move(seal_key_file)) {}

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
  loaded_ = true;
  return {};
}

std::expected<std::optional<Json>, std::string> PreferenceFile::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(); !loaded) return std::unexpected(loaded.error());
  auto it = values_.find(key);
  if (it == values_.end()) return std::optional<Json>();
  if (!is_credential_key(key) || !is_sealed(*it)) return std::optional<Json>(*it);
  auto sealing = seal_key(seal_key_file_);
  if (!sealing) return std::unexpected(sealing.error());
  auto opened = unseal(*sealing, *it);
  if (!opened) return std::unexpected(opened.error());
  return std::optional<Json>(std::move(*opened));
}

std::expected<void, std::string> PreferenceFile::set(const std::string& key, Json value) {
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

std::expected<void, std::string> PreferenceFile::save() {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(); !loaded) return loaded;
  Json on_disk = Json::object();
  std::optional<SealKey> sealing;
  for (const auto& [key, value] : values_.items()) {
    if (!is_credential_key(key) || is_sealed(value)) {
      on_disk[key] = value;
      continue;
    }
    if (!sealing) {
      auto made = seal_key(seal_key_file_);
      if (!made) return std::unexpected(made.error());
      sealing = *made;
    }
    auto sealed = seal(*sealing, value);
    if (!sealed) return std::unexpected(sealed.error());
    on_disk[key] = std::move(*sealed);
  }
  values_ = on_disk;  // what is kept in memory is what the file holds
  const fs::path temporary = fs::path(file_).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << on_disk.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    if (!out) return std::unexpected(fmt::format("cannot write {}", temporary.string()));
  }
  std::error_code ec;
  fs::rename(temporary, file_, ec);
  if (ec) return std::unexpected(fmt::format("cannot replace {}: {}", file_.string(), ec.message()));
  return {};
}

std::expected<void, std::string> PreferenceFile::clear() {
  {
    std::lock_guard lock(mutex_);
    values_ = Json::object();
    loaded_ = true;
  }
  return save();
}

std::expected<PreferenceFile*, std::string> PreferenceStores::open(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::unexpected(fmt::format("{} is not a store file name", name));
  std::lock_guard lock(mutex_);
  auto it = files_.find(name);
  if (it == files_.end())
    it = files_.emplace(std::string(name), std::make_unique<PreferenceFile>(data_dir_ / std::string(name),
                                                                            data_dir_ / "store.key")).first;
  return it->second.get();
}

}  // namespace corvanto::app
