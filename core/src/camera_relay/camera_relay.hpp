#pragma once
// The restreamer's address and the sources handed to it. Every call that reaches the restreamer
// (its HTTP interface, WebRTC offers, the media socket) reads the base URL through `restreamer`,
// and every stream name or camera source passes `src_query` first. Pure functions, no I/O.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::camera_relay {

struct RelayError {
  enum class Kind { BadScheme, BadAddress, RefusedSource, LoopbackPort, TooMany };
  Kind kind;
  std::string system_error;  // LoopbackPort only
  std::string message() const;
  bool operator==(const RelayError&) const = default;
};

// Where a media relay connects for one stream.
struct Upstream {
  std::string url;
  std::optional<std::string> credentials;
};

// A parsed restreamer base URL. Credentials never appear in a URL built from it: they travel
// only in the Authorization header.
struct Restreamer {
  std::string address;  // host[:port][/base], no scheme, no user info, no trailing "/"
  std::optional<std::string> credentials;
  bool tls = false;

  std::string http_base() const;
  std::optional<std::string> authorization() const;
  // "src=" and the percent-encoded text, with no leading "?".
  std::expected<std::string, RelayError> src_query(std::string_view stream) const;
  std::expected<Upstream, RelayError> media_socket(std::string_view stream) const;
};

std::expected<Restreamer, RelayError> restreamer(std::string_view base_url);
std::expected<Upstream, RelayError> upstream_for(std::string_view base_url, std::string_view stream);
std::string basic_header(std::string_view credentials);
// Every byte but the unreserved ones as %XX, upper-case.
std::string percent_encode(std::string_view text);
// Whether a camera source has a scheme the restreamer may be asked to pull.
bool source_allowed(std::string_view source);
// A stream name (no ":") or an allowed source.
bool stream_allowed(std::string_view text);

}  // namespace corvanto::camera_relay
