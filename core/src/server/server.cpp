#include "server/server.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <future>

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <openssl/ssl.h>

#include "server/internal.hpp"

namespace corvanto::server {
namespace {

thread_local bool tls_on_io_thread = false;

constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kAcceptBurstGap = std::chrono::seconds(10);
// Connections past the total while those chosen to make room are being closed.
constexpr std::size_t kClosingAllowance = 64;
// The handle limit the process asks for, and the most connections served at once.
constexpr rlim_t kWantedHandles = 8192;
constexpr std::size_t kMostConnections = 4096;

std::size_t soft_handle_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kWantedHandles;
  return static_cast<std::size_t>(limit.rlim_cur);
}

// Only HTTP/1.1 is served, so only it is offered: a client asking for h2 alone gets no protocol.
int select_alpn(SSL*, const unsigned char** out, unsigned char* out_len, const unsigned char* in,
                unsigned int in_len, void*) {
  static const unsigned char kOffered[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, out_len, kOffered, sizeof kOffered, in, in_len) != OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_NOACK;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

std::expected<asio::ssl::context, std::string> tls_context(const tls::TlsIdentity& identity) {
  try {
    asio::ssl::context ctx(asio::ssl::context::tls_server);
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1);
    ctx.use_certificate_chain(asio::buffer(identity.cert_pem));
    ctx.use_private_key(asio::buffer(identity.key_pem), asio::ssl::context::pem);
    SSL_CTX_set_alpn_select_cb(ctx.native_handle(), select_alpn, nullptr);
    return ctx;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// "{x}" matches one non-empty segment, which is handed to the handler.
bool path_matches(std::string_view pattern, std::string_view path, std::string& param) {
  while (!pattern.empty()) {
    const auto brace = pattern.find('{');
    if (brace == std::string_view::npos) return pattern == path;
    if (path.substr(0, brace) != pattern.substr(0, brace)) return false;
    path.remove_prefix(brace);
    pattern.remove_prefix(pattern.find('}') + 1);
    const auto slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment.empty()) return false;
    param.assign(segment);
    path.remove_prefix(segment.size());
  }
  return path.empty();
}

struct Match {
  const Route* route = nullptr;
  bool path_known = false;
  std::string param;
};

Match find_route(const std::vector<Route>& routes, http::verb method, std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  Match match;
  for (const auto& route : routes) {
    std::string param;
    if (!path_matches(route.pattern, path, param)) continue;
    match.path_known = true;
    if (route.method == method) {
      match.route = &route;
      match.param = std::move(param);
      return match;
    }
  }
  return match;
}

engine::PeerAddress peer_of(const tcp::endpoint& endpoint) {
  return engine::PeerAddress{endpoint.address().to_string(), endpoint.port()};
}

// Takes a body into the parser when the whole of it is in the buffer already, so that taking it
// waits on nothing; true when the request is then whole. A body still on its way is left to the
// route's own read, after its gates.
bool take_arrived_body(Parser& parser, beast::flat_buffer& buffer) {
  if (parser.is_done()) return true;
  const auto length = parser.content_length();
  if (!length || *length > kBodyLimit || buffer.size() < *length) return false;
  parser.body_limit(kBodyLimit);
  while (!parser.is_done()) {
    beast::error_code ec;
    const auto used = parser.put(buffer.data(), ec);
    buffer.consume(used);
    if (ec || used == 0) break;
  }
  return parser.is_done();
}

// Runs gates, body rules and the handler for one request whose header is read. Gives the answer,
// or none when the request became a stream (the connection then belongs to it).
asio::awaitable<std::optional<Response>> answer(Server::State& server, const std::shared_ptr<Connection>& connection,
                                                ByteStream& stream, beast::flat_buffer& buffer, Parser& parser,
                                                const std::optional<engine::PeerAddress>& peer, bool& body_left,
                                                BodyWrite& streamed_body) {
  Request& header = parser.get();
  const auto& routes = server.door ? door_routes() : device_routes();
  Match match = find_route(routes, header.method(), header.target());
  if (!match.route)
    co_return empty_response(match.path_known ? http::status::method_not_allowed : http::status::not_found);
  const Route& route = *match.route;
  Call call{server, header, peer, {}, {}, std::move(match.param)};

  if (route.gate != Gate::open) {
    auto presented = presented_token(header);
    if (!presented) co_return std::move(presented.error());
    // A route done in one pool job whose body came with its header runs its gates, its body
    // rules and its work in that job; the answers and their order are those of the steps below.
    if (route.whole && take_arrived_body(parser, buffer)) {
      auto job = [&call, &presented, &route] { return route.whole(call, *presented); };
      Response response = co_await on_pool(server, job);
      if (call.body_taken) body_left = false;
      if (!call.device_id.empty()) connection->token_shown = true;
      co_return response;
    }
    auto job = [&call, &presented, &route] { return admit(call, *presented, route.gate); };
    if (auto refused = co_await on_pool(server, job)) co_return std::move(*refused);
    connection->token_shown = true;
  }

  // Both leave HTTP for a WebSocket over the devices' TLS; the door has neither.
  if (route.kind == RouteKind::camera_socket) {
    if (!stream.tls()) co_return empty_response(http::status::not_found);
    co_return co_await serve_camera_socket(server, connection, stream, buffer, parser, call);
  }

  if (route.kind == RouteKind::stream) {
    if (!stream.tls()) co_return empty_response(http::status::not_found);
    if (!parser.is_done()) {
      beast::error_code ec;
      co_await read_rest(stream, buffer, parser, ec);
      if (ec) throw beast::system_error(ec);
    }
    if (!beast::websocket::is_upgrade(header))
      co_return plain_text(http::status::upgrade_required, "Connection header did not include 'upgrade'");
    Request upgrade = parser.release();
    co_await serve_stream(server, connection, std::move(*stream.tls()), std::move(upgrade), call.device_id, *peer);
    co_return std::nullopt;
  }

  if (route.body == Body::json && !names_json(std::string_view(header[http::field::content_type])))
    co_return plain_text(http::status::unsupported_media_type, std::string(kExpectedJson));
  const auto too_long = [] {
    return plain_text(http::status::payload_too_large, "Failed to buffer the request body: length limit exceeded");
  };
  if (const auto length = parser.content_length(); length && *length > kBodyLimit) co_return too_long();
  if (!parser.is_done()) {
    beast::error_code ec;
    parser.body_limit(kBodyLimit);
    co_await read_rest(stream, buffer, parser, ec);
    if (ec == http::error::body_limit) co_return too_long();
    if (ec) throw beast::system_error(ec);
  }
  body_left = false;
  Response response = co_await route.handler(call);
  streamed_body = std::move(call.streamed_body);
  co_return response;
}

// The header goes out with the first piece, so that a body failing before it still answers a
// clean 500; a failure after it can only cut the connection, which the peer sees as a body
// without its last chunk. Each piece has the request's time limit to leave.
asio::awaitable<bool> send_streamed(Server::State& server, const std::shared_ptr<Connection>& connection,
                                    ByteStream& stream, Response header, BodyWrite write, bool keep) {
  auto pipe = std::make_shared<BodyPipe>(server, connection->strand);
  struct Closer {
    std::shared_ptr<BodyPipe> pipe;
    std::shared_ptr<Connection> connection;
    ~Closer() {
      pipe->close();
      connection->body.reset();
    }
  } closer{pipe, connection};
  connection->body = pipe;
  asio::post(server.pool, [pipe, engine = server.engine, write = std::move(write)] {
    std::optional<std::string> failure;
    try {
      auto written = write(*engine, [&pipe](std::string_view piece) { return pipe->push(piece); });
      if (!written) failure = fmt::format("{}", written.error());
    } catch (const std::exception& e) {
      server_log()->error("a LAN body was abandoned: {}", e.what());
      failure = e.what();
    }
    pipe->finish(std::move(failure));
  });

  const auto& limits = server.options.limits;
  std::string batch;
  bool more = co_await pipe->next(batch);
  if (!more) {
    Response whole = pipe->failure() ? internal_error() : std::move(header);
    whole.version(11);
    whole.keep_alive(keep);
    whole.prepare_payload();
    stream.tcp().expires_after(limits.request);
    co_await http::async_write(stream, whole, asio::use_awaitable);
    co_return keep;
  }
  header.body().clear();
  http::response<http::empty_body> head{std::move(header.base())};
  head.version(11);
  head.keep_alive(keep);
  head.chunked(true);
  http::response_serializer<http::empty_body> serializer{head};
  stream.tcp().expires_after(limits.request);
  co_await http::async_write_header(stream, serializer, asio::use_awaitable);
  for (; more; more = co_await pipe->next(batch)) {
    // One chunk in one buffer, its size line in the room ahead of the bytes.
    const std::size_t size = batch.size() - BodyPipe::kRoom;
    char line[BodyPipe::kRoom];
    const auto [end, ec] = std::to_chars(line, line + sizeof line - 2, size, 16);
    end[0] = '\r';
    end[1] = '\n';
    const auto length = static_cast<std::size_t>(end + 2 - line);
    std::memcpy(batch.data() + BodyPipe::kRoom - length, line, length);
    batch += "\r\n";
    stream.tcp().expires_after(limits.request);
    co_await asio::async_write(stream, asio::buffer(batch.data() + BodyPipe::kRoom - length, length + size + 2),
                               asio::use_awaitable);
  }
  if (pipe->failure()) co_return false;
  stream.tcp().expires_after(limits.request);
  // The last chunk, with no trailer: the bytes of `http::make_chunk_last()`, through the one write above.
  co_await asio::async_write(stream, asio::buffer("0\r\n\r\n", 5), asio::use_awaitable);
  co_return keep;
}

asio::awaitable<void> serve_requests(Server::State& server, std::shared_ptr<Connection> connection,
                                     ByteStream& stream, std::optional<engine::PeerAddress> peer) {
  beast::flat_buffer buffer;
  const auto& limits = server.options.limits;
  for (;;) {
    // The idle wait ends at the first byte of the next request; from there the whole request has
    // its own limit.
    if (buffer.size() == 0) {
      connection->idle = true;
      {
        std::lock_guard lock(server.mutex);
        if (server.stopping) co_return;
      }
      stream.tcp().expires_after(limits.idle);
      const auto n = co_await stream.async_read_some(buffer.prepare(4096), asio::use_awaitable);
      buffer.commit(n);
      connection->idle = false;
    }
    stream.tcp().expires_after(limits.request);
    Parser parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(boost::none);  // the route's own limit is set once its gates have passed
    co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
    bool body_left = !parser.is_done();
    BodyWrite streamed_body;
    auto answered = co_await answer(server, connection, stream, buffer, parser, peer, body_left, streamed_body);
    if (!answered) co_return;  // the connection became a stream
    Response response = std::move(*answered);
    bool keep = parser.get().keep_alive() && !body_left;
    {
      std::lock_guard lock(server.mutex);
      if (server.stopping) keep = false;
    }
    if (streamed_body) {
      keep = co_await send_streamed(server, connection, stream, std::move(response), std::move(streamed_body), keep);
    } else {
      response.version(11);
      response.keep_alive(keep);
      response.prepare_payload();
      // The answer's own time to leave: the request's limit ran through the handler's work, so a
      // slow command would otherwise find its answer cut at once.
      stream.tcp().expires_after(limits.request);
      co_await http::async_write(stream, response, asio::use_awaitable);
    }
    if (!keep) {
      beast::error_code ignored;
      stream.tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
      // A body left unread is taken in and dropped for a moment, so that the peer reads the
      // answer before the connection is reset under it.
      if (body_left) {
        stream.tcp().expires_after(std::chrono::seconds(2));
        std::array<char, 16384> sink{};
        for (std::size_t drained = 0; drained < 2 * kBodyLimit;) {
          beast::error_code ec;
          drained += co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
          if (ec) break;
        }
      }
      co_return;
    }
  }
}

asio::awaitable<void> serve_connection(Server::State& server, std::shared_ptr<Connection> connection,
                                       tcp::socket socket) {
  beast::tcp_stream plain(std::move(socket));
  std::optional<engine::PeerAddress> peer;
  if (!server.door) {
    beast::error_code ec;
    const auto remote = plain.socket().remote_endpoint(ec);
    if (ec) co_return;
    peer = peer_of(remote);
  }
  if (server.tls) {
    beast::ssl_stream<beast::tcp_stream> secure(std::move(plain), *server.tls);
    connection->close = [&secure] {
      beast::error_code ignored;
      beast::get_lowest_layer(secure).socket().close(ignored);
    };
    if (connection->evicting) co_return;
    beast::get_lowest_layer(secure).expires_after(server.options.limits.request);
    co_await secure.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    ByteStream bytes(secure);
    co_await serve_requests(server, connection, bytes, peer);
  } else {
    connection->close = [&plain] {
      beast::error_code ignored;
      plain.socket().close(ignored);
    };
    if (connection->evicting) co_return;
    ByteStream bytes(plain);
    co_await serve_requests(server, connection, bytes, peer);
  }
}

void forget(Server::State& server, const std::shared_ptr<Connection>& connection, const std::string& address) {
  std::lock_guard lock(server.mutex);
  server.connections.erase(connection);
  if (connection->evicting) --server.evicting;
  if (auto found = server.per_address.find(address); found != server.per_address.end() && --found->second == 0)
    server.per_address.erase(found);
  server.changed.notify_all();
}

asio::awaitable<void> connection_task(Server::State* server, std::shared_ptr<Connection> connection,
                                      std::string address, tcp::socket socket) {
  try {
    co_await serve_connection(*server, connection, std::move(socket));
  } catch (const beast::system_error&) {
    // the peer went away, a time limit passed, or the server closed the connection
  } catch (const std::exception& e) {
    server_log()->error("a LAN request was abandoned: {}", e.what());
  }
  connection->close = nullptr;
  forget(*server, connection, address);
}

// Chooses the oldest connection that has shown no token and waits for a handshake or a request,
// and has it closed; false when there is none. Under the server's mutex.
bool make_room(Server::State& server) {
  std::shared_ptr<Connection> oldest;
  for (const auto& c : server.connections)
    if (c->idle && !c->token_shown && !c->evicting && (!oldest || c->serial < oldest->serial)) oldest = c;
  if (!oldest) return false;
  oldest->evicting = true;
  ++server.evicting;
  asio::post(oldest->strand, [oldest] {
    if (oldest->close) oldest->close();
  });
  return true;
}

// Whether the new connection may be served: within its address's share, and within the total
// once the idle connections of those who showed no token have made room. Under the server's mutex.
bool admit_connection(Server::State& server, const std::string& address) {
  auto& count = server.per_address[address];
  if (count >= server.options.limits.connections_per_address) {
    if (count == 0) server.per_address.erase(address);
    return false;
  }
  const std::size_t held = server.connections.size();
  // Those being closed still hold their handles for a moment; a flood does not outrun them.
  if (held >= server.connections_cap + kClosingAllowance ||
      (held - server.evicting >= server.connections_cap && !make_room(server))) {
    if (count == 0) server.per_address.erase(address);
    return false;
  }
  ++count;
  return true;
}

asio::awaitable<void> accept_loop(Server::State* server) {
  asio::steady_timer pause(server->io);
  // A burst of failed accepts ends once none has failed for a while: freeing a handle lets one
  // accept through between failures, and that is not the end of it.
  std::optional<std::chrono::steady_clock::time_point> last_failed;
  for (;;) {
    auto strand = asio::make_strand(server->io);
    beast::error_code ec;
    tcp::socket socket = co_await server->acceptor->async_accept(strand, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted || !server->acceptor->is_open()) co_return;
      // Out of handles the accept fails again at once for as long as the connection waits in the
      // backlog: one line for the burst, a pause between tries, and an idle stranger's connection
      // given up so that a device can be taken.
      const auto now = std::chrono::steady_clock::now();
      if (!last_failed || now - *last_failed >= kAcceptBurstGap)
        server_log()->warn("accepting connections failed: {}; trying again every 100 ms", ec.message());
      last_failed = now;
      if (ec == asio::error::no_descriptors || ec.value() == ENFILE) {
        std::lock_guard lock(server->mutex);
        make_room(*server);
      }
      pause.expires_after(kAcceptPause);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    // A program this one starts (the on-screen keyboard lives for minutes) must not hold a
    // device's connection open after this server has closed it.
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
    // Answers go out as a few TLS records each; none waits for the peer's acknowledgement of the
    // one before.
    beast::error_code nodelay_ec;
    socket.set_option(tcp::no_delay(true), nodelay_ec);
    beast::error_code remote_ec;
    const auto remote = socket.remote_endpoint(remote_ec);
    const std::string address = remote_ec ? std::string() : remote.address().to_string();
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(server->mutex);
      if (server->stopping) co_return;
      if (!admit_connection(*server, address)) {
        socket.close(ec);
        continue;
      }
      connection = std::make_shared<Connection>(strand, ++server->accepted);
      server->connections.insert(connection);
    }
    asio::co_spawn(strand, connection_task(server, connection, address, std::move(socket)), asio::detached);
  }
}

std::expected<std::shared_ptr<Server::State>, std::string> bind(std::shared_ptr<engine::Engine> engine,
                                                                 ServerOptions options) {
  const int blocking = options.blocking_threads;
  auto state = std::make_shared<Server::State>(blocking);
  state->engine = std::move(engine);
  state->options = std::move(options);
  if (!state->options.budget) state->options.budget = RefusalBudget::shared();
  state->connections_cap = state->options.limits.connections_total
                               ? state->options.limits.connections_total
                               : std::clamp<std::size_t>(soft_handle_limit() / 2, 16, kMostConnections);
  beast::error_code ec;
  const auto address = asio::ip::make_address(state->options.host, ec);
  if (ec) return std::unexpected(ec.message());
  tcp::endpoint endpoint(address, state->options.port);
  tcp::acceptor acceptor(state->io);
  if (acceptor.open(endpoint.protocol(), ec); ec) return std::unexpected(ec.message());
  // Nor the listener: a copy in a program this one started keeps the port bound, and the next
  // start of this server (a device revoked, the port changed) could not listen on it again.
  ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  if (acceptor.set_option(asio::socket_base::reuse_address(true), ec); ec) return std::unexpected(ec.message());
  if (acceptor.bind(endpoint, ec); ec) return std::unexpected(ec.message());
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return std::unexpected(ec.message());
  state->bound = acceptor.local_endpoint(ec);
  if (ec) return std::unexpected(ec.message());
  state->acceptor.emplace(std::move(acceptor));
  return state;
}

void run(const std::shared_ptr<Server::State>& state) {
  state->work.emplace(state->io.get_executor());
  asio::co_spawn(state->io, accept_loop(state.get()), asio::detached);
  for (int i = 0; i < std::max(1, state->options.io_threads); ++i)
    state->threads.emplace_back([io = &state->io] {
      tls_on_io_thread = true;
      io->run();
    });
}

}  // namespace

