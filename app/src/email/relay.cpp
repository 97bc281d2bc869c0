/*
 * Sends one HTTP request through outbound::perform with a saved key put in where the caller wrote
 * its placeholder, and turns the key back into the placeholder in the answer's body. The key goes
 * in only after the URL's origin has matched the key's own. For redirects, headers that hold the
 * key are named as secret to the client, and a hop to another origin is refused while the body
 * holds it. Every failure comes back as text, those of the client worded by describe.
 */
#include "email/relay.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "images/images.hpp"
#include "outbound/client.hpp"
#include "outbound/rows.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::email {

namespace {

constexpr std::uint32_t kDefaultLimitMs = 20000;
constexpr std::uint32_t kLongestLimitMs = 60000;
constexpr std::size_t kLargestAnswer = outbound::rows::kMailRelay.largest;
constexpr std::string_view kTimedOut = "timed out — the sending service did not answer";

// RFC 9110 tchar.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

bool is_field_value(std::string_view text) {
  // A line break would end the header and let the rest of the value pass as another one.
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // cannot loop: "a" to "aa" turns "aba" into "aabaa".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::optional<std::string> origin_of(const std::string& url) { return outbound::origin_of(url); }

namespace {

// Beyond the client's own: a header that carries who the caller is at one of the services.
constexpr std::string_view kServiceTokens[] = {"x-postmark-server-token"};

std::string describe(const outbound::Failure& failure) {
  // Both kinds of waiting too long read the same to the caller. For TooLarge the number shown is
  // one byte over the limit, not the real length of the answer.
  switch (failure.fault) {
    case outbound::Fault::Timeout:
    case outbound::Fault::Silence: return std::string(kTimedOut);
    case outbound::Fault::TooLarge:
      return fmt::format("the provider answered {} bytes — too large to read here", kLargestAnswer + 1);
    case outbound::Fault::OutOfReach:
      return fmt::format("refused: {} is not an address this relay may reach", failure.url);
    case outbound::Fault::Refused: return failure.detail;
    case outbound::Fault::Redirect: return "request failed: too many redirects";
    case outbound::Fault::Resolve:
    case outbound::Fault::Connect:
    case outbound::Fault::Tls: return fmt::format("could not reach the sending service: {}", failure.detail);
    default: return fmt::format("request failed: {}", failure.detail);
  }
}

// Basic credentials hide the placeholder in Base64 ("api:" and the key for one service): it is put
// in for the key inside the decoded pair, which is encoded again.
void put_key_in_basic(std::string& value, const SavedKey& saved) {
  constexpr std::string_view kBasic = "Basic ";
  // Anything but this exact prefix, or a pair that is not Base64, leaves the value as it was.
  if (!value.starts_with(kBasic)) return;
  auto pair = images::from_base64(util::utf8::trim(std::string_view(value).substr(kBasic.size())));
  if (!pair) return;
  std::string credentials(pair->begin(), pair->end());
  // Returning here keeps credentials without the placeholder byte for byte, instead of encoding
  // them anew.
  if (credentials.find(saved.placeholder) == std::string::npos) return;
  replace_all(credentials, saved.placeholder, saved.key);
  value = std::string(kBasic) +
          images::to_base64({reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()});
}

}  // namespace

std::expected<EmailHttpResponse, std::string> request(const EmailHttpRequest& given,
                                                      const std::optional<SavedKey>& saved,
                                                      const HopCheck& hop_check, const outbound::Policy& row) {
  // A copy, since the key is written into the headers and the caller's request must keep its
  // placeholder.
  EmailHttpRequest request = given;
  // No limit given means 20000 ms; 90000 is cut to 60000.
  const std::uint32_t limit_ms = request.timeout_ms ? std::min(*request.timeout_ms, kLongestLimitMs) : kDefaultLimitMs;
  const std::string method = util::utf8::ascii_upper(request.method);
  if (!is_token(method)) return std::unexpected(fmt::format("unsupported HTTP method \"{}\"", request.method));
  std::optional<std::string> body = request.body;
  // The text body wins when both forms are given.
  if (!body && request.body_base64) {
    auto bytes = images::from_base64(*request.body_base64);
    if (!bytes) return std::unexpected(std::string("the request body was not readable"));
    body = std::string(bytes->begin(), bytes->end());
  }
  for (const auto& pair : request.headers) {
    // Later steps index pair[0] and pair[1] without asking again, so this test has to come first.
    if (pair.size() != 2) return std::unexpected(std::string("request failed: a header is not a name and a value"));
    if (!is_token(pair[0]) || !is_field_value(pair[1]))
      return std::unexpected(fmt::format("request failed: the header \"{}\" cannot be sent", pair[0]));
  }
  if (saved) {
    // A saved key binds the whole request to its origin: another one is refused even if no
    // placeholder occurs.
    if (origin_of(request.url) != saved->origin) return std::unexpected(std::string(kKeyElsewhere));
    for (auto& pair : request.headers) {
      // First the placeholder in plain sight, then the one inside Basic credentials, which a text
      // search cannot find.
      replace_all(pair[1], saved->placeholder, saved->key);
      put_key_in_basic(pair[1], *saved);
    }
    if (body) replace_all(*body, saved->placeholder, saved->key);
  }
  const auto carries_key = [&](std::string_view text) {
    // An empty key would be found in any text and make every header a secret one, so it counts as
    // not carried.
    return saved && !saved->key.empty() && text.find(saved->key) != std::string_view::npos;
  };
  // A limit of zero leaves no time to connect at all (libcurl would read 0 as no limit).
  if (limit_ms == 0) return std::unexpected(std::string(kTimedOut));
  // The given URL is checked before anything is handed to the client; each_hop asks again for the
  // hops it is called with.
  if (hop_check)
    if (auto refused = hop_check(request.url)) return std::unexpected(std::move(*refused));
  outbound::Request out;
  out.method = method;
  out.url = request.url;
  out.body = std::move(body);
  out.total = std::chrono::milliseconds(limit_ms);
  out.accept_encoding = true;
  // The relay adds no type of its own.
  out.curl_content_type = false;
  // These count as secret even when their value is not the saved key.
  for (const auto& name : kServiceTokens) out.secret_headers.emplace_back(name);
  for (const auto& pair : request.headers) {
    // A header holding the key is the key's: it goes to its own origin only.
    if (carries_key(pair[1])) out.secret_headers.push_back(pair[0]);
    out.headers.emplace_back(pair[0], pair[1]);
  }
  const auto each_hop = [&](const outbound::Hop& hop) -> std::optional<std::string> {
    // The key goes to its own origin only, whichever way a redirect points.
    if (!hop.same_origin && *hop.body && carries_key(**hop.body)) return std::string(kKeyElsewhere);
    return hop_check ? hop_check(hop.url) : std::nullopt;
  };
  auto reply = outbound::perform(row, std::move(out), each_hop);
  if (!reply) return std::unexpected(describe(reply.error()));
  EmailHttpResponse answer;
  answer.status = static_cast<std::uint16_t>(reply->status);
  if (reply->content_type) {
    const std::string_view text(*reply->content_type);
    // A type with other characters is left out, and the answer still counts.
    if (std::all_of(text.begin(), text.end(), [](unsigned char ch) { return ch == '\t' || (ch >= 32 && ch <= 126); }))
      answer.content_type = std::string(text);
  }
  answer.body = util::utf8::lossy(reply->body);
  // A service may repeat the key in its answer; the caller gets the placeholder in its place.
  if (saved && !saved->key.empty()) replace_all(answer.body, saved->key, saved->placeholder);
  return answer;
}

}  // namespace corvanto::app::email
