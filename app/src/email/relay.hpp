#pragma once
// The relay through which the page's senders reach a web mail service: one HTTP request per
// call, through the outbound client on the caller's row, answered as text. It reaches only outside addresses: a page
// script must not reach this machine's own services (the assistant's door, the LAN port) through
// it, so loopback, link-local and unspecified addresses are refused before any connection, on
// every hop of a redirect.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outbound/rows.hpp"
#include "records/codec.hpp"

namespace corvanto::app::email {

struct EmailHttpRequest {
  std::string url;
  std::string method;
  // Each a name and a value, sent in this order (a name given twice is sent twice).
  std::vector<std::vector<std::string>> headers;
  std::optional<std::string> body;
  std::optional<std::string> body_base64;
  std::optional<std::uint32_t> timeout_ms;
  // A fresh random text the page writes where the saved key belongs; the back end puts the key
  // in, so the page never holds it.
  std::optional<std::string> secret_placeholder;
  bool operator==(const EmailHttpRequest&) const = default;
};

constexpr auto describe(records::Tag<EmailHttpRequest>) {
  using R = EmailHttpRequest;
  using records::field;
  return records::record<R>("EmailHttpRequest", records::skip_unknown, field("url", &R::url),
                            field("method", &R::method), field("headers", &R::headers),
                            field("body", &R::body), field("bodyBase64", &R::body_base64),
                            field("timeoutMs", &R::timeout_ms),
                            field("secretPlaceholder", &R::secret_placeholder).omit_none());
}

struct EmailHttpResponse {
  std::uint16_t status = 0;
  std::optional<std::string> content_type;
  std::string body;
  bool operator==(const EmailHttpResponse&) const = default;
};

constexpr auto describe(records::Tag<EmailHttpResponse>) {
  using R = EmailHttpResponse;
  using records::field;
  return records::record<R>("EmailHttpResponse", records::skip_unknown, field("status", &R::status),
                            field("contentType", &R::content_type), field("body", &R::body));
}

// The saved key of the web mail service, standing in for the request's placeholder.
struct SavedKey {
  std::string placeholder;
  std::string key;
  std::string origin;  // the service's, under Settings → Email
};

inline constexpr std::size_t kShortestPlaceholder = 16;
inline constexpr std::string_view kKeyElsewhere =
    "refused: the saved credential goes only to the address under Settings → Email";

// The origin (scheme, host, port) of an absolute address; none when it does not parse.
std::optional<std::string> origin_of(const std::string& url);

// The one request, redirects followed here (at most 10, each hop checked); a failure is the one
// sentence staff read. With a saved key, each placeholder in the header values and the body
// becomes the key, only on the key's own origin; the key in the answer comes back as the
// placeholder.
// A caller's own rule for every address the request goes to, redirects included: the refusal
// sentence, or none to let the hop go.
using HopCheck = std::function<std::optional<std::string>(const std::string& url)>;

// `row` is the caller's: the web-mail sender's unless the revenue service or the label cloud
// speak through the relay.
std::expected<EmailHttpResponse, std::string> request(const EmailHttpRequest& request,
                                                      const std::optional<SavedKey>& saved = std::nullopt,
                                                      const HopCheck& hop_check = nullptr,
                                                      const outbound::Policy& row = outbound::rows::kMailRelay);

}  // namespace corvanto::app::email
