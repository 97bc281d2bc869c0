/*
 * Seals a byte string under a passphrase in the age format and opens such files again. A random
 * file key protects the content; the passphrase, stretched by scrypt, only wraps that key, and
 * HKDF turns it into one key for the header's MAC and one for the payload. `encrypt` appends
 * header, MAC, nonce and chunks to one string in that order, and `decrypt` goes through them in
 * the same order, as each step needs what the one before it yielded. The only state kept between
 * calls is the timed work factor.
 */
#include "offsite/age.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace corvanto::offsite::age {

namespace {

using Bytes = std::string;

// Goes in front of the 16 random salt bytes before scrypt sees them, so the salt it works with is
// 28 + 16 = 44 bytes, while the stanza carries only the 16.
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kFileKey = 16;
constexpr std::size_t kTag = 16;
// The random bytes that open the payload. They are the HKDF salt of the payload key, not the
// cipher's nonce, which is 12 bytes and comes from `chunk_nonce`.
constexpr std::size_t kNonce = 16;
constexpr std::size_t kSealedChunk = kChunk + kTag;
// What this program writes at most (age's own fixed factor, about a second on a till), and what
// it derives at most when reading: one step more, so that a file needs at most 512 MiB and a few
// seconds to be opened or refused, whatever its header asks for.
constexpr int kMaxWrittenWorkFactor = 18;
constexpr int kMaxReadWorkFactor = kMaxWrittenWorkFactor + 1;
constexpr std::size_t kColumns = 64;

Error fail(Error::Kind kind, std::string message) { return Error{kind, std::move(message)}; }

// A key or passphrase copy that is wiped when it goes.
struct Secret {
  Bytes bytes;
  explicit Secret(std::size_t n) : bytes(n, '\0') {}
  explicit Secret(std::string_view s) : bytes(s) {}
  ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  // With copying deleted, and no move in its place, the bytes stay in the one buffer the
  // destructor wipes.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes.data()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes.data()); }
  std::size_t size() const { return bytes.size(); }
};

const unsigned char* u8(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// --- Base64 without padding, the only form age accepts ------------------------------------------

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string b64_encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (in.size() - i == 1) {
    const std::uint32_t v = std::uint8_t(in[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (in.size() - i == 2) {
    const std::uint32_t v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// Strict: no padding, no stray characters, and unused low bits zero (the canonical form).
std::optional<std::string> b64_decode(std::string_view in) {
  if (in.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    const auto at = kAlphabet.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // 43 characters hold 258 bits: 32 bytes and 2 bits over. Those 2 must be zero, or several
  // spellings would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// --- Primitives -----------------------------------------------------------------------------------

std::expected<void, Error> scrypt(std::string_view passphrase, std::string_view salt, int log2_n, Secret& out) {
  Secret pass(passphrase);
  std::string full_salt(kScryptLabel);
  full_salt += salt;
  const std::uint64_t n = std::uint64_t{1} << log2_n;
  // OpenSSL refuses to run when the memory it needs passes this limit, and its default is too low
  // for the larger factors. With r = 8 the table takes 128 × 8 × N bytes: 256 MiB for 18, with 16
  // MiB on top for the smaller buffers.
  const std::uint64_t maxmem = 128 * 8 * n + (16u << 20);
  if (EVP_PBE_scrypt(pass.bytes.data(), pass.size(), u8(full_salt), full_salt.size(), n, 8, 1, maxmem, out.data(),
                     out.size()) != 1)
    return std::unexpected(fail(Error::Kind::Encrypt, fmt::format("scrypt with work factor {} failed", log2_n)));
  return {};
}

// Derives as many bytes as `out` holds. `info` separates the uses: the same file key gives one key
// for "header" and an unrelated one for "payload".
std::expected<void, Error> hkdf(std::string_view key, std::string_view salt, std::string_view info, Secret& out) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  if (!kdf) return std::unexpected(fail(Error::Kind::Encrypt, "HKDF is not available"));
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
  char digest[] = "SHA256";
  OSSL_PARAM params[5];
  int n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(key.data()), key.size());
  // An empty salt is HKDF's default (a block of zeros), which OpenSSL gives when none is set.
  if (!salt.empty())
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size());
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  params[n] = OSSL_PARAM_construct_end();
  if (!ctx || EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
    return std::unexpected(fail(Error::Kind::Encrypt, "HKDF failed"));
  return {};
}

Bytes hmac_sha256(const Secret& key, std::string_view message) {
  unsigned char mac[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), u8(message), message.size(), mac, &len);
  return Bytes(reinterpret_cast<char*>(mac), len);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// ChaCha20-Poly1305 with a 12-byte nonce; the tag follows the ciphertext.
std::expected<void, Error> seal(const Secret& key, const std::array<unsigned char, 12>& nonce, std::string_view plain,
                                Bytes& out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // Appends behind what `out` already holds: `encrypt` passes the finished header, and each chunk
  // goes after the one before.
  const std::size_t at = out.size();
  out.resize(at + plain.size() + kTag);
  auto* dst = reinterpret_cast<unsigned char*>(out.data() + at);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()) != 1 ||
      (!plain.empty() && EVP_EncryptUpdate(ctx.get(), dst, &len, u8(plain), static_cast<int>(plain.size())) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), dst + plain.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTag, dst + plain.size()) != 1)
    return std::unexpected(fail(Error::Kind::Encrypt, "ChaCha20-Poly1305 refused to encrypt"));
  return {};
}

// Appends the plaintext to `out`, or returns false and leaves `out` as long as it was.
bool open(const Secret& key, const std::array<unsigned char, 12>& nonce, std::string_view sealed, Bytes& out) {
  if (sealed.size() < kTag) return false;
  const std::size_t n = sealed.size() - kTag;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  const std::size_t at = out.size();
  out.resize(at + n);
  auto* dst = reinterpret_cast<unsigned char*>(out.data() + at);
  std::array<unsigned char, kTag> tag;
  std::memcpy(tag.data(), sealed.data() + n, kTag);
  // The tag is set before the final call, because that call is where it is compared; until then
  // the bytes written to `dst` are unverified.
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()) == 1 &&
                  (n == 0 || EVP_DecryptUpdate(ctx.get(), dst, &len, u8(sealed), static_cast<int>(n)) == 1) &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTag, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), dst + n, &len) == 1;
  if (!ok) out.resize(at);
  return ok;
}

