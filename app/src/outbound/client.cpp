/*
 * Carries out one HTTP exchange under a policy row, following redirects hop by hop. perform sets
 * one deadline for the whole exchange and calls one_hop for each request; one_hop runs a new
 * libcurl handle whose callbacks fill a Transfer and stop it at the size limit or on the
 * receiver's word. What stopped a transfer is noted in flags on the Transfer and its Watch, and
 * these are read before libcurl's own result. After a redirect, perform rewrites its copy of the
 * request by the row's rules before the next hop.
 */
#include "outbound/client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "outbound/handle.hpp"
#include "util/this_machine.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::outbound {

namespace {

using Clock = std::chrono::steady_clock;
namespace utf8 = util::utf8;

// Accepts surrounding blanks and one leading plus, which from_chars would not take: "+42" gives
// 42. An empty text, "-1" and "12a" give none.
std::optional<std::uint64_t> decimal(std::string_view value) {
  value = utf8::trim_ascii(value);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  // The text is all digits by now, so what can still fail is a number too large for 64 bits.
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

// What one hop collects; its callbacks stop it at the row's limits.
struct Transfer {
  Watch watch;
  // Null when the caller wants the body kept in the reply.
  const Receiver* receiver = nullptr;
  std::size_t largest = 0;
  long line_status = 0;
  Headers headers;
  std::string body;
  bool too_large = false;
  // Counts the body bytes delivered so far. Once too_large is set it holds the size that broke the
  // limit, announced or counted.
  std::uint64_t size = 0;
  std::optional<std::string> stopped;

  // libcurl calls this once for each complete header line, the blank line at the end included.
  // Returning anything other than the length given makes libcurl abort the transfer.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto& t = *static_cast<Transfer*>(self_ptr);
    const std::size_t length = size * count;
    t.watch.active();
    const std::string_view raw(data, length);
    const std::string_view line = utf8::trim_ascii(raw);
    if (line.starts_with("HTTP/")) {
      // A new answer (after a 100 Continue): its headers replace the last one's.
      t.headers.clear();
      const std::size_t space = line.find(' ');
      // In "HTTP/1.1 200 OK" the space is at index 8 and the three characters after it give 200. A
      // status that does not parse becomes 0, which later counts as neither final nor successful.
      t.line_status = space == std::string_view::npos ? 0 : decimal(line.substr(space + 1, 3)).value_or(0);
      return length;
    }
    if (line.empty()) {
      // The blank line after an interim answer such as 100 does not end the headers that matter;
      // the final answer's are still to come.
      if (t.line_status < 200) return length;
      std::optional<std::uint64_t> total;
      // When the header is repeated the last one decides, and a value that is not a number leaves
      // the total unknown.
      for (const auto& [name, value] : t.headers)
        if (utf8::ascii_lower(name) == "content-length") total = decimal(value);
      // A size equal to the limit passes: with largest at 100, an announced 100 goes on and 101
      // stops here.
      if (total && *total > t.largest) {
        t.too_large = true;
        t.size = *total;
        return 0;  // before a byte of the body is read
      }
      // The receiver is asked only after the size check and only for a 2xx, so it never sees the
      // head of a redirect or an error answer.
      if (t.receiver && t.receiver->on_head && t.line_status >= 200 && t.line_status < 300)
        if (auto stop = t.receiver->on_head(t.line_status, total)) {
          t.stopped = std::move(stop);
          return 0;
        }
      return length;
    }
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos)
      t.headers.emplace_back(std::string(utf8::trim_ascii(line.substr(0, colon))),
                             std::string(utf8::trim_ascii(line.substr(colon + 1))));
    return length;
  }

  // Counts the bytes as libcurl delivers them, which is after decompression when accept_encoding
  // is on. A short compressed answer can therefore still pass the limit here although its
  // Content-Length was within it.
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto& t = *static_cast<Transfer*>(self_ptr);
    const std::size_t n = size * count;
    t.watch.active();
    // With largest at 1000 and 900 bytes counted, a piece of 200 sets size to 1100 and ends the
    // transfer. The piece is neither stored nor handed on.
    if (t.size + n > t.largest) {
      t.too_large = true;
      t.size += n;
      return 0;
    }
    t.size += n;
    const bool success = t.line_status >= 200 && t.line_status < 300;
    if (t.receiver && t.receiver->on_piece && success) {
      if (auto stop = t.receiver->on_piece(std::string_view(data, n))) {
        t.stopped = std::move(stop);
        return 0;
      }
      return n;
    }
    // With a receiver present, the body of an answer outside 2xx is read and counted but dropped.
    if (!t.receiver) t.body.append(data, n);
    return n;
  }
};

