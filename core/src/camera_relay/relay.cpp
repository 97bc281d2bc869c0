/*
 * Relays WebSocket messages between a viewer on a loopback port and a remote media socket.
 * `Relays::open` and `Relays::proxy` both count the relay in `admit`, bind a port in
 * `bind_loopback` and spawn a coroutine on one shared io_context thread, then return at once. That
 * coroutine takes one connection, shakes hands with the viewer, connects out through `connect_to`
 * and hands both sockets to `pump`. There a `Session` runs a copy loop for each direction and a
 * watchdog, and returns when its tasks have finished. The count of running relays is given back
 * when the coroutine's frame is destroyed.
 */
#include "camera_relay/relay.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/error.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "camera_relay/pump.hpp"
#include "util/log.hpp"
#include "util/uuid.hpp"

namespace corvanto::camera_relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
constexpr auto use_awaitable = asio::use_awaitable;

auto relay_log() { return util::logger("corvanto_pos_core::camera_relay"); }

// Both connections of a relay read and write through the same buffer sizes and message limit.
void set_limits(Socket& ws, std::size_t max_message) {
  // A message over this size makes the read fail, and the failed read ends the relay in `copy`.
  ws.read_message_max(max_message);
  ws.write_buffer_bytes(kRelayBuffer);
  ws.auto_fragment(true);
}

// A close without a status code, given `kCloseLimit`, then the connection dropped.
asio::awaitable<void> close_within(Socket& ws, bool send_close) {
  if (send_close && ws.is_open()) {
    asio::steady_timer limit(co_await asio::this_coro::executor, kCloseLimit);
    // Bounds the wait for a peer that does not answer the close: dropping the connection makes the
    // pending `close` return. A set `ec` means the timer was cancelled because the close finished
    // in time.
    limit.async_wait([&ws](error_code ec) {
      if (!ec) ws.drop();
    });
    co_await ws.close(websocket::close_reason{});
    limit.cancel();
  }
  ws.drop();
}

struct Target {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string host_header;
  std::string target;  // path and query
};

// Splits a ws or wss URL without touching the network. The scheme is matched in lower case only,
// and the error texts leave the URL out, since they end up in the log.
std::expected<Target, std::string> target_of(std::string_view url) {
  Target t;
  if (url.starts_with("wss://")) {
    t.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::unexpected("the media socket address is not a ws:// or wss:// address");
  }
  const auto slash = url.find('/');
  const std::string_view authority = url.substr(0, slash);
  // An address without a path asks for "/", because an HTTP request line needs one.
  t.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  t.host_header = std::string(authority);
  std::string_view host = authority;
  std::string_view port;
  // A bracketed IPv6 address is handled first, since its own colons would mislead the search for
  // the port. In "[::1]:8443" the bracket closes at index 4, so the rest is ":8443" and the host
  // is the three characters between the brackets.
  if (host.starts_with("[")) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::unexpected("the media socket address has no host");
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    // After the bracket comes either nothing or a colon and the port; "[::1]x" is refused.
    if (!port.empty() && !port.starts_with(":")) return std::unexpected("the media socket address has no host");
    if (!port.empty()) port.remove_prefix(1);
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return std::unexpected("the media socket address has no host");
  t.host = std::string(host);
  // An empty port, from "host" or from "host:", takes the scheme's default.
  t.port = port.empty() ? (t.tls ? "443" : "80") : std::string(port);
  return t;
}

// Built at the first call and kept for the life of the process, so the sockets that borrow it by
// reference can rely on it. It leaves TLS 1.2 and later, and checks the chain but not the host's
// name, which `connect_to` adds for each connection.
asio::ssl::context& system_roots() {
  static asio::ssl::context context = [] {
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    ctx.set_default_verify_paths();
    ctx.set_verify_mode(asio::ssl::verify_peer);
    return ctx;
  }();
  return context;
}

// A declined upgrade says little by itself, so the HTTP status is given instead, as in "the answer
// was 401 Unauthorized". Other errors keep their own text.
std::string refused_text(const error_code& ec, const http::response<http::string_body>& answer) {
  if (ec == websocket::error::upgrade_declined && answer.result_int() != 0)
    return fmt::format("the answer was {} {}", answer.result_int(), std::string(answer.reason()));
  return ec.message();
}

