#pragma once
// What the server's own files share: the server state, the request as a handler sees it, the
// answer builders and the hop onto the blocking pool. Not for use outside server/.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "engine/engine.hpp"
#include "engine/reference/reference.hpp"
#include "records/codec.hpp"
#include "records/json_text.hpp"
#include "server/server.hpp"
#include "server/transport.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Parser = http::request_parser<http::string_body>;

inline constexpr const char* kServerLogTarget = "corvanto_pos_core::server";
inline auto server_log() { return util::logger(kServerLogTarget); }

inline constexpr std::size_t kBodyLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kStreamMessageLimit = 1024 * 1024;

class BodyPipe;

// Per address, the pairing attempts waiting for the one in progress to end, oldest first; an
// address is listed while one is in progress. Shared with the attempts, which may outlive the
// server's threads; emptied at the stop, while the timers' context is still there.
struct PairingTurns {
  std::mutex mutex;
  std::map<std::string, std::deque<std::shared_ptr<asio::steady_timer>>> waiting;
};

// One open connection, so that a stop can close what the grace period left open, and a full
// server the idle connections of those who never showed a token.
struct Connection {
  Connection(asio::strand<asio::any_io_executor> on, std::uint64_t order) : strand(std::move(on)), serial(order) {}
  asio::strand<asio::any_io_executor> strand;
  const std::uint64_t serial;   // accept order
  std::function<void()> close;  // set and cleared on the strand
  // Shaking hands or waiting for the next request (written on the strand, read by the accepts).
  std::atomic<bool> idle{true};
  // A request on it passed the device-token gate.
  std::atomic<bool> token_shown{false};
  // Chosen to make room: closed as soon as it can be (set under the server's mutex).
  std::atomic<bool> evicting{false};
  // The body being written on the pool for this connection, if any (set on the strand).
  std::shared_ptr<BodyPipe> body;
};

struct Server::State {
  std::shared_ptr<engine::Engine> engine;
  ServerOptions options;
  bool door = false;
  std::string fingerprint;  // the master certificate's, put on every request; empty on the door
  std::optional<asio::ssl::context> tls;

  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  asio::thread_pool pool;
  // The one thread commands are handled on (see `on_command_thread`).
  asio::thread_pool commands{1};
  std::optional<tcp::acceptor> acceptor;
  std::vector<std::thread> threads;
  tcp::endpoint bound;

  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::shared_ptr<Connection>> connections;
  std::map<std::string, std::size_t> per_address;
  std::size_t connections_cap = 0;
  std::size_t evicting = 0;  // connections chosen to make room and not yet gone
  std::uint64_t accepted = 0;
  std::shared_ptr<PairingTurns> pairing_turns = std::make_shared<PairingTurns>();

  bool stopping = false;
  bool stopped = false;
  // The most bytes of streamed bodies held at once between the pool and the sockets.
  std::atomic<std::size_t> body_bytes_held{0};
  std::atomic<std::size_t> body_bytes_peak{0};

  explicit State(int blocking_threads) : pool(static_cast<std::size_t>(blocking_threads)) {}
};

// A body written on the blocking pool, piece by piece, while the connection sends it.
using BodyWrite = std::function<engine::Result<engine::reference::Streamed>(engine::Engine&,
                                                                            const engine::reference::ChunkSink&)>;

// A request as its handler sees it: what the gates found out and what the route's path names.
struct Call {
  Server::State& server;
  Request& request;
  std::optional<engine::PeerAddress> peer;
  std::string device_id;  // after the device-token gate
  std::string role;       // after a role gate
  std::string param;      // the route's {segment}, when it has one
  // Set by a handler whose answer's body is written while it is sent; the answer it returns is
  // then the header (and the answer to give when the body fails before its first piece).
  BodyWrite streamed_body;
  // Set once the gates and the body rules have passed and the route's own work begins.
  bool body_taken = false;
  engine::Engine& engine() { return *server.engine; }
};

// --- Answers ---------------------------------------------------------------------------------

