#pragma once
// One HTTP or HTTPS request to a camera or a camera console on the venue network, for the camera
// screens: one Basic or Digest challenge answered, every exchange bounded in time, the body in
// size, and every transport failure one sentence for the user. The password never comes from the
// page: the command reads it from the secret store by the camera's id.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cameras/login.hpp"
#include "records/codec.hpp"
#include "outbound/rows.hpp"
#include "records/reference.hpp"
#include "util/this_machine.hpp"

namespace corvanto::cameras {

inline constexpr std::uint32_t kDefaultTimeoutMs = 8000;
inline constexpr std::uint32_t kLongestTimeoutMs = 30000;
inline constexpr std::uint64_t kLargestBody = app::outbound::rows::kCameraConsole.largest;

// A request header as the page lists it: [name, value].
using HeaderPair = records::ConfigPair;

struct CameraHttpRequest {
  std::string url;
  std::string method;
  std::vector<HeaderPair> headers;
  std::optional<std::string> body;
  bool insecure_tls = false;
  std::optional<std::uint32_t> timeout_ms;
  // The named camera's stored credential answers the challenge.
  CameraLogin login;
  // With it, the stored credential is sent as this header's value (a console's API key) rather
  // than as the password of the login's user name.
  std::optional<std::string> secret_header;
};
constexpr auto describe(records::Tag<CameraHttpRequest>) {
  using namespace records;
  using D = CameraHttpRequest;
  return record<D>("CameraHttpRequest", skip_unknown, field("url", &D::url), field("method", &D::method),
                   field("headers", &D::headers), field("body", &D::body),
                   field("insecureTls", &D::insecure_tls), field("timeoutMs", &D::timeout_ms),
                   flat(&D::login), field("secretHeader", &D::secret_header));
}

struct CameraHttpResponse {
  std::uint16_t status = 0;
  std::optional<std::string> content_type;
  std::string body_base64;
};
constexpr auto describe(records::Tag<CameraHttpResponse>) {
  using namespace records;
  using D = CameraHttpResponse;
  return record<D>("CameraHttpResponse", skip_unknown, field("status", &D::status),
                   field("contentType", &D::content_type), field("bodyBase64", &D::body_base64));
}

inline constexpr std::string_view kNoCredential = "no credential is stored for this camera";
inline constexpr std::string_view kThisMachine =
    "that address is this machine \u2014 a camera is reached on the network";

// The secret store's key of a camera's credential.
std::string credential_key(std::string_view camera_id);

// The whole request; `secret` is the stored credential the command read for `secret_of`.
std::expected<CameraHttpResponse, std::string> request(const CameraHttpRequest& call,
                                                       const std::optional<std::string>& secret);

// The time-out of each exchange: 8000 ms unless given, never above 30000 ms, no lower bound.
std::uint32_t effective_timeout(std::optional<std::uint32_t> asked_ms);

// The Digest uri of an address: its path (at least "/") and any query.
std::string request_target(std::string_view url);

// Whether connecting to an address would reach this machine rather than the network (the check
// the e-mail relay makes too).
using util::is_this_machine;

}  // namespace corvanto::cameras