// Sorts libcurl's results into the faults callers tell apart. CURLE_OPERATION_TIMEDOUT covers the
// connect limit and the whole transfer's alike, and what is not named here becomes Other.
Fault fault_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return Fault::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Fault::Resolve;
    case CURLE_COULDNT_CONNECT: return Fault::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return Fault::Tls;
    default: return Fault::Other;
  }
}

// A text without a colon gives an empty scheme, which the https rule in perform then refuses.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : utf8::ascii_lower(url.substr(0, colon));
}

// Leaves out the other 3xx codes, such as 300 and 304; perform returns those as ordinary replies.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// For endings decided here and not by libcurl: code stays 0, and words and detail carry the same
// sentence.
Failure failed(Fault fault, std::string detail) {
  Failure f;
  f.fault = fault;
  f.detail = std::move(detail);
  f.words = f.detail;
  return f;
}

// Sends a single request and follows nothing. The handle is given pointers to the Transfer, which
// is declared first and so outlives it.
std::expected<Reply, Failure> one_hop(const Policy& row, const Reach& reach, const Request& request,
                                      const Receiver* receiver, std::optional<Ms> left) {
  Transfer t;
  t.receiver = receiver;
  t.largest = row.largest;
  Handle handle;
  if (!handle) return std::unexpected(failed(Fault::Other, "the HTTP client could not be started"));
  CURL* c = handle.get();
  const Setup setup{row, reach, left};
  handle.configure(setup, t.watch);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
  if (request.accept_encoding) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  handle.set_method(request.method, request.body);
  handle.set_headers(request.headers, request.curl_content_type);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Transfer::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Transfer::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  const CURLcode code = curl_easy_perform(c);
  // A callback that stops the transfer leaves libcurl with only a general error code, so the
  // recorded reasons are checked before the code. The order also picks one fault if several are
  // set.
  if (t.stopped) return std::unexpected(failed(Fault::Stopped, *t.stopped));
  if (t.too_large) {
    Failure f = failed(Fault::TooLarge, "the answer is too large");
    f.size = t.size;
    return std::unexpected(std::move(f));
  }
  // One refused address fails the hop whatever the code says, even if libcurl went on to another
  // address of the same host.
  if (t.watch.refused) return std::unexpected(failed(Fault::OutOfReach, "that address may not be reached"));
  if (t.watch.silent) return std::unexpected(failed(Fault::Silence, "the peer fell silent"));
  if (code != CURLE_OK) {
    Failure f;
    f.fault = fault_of(code);
    f.code = static_cast<int>(code);
    f.words = curl_easy_strerror(code);
    // The error buffer stays empty when libcurl had no details to add; its short description then
    // stands in.
    f.detail = handle.error()[0] ? std::string(handle.error()) : f.words;
    long os_error = 0;
    if (curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0)
      f.os_error = std::strerror(static_cast<int>(os_error));
    return std::unexpected(std::move(f));
  }
  Reply reply;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.headers = std::move(t.headers);
  reply.body = std::move(t.body);
  // The strings libcurl returns belong to the handle, so they are copied before it is destroyed.
  // The pointer is set to null before each query so that an earlier answer cannot be taken for the
  // next.
  char* text = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text) reply.content_type = text;
  text = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text) reply.url = text;
  text = nullptr;
  // libcurl fills this because it does not follow redirects itself, and it has already resolved a
  // relative Location against the request's address.
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text) reply.location = text;
  return reply;
}

}  // namespace

// Compares names without regard to case and returns the first match, so later headers of the same
// name have to be read from headers directly.
std::optional<std::string> Reply::header(std::string_view name) const {
  const std::string wanted = utf8::ascii_lower(name);
  for (const auto& [n, v] : headers)
    if (utf8::ascii_lower(n) == wanted) return v;
  return std::nullopt;
}

// Compares whole names without regard to case; perform uses it to choose the headers a redirect
// must not carry along.
bool carries_credentials(std::string_view name, const std::vector<std::string>& also) {
  const auto lower = utf8::ascii_lower(name);
  if (lower == "authorization" || lower == "cookie" || lower == "proxy-authorization" || lower == "x-api-key")
    return true;
  return std::any_of(also.begin(), also.end(), [&](const std::string& n) { return utf8::ascii_lower(n) == lower; });
}