// Does the client's side of the WebSocket upgrade on a connected socket. The deadline is the
// caller's, so the time already spent on lookup, connecting and TLS counts against it.
asio::awaitable<std::expected<void, std::string>> handshake(Socket& ws, const Target& target,
                                                            const Upstream& upstream, RelayLimits limits,
                                                            Clock::time_point deadline) {
  set_limits(ws, limits.max_message);
  if (upstream.credentials) {
    const std::string value = basic_header(*upstream.credentials);
    // Captured by copy, so the decorator does not depend on the local string, whose scope ends
    // with this block.
    ws.decorate([value](websocket::request_type& request) { request.set(http::field::authorization, value); });
  }
  ws.tcp().expires_at(deadline);
  http::response<http::string_body> answer;
  const error_code ec = co_await ws.handshake(answer, target.host_header, target.target);
  if (ec) co_return std::unexpected(refused_text(ec, answer));
  // Without this the dial deadline would stay on the TCP stream and cut a working relay about 10 s
  // after the dial began.
  ws.tcp().expires_never();
  co_return std::expected<void, std::string>{};
}

// The relay's running state: the last time either side was heard, the sends under way, and
// whether the end has begun. Everything runs on one executor that is never run concurrently.
struct Session {
  Socket& viewer;
  Socket& source;
  RelayLimits limits;
  PumpRules rules;
  asio::steady_timer watchdog;
  // Used as a signal, not as a clock: it is set to the far end of time, and `done` wakes `run` by
  // cancelling it.
  asio::steady_timer finished;
  Clock::time_point heard = Clock::now();
  // When the send under way began, empty when there is none. Index 0 is restreamer to viewer,
  // index 1 viewer to restreamer.
  std::optional<Clock::time_point> sending[2];
  bool ending = false;
  // Tasks that still use this object. The session lives in the frame of `pump`, so `run` must not
  // return before this reaches zero.
  int running = 0;

  Session(Socket& v, Socket& s, RelayLimits l, PumpRules r, asio::any_io_executor ex)
      : viewer(v), source(s), limits(l), rules(r), watchdog(ex), finished(ex, Clock::time_point::max()) {}

  // Starts the end once, whichever task asks first; later calls do nothing. The flag is set before
  // the watchdog is cancelled, so `watch` finds it set when it wakes and leaves its loop.
  void end() {
    if (ending) return;
    ending = true;
    watchdog.cancel();
    // The closing task is counted before it is spawned and before the caller gives up its own
    // place. When the first copy loop ends, the count goes from 3 to 4 and back to 3, then falls
    // to 0 as the other loop, the watchdog and `close_both` finish.
    ++running;
    asio::co_spawn(finished.get_executor(), close_both(), asio::detached);
  }

  // Closes one side after the other, so with close frames it can last up to twice `kCloseLimit`.
  // Dropping the sockets is also what makes a read still pending in the other `copy` fail, so that
  // loop can end.
  asio::awaitable<void> close_both() {
    co_await close_within(viewer, rules.close_frames);
    co_await close_within(source, rules.close_frames);
    done();
  }

  // Each task calls this as its last act on the session; after the final call `run` may return and
  // the session be destroyed.
  void done() {
    if (--running == 0) finished.cancel();
  }

  void begin_send(int side) {
    sending[side] = Clock::now();
    watchdog.cancel();  // a send's deadline may come before the idle one
  }

  // One direction: the next message is read only once the last one is sent.
  asio::awaitable<void> copy(Socket& from, Socket& to, int side, bool pass_binary) {
    beast::flat_buffer buffer;
    for (;;) {
      // The buffer is reused, and a read adds to what it holds; uncleared, the next message would
      // be sent with the previous one in front.
      buffer.clear();
      error_code ec = co_await from.read(buffer);
      // A message that arrives once the end has begun is not forwarded.
      if (ec || ending) break;
      heard = Clock::now();
      const bool text = from.got_text();
      if (!text && !pass_binary) continue;
      begin_send(side);
      const asio::const_buffer message = buffer.data();
      ec = co_await to.write(text, message);
      sending[side].reset();
      if (ec || ending) break;
    }
    end();
    done();
  }

