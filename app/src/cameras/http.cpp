#include "cameras/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "cameras/auth.hpp"
#include "images/images.hpp"
#include "outbound/client.hpp"
#include "outbound/rows.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::cameras {
namespace outbound = app::outbound;
namespace utf8 = util::utf8;
namespace {

constexpr std::string_view kTimedOut = "timed out \u2014 the console did not answer";

bool printable_ascii(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

// An HTTP token (RFC 9110 tchar); any token is a method, standard or not.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b)) continue;
    if (std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0') continue;
    return false;
  }
  return true;
}

std::string too_large(std::uint64_t bytes) {
  return "response is " + std::to_string(bytes) + " bytes \u2014 too large to read here";
}

// The cause suffix of a failed connection, from the transport's own words.
std::string source_chain_summary(std::string_view causes) {
  const std::string text = utf8::ascii_lower(causes);
  if (text.find("certificate") != std::string::npos || text.find("tls") != std::string::npos ||
      text.find("ssl") != std::string::npos || text.find("self-signed") != std::string::npos ||
      text.find("self signed") != std::string::npos)
    return " \u2014 the console's certificate was rejected (it is self-signed; tick \"accept self-signed "
           "certificate\")";
  if (text.find("refused") != std::string::npos) return " \u2014 connection refused";
  return {};
}

std::string describe(const outbound::Failure& f) {
  switch (f.fault) {
    case outbound::Fault::Timeout:
    case outbound::Fault::Silence: return std::string(kTimedOut);
    case outbound::Fault::OutOfReach: return std::string(kThisMachine);
    case outbound::Fault::TooLarge: return too_large(f.size);
    case outbound::Fault::Redirect: return "request failed: too many redirects";
    case outbound::Fault::Refused: return f.detail;
    case outbound::Fault::Resolve:
    case outbound::Fault::Connect:
    case outbound::Fault::Tls:
      // libcurl's own words may leave out the system's ("Couldn't connect to server"): both are causes.
      return "could not connect" + source_chain_summary(f.detail + " " + f.os_error);
    default: return "request failed: " + f.words;
  }
}

struct Target {
  std::string scheme;
  std::string host;  // as the URL writes it, IPv6 in brackets
  std::string port;
};

std::expected<Target, std::string> target_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME))
    return std::unexpected("request failed: " + std::string(curl_url_strerror(code)));
  const auto part = [&](CURLUPart which, unsigned flags) -> std::string {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
  };
  Target t{utf8::ascii_lower(part(CURLUPART_SCHEME, 0)), part(CURLUPART_HOST, 0),
           part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (t.scheme != "http" && t.scheme != "https")
    return std::unexpected("request failed: the address must be http:// or https://");
  return t;
}

struct Exchange {
  std::string method;
  std::string url;
  const std::vector<HeaderPair>* headers;
  std::vector<HeaderPair> extra;  // the back end's own: the stored key, the challenge's answer
  std::optional<std::string> body;
  bool insecure_tls;
  long timeout_ms;
};

using Answer = outbound::Reply;

// One attempt, following redirects as a browser would, each hop checked on its own. The back
// end's own headers go with the first request only: a redirect, to whatever port or scheme,
// never carries the console's secret.
std::expected<Answer, std::string> send_attempt(const Exchange& x) {
  TRY(target_of(x.url));
  outbound::Policy row = outbound::rows::kCameraConsole;
  if (x.insecure_tls) row.trust = outbound::Trust::AnyCertificate;
  outbound::Request request;
  request.method = x.method;
  request.url = x.url;
  request.body = x.body;
  request.total = std::chrono::milliseconds(x.timeout_ms);
  const auto add_header = [&](const HeaderPair& h) -> std::expected<void, std::string> {
    if (!is_token(h.key)) return std::unexpected("request failed: invalid header name \"" + h.key + "\"");
    if (h.value.find_first_of("\r\n") != std::string::npos || h.value.find('\0') != std::string::npos)
      return std::unexpected("request failed: invalid value of the header " + h.key);
    request.headers.emplace_back(h.key, h.value);
    return {};
  };
  for (const auto& h : *x.headers) TRY(add_header(h));
  for (const auto& h : x.extra) {
    TRY(add_header(h));
    request.secret_headers.push_back(h.key);
  }
  const auto each_hop = [](const outbound::Hop& hop) -> std::optional<std::string> {
    if (auto target = target_of(hop.url); !target) return target.error();
    return std::nullopt;
  };
  auto reply = outbound::perform(row, std::move(request), each_hop);
  if (!reply) return std::unexpected(describe(reply.error()));
  return std::move(*reply);
}

std::vector<std::string> challenges_of(const Answer& answer) {
  std::vector<std::string> values;
  for (const auto& [name, value] : answer.headers)
    if (utf8::ascii_lower(name) == "www-authenticate" && printable_ascii(value)) values.push_back(value);
  return values;
}

}  // namespace

std::string credential_key(std::string_view camera_id) {
  return "camera_credential_" + std::string(camera_id);
}

std::uint32_t effective_timeout(std::optional<std::uint32_t> asked_ms) {
  return asked_ms ? std::min(*asked_ms, kLongestTimeoutMs) : kDefaultTimeoutMs;
}

std::string request_target(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return text;
  const auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  };
  std::string target = part(CURLUPART_PATH).value_or("/");
  if (target.empty()) target = "/";
  // curl reports an empty query as none; the address itself tells.
  const auto query = part(CURLUPART_QUERY);
  const std::size_t mark = text.find('?');
  if (query) target += "?" + *query;
  else if (mark != std::string::npos && (mark + 1 == text.size() || text[mark + 1] == '#')) target += "?";
  return target;
}

std::expected<CameraHttpResponse, std::string> request(const CameraHttpRequest& call,
                                                       const std::optional<std::string>& secret) {
  const std::uint32_t timeout = effective_timeout(call.timeout_ms);
  const std::string method = utf8::upper(call.method);
  if (!is_token(method)) return std::unexpected("unsupported HTTP method \"" + call.method + "\"");
  // curl reads a time-out of 0 as none at all; here it is an exchange with no time.
  if (timeout == 0) return std::unexpected(std::string(kTimedOut));
  const std::string username = call.login.username.value_or("");
  std::string password;
  Exchange x{method, call.url, &call.headers, {}, call.body, call.insecure_tls, static_cast<long>(timeout)};
  if (secret && call.secret_header) x.extra.push_back(HeaderPair{*call.secret_header, *secret});
  else if (secret) password = *secret;

  Answer answer = TRY(send_attempt(x));
  if (answer.status == 401 && !username.empty()) {
    if (const auto challenge = camera_auth::parse_challenge(challenges_of(answer))) {
      x.extra.push_back(HeaderPair{
          "Authorization", camera_auth::authorization(*challenge, username, password, method, request_target(call.url))});
      answer = TRY(send_attempt(x));
    }
  }
  CameraHttpResponse out;
  out.status = static_cast<std::uint16_t>(answer.status);
  for (const auto& [name, value] : answer.headers) {
    if (utf8::ascii_lower(name) != "content-type") continue;
    if (printable_ascii(value)) out.content_type = value;
    break;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.body.data());
  out.body_base64 = images::to_base64(std::span(bytes, answer.body.size()));
  return out;
}

}  // namespace corvanto::cameras
