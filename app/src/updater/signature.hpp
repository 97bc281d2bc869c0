#pragma once
// Release signatures: the public key and signature files of the release build's signing tool,
// each carried as Base64 of the file's text, checked over OpenSSL. A signature is Ed25519 over
// the package's BLAKE2b-512 digest (the pre-hashed form) or over the package itself (the legacy
// form), plus a global signature over that signature and its trusted comment, which holds the
// signed version.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace corvanto::app::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key and signature from their Base64 texts; the error describes what is unusable.
std::expected<PublicKey, std::string> read_public_key(std::string_view base64_text);
std::expected<Signature, std::string> read_signature(std::string_view base64_text);

// Both signatures over these bytes by this key.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> package);

// The first "version:" field of the trusted comment (fields split at tabs) must name the
// announced version; a comment without one is accepted.
std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced);

// All of the above, as the install runs it.
std::expected<void, std::string> verify_package(std::string_view pubkey_text, std::string_view signature_text,
                                                std::span<const std::uint8_t> package,
                                                std::string_view announced_version);

}  // namespace corvanto::app::updater