  asio::awaitable<void> watch() {
    while (!ending) {
      Clock::time_point deadline = heard + limits.idle_timeout;
      for (const auto& since : sending)
        if (since) deadline = std::min(deadline, *since + limits.send_timeout);
      watchdog.expires_at(deadline);
      error_code ec;
      co_await watchdog.async_wait(asio::redirect_error(use_awaitable, ec));
      if (ending) break;
      if (Clock::now() >= deadline) end();
    }
    done();
  }

  asio::awaitable<void> run() {
    const auto ex = finished.get_executor();
    const auto heard_now = [this] { heard = Clock::now(); };
    viewer.on_control(heard_now);
    source.on_control(heard_now);
    // Set to the full count before the first spawn, so a task that ends early cannot bring it to
    // zero while others have yet to start.
    running = 3;
    // Binary from the restreamer's side passes whatever the rules say; `viewer_binary` governs the
    // other direction alone.
    asio::co_spawn(ex, copy(source, viewer, 0, true), asio::detached);
    asio::co_spawn(ex, copy(viewer, source, 1, rules.viewer_binary), asio::detached);
    asio::co_spawn(ex, watch(), asio::detached);
    error_code ec;
    // Being cancelled is the normal way out of this wait, so the error code is taken only to keep
    // it from throwing and is not looked at.
    co_await finished.async_wait(asio::redirect_error(use_awaitable, ec));
    // The handlers hold `this`, and both sockets belong to the caller and outlive the session.
    // Left in place, a later control frame would call into a destroyed object.
    viewer.on_control(nullptr);
    source.on_control(nullptr);
  }
};

}  // namespace

namespace {

// Tells whether the host is an address, IPv4 or IPv6, because TLS server name indication carries
// DNS names and not addresses.
bool ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Resolves, connects and shakes hands within 10 s. Over TLS the certificate is checked by
// `context`, and by the host's name too with `check_host` (a pinned context checks the pin).
asio::awaitable<std::expected<UpstreamSocket, std::string>> connect_to(asio::any_io_executor executor,
                                                                        const Target& target, const Upstream& upstream,
                                                                        RelayLimits limits,
                                                                        asio::ssl::context& context, bool check_host) {
  // One deadline for all the steps: if the lookup takes 4 s, about 6 s are left for connecting,
  // TLS and the upgrade.
  const auto deadline = Clock::now() + kDialLimit;
  tcp::resolver resolver(executor);
  // The expiry of a TCP stream does not cover the resolver, so the lookup gets a timer that
  // cancels it. An aborted lookup is therefore reported as a timeout below.
  asio::steady_timer lookup_limit(executor, deadline);
  lookup_limit.async_wait([&resolver](error_code ec) {
    if (!ec) resolver.cancel();
  });
  error_code ec;
  const auto found = co_await resolver.async_resolve(target.host, target.port, asio::redirect_error(use_awaitable, ec));
  lookup_limit.cancel();
  if (ec) co_return std::unexpected(ec == asio::error::operation_aborted ? "the name lookup timed out" : ec.message());

  if (!target.tls) {
    auto ws = std::make_unique<Socket>(beast::tcp_stream(executor));
    ws->tcp().expires_at(deadline);
    co_await ws->tcp().async_connect(found, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return std::unexpected(ec.message());
    auto shaken = co_await handshake(*ws, target, upstream, limits, deadline);
    if (!shaken) co_return std::unexpected(std::move(shaken.error()));
    co_return UpstreamSocket(std::move(ws));
  }
  auto ws = std::make_unique<Socket>(executor, context);
  auto& tls = *ws->tls();
  // The server name and the verify callback must be set before the TLS handshake, which sends the
  // one and calls the other.
  if (!ip_literal(target.host) && !SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str()))
    co_return std::unexpected("the host name cannot be sent over TLS");
  // Replaces nothing when `check_host` is false: the callback already set on the caller's context
  // then decides, as a pinned certificate need not carry the host's name.
  if (check_host) tls.set_verify_callback(asio::ssl::host_name_verification(target.host));
  ws->tcp().expires_at(deadline);
  co_await ws->tcp().async_connect(found, asio::redirect_error(use_awaitable, ec));
  if (ec) co_return std::unexpected(ec.message());
  co_await tls.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(use_awaitable, ec));
  if (ec) co_return std::unexpected(ec.message());
  auto shaken = co_await handshake(*ws, target, upstream, limits, deadline);
  if (!shaken) co_return std::unexpected(std::move(shaken.error()));
  co_return UpstreamSocket(std::move(ws));
}

}  // namespace