// The payload nonce of chunk `counter`: an 11-byte big-endian counter and the last-chunk flag.
std::array<unsigned char, 12> chunk_nonce(std::uint64_t counter, bool last) {
  // The 64-bit counter fills bytes 10 down to 3, and bytes 0 to 2 stay zero. Chunk 256 as the last
  // one has byte 9 = 1, byte 10 = 0 and byte 11 = 1.
  std::array<unsigned char, 12> nonce{};
  for (int i = 10; i >= 3; --i, counter >>= 8) nonce[i] = static_cast<unsigned char>(counter & 0xff);
  nonce[11] = last ? 1 : 0;
  return nonce;
}

std::expected<Bytes, Error> random_bytes(std::size_t n) {
  Bytes out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return std::unexpected(fail(Error::Kind::Encrypt, "no random bytes"));
  return out;
}

int timed_work_factor() {
  Secret key(32);
  const auto start = std::chrono::steady_clock::now();
  (void)scrypt("", std::string(16, '\0'), 10, key);
  const auto took = std::chrono::steady_clock::now() - start;
  // Each step up doubles the cost: climb while the estimate stays under a second.
  auto estimate = std::max(took, std::chrono::steady_clock::duration(std::chrono::microseconds(1)));
  int log2_n = 10;
  // If the run at 10 took 5 ms, seven doublings reach 640 ms at 17, and the next would pass a
  // second. If it took 2 ms, eight reach 512 ms at 18, where the cap stops the climb.
  while (log2_n < kMaxWrittenWorkFactor && estimate * 2 <= std::chrono::seconds(1)) {
    estimate *= 2;
    ++log2_n;
  }
  return log2_n;
}

// --- Header ---------------------------------------------------------------------------------------

struct Header {
  std::string salt;
  int log2_n = 0;
  // Empty until a scrypt stanza was read, then 32 bytes; that is how the parser notices a file for
  // another recipient type.
  std::string body;
  std::string mac;
  std::size_t mac_input_end = 0;  // the header up to and including "---"
  std::size_t payload_start = 0;
};

