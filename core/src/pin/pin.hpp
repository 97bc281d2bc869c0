#pragma once
// PIN records: what is stored for a PIN proof (the lower-case hex SHA-256 of the typed PIN that
// the screens send), and how a proof is checked against what is stored.
//
// A record is "pbkdf2$<iterations>$<salt hex>$<key hex>": PBKDF2-HMAC-SHA-256 over the proof
// text, a 16-byte random salt, 100000 iterations, one 32-byte block. Older databases hold the
// bare 64-hex proof instead; it is still accepted and upgraded to a record.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::pin {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kIterations = 100000;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;

struct Record {
  Bytes salt;
  Bytes key;
  std::uint32_t iterations = 0;
};

// Lower-case hex, two digits per byte.
std::string hex(const Bytes& bytes);
// Non-empty, even-length hex of either case; else none.
std::optional<Bytes> unhex(std::string_view text);

// PBKDF2-HMAC-SHA-256 of the proof's bytes, always 32 bytes; 0 iterations derives as 1.
Bytes stretch(std::string_view proof, const Bytes& salt, std::uint32_t iterations);

// A fresh record for the proof (new random salt each time), at the full cost `kIterations`.
std::string store(std::string_view proof);

// A fresh record at a chosen cost. A record names its own count, so it verifies like any other;
// only tests whose subject is not the stretching itself take a cheaper one (the shared test
// fixture's staff). Whatever the program stores goes through `store`.
std::string store_at_cost(std::string_view proof, std::uint32_t iterations);

// The record a stored text holds, or none when it is not a well-formed record.
std::optional<Record> parse(std::string_view stored);

// The older stored form: exactly 64 hex digits (the proof itself).
bool is_legacy(std::string_view stored);

// Whether the proof opens the stored value; anything malformed simply does not match.
// Keys and legacy proofs are compared in constant time.
bool verify(std::string_view stored, std::string_view proof);

// Rewrites every staff PIN still in the older form as a record of the same proof, in one
// transaction; gives how many were rewritten. Run when the venue database opens, so that no
// bare proof stays on disk until its owner's next sign-in.
db::Result<int> upgrade_legacy_records(SQLite::Database& conn);

}  // namespace corvanto::pin