std::optional<std::string> origin_of(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  const std::string text(url);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // curl_url_get allocates the string it returns, so it is copied and then released with
  // curl_free.
  auto part = [&](CURLUPart which, unsigned flags) -> std::string {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK) return {};
    std::string copy = value ? value : "";
    curl_free(value);
    return copy;
  };
  return fmt::format("{}://{}:{}", utf8::ascii_lower(part(CURLUPART_SCHEME, 0)),
                     utf8::ascii_lower(part(CURLUPART_HOST, 0)), part(CURLUPART_PORT, CURLU_DEFAULT_PORT));
}

// This machine's own addresses are judged first, and private_networks has no say over them. With
// this_machine off and machine_port at 8080, port 8080 here is allowed and 9090 is not.
bool reaches(const Reach& reach, const sockaddr* address) {
  if (util::is_this_machine(address)) {
    if (reach.this_machine) return true;
    if (!reach.machine_port) return false;
    std::uint16_t port = 0;
    if (address->sa_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    else if (address->sa_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return port == *reach.machine_port;
  }
  return reach.private_networks || !util::is_private_network(address);
}

std::expected<Reply, Failure> perform(const Policy& row, Request request, const HopCheck& hop_check,
                                      const Receiver* receiver) {
  std::optional<Ms> total = row.total;
  // The shorter limit wins: 30 seconds in the row and 5 in the request leave 5. A request cannot
  // lengthen the row's limit.
  if (request.total) total = total ? std::min(*total, *request.total) : *request.total;
  // A limit of zero leaves no time at all (libcurl would read 0 as none).
  if (total && total->count() <= 0) return std::unexpected(failed(Fault::Timeout, "no time was left"));
  // The deadline is fixed once, so time spent on one hop is gone for the next. Without a limit,
  // left stays empty on every hop.
  const auto deadline = total ? std::optional(Clock::now() + *total) : std::nullopt;
  const auto first_origin = origin_of(request.url);
  const Reach* reach = &row.reach;
  for (int redirects = 0;; ++redirects) {
    std::optional<Ms> left;
    if (deadline) {
      // The cast rounds down to whole milliseconds, so less than one millisecond counts as none
      // left.
      left = std::chrono::duration_cast<Ms>(*deadline - Clock::now());
      if (left->count() <= 0) return std::unexpected(failed(Fault::Timeout, "no time was left"));
    }
    auto reply = one_hop(row, *reach, request, receiver, left);
    if (!reply) {
      reply.error().url = request.url;
      return reply;
    }
    // An answer that is not to be followed goes back as a normal reply, its 3xx status included.
    if (row.redirects == Redirects::None || !reply->location || !is_redirect(reply->status)) return reply;
    // With most_redirects at 3, up to four requests are sent; a redirect in the fourth answer
    // fails.
    if (redirects >= row.most_redirects) return std::unexpected(failed(Fault::Redirect, "too many redirects"));
    const std::string next = *reply->location;
    if (row.redirects_https_only && scheme_of(next) != "https")
      return std::unexpected(failed(Fault::Refused, fmt::format("a redirect left https for {}", next)));
    // The comparison is with the first request's origin, not the previous hop's.
    const bool same_origin = origin_of(next) == first_origin;
    if (row.redirects == Redirects::SameOrigin && !same_origin)
      return std::unexpected(failed(Fault::Redirect, "a redirect led to another origin"));
    // As browsers do: a 303, and a 301 or 302 after a POST, fetch the new address without the body.
    const long s = reply->status;
    // The other redirects keep method and body: a 307 or 308 repeats a POST, and a 301 after a PUT
    // stays a PUT.
    if ((s == 303 && request.method != "HEAD") || ((s == 301 || s == 302) && request.method == "POST")) {
      request.method = "GET";
      request.body.reset();
    }
    // The headers are erased from the request itself, so they stay gone on later hops, even on one
    // that returns to the first origin.
    if (!same_origin || row.secrets_stay_on_first_hop)
      std::erase_if(request.headers, [&](const auto& h) { return carries_credentials(h.first, request.secret_headers); });
    request.url = next;
    // Runs last, so the caller judges the address, method and body that would really be sent. The
    // body pointer refers to the local request, which the next hop may change.
    if (hop_check)
      if (auto refused = hop_check(Hop{request.url, request.method, &request.body, same_origin}))
        return std::unexpected(failed(Fault::Refused, std::move(*refused)));
    // From the first redirect on, redirect_reach replaces the reach that applied to the caller's
    // own address.
    reach = &row.redirect_reach;
  }
}

}  // namespace corvanto::app::outbound
