/*
 * Sends one DESCRIBE or OPTIONS request to an RTSP camera over plain TCP and returns the parsed
 * answer, or an error sentence. request() splits the URL with parse_target(), then exchange()
 * dials, sends and reads; after a 401 with a user name at hand it runs a second exchange that
 * answers the camera's challenge. Each exchange opens its own socket and sets one deadline, which
 * is handed down through connecting, sending and reading. Nothing is kept between calls.
 */
#include "cameras/rtsp.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "cameras/auth.hpp"
#include "cameras/http.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::rtsp {
namespace utf8 = util::utf8;
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kReadChunk = 2048;
constexpr std::string_view kCameraTimedOut = "timed out \u2014 the camera did not answer";

// A decimal number 0..65535 with an optional leading "+".
std::optional<std::uint32_t> small_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // The length is checked after the plus sign is gone, and five digits reach at most 99999, so the
  // sum below cannot overflow. "+554" gives 554, "70000" passes here but fails the range check,
  // and "000554" is refused for its length.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (n > 65535) return std::nullopt;
  return n;
}

// Owns one descriptor and closes it when destroyed, so each early return in dial() and exchange()
// releases the connection. Copying is deleted because two owners would close the same descriptor
// twice. A negative value stands for a failed socket() and is not closed.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A negative timeout would make poll() wait forever. With zero it looks once and returns, so
  // data that is already there is still noticed after the deadline.
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the socket within the deadline; false when the deadline passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  pollfd p{fd, events, 0};
  while (true) {
    // The time left is worked out again on each pass, so a wait interrupted by signals does not
    // stretch the deadline.
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    // Error and hang-up conditions also count as ready. The caller learns of them from its next
    // socket call, or from SO_ERROR while connecting.
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the read or write that follows reports it
  }
}

std::string connect_failure(int error, const Target& t) {
  const std::string where = t.host + ":" + std::to_string(t.port);
  if (error == ECONNREFUSED)
    return "nothing is listening on " + where + " \u2014 check the port, and that the camera has RTSP switched on";
  if (error == ETIMEDOUT) return t.host + " did not answer";
  return "could not reach " + where + " \u2014 " + std::strerror(error);
}


// Resolves the host and returns the first connection that succeeds, trying the addresses in the
// resolver's order. A refused address moves on to the next one, but a timeout ends the whole
// attempt, since the deadline is shared and no time is left for the others.
std::expected<std::unique_ptr<Socket>, std::string> dial(const Target& t, Clock::time_point deadline) {
  std::string host = t.host;
  // The target keeps the brackets of an IPv6 host for use in addresses and messages, while
  // getaddrinfo() wants the bare form: "[fe80::1]" becomes "fe80::1".
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(t.port);
  if (const int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0 || !found)
    return std::unexpected("could not reach " + t.host + ":" + port + " \u2014 " + gai_strerror(code));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  // A page must not reach this machine's own services through the probe.
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[NI_MAXHOST] = {};
    // The check runs on the resolved numeric addresses, not on the typed name, so a name that
    // points back here is caught too. It covers the full list before the first connect, and the
    // same list is dialled afterwards without a second lookup.
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
        cameras::is_this_machine(text))
      return std::unexpected(std::string(cameras::kThisMachine));
  }
  int last_error = ECONNREFUSED;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    auto s = std::make_unique<Socket>(::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s->fd() < 0) {
      last_error = errno;
      continue;
    }
    if (::connect(s->fd(), a->ai_addr, a->ai_addrlen) == 0) return s;
    // On a non-blocking socket EINPROGRESS means the connect is under way. Writability then only
    // says that it has finished; SO_ERROR tells whether it succeeded.
    if (errno != EINPROGRESS) {
      last_error = errno;
      continue;
    }
    if (!wait_for(s->fd(), POLLOUT, deadline)) return std::unexpected(std::string(kCameraTimedOut));
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(s->fd(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) return s;
    last_error = error;
  }
  return std::unexpected(connect_failure(last_error, t));
}

// One read of at most kReadChunk bytes: the count, 0 at the end, or -1 with errno; the deadline
// passing is the time-out.
std::expected<ssize_t, std::string> read_some(int fd, std::string& into, Clock::time_point deadline) {
  if (!wait_for(fd, POLLIN, deadline)) return std::unexpected(std::string(kCameraTimedOut));
  char chunk[kReadChunk];
  const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
  if (n > 0) into.append(chunk, static_cast<std::size_t>(n));
  return n;
}