asio::awaitable<void> read_rest(ByteStream& stream, beast::flat_buffer& buffer, Parser& parser, beast::error_code& ec) {
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
}

bool on_io_thread() { return tls_on_io_thread; }

std::size_t raise_handle_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return soft_handle_limit();
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kWantedHandles : std::min(limit.rlim_max, kWantedHandles);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
      server_log()->warn("the limit on open files stays at {}: {}", soft_handle_limit(), std::strerror(errno));
  }
  return soft_handle_limit();
}

std::expected<std::unique_ptr<Server>, std::string> Server::start_tls(std::shared_ptr<engine::Engine> engine,
                                                                      const tls::TlsIdentity& identity,
                                                                      ServerOptions options) {
  auto ctx = tls_context(identity);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  auto state = bind(std::move(engine), std::move(options));
  if (!state) return std::unexpected(std::move(state.error()));
  (*state)->tls.emplace(std::move(*ctx));
  (*state)->fingerprint = identity.fingerprint();
  run(*state);
  return std::unique_ptr<Server>(new Server(std::move(*state)));
}

std::expected<std::unique_ptr<Server>, std::string> Server::start_door(std::shared_ptr<engine::Engine> engine,
                                                                       ServerOptions options) {
  auto state = bind(std::move(engine), std::move(options));
  if (!state) return std::unexpected(std::move(state.error()));
  (*state)->door = true;
  run(*state);
  return std::unique_ptr<Server>(new Server(std::move(*state)));
}

Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return state_->bound.port(); }

