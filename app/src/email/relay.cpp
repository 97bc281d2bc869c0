#include "email/relay.hpp"
#include "email/trust.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "images/images.hpp"
#include "util/this_machine.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::email {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kDefaultLimitMs = 20000;
constexpr std::uint32_t kLongestLimitMs = 60000;
constexpr long kConnectLimitMs = 10000;
constexpr std::size_t kLargestAnswer = 2'097'152;
constexpr int kMostRedirects = 10;
constexpr std::string_view kTimedOut = "timed out — the sending service did not answer";

// RFC 9110 tchar.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

bool is_field_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct Exchange {
  std::string body;
  bool too_large = false;
  bool refused = false;  // a hop's address was one this relay may not reach
};

size_t take_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  // Stop at the first byte past the cap rather than hold a huge answer first.
  if (exchange.body.size() + n > kLargestAnswer) {
    exchange.too_large = true;
    return 0;
  }
  exchange.body.append(data, n);
  return n;
}

curl_socket_t open_checked(void* user, curlsocktype, curl_sockaddr* address) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (util::is_this_machine(&address->addr)) {
    exchange.refused = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

std::string describe(CURLcode code, const char* detail) {
  const std::string error = detail && *detail ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return std::string(kTimedOut);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return fmt::format("could not reach the sending service: {}", error);
    default:
      return fmt::format("request failed: {}", error);
  }
}

struct Hop {
  std::string url;
  std::string method;
  std::optional<std::string> body;
};

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::optional<std::string> origin_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::string {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK) return {};
    std::string copy = value ? value : "";
    curl_free(value);
    return copy;
  };
  return fmt::format("{}://{}:{}", util::utf8::ascii_lower(part(CURLUPART_SCHEME, 0)),
                     util::utf8::ascii_lower(part(CURLUPART_HOST, 0)), part(CURLUPART_PORT, CURLU_DEFAULT_PORT));
}

namespace {

// A header that carries who the caller is: it goes to the first origin only.
bool carries_credentials(std::string_view name) {
  const auto lower = util::utf8::ascii_lower(name);
  return lower == "authorization" || lower == "cookie" || lower == "proxy-authorization" ||
         lower == "x-postmark-server-token";
}

// Basic credentials hide the placeholder in Base64 ("api:" and the key for one service): it is put
// in for the key inside the decoded pair, which is encoded again.
void put_key_in_basic(std::string& value, const SavedKey& saved) {
  constexpr std::string_view kBasic = "Basic ";
  if (!value.starts_with(kBasic)) return;
  auto pair = images::from_base64(util::utf8::trim(std::string_view(value).substr(kBasic.size())));
  if (!pair) return;
  std::string credentials(pair->begin(), pair->end());
  if (credentials.find(saved.placeholder) == std::string::npos) return;
  replace_all(credentials, saved.placeholder, saved.key);
  value = std::string(kBasic) +
          images::to_base64({reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()});
}

}  // namespace

std::expected<EmailHttpResponse, std::string> request(const EmailHttpRequest& given,
                                                      const std::optional<SavedKey>& saved,
                                                      const HopCheck& hop_check) {
  EmailHttpRequest request = given;
  const std::uint32_t limit_ms = request.timeout_ms ? std::min(*request.timeout_ms, kLongestLimitMs) : kDefaultLimitMs;
  const std::string method = util::utf8::ascii_upper(request.method);
  if (!is_token(method)) return std::unexpected(fmt::format("unsupported HTTP method \"{}\"", request.method));
  std::optional<std::string> body = request.body;
  if (!body && request.body_base64) {
    auto bytes = images::from_base64(*request.body_base64);
    if (!bytes) return std::unexpected(std::string("the request body was not readable"));
    body = std::string(bytes->begin(), bytes->end());
  }
  for (const auto& pair : request.headers) {
    if (pair.size() != 2) return std::unexpected(std::string("request failed: a header is not a name and a value"));
    if (!is_token(pair[0]) || !is_field_value(pair[1]))
      return std::unexpected(fmt::format("request failed: the header \"{}\" cannot be sent", pair[0]));
  }
  if (saved) {
    if (origin_of(request.url) != saved->origin) return std::unexpected(std::string(kKeyElsewhere));
    for (auto& pair : request.headers) {
      replace_all(pair[1], saved->placeholder, saved->key);
      put_key_in_basic(pair[1], *saved);
    }
    if (body) replace_all(*body, saved->placeholder, saved->key);
  }
  const auto carries_key = [&](std::string_view text) {
    return saved && !saved->key.empty() && text.find(saved->key) != std::string_view::npos;
  };
  // A limit of zero leaves no time to connect at all (libcurl would read 0 as no limit).
  if (limit_ms == 0) return std::unexpected(std::string(kTimedOut));
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  const auto first_origin = origin_of(request.url);

  Hop hop{request.url, method, std::move(body)};
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::unexpected(std::string(kTimedOut));
    if (hop_check)
      if (auto refused = hop_check(hop.url)) return std::unexpected(std::move(*refused));
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string("could not build the HTTP client: curl_easy_init failed"));
    CURL* c = curl.get();
    Exchange exchange;
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Every hop is looked at here: a proxy would hide where it goes.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(kConnectLimitMs, left));
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_checked);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, trust_default_paths);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    if (hop.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (hop.body) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, hop.body->data());
    }
    const bool same_origin = origin_of(hop.url) == first_origin;
    // The key goes to its own origin only, whichever way a redirect points.
    if (!same_origin && hop.body && carries_key(*hop.body)) return std::unexpected(std::string(kKeyElsewhere));
    curl_slist* raw = nullptr;
    // The relay adds no type of its own and waits for no 100-continue.
    raw = curl_slist_append(raw, "Expect:");
    bool typed = false;
    for (const auto& pair : request.headers) {
      const std::string& name = pair[0];
      const std::string& value = pair[1];
      if (!same_origin && (carries_credentials(name) || carries_key(value))) continue;
      typed = typed || util::utf8::ascii_lower(name) == "content-type";
      raw = curl_slist_append(raw, (value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value)).c_str());
    }
    if (!typed) raw = curl_slist_append(raw, "Content-Type:");
    std::unique_ptr<curl_slist, ListDeleter> headers(raw);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode done = curl_easy_perform(c);
    if (exchange.refused)
      return std::unexpected(fmt::format("refused: {} is not an address this relay may reach", hop.url));
    if (exchange.too_large)
      return std::unexpected(
          fmt::format("the provider answered {} bytes — too large to read here", kLargestAnswer + 1));
    if (done != CURLE_OK) return std::unexpected(describe(done, error));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    const bool redirect = location && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    if (redirect) {
      if (redirects == kMostRedirects) return std::unexpected(std::string("request failed: too many redirects"));
      hop.url = location;
      // As browsers do: a 303, and a 301 or 302 after a POST, fetch the new address without the body.
      if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
        hop.method = "GET";
        hop.body.reset();
      }
      continue;
    }
    EmailHttpResponse answer;
    answer.status = static_cast<std::uint16_t>(status);
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (type) {
      const std::string_view text(type);
      if (std::all_of(text.begin(), text.end(), [](unsigned char ch) { return ch == '\t' || (ch >= 32 && ch <= 126); }))
        answer.content_type = std::string(text);
    }
    answer.body = util::utf8::lossy(exchange.body);
    if (saved && !saved->key.empty()) replace_all(answer.body, saved->key, saved->placeholder);
    return answer;
  }
}

// The system's trust, or the bundle SSL_CERT_FILE names.
CURLcode trust_default_paths(CURL*, void* ctx, void*) {
  return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ctx)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace corvanto::app::email