// A malformed address fails before any network use. `connect_to` takes the target and the upstream
// by reference, and this frame holds both until it has finished.
asio::awaitable<std::expected<UpstreamSocket, std::string>> dial(asio::any_io_executor executor, Upstream upstream,
                                                                  RelayLimits limits) {
  auto target = target_of(upstream.url);
  if (!target) co_return std::unexpected(std::move(target.error()));
  co_return co_await connect_to(executor, *target, upstream, limits, system_roots(), true);
}

// The session sits in this coroutine's frame while its tasks run as separate coroutines; `run`
// waits for them, which keeps their references valid. The caller must keep both sockets alive for
// as long.
asio::awaitable<void> pump(Socket& viewer, Socket& upstream, RelayLimits limits, PumpRules rules) {
  Session session(viewer, upstream, limits, rules, co_await asio::this_coro::executor);
  co_await session.run();
}

// --- The loopback relays ------------------------------------------------------------------------

struct Relays::State {
  std::mutex mutex;  // the thread's start and end
  asio::io_context io;
  // Keeps `io.run()` from returning while no relay is open. Without it the thread would end after
  // the last relay but stay joinable, so `admit` would take it for running and later relays would
  // not be served.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  // Apart from the state, so that a relay's frame, which the io_context owns, does not own it.
  std::shared_ptr<std::atomic<std::size_t>> running = std::make_shared<std::atomic<std::size_t>>(0);
};

namespace {

// Counts a relay from its opening to the end of its task.
struct Held {
  std::shared_ptr<std::atomic<std::size_t>> running;
  explicit Held(std::shared_ptr<std::atomic<std::size_t>> r) : running(std::move(r)) {}
  // Moving empties the source, so a relay that passes through several holders is still subtracted
  // once, by the last.
  Held(Held&& other) noexcept : running(std::move(other.running)) {}
  Held(const Held&) = delete;
  ~Held() {
    if (running) --*running;
  }
};

// Reads the one request and answers 404 unless its path (without the query) is the relay's own.
asio::awaitable<std::expected<void, std::string>> accept_viewer(Socket& ws, const std::string& path,
                                                                RelayLimits limits) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  error_code ec;
  ws.tcp().expires_after(limits.accept_timeout);
  // The request is read here as plain HTTP, so that its path can be checked and a 404 sent before
  // any upgrade.
  co_await http::async_read(ws.tcp(), buffer, request, asio::redirect_error(use_awaitable, ec));
  if (ec) co_return std::unexpected(ec.message());
  const std::string_view target = request.target();
  // For "/camera/ab12?x=1" the part compared is "/camera/ab12"; without a "?" the whole target is
  // compared.
  if (target.substr(0, target.find('?')) != path) {
    http::response<http::empty_body> refused{http::status::not_found, request.version()};
    refused.keep_alive(false);
    refused.prepare_payload();
    co_await http::async_write(ws.tcp(), refused, asio::redirect_error(use_awaitable, ec));
    co_return std::unexpected("the path is not this relay's (404)");
  }
  set_limits(ws, limits.max_message);
  ec = co_await ws.accept(request);
  if (ec) co_return std::unexpected(ec.message());
  ws.tcp().expires_never();
  co_return std::expected<void, std::string>{};
}