// Reads until the blank line that ends the headers, parses the status line and headers, then reads
// as much body as Content-Length announces. Bytes that arrive after the headers in the same read
// are the start of the body and are carried over.
std::expected<RtspResponse, std::string> read_response(int fd, Clock::time_point deadline) {
  std::string buffer;
  std::size_t end = std::string::npos;
  while (end == std::string::npos) {
    const ssize_t n = TRY(read_some(fd, buffer, deadline));
    if (n < 0) return std::unexpected("the camera closed the connection: " + std::string(std::strerror(errno)));
    if (n == 0) return std::unexpected(std::string("the camera closed the connection without answering"));
    if (buffer.size() >= 4) end = buffer.find("\r\n\r\n");
    // Tested only while the end is still missing, so a camera that keeps sending without a blank
    // line cannot grow the buffer without bound.
    if (end == std::string::npos && buffer.size() > kLongestHeaders)
      return std::unexpected(std::string("the camera's answer had no end of headers"));
  }
  // The views in `lines` point into this string, so it must outlive them. `end` is an offset into
  // the raw buffer, which is why the body is later cut from `buffer` and not from here.
  const std::string head = utf8::lossy(std::string_view(buffer).substr(0, end));
  std::vector<std::string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t next = head.find("\r\n", at);
    lines.push_back(std::string_view(head).substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + 2;
  }
  RtspResponse out;
  const std::string_view status_line = lines.front();
  const std::size_t first_space = status_line.find(' ');
  const std::string_view protocol = status_line.substr(0, first_space);
  if (protocol.empty() || !utf8::ascii_upper(protocol).starts_with("RTSP/"))
    return std::unexpected(std::string("that host answered, but not in RTSP \u2014 check the port"));
  // For "RTSP/1.0 401 Unauthorized" this leaves "401 Unauthorized": the code is what stands before
  // the next space, the reason what follows. A missing reason is accepted, a missing code is not.
  const std::string_view after = first_space == std::string_view::npos ? std::string_view{} : status_line.substr(first_space + 1);
  const std::size_t second_space = after.find(' ');
  const auto code = first_space == std::string_view::npos ? std::nullopt : small_number(after.substr(0, second_space));
  if (!code) return std::unexpected(std::string("the camera's answer had no status code"));
  out.status = static_cast<std::uint16_t>(*code);
  if (second_space != std::string_view::npos) out.reason = std::string(utf8::trim(after.substr(second_space + 1)));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    out.headers.push_back({std::string(utf8::trim(lines[i].substr(0, colon))),
                           std::string(utf8::trim(lines[i].substr(colon + 1)))});
  }
  std::uint64_t length = 0;
  for (const auto& h : out.headers) {
    if (utf8::ascii_lower(h.key) != "content-length") continue;
    const std::string_view digits = h.value;
    // Nineteen digits always fit in 64 bits, so stoull() cannot throw. Any other value counts as
    // length 0, and only the first Content-Length header is looked at.
    const bool number = !digits.empty() && digits.size() <= 19 &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos;
    length = number ? std::stoull(std::string(digits)) : 0;
    break;
  }
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, kLongestBody));
  std::string body = buffer.substr(end + 4);
  while (body.size() < wanted) {
    const ssize_t n = TRY(read_some(fd, body, deadline));
    if (n < 0) return std::unexpected("the camera stopped mid-answer: " + std::string(std::strerror(errno)));
    // A camera that closes early still yields an answer, with whatever part of the body arrived.
    if (n == 0) break;
  }
  // The last read may go past the announced length. Without a Content-Length `wanted` is 0, so the
  // body ends up empty.
  if (body.size() > wanted) body.resize(wanted);
  out.body = utf8::lossy(body);
  return out;
}

