/*
 * Sends HTTP requests to the master over plain TCP or TLS and turns the answers into records,
 * errors or refusals. Most LanClient methods fill a Request and pass it to call(), which adds the
 * device's headers and awaits exchange(); the static pairing, join and identity calls go to
 * exchange() directly, without a token. exchange() resolves and connects, or reuses the connection
 * in a KeptLink, and over() then does the handshake, the write and the read under one deadline.
 * The result is NotDelivered, NoAnswer or Answered, which keeps a request that did not go out
 * apart from one the master may have acted on.
 */
#include "client/lan_client.hpp"

#include <arpa/inet.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <charconv>
#include <filesystem>

#include "camera_relay/camera_relay.hpp"
#include "camera_relay/relay.hpp"
#include "compat/version.hpp"
#include "media/store.hpp"
#include "records/json_text.hpp"
#include "tls/identity.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::client {

namespace beast = boost::beast;
namespace http = beast::http;
using records::Json;
using asio::use_awaitable;

namespace {

auto client_log() { return util::logger("corvanto_pos_core::client"); }

// Trims ASCII whitespace and lower-cases A to Z by hand, so the locale plays no part: " Close "
// becomes "close". Text that is all whitespace gives an empty string.
std::string lower_trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  std::string out(text.substr(first, last - first + 1));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    // inet_pton stores the address in network order, so the first byte in memory is the first
    // number of the dotted form whatever the machine's byte order.
    const auto bytes = reinterpret_cast<const unsigned char*>(&v4);
    return bytes[0] == 127 || v4.s_addr == 0;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6);
  return false;
}

// Gives "CODE: message", with " (permission NAME)" added when the refusal carries one. The code
// goes through its JSON form, so the text has the spelling used on the wire.
std::string rejection_text(const records::Rejection& r) {
  std::string out = fmt::format("{}: {}", records::to_json(r.code).get<std::string>(), r.message);
  if (r.permission) out += fmt::format(" (permission {})", *r.permission);
  return out;
}

// Names are lower-cased because the lookups here ask for lower-case names such as "content-range",
// while a master may send another case. Values stay as received, and a repeated header keeps one
// entry per occurrence, in order.
template <class Fields>
std::vector<std::pair<std::string, std::string>> lowered_headers(const Fields& fields) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& field : fields) {
    std::string name(field.name_string());
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.emplace_back(std::move(name), std::string(field.value()));
  }
  return out;
}

// Waits while the receiver is behind, woken by it as it reads on: the wake is posted to this
// request's one thread, where it can only run once the wait has begun. False when the deadline
// passed first.
asio::awaitable<bool> caught_up(BodySink& sink, std::shared_ptr<asio::steady_timer> wait,
                                std::chrono::steady_clock::time_point deadline) {
  beast::error_code ec;
  while (sink.behind()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    wait->expires_at(deadline);
    // The wake is registered before behind() is asked a second time: if the reader caught up
    // between the loop's test and the registration, no wake might come and the wait would last to
    // the deadline. The wake holds its own reference to the timer, so one that runs late still has
    // a timer to cancel.
    sink.when_read([wait] { asio::post(wait->get_executor(), [wait] { wait->cancel(); }); });
    if (!sink.behind()) break;
    // A cancelled and an expired wait both end here and `ec` is not looked at: the loop asks the
    // sink again, then the clock. A stale wake therefore costs just another round.
    co_await wait->async_wait(asio::redirect_error(use_awaitable, ec));
  }
  co_return true;
}

// One timer that closes the connection at the deadline while a body is read in large pieces: the
// stream's own time limit would arm and cancel its timer at every TLS record. Disarmed when it goes
// out of scope; its wake may already be queued then, and `done` keeps it off a connection that has
// moved on.
class BodyDeadline {
 public:
  // `tcp` is held by reference, so the stream has to outlive this object. The state is shared with
  // the timer's handler because a handler already queued can run after the destructor, when the
  // object's own members are gone.
  template <class Tcp>
  BodyDeadline(const asio::any_io_executor& executor, Tcp& tcp, std::chrono::steady_clock::time_point deadline)
      : state_(std::make_shared<State>()), timer_(executor, deadline) {
    timer_.async_wait([state = state_, &tcp](beast::error_code e) {
      // An error means the timer was cancelled. `fired` is set along with the close so that the
      // read which the close breaks off can be told from one on a connection that failed by
      // itself.
      if (e || state->done) return;
      state->fired = true;
      tcp.close();
    });
    // Turns the stream's own limit off while this timer stands in for it. The destructor does not
    // put it back, so read_into() and read_text() set it again once the body is in.
    tcp.expires_never();
  }
  // A copy sharing the state would disarm the deadline as soon as the copy was destroyed.
  BodyDeadline(const BodyDeadline&) = delete;
  BodyDeadline& operator=(const BodyDeadline&) = delete;
  ~BodyDeadline() {
    state_->done = true;
    timer_.cancel();
  }
  bool fired() const { return state_->fired; }

 private:
  struct State {
    bool done = false;
    bool fired = false;
  };
  std::shared_ptr<State> state_;
  asio::steady_timer timer_;
};

// Connect, handshake and exchange on one stream; the deadline covers the whole call. With a spool
// path the answer's body goes to that file and the answer's own body stays empty.
// A 2xx answer's body handed to `sink` as it arrives; reading waits while the sink is behind.
// Another answer's body is not read.
template <class Stream>
asio::awaitable<Exchange> read_into(Stream& stream, beast::flat_buffer& buffer, BodySink& sink,
                                    std::chrono::steady_clock::time_point deadline) {
  // The time limit belongs to the tcp_stream at the bottom, whether or not TLS lies on top of it.
  auto& tcp = beast::get_lowest_layer(stream);
  beast::error_code ec;
  http::response_parser<http::buffer_body> parser;
  // Lifts Beast's default limit on a response body, which would fail a large download.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  tcp.expires_at(deadline);
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
  if (ec) {
    if (ec == beast::error::timeout) co_return NoAnswer{"the master did not answer in time"};
    co_return NoAnswer{"reading the answer: " + ec.message()};
  }
  Answered answered;
  answered.status = static_cast<int>(parser.get().result_int());
  answered.headers = lowered_headers(parser.get());
  // Goes back with status and headers and an empty body. The body's bytes are still on the
  // connection, so stays_open() later gives that connection up.
  if (answered.status < 200 || answered.status > 299) co_return answered;
  auto wait = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
  // However the download ends, the receiver holds no wake for this request's thread after it.
  struct Unwake {
    BodySink& sink;
    ~Unwake() { sink.when_read(nullptr); }
  } unwake{sink};
  // The direct path needs two things: a sink that lends a buffer, and an answer that states its
  // length. A chunked answer has to go through the parser, which takes the chunk framing out.
  if (const auto room = sink.room(); !room.empty() && parser.content_length()) {
    // Straight into the receiver's buffer: no parser copy, and (as in read_text) one timer for
    // the whole body rather than one armed at every TLS record.
    std::uint64_t left = *parser.content_length();
    const BodyDeadline limit(co_await asio::this_coro::executor, tcp, deadline);
    // A round fills the lent buffer once, or takes what is left. With room for 524,288 bytes and a
    // length of 1,200,000 the rounds are 524,288, 524,288 and 151,424. A length of 0 skips the
    // loop.
    while (left > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), left));
      // Reading the header may have pulled in the first bytes of the body too. They are copied out
      // of `buffer` and consumed first, and the stream supplies the rest; leaving them there would
      // lose the start of the body.
      std::size_t got = asio::buffer_copy(asio::buffer(room.data(), want), buffer.data());
      buffer.consume(got);
      if (got < want) {
        co_await asio::async_read(stream, asio::buffer(room.data() + got, want - got),
                                  asio::redirect_error(use_awaitable, ec));
        // Asked before `ec`, since the timer's close shows up as an ordinary read error.
        if (limit.fired()) co_return NoAnswer{"the master did not answer in time"};
        if (ec) co_return NoAnswer{"reading the answer: " + ec.message()};
      }
      left -= want;
      // The next round writes over `room`, so the sink has to be finished with these bytes by the
      // time caught_up() lets that round begin.
      if (!sink.take(std::string_view(room.data(), want))) co_return NoAnswer{"the answer's body was refused"};
      if (!co_await caught_up(sink, wait, deadline)) co_return NoAnswer{"the master did not answer in time"};
    }
    // BodyDeadline switched the stream's limit off; it is set again for whatever runs on the
    // connection next.
    tcp.expires_at(deadline);
    co_return answered;
  }
  // A read over TLS gives one record, 16 KiB at most; the sink is handed a piece of several, as
  // each hand-over may wake its reader.
  constexpr std::size_t kHandOver = 64 * 1024;
  std::vector<char> piece(256 * 1024);
  std::size_t got = 0;
  // A round goes on filling `piece` while it holds less than 64 KiB, so at least 192 KiB stay free
  // for the next read. Four full records of 16 KiB make one hand-over of 64 KiB; the last piece
  // goes out at whatever size it has.
  while (!parser.is_done()) {
    parser.get().body().data = piece.data() + got;
    parser.get().body().size = piece.size() - got;
    tcp.expires_at(deadline);
    co_await http::async_read_some(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    // need_buffer is the parser saying that the space it was given is full, not a failure. The
    // sink takes the piece and the next round offers the space anew.
    if (ec == http::error::need_buffer) ec = {};
    if (ec) {
      if (ec == beast::error::timeout) co_return NoAnswer{"the master did not answer in time"};
      co_return NoAnswer{"reading the answer: " + ec.message()};
    }
    // The parser lowers `size` by what it wrote, so the difference counts the bytes from the start
    // of `piece`, those of earlier reads included.
    got = piece.size() - parser.get().body().size;
    if (got < kHandOver && !parser.is_done()) continue;
    // An answer that ends with nothing pending, such as one of length 0, does not give the sink an
    // empty piece.
    if (got > 0 && !sink.take(std::string_view(piece.data(), got))) co_return NoAnswer{"the answer's body was refused"};
    got = 0;
    if (!co_await caught_up(sink, wait, deadline)) co_return NoAnswer{"the master did not answer in time"};
  }
  co_return answered;
}