Response error_response(http::status status, std::string_view code, std::string_view message);
Response internal_error();
Response refused_token();   // 401 "invalid or revoked device token"
Response rate_limited();    // 429, the refusal budget spent
Response json_response(http::status status, std::string body);
Response plain_text(http::status status, std::string text);
Response empty_response(http::status status);
// A record's JSON with every object's keys in byte order, compact.
template <class T>
std::string sorted_text(const T& value) {
  return records::write_text(records::to_json(value));
}

// An event as a device of `role` may see it, as the JSON that leaves the master.
records::Json leaving_event(engine::Engine& engine, std::string_view role, const records::Event& event);

// --- The blocking pool -------------------------------------------------------------------------

// Runs `work` on the blocking pool and resumes on the caller's executor. An exception thrown by
// the work reaches the caller, which abandons the request.
// (A coroutine's parameters live in its frame; a lambda's captures would not.)
template <class F>
asio::awaitable<std::optional<std::invoke_result_t<F>>> pool_work(F work) {
  co_return work();
}

// GCC 12 destroys a temporary of a co_await expression twice, so callers name the work first
// (and every other class-type argument of an awaited call is an lvalue or an xvalue).
template <class F>
asio::awaitable<std::invoke_result_t<F>> on_pool(Server::State& server, F& work) {
  auto job = pool_work(std::move(work));
  auto done = co_await asio::co_spawn(server.pool.get_executor(), std::move(job), asio::use_awaitable);
  co_return std::move(*done);
}

// Runs `work` (a command's engine call) on the server's command thread and waits for it; an
// exception thrown by the work reaches the caller. Commands from every connection thus hold the
// engine lock one after another on the same thread: the connection's pages and statements stay in
// that core's caches, and none waits to be woken when the one before lets the lock go. The pool
// thread that read the body waits here, and writes the answer once the command has committed.
template <class F>
std::invoke_result_t<F&> on_command_thread(Server::State& server, F& work) {
  std::packaged_task<std::invoke_result_t<F&>()> task([&work] { return work(); });
  auto done = task.get_future();
  asio::post(server.commands, std::move(task));
  return done.get();
}

// The rest of a request whose header is read, through one instantiation of Beast's read for every
// caller.
asio::awaitable<void> read_rest(ByteStream& stream, beast::flat_buffer& buffer, Parser& parser, beast::error_code& ec);

// --- Body rules --------------------------------------------------------------------------------

bool names_json(std::string_view content_type);
inline constexpr std::string_view kExpectedJson = "Expected request with `Content-Type: application/json`";

// The 400 of a body that is not one JSON value, its place counted from the byte the reader
// stopped at (line and column from 1); none when the text is JSON.
std::optional<Response> syntax_refusal(std::string_view text);

// The body as the record, or the plain-text refusal to answer.
template <class T>
std::expected<T, Response> read_body(const Request& request) {
  const std::string& text = request.body();
  if (auto syntax = syntax_refusal(text)) return std::unexpected(std::move(*syntax));
  auto read = records::read_text<T>(text);
  if (!read)
    return std::unexpected(plain_text(http::status::unprocessable_entity,
                                      "Failed to deserialize the JSON body into the target type: " +
                                          read.error().with_path()));
  return std::move(*read);
}

// --- Streamed bodies (body_pipe.cpp) ------------------------------------------------------------

// Between the pool thread writing a body and the connection sending it: a few pieces' bytes at
// most, so a body of any size holds little memory; the writer waits while the pipe is full, and
// learns that the receiver has gone when the pipe is closed. The sender takes every byte written
// since it last took, framed as one chunk in one buffer: over TLS each buffer written goes out as
// records of 16 KiB and a short one, each in a send of its own, so a piece sent as its chunk's
// size line, bytes and end took six sends where four records' worth of bytes need four.
class BodyPipe : public std::enable_shared_from_this<BodyPipe> {
 public:
  // Body bytes held at most, queued and being sent together; a single larger piece still passes.
  static constexpr std::size_t kHeldBytes = 384 * 1024;
  // Room left ahead of the bytes `next` hands out, for the sender's framing.
  static constexpr std::size_t kRoom = 16;

  BodyPipe(Server::State& server, asio::strand<asio::any_io_executor> strand);
  ~BodyPipe();

  // The writer's side (on the pool): false once the pipe is closed.
  bool push(std::string_view piece);
  // The end of the body; `failure` says why it is not whole.
  void finish(std::optional<std::string> failure);

