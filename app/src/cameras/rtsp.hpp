#pragma once
// The RTSP probe: one OPTIONS or DESCRIBE to a camera over plain TCP, one challenge answered, and
// every failure one sentence for the user. The password comes from the camera's stored credential.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cameras/login.hpp"
#include "records/codec.hpp"
#include "records/reference.hpp"

namespace corvanto::rtsp {

inline constexpr std::uint32_t kDefaultTimeoutMs = 6000;
inline constexpr std::uint32_t kLongestTimeoutMs = 20000;
inline constexpr std::size_t kLongestHeaders = 65536;
inline constexpr std::size_t kLongestBody = 262144;

struct RtspRequest {
  std::string url;
  std::string method;
  cameras::CameraLogin login;
  std::optional<std::uint32_t> timeout_ms;
};
constexpr auto describe(records::Tag<RtspRequest>) {
  using namespace records;
  using D = RtspRequest;
  return record<D>("RtspRequest", skip_unknown, field("url", &D::url), field("method", &D::method),
                   flat(&D::login), field("timeoutMs", &D::timeout_ms));
}

struct RtspResponse {
  std::uint16_t status = 0;
  std::string reason;
  std::vector<records::ConfigPair> headers;  // [name, value] in the order received
  std::string body;
  bool authenticated = false;
};
constexpr auto describe(records::Tag<RtspResponse>) {
  using namespace records;
  using D = RtspResponse;
  return record<D>("RtspResponse", skip_unknown, field("status", &D::status), field("reason", &D::reason),
                   field("headers", &D::headers), field("body", &D::body),
                   field("authenticated", &D::authenticated));
}

struct Target {
  std::string host;  // as written, an IPv6 literal in its brackets
  std::uint16_t port = 554;
  std::string request_address;
};

std::expected<Target, std::string> parse_target(std::string_view url);
std::expected<std::uint16_t, std::string> parse_port(std::string_view text);
// The whole probe; `password` is the stored credential the command read.
std::expected<RtspResponse, std::string> request(const RtspRequest& call, const std::string& password);

}  // namespace corvanto::rtsp