// A sized answer's body read straight into its text. Over TLS a read yields one record (16 KiB at
// most), so a film's 4 MiB piece takes some 256 reads: the stream's own time limit would arm and
// cancel its timer at every one, and the parser would copy each record out of its buffer. Here one
// timer closes the connection at the deadline, and each record is decrypted into place. An answer
// without a length (chunked, or read to the close) or a large one goes through the parser.
template <class Stream>
asio::awaitable<beast::error_code> read_text(Stream& stream, beast::flat_buffer& buffer,
                                             http::response_parser<http::string_body>& parser,
                                             std::chrono::steady_clock::time_point deadline) {
  // Up to this size the stated length is allocated before the rest of the body has come. With a
  // larger one the text grows with what arrives, so a header alone cannot claim that memory.
  constexpr std::uint64_t kStraight = 16 * 1024 * 1024;
  auto& tcp = beast::get_lowest_layer(stream);
  beast::error_code ec;
  tcp.expires_at(deadline);
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
  // Done already means an answer without a body, such as a 204: there is nothing more to read.
  if (ec || parser.is_done()) co_return ec;
  const auto length = parser.content_length();
  if (!length || *length > kStraight) {
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    co_return ec;
  }
  auto& body = parser.get().body();
  const auto want = static_cast<std::size_t>(*length);
  body.resize(want);
  // What came with the header goes in first: of a 4,194,304-byte body with 10,000 bytes already in
  // `buffer`, the stream is asked for the other 4,184,304. The copy is bounded by `want`, not by
  // what the buffer holds.
  const std::size_t have = asio::buffer_copy(asio::buffer(body.data(), want), buffer.data());
  buffer.consume(have);
  if (have == want) co_return ec;
  {
    const BodyDeadline limit(co_await asio::this_coro::executor, tcp, deadline);
    // Asks for the exact rest, so a connection that closes early ends in an error and not in a
    // short body. The parser is not told of these bytes; over() takes the message out with
    // release() without asking whether the parser is done.
    co_await asio::async_read(stream, asio::buffer(body.data() + have, want - have),
                              asio::redirect_error(use_awaitable, ec));
    // Reported as Beast's own timeout, so that over() gives the same text as for a limit hit while
    // the header was read.
    if (limit.fired()) co_return beast::error::timeout;
  }
  tcp.expires_at(deadline);
  co_return ec;
}

// A failure before the write begins is NotDelivered; from the write on it is NoAnswer, since a
// request partly or wholly sent may have reached the master. `tls_stream` asks for a handshake and
// is false on a kept connection, which has had its own. `kept` leaves the connection open after
// the answer. With a `sink` the body goes there through read_into().
template <class Stream>
asio::awaitable<Exchange> over(Stream& stream, http::request<http::string_body> request,
                               std::chrono::steady_clock::time_point deadline, bool tls_stream,
                               std::optional<std::filesystem::path> spool, BodySink* sink,
                               bool kept = false) {
  auto& tcp = beast::get_lowest_layer(stream);
  beast::error_code ec;
  // Compiles the handshake for TLS streams alone; a tcp_stream has no such member.
  if constexpr (requires { stream.async_handshake(asio::ssl::stream_base::client, use_awaitable); }) {
    if (tls_stream) {
      tcp.expires_at(deadline);
      co_await stream.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        // A reason that refusal_of() has for this connection replaces asio's general message.
        auto refusal = tls::refusal_of(stream.native_handle());
        co_return NotDelivered{refusal ? *refusal : "TLS handshake: " + ec.message()};
      }
    }
  }
  // An answer headed for a file is written there piece by piece as it arrives.
  std::optional<http::response_parser<http::string_body>> text;
  std::optional<http::response_parser<http::file_body>> file;
  // The file is opened before the request is sent, so a path that cannot be written fails the call
  // while it still counts as not delivered. The body is written there whatever the status, so a
  // caller has to check the status before using the file.
  if (spool) {
    file.emplace();
    file->body_limit(std::numeric_limits<std::uint64_t>::max());
    file->get().body().open(spool->c_str(), beast::file_mode::write, ec);
    if (ec) co_return NotDelivered{"opening " + spool->string() + ": " + ec.message()};
  } else {
    text.emplace();
    text->body_limit(std::numeric_limits<std::uint64_t>::max());
  }
  tcp.expires_at(deadline);
  co_await http::async_write(stream, request, asio::redirect_error(use_awaitable, ec));
  if (ec) co_return NoAnswer{"sending: " + ec.message()};
  beast::flat_buffer buffer;
  if (sink) {
    buffer.reserve(256 * 1024);
    auto answered = co_await read_into(stream, buffer, *sink, deadline);
    if constexpr (requires { stream.async_shutdown(use_awaitable); }) {
      // After a failure the connection may be closed or stuck, so the TLS goodbye is tried only
      // when there was an answer.
      if (!kept && std::holds_alternative<Answered>(answered)) {
        // The goodbye gets 200 ms of its own and its error is dropped: a master that does not
        // reply to it must not hold up or fail a call that already has its answer.
        tcp.expires_after(std::chrono::milliseconds(200));
        co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
      }
    }
    co_return answered;
  }
  // Reads are as large as the room the buffer has: a body going to a file goes in large writes.
  if (file) buffer.reserve(256 * 1024);
  tcp.expires_at(deadline);
  if (file)
    co_await http::async_read(stream, buffer, *file, asio::redirect_error(use_awaitable, ec));
  else
    ec = co_await read_text(stream, buffer, *text, deadline);
  if (ec) {
    if (ec == beast::error::timeout) co_return NoAnswer{"the master did not answer in time"};
    co_return NoAnswer{"reading the answer: " + ec.message()};
  }
  if constexpr (requires { stream.async_shutdown(use_awaitable); }) {
    // A close_notify is a courtesy; the answer is complete already. A kept connection stays.
    if (!kept) {
      tcp.expires_after(std::chrono::milliseconds(200));
      co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
    }
  }
  Answered answered;
  if (file) {
    auto response = file->release();
    // Closed before the answer goes back, so the caller can open the finished file at once.
    response.body().close();
    answered.status = static_cast<int>(response.result_int());
    answered.headers = lowered_headers(response);
  } else {
    auto response = text->release();
    answered.status = static_cast<int>(response.result_int());
    answered.body = std::move(response.body());
    answered.headers = lowered_headers(response);
  }
  co_return answered;
}

}  // namespace

