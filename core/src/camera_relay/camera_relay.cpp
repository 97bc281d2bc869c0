/*
 * Turns a configured restreamer address and a stream name or source URL into what a relay needs to
 * connect upstream. `restreamer` splits the address once into a TLS flag, decoded credentials and
 * a bare host with path; the `Restreamer` methods then build the HTTP base, the authorization
 * header and the WebSocket URL from those parts. Each stream passes `stream_allowed` before it
 * enters a query. Nothing here opens a connection, and refusals come back as `RelayError` values.
 */
#include "camera_relay/camera_relay.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "images/images.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::camera_relay {
namespace utf8 = util::utf8;
namespace {

// Only `text` is lowered, so `prefix` must already be lower case or it can never match.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && utf8::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hexadecimal digits after it stays itself, so no user info fails to decode.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text: "%41" decodes to "A", while a final "%4" is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Decoded bytes may form no valid UTF-8, so the repair runs on the whole result, after sequences
  // split over several escapes are joined.
  return utf8::lossy(bytes);
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Unsigned, because a negative `char` would shift to a negative index into `digits`; the byte
    // 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0xF]);
    }
  }
  return out;
}

std::string RelayError::message() const {
  switch (kind) {
    case Kind::BadScheme: return "the restreamer address must be http:// or https://";
    case Kind::BadAddress: return "the restreamer address is not a valid URL";
    case Kind::RefusedSource:
      return "a stream must be named, or be an rtsp://, rtsps:// or http(s):// address";
    case Kind::LoopbackPort: return "could not open a loopback port: " + system_error;
    case Kind::TooMany: return "too many live views are open on this device";
  }
  return {};
}

std::expected<Restreamer, RelayError> restreamer(std::string_view base_url) {
  std::string_view text = utf8::trim(base_url);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return std::unexpected(RelayError{RelayError::Kind::BadScheme, {}});
  Restreamer parsed;
  if (starts_with_ascii_nocase(text, "https://")) {
    parsed.tls = true;
    text.remove_prefix(8);
  } else if (starts_with_ascii_nocase(text, "http://")) {
    text.remove_prefix(7);
  } else {
    return std::unexpected(RelayError{RelayError::Kind::BadScheme, {}});
  }
  const std::size_t slash = text.find('/');
  std::string_view host_part = text.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
  // Paths and a query are appended to the address later; a "?" or "#" already in it would swallow
  // them.
  if (path.find_first_of("?#") != std::string_view::npos ||
      host_part.find_first_of("?#") != std::string_view::npos)
    return std::unexpected(RelayError{RelayError::Kind::BadAddress, {}});
  // The last "@" divides, so a password may hold a raw one: "u:p@ss@cam:1984" gives credentials
  // "u:p@ss" and host "cam:1984". A raw "/" must be escaped, since the host part ends at the first
  // one.
  if (const std::size_t at = host_part.rfind('@'); at != std::string_view::npos) {
    parsed.credentials = percent_decode(host_part.substr(0, at));
    host_part.remove_prefix(at + 1);
  }
  if (host_part.empty()) return std::unexpected(RelayError{RelayError::Kind::BadAddress, {}});
  parsed.address = std::string(host_part) + std::string(path);
  return parsed;
}

std::string Restreamer::http_base() const { return (tls ? "https://" : "http://") + address; }

std::optional<std::string> Restreamer::authorization() const {
  if (!credentials) return std::nullopt;
  return basic_header(*credentials);
}

std::expected<std::string, RelayError> Restreamer::src_query(std::string_view stream) const {
  if (!stream_allowed(stream)) return std::unexpected(RelayError{RelayError::Kind::RefusedSource, {}});
  // The check reads the trimmed text; the query carries it as given.
  return "src=" + percent_encode(stream);
}

std::expected<Upstream, RelayError> Restreamer::media_socket(std::string_view stream) const {
  const std::string query = TRY(src_query(stream));
  return Upstream{(tls ? "wss://" : "ws://") + address + "/api/ws?" + query, credentials};
}

std::expected<Upstream, RelayError> upstream_for(std::string_view base_url, std::string_view stream) {
  const Restreamer parsed = TRY(restreamer(base_url));
  return parsed.media_socket(stream);
}

std::string basic_header(std::string_view credentials) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(credentials.data());
  return "Basic " + images::to_base64(std::span(bytes, credentials.size()));
}

// Compares the scheme alone, in any letter case; what follows it is not examined.
bool source_allowed(std::string_view source) {
  const std::string_view text = utf8::trim(source);
  if (text.empty()) return false;
  static constexpr std::array<std::string_view, 5> schemes = {"rtsp://", "rtsps://", "rtspx://",
                                                              "http://", "https://"};
  for (const std::string_view scheme : schemes)
    if (starts_with_ascii_nocase(text, scheme)) return true;
  return false;
}

bool stream_allowed(std::string_view text) {
  const std::string_view trimmed = utf8::trim(text);
  if (trimmed.empty()) return false;
  // Without a colon the text can carry no scheme and counts as a name. Any colon makes it a source
  // that must match the list, so "front_door" passes and "exec:cmd" or "cam:1" is refused.
  if (trimmed.find(':') == std::string_view::npos) return true;
  return source_allowed(trimmed);
}

}  // namespace corvanto::camera_relay
