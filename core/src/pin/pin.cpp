/*
 * Turns PIN proofs into stored records and checks proofs against them. The storing side draws a
 * salt, runs stretch and writes the text that parse reads back; verify repeats stretch with the
 * salt and count found in the record and compares the keys, so records of different cost work side
 * by side. Bare proofs from older databases are matched directly until upgrade_legacy_records
 * rewrites them. Malformed stored text gives none or false, whereas a failing crypto library or
 * random generator ends the process.
 */
#include "pin/pin.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "db/transaction.hpp"
#include "util/log.hpp"

namespace corvanto::pin {
namespace {

auto log() { return util::logger("corvanto_pos_core::pin"); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One decimal unsigned 32-bit number, an optional single leading "+", nothing else.
std::optional<std::uint32_t> parse_iterations(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A count too large for 32 bits, such as 4294967296, is reported by from_chars as out of range
  // and refused, not wrapped.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string hex(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::optional<Bytes> unhex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

Bytes stretch(std::string_view proof, const Bytes& salt, std::uint32_t iterations) {
  // The EVP_KDF interface takes the count as 64 bits (PKCS5_PBKDF2_HMAC's int would overflow
  // above 2^31) and, with the SP 800-132 lower bounds switched off, any salt and count of 1.
  static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
  Bytes key(kKeyBytes);
  // A record written with count 0 keeps the 0 in its text; storing and verifying both derive it as
  // 1, so they still agree.
  std::uint64_t iter = iterations == 0 ? 1 : iterations;
  int pkcs5_mode = 1;  // "pkcs5" mode 1 switches the lower bounds off
  // An empty vector or view may have a null data pointer, so the parameters point here instead,
  // with a size of 0.
  static const char empty = 0;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                        const_cast<char*>(proof.empty() ? &empty : proof.data()),
                                        proof.size()),
      OSSL_PARAM_construct_octet_string(
          OSSL_KDF_PARAM_SALT,
          const_cast<std::uint8_t*>(salt.empty() ? reinterpret_cast<const std::uint8_t*>(&empty)
                                                 : salt.data()),
          salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5_mode),
      OSSL_PARAM_construct_end(),
  };
  // The algorithm is fetched once and kept for the life of the process; the context is made anew
  // for each call. A null context skips the derivation, and freeing null does nothing.
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  bool ok = ctx && EVP_KDF_derive(ctx, key.data(), key.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  if (!ok) {
    // Only a broken crypto library gets here; a made-up key would lock everyone out silently
    // or, worse, let a fixed key through.
    log()->critical("PBKDF2-HMAC-SHA-256 is not available from OpenSSL");
    std::abort();
  }
  return key;
}

std::string store(std::string_view proof) { return store_at_cost(proof, kIterations); }

std::string store_at_cost(std::string_view proof, std::uint32_t iterations) {
  Bytes salt(kSaltBytes);
  // Going on after a failure would store the zero-filled buffer as the salt, the same for each
  // PIN.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    log()->critical("the system random generator gave no bytes for a PIN salt");
    std::abort();
  }
  // The count written must be the one passed to stretch, since verify has nothing else to go by.
  // At the default cost the text is 111 characters: 7 for "pbkdf2$", 7 for "100000$", 32 of salt,
  // a "$" and 64 of key.
  return fmt::format("pbkdf2${}${}${}", iterations, hex(salt), hex(stretch(proof, salt, iterations)));
}

std::optional<Record> parse(std::string_view stored) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    std::size_t dollar = stored.find('$', start);
    // With no further "$" the length is npos, which takes the rest of the text. Empty fields are
    // kept, so a trailing "$" makes a fifth field and the text is refused below.
    fields.push_back(stored.substr(start, dollar == std::string_view::npos ? dollar : dollar - start));
    if (dollar == std::string_view::npos) break;
    start = dollar + 1;
  }
  if (fields.size() != 4 || fields[0] != "pbkdf2") return std::nullopt;
  auto iterations = parse_iterations(fields[1]);
  auto salt = unhex(fields[2]);
  auto key = unhex(fields[3]);
  if (!iterations || !salt || !key) return std::nullopt;
  return Record{std::move(*salt), std::move(*key), *iterations};
}

bool is_legacy(std::string_view stored) {
  if (stored.size() != 64) return false;
  for (char c : stored)
    if (hex_digit(c) < 0) return false;
  return true;
}

bool verify(std::string_view stored, std::string_view proof) {
  if (auto record = parse(stored)) {
    Bytes derived = stretch(proof, record->salt, record->iterations);
    // parse accepts a key of any non-zero length, so the sizes must agree before the comparison
    // reads derived.size() bytes from both.
    if (derived.size() != record->key.size()) return false;
    return CRYPTO_memcmp(derived.data(), record->key.data(), derived.size()) == 0;
  }
  // Text that parsed as a record has already returned above. The older form is compared byte for
  // byte, so hex that differs in letter case does not match, and the size check keeps the
  // comparison inside the proof.
  if (is_legacy(stored))
    return proof.size() == stored.size() &&
           CRYPTO_memcmp(proof.data(), stored.data(), stored.size()) == 0;
  return false;
}

db::Result<int> upgrade_legacy_records(SQLite::Database& conn) {
  auto upgraded = db::in_transaction(conn, [&] {
    // The rows are gathered before the first update, so the table is not changed while the select
    // is still stepping through it.
    std::vector<std::pair<std::string, std::string>> legacy;
    SQLite::Statement select(conn, "SELECT id, pin_hash FROM staff WHERE pin_hash IS NOT NULL");
    while (select.executeStep()) {
      std::string stored = select.getColumn(1).getString();
      if (!parse(stored) && is_legacy(stored)) legacy.emplace_back(select.getColumn(0).getString(), stored);
    }
    SQLite::Statement update(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
    for (const auto& [id, proof] : legacy) {
      // The older form is the proof itself, so a record of it opens for exactly the same proof.
      update.bind(1, id);
      // Each row costs a full derivation while the transaction is open, so the time it is held
      // grows with the number of older PINs. A second run finds none left and gives 0.
      update.bind(2, store(proof));
      update.exec();
      // The statement must be reset before it can take the next row's values.
      update.reset();
    }
    return static_cast<int>(legacy.size());
  });
  if (upgraded && *upgraded > 0) log()->info("upgraded {} stored PIN(s) from the older form", *upgraded);
  return upgraded;
}

}  // namespace corvanto::pin