// One request on a fresh connection, which closes when the function returns. The timeout starts
// here, so a call to request() that needs two exchanges can take up to twice as long.
std::expected<RtspResponse, std::string> exchange(std::uint32_t timeout_ms, const Target& t, const std::string& method,
                                                  int sequence, const std::optional<std::string>& authorization) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto socket = TRY(dial(t, deadline));
  std::string text = method + " " + t.request_address + " RTSP/1.0\r\nCSeq: " + std::to_string(sequence) +
                     "\r\nUser-Agent: Corvanto\r\n";
  if (method == "DESCRIBE") text += "Accept: application/sdp\r\n";
  if (authorization) text += "Authorization: " + *authorization + "\r\n";
  text += "\r\n";
  for (std::size_t sent = 0; sent < text.size();) {
    if (!wait_for(socket->fd(), POLLOUT, deadline)) return std::unexpected(std::string(kCameraTimedOut));
    // send() may take only part of the text, hence the loop over `sent`. MSG_NOSIGNAL turns a
    // connection closed by the camera into an error return instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(socket->fd(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR)
      return std::unexpected("could not send to the camera: " + std::string(std::strerror(errno)));
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return read_response(socket->fd(), deadline);
}

}  // namespace

std::expected<std::uint16_t, std::string> parse_port(std::string_view text) {
  if (const auto n = small_number(text)) return static_cast<std::uint16_t>(*n);
  return std::unexpected("\"" + std::string(text) + "\" is not a port number");
}

std::expected<Target, std::string> parse_target(std::string_view url) {
  std::string_view text = utf8::trim(url);
  if (text.starts_with("rtsp://")) {
    text.remove_prefix(7);
  } else if (text.starts_with("rtsps://")) {
    return std::unexpected(
        std::string("an rtsps:// stream cannot be checked from here \u2014 it is verified when the view is opened live"));
  } else {
    return std::unexpected(std::string("the address must start with rtsp://"));
  }
  const std::size_t cut = text.find_first_of("/?#");
  std::string_view authority = text.substr(0, cut);
  const std::string path = cut == std::string_view::npos ? "/" : std::string(text.substr(cut));
  // Credentials written into the address are neither sent nor used.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  Target t;
  // Brackets are handled before the search for a colon, because an IPv6 address holds colons of
  // its own and would be cut at the first one.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected(std::string("the address has an unclosed [ ]"));
    t.host = std::string(authority.substr(0, close + 1));
    if (close + 1 < authority.size() && authority[close + 1] == ':') t.port = TRY(parse_port(authority.substr(close + 2)));
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    t.host = std::string(authority.substr(0, colon));
    t.port = TRY(parse_port(authority.substr(colon + 1)));
  } else {
    t.host = std::string(authority);
  }
  if (t.host.empty()) return std::unexpected(std::string("the address names no camera"));
  // Rebuilt from the parsed parts, so user info is left out, and port 554 is not written.
  t.request_address = "rtsp://" + t.host + (t.port == 554 ? "" : ":" + std::to_string(t.port)) + path;
  return t;
}

std::expected<RtspResponse, std::string> request(const RtspRequest& call, const std::string& password) {
  const Target target = TRY(parse_target(call.url));
  // Upper-cased once, because exchange() compares it with "DESCRIBE" and the authorization must be
  // computed for the same method text that is sent.
  const std::string method = utf8::upper(call.method);
  if (method != "DESCRIBE" && method != "OPTIONS")
    return std::unexpected("unsupported RTSP method \"" + call.method + "\"");
  const std::uint32_t timeout = call.timeout_ms ? std::min(*call.timeout_ms, kLongestTimeoutMs) : kDefaultTimeoutMs;
  const std::string username = call.login.username.value_or("");
  RtspResponse first = TRY(exchange(timeout, target, method, 1, std::nullopt));
  // The first request goes out without credentials. Any status but 401 is final, and without a
  // user name the 401 itself is the result, not an error.
  if (first.status != 401 || username.empty()) return first;
  // A camera may offer several schemes in separate headers, so all of them are gathered before one
  // is chosen.
  std::vector<std::string> challenges;
  for (const auto& h : first.headers)
    if (utf8::ascii_lower(h.key) == "www-authenticate") challenges.push_back(h.value);
  const auto challenge = camera_auth::parse_challenge(challenges);
  if (!challenge) return first;
  const std::string authorization =
      camera_auth::authorization(*challenge, username, password, method, target.request_address);
  RtspResponse second = TRY(exchange(timeout, target, method, 2, authorization));
  // Set only when the answer to the credentials is 200; a second 401 is returned as it came, and
  // there is no third try.
  second.authenticated = second.status == 200;
  return second;
}

}  // namespace corvanto::rtsp