// Reads the header line by line without any key, so what it returns is checked for form only,
// until `decrypt` has compared the MAC.
std::expected<Header, Error> parse_header(std::string_view file) {
  auto bad = [](std::string why) { return std::unexpected(fail(Error::Kind::Header, "malformed header: " + why)); };
  std::size_t at = 0;
  auto line = [&]() -> std::optional<std::string_view> {
    const auto end = file.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view l = file.substr(at, end - at);
    at = end + 1;
    return l;
  };
  auto first = line();
  if (!first || *first != kVersionLine) return bad("unknown format");
  Header h;
  int stanzas = 0;
  for (;;) {
    const std::size_t line_start = at;
    auto l = line();
    if (!l) return bad("the header does not end");
    if (l->starts_with("---")) {
      if (!l->starts_with("--- ")) return bad("the MAC line has no MAC");
      auto mac = b64_decode(l->substr(4));
      if (!mac || mac->size() != 32) return bad("the MAC is not 32 bytes of Base64");
      h.mac = *mac;
      // Covers the three dashes but not the space and the MAC after them, since a MAC cannot cover
      // itself. `encrypt` computes it at the same point.
      h.mac_input_end = line_start + 3;
      h.payload_start = at;
      break;
    }
    if (!l->starts_with("-> ")) return bad("a line is neither a stanza nor the MAC");
    std::vector<std::string_view> args;
    for (std::string_view rest = l->substr(3);;) {
      const auto sp = rest.find(' ');
      args.push_back(rest.substr(0, sp));
      if (sp == std::string_view::npos) break;
      rest.remove_prefix(sp + 1);
    }
    for (auto a : args)
      if (a.empty()) return bad("an empty stanza argument");
    std::string body;
    // 64 characters decode to exactly 48 bytes, so each line can be decoded by itself. A body of
    // 48 bytes fills one line and needs an empty one after it to end.
    for (;;) {
      auto b = line();
      if (!b) return bad("a stanza body does not end");
      if (b->size() > kColumns) return bad("a stanza body line is too long");
      auto part = b64_decode(*b);
      if (!part) return bad("a stanza body is not Base64");
      body += *part;
      if (b->size() < kColumns) break;
    }
    ++stanzas;
    if (args[0] != "scrypt") continue;
    if (args.size() != 3) return bad("the scrypt stanza takes a salt and a work factor");
    auto salt = b64_decode(args[1]);
    if (!salt || salt->size() != 16) return bad("the scrypt salt is not 16 bytes");
    const std::string_view wf = args[2];
    // One or two digits without a leading zero: "18" passes, "08" and "018" do not. It keeps
    // `atoi` within 1 to 99.
    if (wf.empty() || wf.size() > 2 || wf[0] == '0' || wf.find_first_not_of("0123456789") != std::string_view::npos)
      return bad("the scrypt work factor is not a number");
    h.log2_n = std::atoi(std::string(wf).c_str());
    if (body.size() != 32) return bad("the scrypt stanza body is not 32 bytes");
    h.salt = *salt;
    h.body = body;
  }
  if (h.body.empty())
    return std::unexpected(fail(Error::Kind::Header, "no identity matched any of the recipients: not a passphrase file"));
  if (stanzas != 1) return bad("a scrypt stanza must be the only one");
  return h;
}

}  // namespace

bool looks_like_age(std::string_view data) { return data.starts_with(kVersionLine); }

// The variable is read on each call, and text that is no number or lies outside 10 to 18 falls
// through to the timing. The static runs that once, even with several threads calling.
int work_factor() {
  if (const char* fixed = std::getenv("CORVANTO_SCRYPT_WORK_FACTOR")) {
    const int n = std::atoi(fixed);
    if (n >= 10 && n <= kMaxWrittenWorkFactor) return n;
  }
  static const int timed = timed_work_factor();
  return timed;
}

std::expected<std::string, Error> encrypt(std::string_view plain, std::string_view passphrase,
                                          std::optional<int> log2_n) {
  const int wf = log2_n.value_or(work_factor());
  Secret file_key(kFileKey);
  auto key_bytes = random_bytes(kFileKey);
  if (!key_bytes) return std::unexpected(key_bytes.error());
  file_key.bytes.assign(*key_bytes);
  // `random_bytes` returns an ordinary string, so that copy of the key is wiped by hand once
  // `file_key` holds it.
  OPENSSL_cleanse(key_bytes->data(), key_bytes->size());
  auto salt = random_bytes(16);
  if (!salt) return std::unexpected(salt.error());

  Secret wrap_key(32);
  if (auto d = scrypt(passphrase, *salt, wf, wrap_key); !d) return std::unexpected(d.error());
  Bytes wrapped;
  // A fixed all-zero nonce is enough here because the wrap key encrypts just this one message: the
  // salt it comes from is new for each file.
  if (auto s = seal(wrap_key, {}, file_key.bytes, wrapped); !s) return std::unexpected(s.error());

  std::string out(kVersionLine);
  out += fmt::format("\n-> scrypt {} {}\n", b64_encode(*salt), wf);
  out += b64_encode(wrapped);  // 43 characters: one short line ends the body
  out += "\n---";
  Secret mac_key(32);
  if (auto d = hkdf(file_key.bytes, "", "header", mac_key); !d) return std::unexpected(d.error());
  // The right side is computed before anything is appended, so the MAC covers `out` from the
  // version line to "---". Adding the space first would change the MAC, and `decrypt` would refuse
  // the file.
  out += " " + b64_encode(hmac_sha256(mac_key, out)) + "\n";

  auto nonce = random_bytes(kNonce);
  if (!nonce) return std::unexpected(nonce.error());
  out += *nonce;
  Secret payload_key(32);
  if (auto d = hkdf(file_key.bytes, *nonce, "payload", payload_key); !d) return std::unexpected(d.error());
  out.reserve(out.size() + plain.size() + (plain.size() / kChunk + 1) * kTag);
  std::uint64_t counter = 0;
  std::size_t at = 0;
  // Runs at least once: an empty `plain` becomes one chunk of 16 bytes, as a payload without a
  // chunk is refused on reading.
  do {
    const std::size_t n = std::min(kChunk, plain.size() - at);
    // 70000 bytes make a chunk of 65536 and a last one of 4464. Exactly 65536 bytes make a single
    // chunk that is full and last, with no empty one after it.
    const bool last = at + n == plain.size();
    if (auto s = seal(payload_key, chunk_nonce(counter++, last), plain.substr(at, n), out); !s)
      return std::unexpected(s.error());
    at += n;
  } while (at < plain.size());
  return out;
}