  // The sender's side (on the strand): what `into` held is sent and let go; it is given the bytes
  // written since, after `kRoom` bytes of room. False at the end, with nothing given.
  asio::awaitable<bool> next(std::string& into);
  // Why the body ended short, once `next` has answered false.
  const std::optional<std::string>& failure() const { return failure_; }

  // Either side, any thread: no more pieces are taken; a waiting writer is let go.
  void close();

 private:
  void wake(std::unique_lock<std::mutex>& lock);

  Server::State& server_;
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::string queued_;       // `kRoom` bytes of room, then the bytes written, once any are
  std::size_t sending_ = 0;  // the bytes handed to the sender and not yet let go
  std::size_t held_ = 0;     // both
  bool waiting_ = false;
  bool ended_ = false;
  bool closed_ = false;
  std::optional<std::string> failure_;
};

// --- Routes (routes.cpp) -----------------------------------------------------------------------

enum class Gate { open, device, camera, assistant };
enum class Body { none, json, text };
enum class RouteKind { plain, stream, camera_socket };

using Handler = asio::awaitable<Response> (*)(Call&);
struct Presented;
// A route's gates, body rules and work as one piece on the blocking pool, given the whole
// request; it sets `body_taken` where the steps of `answer` would have read the body.
using PoolHandler = Response (*)(Call&, const Presented&);

struct Route {
  http::verb method;
  std::string_view pattern;  // "{x}" stands for one path segment
  Gate gate;
  Body body;
  Handler handler;
  RouteKind kind = RouteKind::plain;
  // When set, a request whose body has already arrived is answered by this in one job on the
  // pool, so that it crosses between threads once; `handler` answers the others, after the gates.
  PoolHandler whole = nullptr;
};

// The device server's routes, or the door's.
const std::vector<Route>& device_routes();
const std::vector<Route>& door_routes();

// --- Gates (gates.cpp) -------------------------------------------------------------------------

// What a request presents to the device-token gate, read from its header alone: the token and
// the id in X-Corvanto-Device when that is well formed. Without a bearer token, the refusal.
struct Presented {
  std::string token;
  std::optional<std::string> claimed;
};
std::expected<Presented, Response> presented_token(const Request& request);
// The gates' database half, run on the blocking pool: the refusal budget, the token, and for the
// device and camera gates the device's role. Puts the device id (and role) on the call, or gives
// the refusal to answer.
std::optional<Response> admit(Call& call, const Presented& presented, Gate gate);
// admit's steps, for a route that runs them inside its own engine call (on the pool):
// the 429 once the address's refusal budget is spent,
std::optional<Response> budget_spent(const Call& call);
// the answer to a token no active device holds (charged to the budget),
Response token_refusal(Call& call, const Presented& presented);
// and the refusal of a device of this role at this gate.
std::optional<Response> role_refusal(Gate gate, std::string_view role);
// The role of the call's device, or the refusal: 401 when it is no longer active, 500 on failure.
asio::awaitable<std::expected<std::string, Response>> device_role_of(Call& call);

// --- The camera routes (cameras.cpp) ------------------------------------------------------------

asio::awaitable<Response> get_frame(Call& call);
asio::awaitable<Response> get_camera_stream(Call& call);
asio::awaitable<Response> post_camera_webrtc(Call& call);
// The ticketed media socket: the refusal to answer, or none once the connection was upgraded and
// relayed (it then belongs to the relay, and `stream`'s TLS stream, which it must have, is moved
// from).
asio::awaitable<std::optional<Response>> serve_camera_socket(Server::State& server, std::shared_ptr<Connection> connection,
                                                             ByteStream& stream,
                                                             beast::flat_buffer& buffer, Parser& parser, Call& call);

// --- The stream (stream.cpp) --------------------------------------------------------------------

// Upgrades and serves the event stream; `stream` is the TLS stream the request arrived on.
asio::awaitable<void> serve_stream(Server::State& server, std::shared_ptr<Connection> connection,
                                   beast::ssl_stream<beast::tcp_stream> stream, Request request,
                                   std::string device_id, engine::PeerAddress peer);

}  // namespace corvanto::server
