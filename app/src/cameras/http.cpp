#include "cameras/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "cameras/auth.hpp"
#include "images/images.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::cameras {
namespace utf8 = util::utf8;
namespace {

constexpr int kMostRedirects = 10;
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

struct Answer {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::string> location;  // where a redirect points, absolute
};

// What one transfer collects; the callbacks stop it at the size limit.
struct Transfer {
  Answer answer;
  long line_status = 0;
  std::optional<std::uint64_t> refused_size;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line = utf8::trim_ascii(std::string_view(data, length));
  if (line.starts_with("HTTP/")) {
    // A new answer (after 100 Continue): its headers replace the last one's.
    t.answer.headers.clear();
    const std::size_t space = line.find(' ');
    t.line_status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    return length;
  }
  if (line.empty()) {
    if (t.line_status >= 200) {
      for (const auto& [name, value] : t.answer.headers) {
        if (utf8::ascii_lower(name) != "content-length") continue;
        const std::uint64_t declared = std::strtoull(value.c_str(), nullptr, 10);
        if (declared > kLargestBody) {
          t.refused_size = declared;
          return 0;  // before a byte of the body is read
        }
        break;
      }
    }
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos)
    t.answer.headers.emplace_back(std::string(utf8::trim_ascii(line.substr(0, colon))),
                                  std::string(utf8::trim_ascii(line.substr(colon + 1))));
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (t.answer.body.size() + length > kLargestBody) {
    t.refused_size = t.answer.body.size() + length;
    return 0;
  }
  t.answer.body.append(data, length);
  return length;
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

std::string describe(CURLcode code, std::string_view detail) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return std::string(kTimedOut);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return "could not connect" + source_chain_summary(detail);
    default:
      return "request failed: " + std::string(curl_easy_strerror(code));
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

// Resolves the host once, refuses this machine, and pins the transfer to what was vetted so that
// a second lookup cannot answer differently.
std::expected<std::optional<std::string>, std::string> vet(const Target& t) {
  std::string host = t.host;
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  if (const auto percent = host.find('%'); percent != std::string::npos) host.resize(percent);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
    return std::unexpected(std::string("could not connect"));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  std::string addresses;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = a->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
    if (!inet_ntop(a->ai_family, raw, text, sizeof text)) continue;
    if (is_this_machine(text)) return std::unexpected(std::string(kThisMachine));
    if (addresses.find(text) != std::string::npos) continue;
    if (!addresses.empty()) addresses += ',';
    addresses += a->ai_family == AF_INET6 ? "[" + std::string(text) + "]" : std::string(text);
  }
  in6_addr literal{};
  if (inet_pton(AF_INET, host.c_str(), &literal) == 1 || inet_pton(AF_INET6, host.c_str(), &literal) == 1)
    return std::optional<std::string>{};
  return std::optional<std::string>(t.host + ":" + t.port + ":" + addresses);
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

std::once_flag curl_ready;

// One hop: one connection, one request, one answer within the time-out.
std::expected<Answer, std::string> perform(const Exchange& x) {
  const Target target = TRY(target_of(x.url));
  const std::optional<std::string> pinned = TRY(vet(target));
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("could not build the HTTP client: out of memory"));
  CURL* c = curl.get();
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  const auto add_header = [&](const HeaderPair& h) -> std::expected<void, std::string> {
    if (!is_token(h.key)) return std::unexpected("request failed: invalid header name \"" + h.key + "\"");
    if (h.value.find_first_of("\r\n") != std::string::npos || h.value.find('\0') != std::string::npos)
      return std::unexpected("request failed: invalid value of the header " + h.key);
    // curl drops "Name:" with nothing after it; "Name;" sends it empty.
    const std::string line = h.value.empty() ? h.key + ";" : h.key + ": " + h.value;
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
    return {};
  };
  for (const auto& h : *x.headers) TRY(add_header(h));
  for (const auto& h : x.extra) TRY(add_header(h));
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr, curl_slist_free_all);
  if (pinned) {
    resolve.reset(curl_slist_append(nullptr, pinned->c_str()));
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
  }
  Transfer t;
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, x.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is vetted here
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, x.timeout_ms);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, x.insecure_tls ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, x.insecure_tls ? 0L : 2L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, x.method.c_str());
  if (x.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (x.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, x.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body->size()));
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  const CURLcode code = curl_easy_perform(c);
  if (t.refused_size) return std::unexpected(too_large(*t.refused_size));
  if (code != CURLE_OK) {
    // curl's own words may leave out the system's ("Couldn't connect to server"): both are causes.
    std::string causes = detail;
    long os_error = 0;
    if (curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0)
      causes += std::string(" ") + std::strerror(static_cast<int>(os_error));
    return std::unexpected(describe(code, causes));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.answer.status);
  char* location = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    t.answer.location = location;
  return std::move(t.answer);
}

// One attempt, following redirects as a browser would, each hop vetted on its own. The back end's
// own headers do not follow a redirect to another host.
std::expected<Answer, std::string> send_attempt(Exchange x) {
  const std::string first_host = TRY(target_of(x.url)).host;
  for (int hop = 0;; ++hop) {
    Answer answer = TRY(perform(x));
    const long s = answer.status;
    if (!answer.location || !(s == 301 || s == 302 || s == 303 || s == 307 || s == 308)) return answer;
    if (hop == kMostRedirects) return std::unexpected(std::string("request failed: too many redirects"));
    if ((s == 303 && x.method != "HEAD") || ((s == 301 || s == 302) && x.method == "POST")) {
      x.method = "GET";
      x.body.reset();
    }
    x.url = *answer.location;
    if (TRY(target_of(x.url)).host != first_host) x.extra.clear();
  }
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
  const std::string username = call.username.value_or("");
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