// The first connection within the accept limit; none when the wait ran out (silently) or the
// accept failed (logged). The listener stays open either way.
asio::awaitable<std::optional<tcp::socket>> first_connection(tcp::acceptor& listener, RelayLimits limits) {
  asio::steady_timer waiting(co_await asio::this_coro::executor, limits.accept_timeout);
  // Shared with the timer's handler, which may run after this frame has gone.
  auto timed_out = std::make_shared<bool>(false);
  waiting.async_wait([&listener, timed_out](error_code ec) {
    if (ec) return;
    *timed_out = true;
    // Makes the pending accept complete with an error. The flag set just before tells this timeout
    // from a real failure, which is logged.
    listener.cancel(ec);
  });
  error_code ec;
  tcp::socket socket = co_await listener.async_accept(asio::redirect_error(use_awaitable, ec));
  waiting.cancel();
  if (ec) {
    if (!*timed_out) relay_log()->warn("camera relay accept failed: {}", ec.message());
    co_return std::nullopt;
  }
  co_return std::move(socket);
}

// Serves one relay from its first connection to its end. `held` is not used by name: it is here so
// that the count drops when this frame is destroyed, on whichever path the coroutine leaves.
asio::awaitable<void> serve_one([[maybe_unused]] Held held, tcp::acceptor listener, std::string path, Upstream upstream,
                                RelayLimits limits) {
  const auto ex = co_await asio::this_coro::executor;
  auto socket = co_await first_connection(listener, limits);
  error_code ec;
  listener.close(ec);  // one connection only, whatever its path
  if (!socket) co_return;
  Socket viewer(beast::tcp_stream(std::move(*socket)));
  if (auto accepted = co_await accept_viewer(viewer, path, limits); !accepted) {
    relay_log()->warn("camera relay handshake failed: {}", accepted.error());
    viewer.drop();
    co_return;
  }
  // The restreamer is dialled only after the viewer's path has matched, so a stray connection does
  // not open a stream there.
  auto source = co_await dial(ex, std::move(upstream), limits);
  if (!source) {
    relay_log()->warn("camera relay could not reach the restreamer: {}", source.error());
    // The viewer's WebSocket is open by now and can be given a close frame; the failed handshake
    // above could only drop the connection.
    co_await close_within(viewer, true);
    co_return;
  }
  co_await pump(viewer, **source, limits, PumpRules{});
}

// The listener stays bound, accepting nothing more, until the relay ends: a second connection
// waits unserved and is closed with the port. A failure on the master's side drops the page's
// socket without a close frame, as the master's own relay does.
asio::awaitable<void> serve_proxy([[maybe_unused]] Held held, tcp::acceptor listener, std::string url,
                                  std::shared_ptr<asio::ssl::context> tls, RelayLimits limits) {
  const auto ex = co_await asio::this_coro::executor;
  auto socket = co_await first_connection(listener, limits);
  if (!socket) co_return;
  Socket viewer(beast::tcp_stream(std::move(*socket)));
  set_limits(viewer, limits.max_message);
  viewer.tcp().expires_after(limits.accept_timeout);
  if (const error_code ec = co_await viewer.accept()) {
    relay_log()->warn("camera relay handshake failed: {}", ec.message());
    viewer.drop();
    co_return;
  }
  viewer.tcp().expires_never();
  const auto target = target_of(url);
  if (!target) {
    relay_log()->warn("camera relay upstream url invalid: {}", target.error());
    viewer.drop();
    co_return;
  }
  // Named, not a temporary: GCC 12 destroys a temporary in a co_await expression twice.
  const Upstream upstream{url, std::nullopt};
  // A caller's context brings its own certificate check, so the host's name is compared only with
  // the system roots. The shared pointer in this frame keeps that context alive until the relay
  // ends.
  asio::ssl::context& context = tls ? *tls : system_roots();
  auto master = co_await connect_to(ex, *target, upstream, limits, context, tls == nullptr);
  if (!master) {
    relay_log()->warn("camera relay could not reach the master: {}", master.error());
    viewer.drop();
    co_return;
  }
  co_await pump(viewer, **master, limits, PumpRules{.viewer_binary = true, .close_frames = false});
}

}  // namespace

Relays::Relays() : state_(std::make_shared<State>()) {}

