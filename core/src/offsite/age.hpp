#pragma once
// The age v1 file format (age-encryption.org/v1) with one scrypt recipient, the passphrase form
// that `age -p` writes and reads, over OpenSSL: scrypt wraps a random file key, HKDF-SHA-256
// derives the header's HMAC key and the payload key, and the payload is ChaCha20-Poly1305 in
// 64 KiB chunks. Files written here open with `age -d`, and `age -p` files open here.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::offsite::age {

// The first line of every age v1 file, without its line feed: 21 bytes.
inline constexpr std::string_view kVersionLine = "age-encryption.org/v1";
inline constexpr std::size_t kChunk = 64 * 1024;

struct Error {
  enum class Kind {
    Encrypt,  // the key derivation or the cipher refused
    Header,   // not an age file we can read: a malformed header, another recipient type
    Key,      // the passphrase does not unwrap the file key, or the header's MAC does not match
    Payload,  // a damaged, truncated or extended payload
  };
  Kind kind;
  std::string message;
};

// The scrypt work factor (log2 N) that makes one derivation take about a second here, timed once
// per process from log2 N = 10, as age itself chooses it, and never above 18 (256 MiB).
// CORVANTO_SCRYPT_WORK_FACTOR (10 to 18) fixes it instead, for tests and the benchmark.
int work_factor();

// `plain` as an age file for `passphrase` (not empty); `log2_n` none for `work_factor()`.
std::expected<std::string, Error> encrypt(std::string_view plain, std::string_view passphrase,
                                          std::optional<int> log2_n = std::nullopt);

// The plaintext of the age file `file`. Refuses, before deriving anything, a work factor above
// 19: one step above what this program writes.
std::expected<std::string, Error> decrypt(std::string_view file, std::string_view passphrase);

// Whether `data` begins with the version line (and so is taken for an age file).
bool looks_like_age(std::string_view data);

}  // namespace corvanto::offsite::age
