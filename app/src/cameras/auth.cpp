#include "cameras/auth.hpp"

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

#include "images/images.hpp"
#include "util/digest.hpp"
#include "util/utf8.hpp"

namespace corvanto::camera_auth {
namespace utf8 = util::utf8;
namespace {

std::atomic<std::uint64_t> nonce_counter{0};

// Skips leading Unicode white space, as the scheme word may follow blanks.
std::string_view skip_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = utf8::decode(text, 0);
    if (!decoded.ok() || !utf8::is_white_space(decoded.code_point)) break;
    text.remove_prefix(decoded.length);
  }
  return text;
}

bool starts_nocase(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && utf8::ascii_lower(text.substr(0, word.size())) == word;
}

DigestChallenge parse_digest(std::string_view params) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string key, value;
  bool in_value = false, in_quotes = false, escape = false;
  const auto record = [&] {
    const std::string_view k = utf8::trim(key);
    if (!k.empty()) pairs.emplace_back(std::string(k), std::string(utf8::trim(value)));
    key.clear();
    value.clear();
    in_value = in_quotes = escape = false;
  };
  for (const char c : params) {
    if (escape) {
      value.push_back(c);
      escape = false;
    } else if (c == '\\' && in_quotes) {
      escape = true;
    } else if (c == '"' && in_value) {
      in_quotes = !in_quotes;
    } else if (c == ',' && !in_quotes) {
      record();
    } else if (c == '=' && !in_value) {
      in_value = true;
    } else {
      (in_value ? value : key).push_back(c);
    }
  }
  record();
  DigestChallenge digest;
  for (auto& [k, v] : pairs) {
    const std::string name = utf8::ascii_lower(k);
    if (name == "realm") digest.realm = v;
    else if (name == "nonce") digest.nonce = v;
    else if (name == "opaque") digest.opaque = v;
    else if (name == "algorithm") digest.algorithm = v;
    else if (name == "qop") digest.qop = v;
  }
  return digest;
}

bool offers_auth(const std::optional<std::string>& qop) {
  if (!qop) return false;
  std::string_view rest = *qop;
  while (true) {
    const std::size_t comma = rest.find(',');
    if (utf8::ascii_lower(utf8::trim(rest.substr(0, comma))) == "auth") return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<Challenge> parse_challenge(const std::vector<std::string>& values) {
  bool basic = false;
  for (const std::string& raw : values) {
    const std::string_view text = skip_white_space(raw);
    if (starts_nocase(text, "digest")) return Challenge{parse_digest(text.substr(6))};
    if (starts_nocase(text, "basic")) basic = true;
  }
  if (basic) return Challenge{BasicChallenge{}};
  return std::nullopt;
}

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return util::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string client_nonce() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint64_t clock = nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
  const std::uint64_t count = nonce_counter.fetch_add(1);
  return md5_hex(std::to_string(clock) + ":" + std::to_string(count)).substr(0, 16);
}

std::string authorization(const Challenge& challenge, std::string_view username,
                          std::string_view password, std::string_view method, std::string_view uri) {
  if (std::holds_alternative<BasicChallenge>(challenge)) {
    const std::string pair = std::string(username) + ":" + std::string(password);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pair.data());
    return "Basic " + images::to_base64(std::span(bytes, pair.size()));
  }
  const auto& digest = std::get<DigestChallenge>(challenge);
  const std::string user(username);
  const std::string ha1 = md5_hex(user + ":" + digest.realm + ":" + std::string(password));
  const std::string ha2 = md5_hex(std::string(method) + ":" + std::string(uri));
  std::string value = "Digest username=\"" + user + "\", realm=\"" + digest.realm + "\", nonce=\"" +
                      digest.nonce + "\", uri=\"" + std::string(uri) + "\"";
  std::string response;
  if (offers_auth(digest.qop)) {
    // One request per challenge, so the count never moves past one.
    const std::string cnonce = client_nonce();
    response = md5_hex(ha1 + ":" + digest.nonce + ":00000001:" + cnonce + ":auth:" + ha2);
    value += ", qop=auth, nc=00000001, cnonce=\"" + cnonce + "\"";
  } else {
    response = md5_hex(ha1 + ":" + digest.nonce + ":" + ha2);
  }
  value += ", response=\"" + response + "\"";
  if (digest.opaque) value += ", opaque=\"" + *digest.opaque + "\"";
  if (digest.algorithm) value += ", algorithm=" + *digest.algorithm;
  return value;
}

}  // namespace corvanto::camera_auth