// The thread exists only if a relay was once admitted. Stopping the io_context abandons relays in
// mid-course, and their frames are destroyed along with it, after this body. The join must come
// from another thread than the relays' own.
Relays::~Relays() {
  std::lock_guard lock(state_->mutex);
  if (!state_->thread.joinable()) return;
  state_->work.reset();
  state_->io.stop();
  state_->thread.join();
}

// Includes relays that are still waiting for their viewer.
std::size_t Relays::running() const { return *state_->running; }

namespace {

struct Bound {
  tcp::acceptor listener;
  std::uint16_t port = 0;
};

// Made close-on-exec: a child started meanwhile (the restreamer, a printer filter) would otherwise
// hold the port open after the relay closed it, and take connections that nobody ever serves.
std::expected<Bound, RelayError> bind_loopback(asio::io_context& io) {
  error_code ec;
  tcp::acceptor listener(io);
  // Port 0 lets the system pick a free port, which is read back from the bound listener below; the
  // address takes connections from this machine only.
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(RelayError{RelayError::Kind::LoopbackPort, std::strerror(errno)});
  listener.assign(loopback.protocol(), fd, ec);
  // Until `assign` succeeds the descriptor belongs to this function; afterwards the listener
  // closes it. Each later step runs only if `ec` is still clear, so the first failure is the one
  // reported.
  if (ec) ::close(fd);
  if (!ec) listener.bind(loopback, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  const auto bound = ec ? tcp::endpoint{} : listener.local_endpoint(ec);
  if (ec) return std::unexpected(RelayError{RelayError::Kind::LoopbackPort, ec.message()});
  return Bound{std::move(listener), bound.port()};
}

// Counts a relay against the cap, and starts the relays' thread with the first.
std::expected<Held, RelayError> admit(Relays::State& state) {
  // Adds first and tests the result, so two callers cannot both take the last place. At the cap
  // the sum is one too many, and is taken back before refusing.
  if (++*state.running > kMostRelays) {
    --*state.running;
    return std::unexpected(RelayError{RelayError::Kind::TooMany, {}});
  }
  // From here the count belongs to `held`, so a failure in the caller, such as a port that cannot
  // be bound, gives it back.
  Held held(state.running);
  std::lock_guard lock(state.mutex);
  if (!state.thread.joinable()) {
    // The work guard comes before the thread: with nothing queued yet, `run()` could otherwise
    // return at once.
    state.work.emplace(state.io.get_executor());
    state.thread = std::thread([io = &state.io] { io->run(); });
  }
  return held;
}

}  // namespace

// Returns the address while the relay is still to run. The port is already listening, so a viewer
// that connects at once waits in the system's queue until `serve_one` accepts it.
std::expected<std::string, RelayError> Relays::open(Upstream upstream, RelayLimits limits) {
  auto held = admit(*state_);
  if (!held) return std::unexpected(std::move(held.error()));
  auto bound = bind_loopback(state_->io);
  if (!bound) return std::unexpected(std::move(bound.error()));
  std::string token = util::uuid_v4();
  // Takes the four dashes out of the 36 characters, leaving 32 hex digits for the path that
  // `accept_viewer` compares.
  std::erase(token, '-');
  std::string path = "/camera/" + token;
  std::string url = fmt::format("ws://127.0.0.1:{}{}", bound->port, path);
  asio::co_spawn(state_->io,
                 serve_one(std::move(*held), std::move(bound->listener), std::move(path), std::move(upstream), limits),
                 asio::detached);
  return url;
}

// Returns the bare port, not a URL. The upstream address is parsed only after a viewer has
// connected, so a malformed one shows up in the log and not in this result.
std::expected<std::uint16_t, RelayError> Relays::proxy(std::string upstream_url, std::shared_ptr<asio::ssl::context> tls,
                                                       RelayLimits limits) {
  auto held = admit(*state_);
  if (!held) return std::unexpected(std::move(held.error()));
  auto bound = bind_loopback(state_->io);
  if (!bound) return std::unexpected(std::move(bound.error()));
  asio::co_spawn(state_->io,
                 serve_proxy(std::move(*held), std::move(bound->listener), std::move(upstream_url), std::move(tls), limits),
                 asio::detached);
  return bound->port;
}

}  // namespace corvanto::camera_relay