std::expected<std::string, Error> decrypt(std::string_view file, std::string_view passphrase) {
  auto header = parse_header(file);
  if (!header) return std::unexpected(header.error());
  // Has to come before `scrypt`, which shifts a 64-bit 1 by this number: the parser lets values up
  // to 99 through.
  if (header->log2_n > kMaxReadWorkFactor)
    return std::unexpected(fail(Error::Kind::Header, fmt::format("scrypt work factor too large: {}", header->log2_n)));

  Secret wrap_key(32);
  if (auto d = scrypt(passphrase, header->salt, header->log2_n, wrap_key); !d) return std::unexpected(d.error());
  Bytes key_bytes;
  // A wrong passphrase and a damaged salt or body look the same here: the tag does not match.
  if (!open(wrap_key, {}, header->body, key_bytes))
    return std::unexpected(fail(Error::Kind::Key, "incorrect passphrase"));
  Secret file_key(key_bytes);
  OPENSSL_cleanse(key_bytes.data(), key_bytes.size());
  if (file_key.size() != kFileKey) return std::unexpected(fail(Error::Kind::Key, "incorrect passphrase"));

  Secret mac_key(32);
  if (auto d = hkdf(file_key.bytes, "", "header", mac_key); !d) return std::unexpected(d.error());
  const Bytes mac = hmac_sha256(mac_key, file.substr(0, header->mac_input_end));
  if (CRYPTO_memcmp(mac.data(), header->mac.data(), mac.size()) != 0)
    return std::unexpected(fail(Error::Kind::Key, "bad header MAC"));

  std::string_view payload = file.substr(header->payload_start);
  if (payload.size() < kNonce) return std::unexpected(fail(Error::Kind::Payload, "the payload nonce is cut short"));
  Secret payload_key(32);
  if (auto d = hkdf(file_key.bytes, payload.substr(0, kNonce), "payload", payload_key); !d)
    return std::unexpected(d.error());
  payload.remove_prefix(kNonce);
  if (payload.empty()) return std::unexpected(fail(Error::Kind::Payload, "the payload is cut short: no chunk"));

  std::string plain;
  plain.reserve(payload.size());
  std::uint64_t counter = 0;
  while (!payload.empty()) {
    const std::size_t n = std::min(kSealedChunk, payload.size());
    // Being last is read off the position and has to match the flag the chunk was sealed with. Cut
    // at a chunk boundary, a file ends in a chunk sealed with flag 0, which then fails to open
    // with flag 1.
    const bool last = n == payload.size();
    if (!open(payload_key, chunk_nonce(counter, last), payload.substr(0, n), plain))
      return std::unexpected(fail(Error::Kind::Payload,
                                  last ? fmt::format("chunk {} does not open: the file is damaged or cut short", counter)
                                       : fmt::format("chunk {} does not open: the file is damaged", counter)));
    // `encrypt` marks a full chunk as last instead of adding an empty one, so only an empty
    // plaintext has a chunk of a bare tag, and that is chunk 0.
    if (last && n == kTag && counter > 0)
      return std::unexpected(fail(Error::Kind::Payload, "an empty last chunk after a full one"));
    payload.remove_prefix(n);
    ++counter;
  }
  return plain;
}

}  // namespace corvanto::offsite::age