// Builds the text that error_chain_mentions() searches, so a change of wording here can change
// what its callers match. A Rejected error without a rejection shows the prefix alone. The return
// after the switch serves a value outside the named kinds.
std::string ClientError::display() const {
  switch (kind) {
    case Kind::Http: return "http: " + text;
    case Kind::Rejected: return "master rejected: " + (rejection ? rejection_text(*rejection) : std::string());
    case Kind::Unexpected: return fmt::format("unexpected response ({}): {}", status, body);
    case Kind::Replica: return "replica: " + text;
    case Kind::Io: return "io: " + text;
    case Kind::InsecureUrl:
      return "the main computer's address must be https (or this machine itself): " + text;
  }
  return text;
}

// https is accepted for every host, plain http for this machine alone. Other schemes and an empty
// address are refused.
bool master_url_allowed(std::string_view url) {
  const std::string t = lower_trimmed(url);
  if (t.empty()) return false;
  if (t.starts_with("https://")) return true;
  if (!t.starts_with("http://")) return false;
  // The authority runs from position 7, just after the scheme, to the first "/", "?" or "#", or to
  // the end of the text.
  std::string authority = t.substr(7, t.find_first_of("/?#", 7) == std::string::npos
                                          ? std::string::npos
                                          : t.find_first_of("/?#", 7) - 7);
  // Text before the last "@" is user information, not the host: `localhost@shop:80` has to be
  // judged as `shop`, and so is refused.
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  // Brackets are handled first, as an IPv6 address has colons of its own: `[::1]:8080` gives
  // `::1`, where cutting at the first colon would give `[`.
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  return loopback_host(host);
}

// For the static calls, which have no `refused_` flag to stop them: they ask this before they
// connect.
Result<void> allowed_here(std::string_view url) {
  if (!master_url_allowed(url)) return std::unexpected(ClientError::insecure(std::string(url)));
  return {};
}

bool is_https(std::string_view url) { return url.size() >= 5 && url.substr(0, 5) == "https"; }

// Looks for an object under "error" in the body and returns the master's own refusal when that
// reads as a Rejection. Otherwise the status and the parsed body are reported; a body that is not
// JSON is reported as a null value, without its raw text.
ClientError rejection_of(int status, std::string_view body) {
  auto parsed = records::parse(body);
  Json value = parsed ? std::move(*parsed) : Json(nullptr);
  if (value.is_object())
    if (auto error = value.find("error"); error != value.end())
      if (auto rejection = records::read<records::Rejection>(*error)) return ClientError::rejected(std::move(*rejection));
  return ClientError::unexpected(static_cast<std::uint16_t>(status), records::write_text(value));
}