std::size_t Server::body_bytes_peak() const { return state_->body_bytes_peak; }

std::string Server::bound_address() const {
  return fmt::format("{}:{}", state_->bound.address().to_string(), state_->bound.port());
}

void Server::stop() {
  auto& s = *state_;
  std::vector<std::shared_ptr<Connection>> idle_or_all;
  {
    std::lock_guard lock(s.mutex);
    if (s.stopped) return;
    s.stopped = true;
    s.stopping = true;
  }
  // Streams first, so that devices hear a close frame before the connections go.
  if (!s.door) s.engine->live().stop_streams();
  // The listener is closed before anything else waits, and waited for: a close only posted may
  // never run once the threads below stop, and the port would stay bound, taking connections
  // into a backlog nobody reads until this object goes.
  auto closed = std::make_shared<std::promise<void>>();
  auto listener_closed = closed->get_future();
  asio::post(s.io, [state = state_.get(), closed] {
    beast::error_code ignored;
    state->acceptor->close(ignored);
    closed->set_value();
  });
  listener_closed.wait_for(std::chrono::seconds(2));
  const auto close_where = [&](bool only_idle) {
    std::lock_guard lock(s.mutex);
    for (const auto& c : s.connections)
      asio::post(c->strand, [c, only_idle] {
        if (c->close && (!only_idle || c->idle)) c->close();
      });
  };
  close_where(true);
  {
    std::unique_lock lock(s.mutex);
    s.changed.wait_for(lock, s.options.limits.grace, [&] { return s.connections.empty(); });
  }
  close_where(false);
  {
    std::unique_lock lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::seconds(2), [&] { return s.connections.empty(); });
  }
  s.work.reset();
  s.io.stop();
  for (auto& t : s.threads)
    if (t.joinable()) t.join();
  {
    std::lock_guard lock(s.pairing_turns->mutex);
    s.pairing_turns->waiting.clear();
  }
  {
    beast::error_code ignored;  // closed above unless no thread ran it in time; nothing runs now
    s.acceptor->close(ignored);
  }
  // A body still being written would wait for a sender that no longer runs.
  for (const auto& c : s.connections)
    if (c->body) c->body->close();
  // The pool's commands wait on the command thread, so it ends after them.
  s.pool.join();
  s.commands.join();
}

}  // namespace corvanto::server