// The views returned point at literals, so they outlive `parsed`; a view into the JSON string
// would dangle. Codes other than these two come back empty, just like a missing or malformed body.
std::optional<std::string_view> refusal_code(const std::optional<std::string>& body) {
  if (!body) return std::nullopt;
  auto parsed = records::parse(*body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto error = parsed->find("error");
  if (error == parsed->end() || !error->is_object()) return std::nullopt;
  auto code = error->find("code");
  if (code == error->end() || !code->is_string()) return std::nullopt;
  if (*code == "DEVICE_UNKNOWN") return "DEVICE_UNKNOWN";
  if (*code == "DEVICE_REVOKED") return "DEVICE_REVOKED";
  return std::nullopt;
}

bool error_chain_mentions(const ClientError& error, std::string_view needle) {
  return error.display().find(needle) != std::string::npos;
}

// Splits an address into the parts exchange() connects with. After the https scheme,
// `till:8443/shop//` gives host `till`, port `8443` and base `/shop`. Nothing comes back for
// another scheme, an unclosed bracket or an empty host.
std::optional<Endpoint> endpoint_of(std::string_view url) {
  Endpoint out;
  std::string_view rest;
  if (url.starts_with("https://")) {
    out.tls = true;
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  const auto slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view port;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    if (authority.size() > close + 1 && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else {
    const auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  // A missing port, or a colon with nothing after it, takes the scheme's default.
  out.port = port.empty() ? (out.tls ? "443" : "80") : std::string(port);
  while (path.ends_with("/")) path.remove_suffix(1);
  // Trailing slashes are gone by now, so that the base and a path such as "/v1/commands" join with
  // one slash between them.
  out.base = std::string(path);
  return out;
}

// The asio context frees its handle when it is destroyed, hence the extra reference. Keeping the
// configuration and the context in one Tls lets a single shared_ptr hold both for as long as a
// call needs them.
std::shared_ptr<Tls> make_tls(tls::ClientConfig config) {
  SSL_CTX* native = config.native();
  SSL_CTX_up_ref(native);  // the asio context takes one reference of its own
  auto context = std::make_shared<asio::ssl::context>(native);
  return std::make_shared<Tls>(Tls{std::move(config), std::move(context)});
}

// The connection a KeptLink carries between calls. At most one of the two streams is set, since
// exchange() drops what is there before it opens another. `url` is the address it was opened for,
// and over_kept() reuses it for an identical string only.
struct KeptLink::Held {
  std::string url;
  std::optional<beast::ssl_stream<beast::tcp_stream>> secure;
  std::optional<beast::tcp_stream> plain;
  bool open() const { return secure || plain; }
  // Destroying a stream closes its socket, without a TLS goodbye. On an empty link this does
  // nothing, so it may be called twice.
  void drop() {
    secure.reset();
    plain.reset();
  }
};
// Defined here, where Held is complete, because the link owns it through a unique_ptr and deleting
// it needs the whole type.
KeptLink::KeptLink() = default;
KeptLink::~KeptLink() = default;

namespace {

// Passes a body on and notes whether any of it went.
class NotingSink final : public BodySink {
 public:
  explicit NotingSink(BodySink& to) : to_(to) {}
  bool take(std::string_view piece) override {
    // Set before the piece is passed on, so a piece the wrapped sink refuses counts as having
    // reached it.
    took = true;
    return to_.take(piece);
  }
  // Forwarded unchanged, as are when_read() and room(), so that read_into() takes the same path as
  // it would with the wrapped sink.
  bool behind() const override { return to_.behind(); }
  void when_read(std::function<void()> wake) override { to_.when_read(std::move(wake)); }
  std::span<char> room() override { return to_.room(); }
  bool took = false;

 private:
  BodySink& to_;
};

// Over the link's open connection; NotDelivered (nothing sent) when it holds none for `url`, or
// when the master closed it before answering, so that the caller connects anew; but an answer
// part of which reached the sink is not asked for again.
asio::awaitable<Exchange> over_kept(KeptLink& link, const std::string& url, http::request<http::string_body> out,
                                    std::chrono::steady_clock::time_point deadline, BodySink* sink) {
  auto* held = link.held.get();
  // An empty link and one opened for another address both end here without touching the network,
  // and exchange() then connects.
  if (!held || !held->open() || held->url != url) co_return NotDelivered{"no kept connection"};
  std::optional<NotingSink> noting;
  if (sink) noting.emplace(*sink);
  BodySink* to = noting ? &*noting : nullptr;
  Exchange answer;
  if (held->secure)
    answer = co_await over(*held->secure, std::move(out), deadline, false, std::nullopt, to, true);
  else
    answer = co_await over(*held->plain, std::move(out), deadline, false, std::nullopt, to, true);
  // After a failure the connection's state is unknown, so it is dropped in both cases. A sink that
  // has had bytes cannot be given the body from its start again, so that failure is handed on as
  // it is; otherwise it becomes NotDelivered, which makes exchange() try once more on a new
  // connection.
  if (!std::holds_alternative<Answered>(answer)) {
    held->drop();
    if (noting && noting->took) co_return answer;
    co_return NotDelivered{"the kept connection was closed"};
  }
  co_return answer;
}

// Whether the master will take another request on the connection that brought `answer`: not when
// it said close, nor after an answer whose body was left unread (a sink reads 2xx bodies only).
bool stays_open(const Exchange& answer, bool sink) {
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) return false;
  if (sink && (answered->status < 200 || answered->status > 299)) return false;
  const auto connection = answered->header("connection");
  // Without the header the connection stays, as is the default in HTTP/1.1. The value's case is
  // folded, so "Close" counts too.
  return !connection || lower_trimmed(*connection) != "close";
}

}  // namespace

// Makes one request, from the address to the answer. `url`, `tls` and `request` are taken by value
// so that they live in the coroutine's frame across its waits. The link and the sink are plain
// pointers inside the request, and what they point at has to outlive the call.
asio::awaitable<Exchange> exchange(std::string url, std::shared_ptr<Tls> tls, Request request) {
  auto endpoint = endpoint_of(url);
  if (!endpoint) co_return NotDelivered{"the master's address is not a URL: " + url};
  if (endpoint->tls && !tls) co_return NotDelivered{"no TLS configuration for an https address"};
  // One point in time, counted from here, bounds the steps below together: an attempt on a kept
  // connection that fails uses up part of the time of the one after it.
  const auto deadline = std::chrono::steady_clock::now() + request.limit;
  auto executor = co_await asio::this_coro::executor;

  http::request<http::string_body> out;
  out.method(http::string_to_verb(request.method));
  out.target(endpoint->base + request.path);
  out.version(11);
  out.set(http::field::host, endpoint->host);
  // A request that spools to a file does not use the link and gets a connection of its own.
  // Without a link the master is told to close, as the connection ends with this call.
  KeptLink* link = request.spool ? nullptr : request.link;
  if (!link) out.set(http::field::connection, "close");
  // set() replaces a field of the same name, so the caller's headers win over the host and
  // connection set above.
  for (const auto& [name, value] : request.headers) out.set(name, value);
  if (request.body) {
    // JSON unless the caller named its own type (an SDP offer).
    if (out[http::field::content_type].empty()) out.set(http::field::content_type, "application/json");
    out.body() = std::move(*request.body);
  }
  // Sets the Content-Length from the body, so it has to come after the body is in place. A POST
  // without one, as leave() sends, gets a length of 0.
  out.prepare_payload();
  // over_kept() gets a copy of `out`: the original is still needed when the request has to go out
  // again on a new connection below.
  if (link) {
    // A request that never left goes out once more on a connection of its own: a GET only, as
    // one that was sent may have been acted on.
    auto kept = co_await over_kept(*link, url, out, deadline, request.sink);
    if (!std::holds_alternative<NotDelivered>(kept)) {
      // `held` is set here: over_kept() answers NotDelivered when it is null.
      if (!stays_open(kept, request.sink)) link->held->drop();
      co_return kept;
    }
    if (!link->held) link->held = std::make_unique<KeptLink::Held>();
    link->held->drop();
    link->held->url = url;
  }

  // The name is resolved inside the deadline too: a stalled resolver is a master not reached.
  asio::ip::tcp::resolver resolver(executor);
  beast::error_code ec;
  asio::steady_timer resolve_limit(executor, deadline);
  // Cancelling the timer also completes its handler, with an error, which is why an error does
  // nothing here. On expiry the cancelled resolve ends with an error of its own and the call
  // returns NotDelivered.
  resolve_limit.async_wait([&](beast::error_code e) {
    if (!e) resolver.cancel();
  });
  auto found = co_await resolver.async_resolve(endpoint->host, endpoint->port, asio::redirect_error(use_awaitable, ec));
  resolve_limit.cancel();
  if (ec) co_return NotDelivered{"resolving " + endpoint->host + ": " + ec.message()};

  if (endpoint->tls) {
    std::optional<beast::ssl_stream<beast::tcp_stream>> own;
    // With a link the stream is built inside it and so outlives this call; otherwise it lives in
    // `own` and closes on return.
    auto& stream = link ? link->held->secure.emplace(executor, *tls->context) : own.emplace(executor, *tls->context);
    beast::get_lowest_layer(stream).expires_at(deadline);
    co_await beast::get_lowest_layer(stream).async_connect(found, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return NotDelivered{ec == beast::error::timeout ? "the master did not answer the connection in time"
                                                               : "connecting: " + ec.message()};
    // inet_pton serves as a test here and the parsed addresses are dropped. The TLS server name
    // extension takes host names, not IP literals, so it is set when neither form matches.
    in_addr probe{};
    in6_addr probe6{};
    if (::inet_pton(AF_INET, endpoint->host.c_str(), &probe) != 1 &&
        ::inet_pton(AF_INET6, endpoint->host.c_str(), &probe6) != 1)
      SSL_set_tlsext_host_name(stream.native_handle(), endpoint->host.c_str());
    auto answer = co_await over(stream, std::move(out), deadline, true, std::move(request.spool), request.sink,
                                link != nullptr);
    // Covers a failed handshake or exchange as well as an answer that ends the connection. The
    // link then holds no stream, and its next request connects anew.
    if (link && !stays_open(answer, request.sink)) link->held->drop();
    co_return answer;
  }
  // The plain route has the same steps as the TLS one, without the server name; over() compiles no
  // handshake or shutdown for this stream type.
  std::optional<beast::tcp_stream> own;
  auto& stream = link ? link->held->plain.emplace(executor) : own.emplace(executor);
  stream.expires_at(deadline);
  co_await stream.async_connect(found, asio::redirect_error(use_awaitable, ec));
  if (ec) co_return NotDelivered{ec == beast::error::timeout ? "the master did not answer the connection in time"
                                                             : "connecting: " + ec.message()};
  auto answer = co_await over(stream, std::move(out), deadline, false, std::move(request.spool), request.sink,
                              link != nullptr);
  if (link && !stays_open(answer, request.sink)) link->held->drop();
  co_return answer;
}

// ---- LanClient ------------------------------------------------------------------------------

LanClient LanClient::new_with_pin_as(std::string master_url, std::string token, std::string device_id,
                                     std::optional<std::string> pin) {
  LanClient client;
  // An address that is not allowed does not fail the construction: it is logged and noted in
  // `refused_`, and call() then answers each request with NotDelivered.
  client.refused_ = !master_url_allowed(master_url);
  if (client.refused_)
    client_log()->warn("lan client: {} is neither https nor loopback — every request will be refused", master_url);
  if (is_https(master_url) && pin) {
    tls::install_provider();
    client.tls_ = make_tls(tls::pinned_client_config(*pin));
  } else if (is_https(master_url)) {
    // No certificate recorded: only one an authority vouches for, which a master never has.
    tls::install_provider();
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_default_verify_paths();
    context->set_verify_mode(asio::ssl::verify_peer);
    client.tls_ = std::make_shared<Tls>(
        Tls{tls::config_with(std::make_shared<const tls::ServerCertificateCheck>(tls::TrustingVerifier{})),
            std::move(context)});
  }
  // Moved after the checks above, which still read `master_url`.
  client.master_url_ = std::move(master_url);
  client.token_ = std::move(token);
  client.device_id_ = std::move(device_id);
  return client;
}

// Works on a copy; the client it is called on keeps its own model.
LanClient LanClient::with_model(std::string model) const {
  LanClient copy = *this;
  copy.model_ = std::move(model);
  return copy;
}

// Applied by call() to each request it sends, so the methods do not add these headers themselves.
void LanClient::auth(Request& request) const {
  request.headers.emplace_back("Authorization", "Bearer " + token_);
  request.headers.emplace_back("X-Corvanto-Version", app_version());
  request.headers.emplace_back("X-Corvanto-Device", device_id_);
}

// Before a hello is stored every kind is accepted; a hello with a command list accepts what is
// listed; one without a list falls back on the baseline kinds. An empty list thus refuses all
// commands, unlike a missing one.
bool LanClient::master_accepts(std::string_view kind) const {
  std::lock_guard lock(shared_->hello_mutex);
  if (!shared_->hello) return true;
  if (shared_->hello->commands) {
    for (const auto& k : *shared_->hello->commands)
      if (k == kind) return true;
    return false;
  }
  for (auto k : kBaselineCommandKinds)
    if (k == kind) return true;
  return false;
}

// Returns a copy made under the lock, or nothing before the first hello. A hello without a version
// leaves older_than_this false, and one without a command list reports the baseline kinds, in step
// with master_accepts().
std::optional<MasterInfo> LanClient::master_info() const {
  std::lock_guard lock(shared_->hello_mutex);
  if (!shared_->hello) return std::nullopt;
  MasterInfo info;
  info.version = shared_->hello->version;
  info.older_than_this = info.version && compat::version_below(*info.version, app_version());
  if (shared_->hello->commands)
    info.commands = *shared_->hello->commands;
  else
    for (auto k : kBaselineCommandKinds) info.commands.emplace_back(k);
  return info;
}

// Replaces the whole hello under the lock, so a reader sees the old one or the new one, not a mix
// of both.
void LanClient::store_hello(MasterHello hello) const {
  std::lock_guard lock(shared_->hello_mutex);
  shared_->hello = std::move(hello);
}

// Returned by value, so the caller does not hold on to text that another thread may replace
// through set_presence().
std::optional<std::string> LanClient::presence() const {
  std::lock_guard lock(shared_->presence_mutex);
  return shared_->presence;
}

void LanClient::set_presence(std::optional<std::string> staff_id) const {
  std::lock_guard lock(shared_->presence_mutex);
  shared_->presence = std::move(staff_id);
}

// Stores wall-clock milliseconds, not the steady clock the deadlines use. 0 is kept for "not heard
// yet", which last_heard_ms() turns into an empty optional, so a clock set before 1970 reads as
// not heard.
void LanClient::heard() const {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  shared_->last_heard_ms.store(now > 0 ? static_cast<std::uint64_t>(now) : 0);
}

std::optional<std::uint64_t> LanClient::last_heard_ms() const {
  const auto at = shared_->last_heard_ms.load();
  if (at == 0) return std::nullopt;
  return at;
}

// The way out for the methods that act as this device. A disallowed address ends here, before the
// token is attached or anything is sent. The coroutine reads the client's members when it runs, so
// the client has to outlive the awaited call.
asio::awaitable<Exchange> LanClient::call(Request request) const {
  if (refused_) co_return NotDelivered{ClientError::insecure(master_url_).display()};
  auth(request);
  co_return co_await exchange(master_url_, tls_, std::move(request));
}

// A kind the master is known not to take is refused here, without a request, in the form of a
// refusal with the code MasterOutdated. Anything else is sent, and classify_answer() judges the
// outcome.
asio::awaitable<Classified> LanClient::submit_within(records::Command command, std::chrono::milliseconds limit) const {
  if (!master_accepts(command.type))
    co_return Refused{records::Rejection::make(records::RejectionCode::MasterOutdated,
                                               "the master's build does not know " + command.type)};
  Request request;
  request.method = "POST";
  request.path = "/v1/commands";
  request.body = records::to_text(command);
  request.limit = limit;
  co_return classify_answer(co_await call(std::move(request)));
}

asio::awaitable<Classified> LanClient::submit(records::Command command) const {
  co_return co_await submit_within(std::move(command), std::chrono::seconds(10));
}

namespace {

// Empty for an Answered, so callers use it once they know that no answer came.
std::string transport_text(const Exchange& exchange) {
  if (const auto* n = std::get_if<NotDelivered>(&exchange)) return n->error;
  if (const auto* n = std::get_if<NoAnswer>(&exchange)) return n->error;
  return {};
}

// An answer with a status from 200 to `last`; else what the call failed with.
Result<void> answered_within(const Exchange& exchange, int last) {
  const auto* answered = std::get_if<Answered>(&exchange);
  if (!answered) return std::unexpected(ClientError::http(transport_text(exchange)));
  if (answered->status < 200 || answered->status > last)
    return std::unexpected(ClientError::http(fmt::format("HTTP status {}", answered->status)));
  return {};
}

// A status outside 2xx becomes an http error with just its number; record_or_refusal() is the one
// that reads the master's reason from the body. std::get finds an Answered here, as
// answered_within() has ruled out the other two results.
template <class T>
Result<T> decode_answer(const Exchange& exchange) {
  TRY(answered_within(exchange, 299));
  auto read = records::read_text<T>(std::get<Answered>(exchange).body);
  if (!read) return std::unexpected(ClientError::http("error decoding response body: " + read.error().with_path()));
  return std::move(*read);
}

}  // namespace

asio::awaitable<Result<records::Snapshot>> LanClient::snapshot() const {
  Request request;
  request.path = "/v1/snapshot";
  request.limit = std::chrono::seconds(30);
  co_return decode_answer<records::Snapshot>(co_await call(std::move(request)));
}

// The common end of snapshot_to() and snapshot_into(), which set `spool` or `sink` first. The body
// has gone to its target by then, so the status is all that is left to judge.
asio::awaitable<Result<void>> LanClient::snapshot_streamed(Request request) const {
  request.path = "/v1/snapshot";
  request.limit = std::chrono::seconds(30);
  co_return answered_within(co_await call(std::move(request)), 299);
}

// Not a coroutine itself: it returns the one snapshot_streamed() makes, and the request moves into
// that one's frame. After an error the file may hold an error body or part of a snapshot.
asio::awaitable<Result<void>> LanClient::snapshot_to(std::filesystem::path file) const {
  Request request;
  request.spool = std::move(file);
  return snapshot_streamed(std::move(request));
}

// Keeps just the address of `sink`, which has to stay alive until the returned awaitable has
// finished.
asio::awaitable<Result<void>> LanClient::snapshot_into(BodySink& sink) const {
  Request request;
  request.sink = &sink;
  return snapshot_streamed(std::move(request));
}

asio::awaitable<Result<records::ReferenceData>> LanClient::reference_unless_images(
    std::optional<std::string> digest) const {
  Request request;
  request.path = "/v1/reference";
  if (digest) request.path += "?imagesDigest=" + *digest;
  request.limit = std::chrono::seconds(60);
  co_return decode_answer<records::ReferenceData>(co_await call(std::move(request)));
}

// Counts statuses up to 399 as done, where the snapshot calls stop at 299, and gives up after 3
// seconds.
asio::awaitable<Result<void>> LanClient::leave() const {
  Request request;
  request.method = "POST";
  request.path = "/v1/devices/leave";
  request.limit = std::chrono::seconds(3);
  co_return answered_within(co_await call(std::move(request)), 399);
}

namespace {

// The TLS side of a one-off call: pinned when a pin is given, else taking any certificate and
// keeping the one seen in `seen`; none for plain http.
std::shared_ptr<Tls> one_off_tls(std::string_view url, const std::optional<std::string>& pin,
                                 std::shared_ptr<tls::SeenCertificate>* seen = nullptr) {
  // `seen` stays null for plain http, so callers test it before asking for a fingerprint. A pin
  // takes precedence over recording and leaves `seen` as it was.
  if (!is_https(url)) return nullptr;
  tls::install_provider();
  if (pin) return make_tls(tls::pinned_client_config(*pin));
  if (seen) {
    auto [config, slot] = tls::recording_client_config();
    *seen = std::move(slot);
    return make_tls(std::move(config));
  }
  return make_tls(tls::config_with(std::make_shared<const tls::ServerCertificateCheck>(tls::TrustingVerifier{})));
}

// A 2xx answer decoded as `T`; any other status read as the master's refusal where it is one.
template <class T>
Result<T> record_or_refusal(const Exchange& exchange) {
  const auto* answered = std::get_if<Answered>(&exchange);
  if (!answered) return std::unexpected(ClientError::http(transport_text(exchange)));
  if (answered->status < 200 || answered->status > 299) return std::unexpected(rejection_of(answered->status, answered->body));
  auto read = records::read_text<T>(answered->body);
  if (!read) return std::unexpected(ClientError::http("error decoding response body: " + read.error().with_path()));
  return std::move(*read);
}

// Used by both pair_pinned() and pair_seeing(), so that they send the same request and differ in
// their TLS side alone.
Request pair_request(const engine::PairRequest& pair) {
  Request request;
  request.method = "POST";
  request.path = "/v1/pair";
  request.body = records::to_text(pair);
  request.limit = std::chrono::seconds(10);
  return request;
}

}  // namespace

asio::awaitable<Result<engine::PairResponse>> LanClient::pair_pinned(std::string url, std::optional<std::string> pin,
                                                                     engine::PairRequest pair) {
  if (auto allowed = allowed_here(url); !allowed) co_return std::unexpected(allowed.error());
  auto tls = one_off_tls(url, pin);
  co_return record_or_refusal<engine::PairResponse>(co_await exchange(url, tls, pair_request(pair)));
}

// Takes no pin: the certificate met in the handshake is returned beside the answer. Its slot is
// read after exchange() has ended, as the handshake is what fills it. Over plain http there is
// none and the fingerprint is empty.
asio::awaitable<Result<LanClient::Seen>> LanClient::pair_seeing(std::string url, engine::PairRequest pair) {
  if (auto allowed = allowed_here(url); !allowed) co_return std::unexpected(allowed.error());
  std::shared_ptr<tls::SeenCertificate> seen;
  auto tls = one_off_tls(url, std::nullopt, &seen);
  auto answer = record_or_refusal<engine::PairResponse>(co_await exchange(url, tls, pair_request(pair)));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return Seen{std::move(*answer), seen ? seen->get() : std::nullopt};
}

// Sets no limit of its own, so the Request's default applies, as in join_request_status().
asio::awaitable<Result<engine::JoinRequestTicket>> LanClient::request_join(std::string url, std::string pin,
                                                                           engine::JoinRequestBody body) {
  if (auto allowed = allowed_here(url); !allowed) co_return std::unexpected(allowed.error());
  Request request;
  request.method = "POST";
  request.path = "/v1/join-requests";
  request.body = records::to_text(body);
  co_return record_or_refusal<engine::JoinRequestTicket>(co_await exchange(url, one_off_tls(url, pin), std::move(request)));
}

asio::awaitable<Result<engine::JoinRequestStatus>> LanClient::join_request_status(std::string url, std::string pin,
                                                                                  std::string request_id) {
  if (auto allowed = allowed_here(url); !allowed) co_return std::unexpected(allowed.error());
  Request request;
  request.path = "/v1/join-requests/" + request_id;
  co_return record_or_refusal<engine::JoinRequestStatus>(co_await exchange(url, one_off_tls(url, pin), std::move(request)));
}

// A refusal comes back with the master's reason through rejection_of(); the body of a success is
// not read.
asio::awaitable<Result<void>> LanClient::rename_self(std::string name) const {
  Request request;
  request.method = "POST";
  request.path = "/v1/devices/rename";
  request.body = records::write_text(records::Json{{"name", std::move(name)}});
  request.limit = std::chrono::seconds(5);
  auto answer = co_await call(std::move(request));
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  if (answered->status < 200 || answered->status > 299) co_return std::unexpected(rejection_of(answered->status, answered->body));
  co_return Result<void>{};
}

// Three outcomes: an error, an empty optional for 204 and 404, and otherwise the body as text. The
// 404 test has to come before the one for 400 and above, which would make it an error.
asio::awaitable<Result<std::optional<std::string>>> LanClient::published(std::string path) const {
  Request request;
  request.path = std::move(path);
  request.limit = std::chrono::seconds(5);
  auto answer = co_await call(std::move(request));
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  // A master older than the route counts as one that has published nothing.
  if (answered->status == 204 || answered->status == 404) co_return std::optional<std::string>{};
  if (answered->status >= 400)
    co_return std::unexpected(ClientError::http(fmt::format("HTTP status {}", answered->status)));
  co_return std::optional<std::string>(answered->body);
}

namespace {

// Passes an error on, keeps "nothing published" as an empty optional and decodes the rest. `text`
// is a Result around an optional, so `**text` is the string itself.
template <class T>
Result<std::optional<T>> published_record(const Result<std::optional<std::string>>& text) {
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<T>{};
  auto read = records::read_text<T>(**text);
  if (!read) return std::unexpected(ClientError::http("error decoding response body: " + read.error().with_path()));
  return std::optional<T>(std::move(*read));
}

}  // namespace

asio::awaitable<Result<std::optional<engine::ShelfLabelStanding>>> LanClient::shelf_label_standing() const {
  co_return published_record<engine::ShelfLabelStanding>(co_await published("/v1/shelf-labels/standing"));
}

asio::awaitable<Result<std::optional<engine::IntakeListingsStanding>>> LanClient::intake_listings() const {
  co_return published_record<engine::IntakeListingsStanding>(co_await published("/v1/intake/listings"));
}

// A refusal by the master is a normal result here: a status outside 2xx gives an answer with false
// and a message. The Result's error is left for a call that got no answer and for a 2xx body that
// does not decode.
asio::awaitable<Result<engine::ShelfLabelLocateAnswer>> LanClient::shelf_label_locate(std::string connection_id,
                                                                                      std::string code) const {
  Request request;
  request.method = "POST";
  request.path = "/v1/shelf-labels/locate";
  request.body = records::write_text(records::Json{{"connectionId", std::move(connection_id)}, {"code", std::move(code)}});
  request.limit = std::chrono::seconds(25);
  auto answer = co_await call(std::move(request));
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  if (answered->status >= 200 && answered->status <= 299) {
    auto read = records::read_text<engine::ShelfLabelLocateAnswer>(answered->body);
    if (!read) co_return std::unexpected(ClientError::http("error decoding response body: " + read.error().with_path()));
    co_return std::move(*read);
  }
  // Parsed without exceptions: a body that is not JSON gives a discarded value, for which
  // is_object() is false, and the default message stands. The contains() tests come first because
  // operator[] on a const object must not be given a missing key.
  const auto body = records::Json::parse(answered->body, nullptr, false);
  std::string message = "the main terminal could not flash the label";
  if (body.is_object() && body.contains("error") && body["error"].is_object() && body["error"].contains("message") &&
      body["error"]["message"].is_string())
    message = body["error"]["message"].get<std::string>();
  co_return engine::ShelfLabelLocateAnswer{false, std::move(message)};
}

// Replaces the first "http" by "ws", so an https address turns into a wss one, its "s" being left
// in place. `camera` goes into the path as given; camera_stream_proxy() passes it percent-encoded.
std::string LanClient::camera_stream_ws_url(std::string_view camera, std::string_view ticket) const {
  std::string url = master_url_;
  if (const auto at = url.find("http"); at != std::string::npos) url.replace(at, 4, "ws");
  return fmt::format("{}/v1/camera-stream/{}/ws?ticket={}", url, camera, ticket);
}

namespace {

constexpr auto kFrameLimit = std::chrono::seconds(5);
constexpr auto kTicketLimit = std::chrono::seconds(5);

// Tab and 0x20 to 0x7e pass. A byte from 0x80 up fails whether char is signed, and the byte
// negative, or not. Empty text passes.
bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

// The still's age: unsigned decimal, one leading "+" allowed; anything else reads as 0.
std::uint64_t age_of(const std::optional<std::string>& header) {
  if (!header || !visible_ascii(*header)) return 0;
  std::string_view text = *header;
  if (text.starts_with("+")) text.remove_prefix(1);
  std::uint64_t age = 0;
  // from_chars takes no "+" by itself, hence the step above. "+250" reads as 250; "250ms" stops
  // before the end, and "-1" or a number beyond 64 bits gives an error, so these read as 0.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), age);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return age;
}

}  // namespace

// An empty optional stands for a 204; unlike in published(), a 404 is an error. A content type
// that is missing or has bytes visible_ascii() refuses is replaced by image/jpeg.
asio::awaitable<Result<std::optional<CameraStill>>> LanClient::frame(std::string key) const {
  Request request;
  request.path = "/v1/frames/" + camera_relay::percent_encode(key);
  request.limit = kFrameLimit;
  auto answer = co_await call(std::move(request));
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  if (answered->status >= 400)
    co_return std::unexpected(ClientError::http(fmt::format("HTTP status {}", answered->status)));
  if (answered->status == 204) co_return std::optional<CameraStill>{};
  const auto type = answered->header("content-type");
  co_return CameraStill{type && visible_ascii(*type) ? *type : std::string("image/jpeg"), answered->body,
                        age_of(answered->header("x-frame-age-ms"))};
}

// Fetches the ticket that camera_stream_ws_url() puts in its address. JSON without a text "ticket"
// gives an empty optional, while a body that is not JSON is an error.
asio::awaitable<Result<std::optional<std::string>>> LanClient::camera_stream(std::string key) const {
  Request request;
  request.path = "/v1/camera-stream/" + camera_relay::percent_encode(key);
  request.limit = kTicketLimit;
  auto answer = co_await call(std::move(request));
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  if (answered->status >= 400 && answered->status <= 599)
    co_return std::unexpected(ClientError::http(fmt::format("HTTP status {}", answered->status)));
  const auto body = Json::parse(answered->body, nullptr, false);
  if (body.is_discarded()) co_return std::unexpected(ClientError::http("the answer is not JSON"));
  if (!body.is_object() || !body.contains("ticket") || !body["ticket"].is_string()) co_return std::optional<std::string>{};
  co_return std::optional<std::string>(body["ticket"].get<std::string>());
}

// For a plain http master the result is the master's own ws address with the ticket in it. For wss
// a relay is opened and the result is a loopback address on this machine; it leaves the ticket
// out, as the upstream address given to the relay has it.
Result<std::string> LanClient::camera_stream_proxy(std::string_view key, std::string_view ticket,
                                                   camera_relay::Relays& relays) const {
  const std::string segment = camera_relay::percent_encode(key);
  std::string upstream = camera_stream_ws_url(segment, ticket);
  if (!upstream.starts_with("wss")) return upstream;
  // The proxy keeps the whole TLS configuration alive, not only its context.
  std::shared_ptr<asio::ssl::context> context = tls_ ? std::shared_ptr<asio::ssl::context>(tls_, tls_->context.get()) : nullptr;
  auto port = relays.proxy(std::move(upstream), std::move(context));
  if (!port)
    return std::unexpected(ClientError::io(port.error().kind == camera_relay::RelayError::Kind::LoopbackPort
                                               ? port.error().system_error
                                               : port.error().message()));
  return fmt::format("ws://127.0.0.1:{}/v1/camera-stream/{}/ws", *port, segment);
}

namespace {

// The film's whole size from "content-range": the number after its last "/", a leading "+"
// allowed; 0 when it cannot be read, which ends the pull after this piece.
std::uint64_t total_of(const std::optional<std::string>& content_range) {
  if (!content_range) return 0;
  for (unsigned char c : *content_range)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return 0;
  const auto slash = content_range->rfind('/');
  if (slash == std::string::npos) return 0;
  std::string_view number = std::string_view(*content_range).substr(slash + 1);
  if (number.starts_with("+")) number.remove_prefix(1);
  std::uint64_t total = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), total);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return 0;
  return total;
}

ClientError media_store_error(const media::MediaError& error) { return ClientError::io("media store: " + error.text()); }

}  // namespace

asio::awaitable<Result<std::optional<MediaPiece>>> LanClient::media_range(std::string sha, std::uint64_t offset,
                                                                          std::uint64_t length,
                                                                          KeptLink* link) const {
  Request request;
  request.link = link;
  request.path = "/v1/media/" + sha;
  // Both ends of a range are inclusive, hence the - 1: offset 4,194,304 with length 4,194,304 asks
  // for bytes 4194304-8388607. `length` has to be at least 1.
  request.headers.emplace_back("Range", fmt::format("bytes={}-{}", offset, offset + length - 1));
  request.limit = kMediaRequestLimit;
  auto answer = co_await call(std::move(request));
  auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  // A film the master does not have and an offset past its end are results, not errors, so both
  // are handled before the test for 400 and above.
  if (answered->status == 404) co_return std::optional<MediaPiece>{};
  if (answered->status == 416) co_return MediaPiece{.past_end = true};
  if (answered->status >= 400)
    co_return std::unexpected(ClientError::http(fmt::format("HTTP status {}", answered->status)));
  // Moved, not copied: a copy of each 4 MiB piece is fresh memory, paid for in page faults.
  const auto total = total_of(answered->header("content-range"));
  co_return MediaPiece{std::move(answered->body), total};
}

namespace {

// A film's pieces read straight into one buffer and written to the part file as each filling
// arrives, so that a piece is never held whole in memory and what came of a cut piece is kept.
class PartSink final : public BodySink {
 public:
  // Borrows the writer, which has to outlive the sink or be replaced through write_to() before the
  // next piece.
  explicit PartSink(media::PartWriter& writer) : writer_(&writer), room_(kHandOver) {}
  void write_to(media::PartWriter& writer) { writer_ = &writer; }
  bool take(std::string_view piece) override {
    auto appended = writer_->append(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    // Kept because read_into() turns a refused piece into a general message; fetch_media() looks
    // here for the store's own error.
    if (!appended) failed = std::move(appended.error());
    return appended.has_value();
  }
  bool behind() const override { return false; }
  // The sink is never behind, so a wake that is asked for runs at once. read_into() passes null
  // when it ends, hence the test.
  void when_read(std::function<void()> wake) override {
    if (wake) wake();
  }
  // Lending a buffer sends read_into() down its direct path when the answer states its length.
  std::span<char> room() override { return room_; }
  std::optional<media::MediaError> failed;

 private:
  // Large writes, each small enough to still be in the cache when it is written out.
  static constexpr std::size_t kHandOver = 512 * 1024;
  media::PartWriter* writer_;
  std::vector<char> room_;
};

}  // namespace

// Gives true when the store holds the film at the end and false when the master answers 404. A
// round asks from the part file's present length, so bytes already there are not fetched again. A
// film of 9,000,000 bytes in pieces of 4,194,304 is asked for from 0, 4,194,304 and 8,388,608, and
// the third round brings the length to the total.
asio::awaitable<Result<bool>> LanClient::fetch_media(const media::MediaStore& store, std::string sha) const {
  auto held = store.held(sha);
  if (!held) co_return std::unexpected(media_store_error(held.error()));
  if (*held) co_return true;
  std::optional<media::PartWriter> writer;
  if (auto made = store.writer(sha); made)
    writer.emplace(std::move(*made));
  else
    co_return std::unexpected(media_store_error(made.error()));
  PartSink sink(*writer);
  bool started_again = false;
  KeptLink link;  // every piece over one connection, as a download would be
  for (;;) {
    const std::uint64_t at = writer->length();
    Request request;
    request.link = &link;
    request.sink = &sink;
    request.path = "/v1/media/" + sha;
    request.headers.emplace_back("Range", fmt::format("bytes={}-{}", at, at + kMediaPiece - 1));
    request.limit = kMediaRequestLimit;
    auto answer = co_await call(std::move(request));
    // Looked at before the answer: a piece the part file could not take also ends the exchange
    // without an answer, and the store's error is the real cause.
    if (sink.failed) co_return std::unexpected(media_store_error(*sink.failed));
    const auto* answered = std::get_if<Answered>(&answer);
    if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
    if (answered->status == 404) co_return false;
    // A part file that already holds the whole film (the program stopped before its finish) is
    // finished now; when its bytes are not the film the store has removed it, and the pull starts
    // again from the first byte, once.
    if (answered->status == 416 && at > 0) {
      auto finished = writer->finish();
      if (finished) co_return true;
      // `started_again` allows a single restart, so bytes that turn out wrong again end the call
      // and not in an endless loop.
      if (finished.error().kind != media::MediaError::Kind::Mismatch || started_again)
        co_return std::unexpected(media_store_error(finished.error()));
      started_again = true;
      // The old writer is destroyed before the store is asked for another one on the same film.
      writer.reset();
      auto made = store.writer(sha);
      if (!made) co_return std::unexpected(media_store_error(made.error()));
      writer.emplace(std::move(*made));
      sink.write_to(*writer);
      continue;
    }
    if (answered->status >= 400)
      co_return std::unexpected(ClientError::http(fmt::format("HTTP status {}", answered->status)));
    // Without progress the next round would ask for the same range again, with no end to it.
    if (writer->length() == at) co_return std::unexpected(ClientError::io("the master sent an empty piece"));
    // A total that is missing or cannot be read counts as 0, which ends the loop as well; finish()
    // then judges what has arrived.
    if (writer->length() >= total_of(answered->header("content-range"))) break;
  }
  auto finished = writer->finish();
  if (!finished) co_return std::unexpected(media_store_error(finished.error()));
  co_return true;
}

// Finds the last event number of an epoch by reading through its pages, asking each time for what
// follows the last `seq` seen. Pages that end at 500 and 730, the second one marked done, give
// 730; an epoch without events gives 0.
asio::awaitable<Result<std::int64_t>> LanClient::epoch_head(std::int64_t epoch) const {
  std::int64_t after = 0;
  for (;;) {
    Request request;
    request.path = fmt::format("/v1/events?afterSeq={}&epoch={}", after, epoch);
    auto answer = co_await call(std::move(request));
    const auto* answered = std::get_if<Answered>(&answer);
    if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
    if (answered->status < 200 || answered->status > 299) co_return std::unexpected(rejection_of(answered->status, answered->body));
    auto page = records::parse(answered->body);
    if (!page || !page->is_object())
      co_return std::unexpected(ClientError::http("error decoding response body: not a page of events"));
    const auto events = page->find("events");
    if (events == page->end() || !events->is_array() || events->empty()) break;
    if (const auto seq = events->back().find("seq");
        seq != events->back().end() && seq->is_number_integer() && seq->get<std::int64_t>() >= 0)
      after = seq->get<std::int64_t>();
    // A page without a boolean "done" counts as the last one.
    const auto done = page->find("done");
    if (done == page->end() || !done->is_boolean() || done->get<bool>()) break;
  }
  co_return after;
}

// The pair is the epoch and the sequence number under "promotedFrom". When that is missing, or
// either number is not an integer, the result is an empty optional and not an error.
asio::awaitable<Result<std::optional<std::pair<std::int64_t, std::int64_t>>>> LanClient::promoted_from() const {
  Request request;
  request.path = "/v1/identity";
  request.limit = std::chrono::seconds(5);
  auto answer = co_await call(std::move(request));
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  if (answered->status < 200 || answered->status > 299) co_return std::unexpected(rejection_of(answered->status, answered->body));
  auto body = records::parse(answered->body);
  if (!body) co_return std::unexpected(ClientError::http("error decoding response body: " + body.error().text()));
  std::optional<std::pair<std::int64_t, std::int64_t>> from;
  if (body->is_object())
    if (auto p = body->find("promotedFrom"); p != body->end() && p->is_object()) {
      const auto epoch = p->find("epoch");
      const auto seq = p->find("seq");
      if (epoch != p->end() && seq != p->end() && epoch->is_number_integer() && seq->is_number_integer())
        from = std::pair{epoch->get<std::int64_t>(), seq->get<std::int64_t>()};
    }
  co_return from;
}

// Asks the address who it is, without a token or a pin. Gives the "masterDeviceId", empty when the
// answer has none, and a certificate fingerprint where one is known.
asio::awaitable<Result<std::pair<std::string, std::optional<std::string>>>> LanClient::identity(std::string url) {
  if (auto allowed = allowed_here(url); !allowed) co_return std::unexpected(allowed.error());
  std::shared_ptr<tls::SeenCertificate> seen;
  auto tls = one_off_tls(url, std::nullopt, &seen);
  Request request;
  request.path = "/v1/identity";
  request.limit = std::chrono::seconds(5);
  auto answer = co_await exchange(url, tls, std::move(request));
  const auto* answered = std::get_if<Answered>(&answer);
  if (!answered) co_return std::unexpected(ClientError::http(transport_text(answer)));
  if (answered->status >= 400)
    co_return std::unexpected(ClientError::http(fmt::format("HTTP status {}", answered->status)));
  auto body = records::parse(answered->body);
  if (!body) co_return std::unexpected(ClientError::http("error decoding response body: " + body.error().text()));
  std::string master_id;
  if (body->is_object())
    if (auto m = body->find("masterDeviceId"); m != body->end() && m->is_string()) master_id = m->get<std::string>();
  std::optional<std::string> fingerprint;
  // Over https the fingerprint comes from the certificate met in the handshake, and the body's
  // "certSha256" is not consulted. Over plain http there is no handshake, so the body's value is
  // used.
  if (seen) {
    fingerprint = seen->get();
  } else if (body->is_object()) {
    if (auto c = body->find("certSha256"); c != body->end() && c->is_string()) fingerprint = c->get<std::string>();
  }
  co_return std::pair{std::move(master_id), std::move(fingerprint)};
}

}  // namespace corvanto::client
