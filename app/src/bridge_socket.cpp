#include "bridge_socket.hpp"

#include "config/intake.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/error.hpp>
#include <curl/curl.h>

#include "camera_relay/socket.hpp"

namespace corvanto::app::bridge_socket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;  // explicit, or the scheme's default
  std::string path;
  std::string target;  // path and query, as the upgrade request asks for it
  bool has_user = false;
};

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ws" || scheme == "http") return 80;
  if (scheme == "wss" || scheme == "https") return 443;
  return std::nullopt;
}

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// An absolute address as the URL parser normalises it (scheme and host lower case, dot segments
// gone, an empty path "/").
std::optional<Url> parse(std::string_view text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  Url out;
  out.scheme = lower(part(url.get(), CURLUPART_SCHEME).value_or(""));
  out.host = lower(part(url.get(), CURLUPART_HOST).value_or(""));
  if (auto port = part(url.get(), CURLUPART_PORT)) {
    out.port = static_cast<std::uint16_t>(std::stoul(*port));
  } else {
    out.port = default_port(out.scheme);
  }
  out.path = part(url.get(), CURLUPART_PATH).value_or("/");
  out.target = out.path;
  if (auto query = part(url.get(), CURLUPART_QUERY)) out.target += "?" + *query;
  out.has_user = part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD);
  return out;
}

std::string trimmed_path(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

std::optional<std::string> base_url_of(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  return corvanto::config::intake_bridge_url(*stored);
}

std::expected<void, std::string> allowed(std::string_view requested, const std::optional<std::string>& base) {
  const auto refuse = [](std::string_view why) { return std::unexpected(std::string(why)); };
  const auto want = parse(requested);
  if (!want) return refuse(kNotTheBridge);
  const auto bridge = base ? parse(*base) : std::nullopt;
  if (!bridge || want->host.empty()) return refuse(kNotTheBridge);
  if (!(want->scheme == "wss" || (want->scheme == "ws" && is_loopback(want->host)))) return refuse(kEncryptedOrLocal);
  std::string expected_scheme;
  if (bridge->scheme == "http")
    expected_scheme = "ws";
  else if (bridge->scheme == "https")
    expected_scheme = "wss";
  else
    return refuse(kNotTheBridge);
  const bool same = want->scheme == expected_scheme && want->host == bridge->host && want->port && bridge->port &&
                    *want->port == *bridge->port && !want->has_user &&
                    want->path == trimmed_path(bridge->path) + "/ws";
  if (!same) return refuse(kNotTheBridge);
  return {};
}

// --- The sockets -----------------------------------------------------------------------------

namespace {

struct Text {
  std::string text;
};
struct Close {};
using Outgoing = std::variant<Text, Close>;

// The sending side of one socket's queue, shared between the table, the commands and its task.
struct Channel {
  explicit Channel(asio::any_io_executor ex) : wake(ex, asio::steady_timer::time_point::max()) {}
  std::mutex mutex;
  std::deque<Outgoing> queue;
  bool ended = false;    // the task is over: nothing more is taken
  bool dropped = false;  // the table forgot it: the task closes once the queue is empty
  asio::steady_timer wake;  // touched on the network thread only
};

// The library's one WebSocket (plain or TLS beneath), compiled there once for every socket.
using Socket = corvanto::camera_relay::Socket;

Json frame(std::uint32_t id, std::string_view kind, Json data, Json code) {
  return Json{{"id", id}, {"kind", kind}, {"data", std::move(data)}, {"code", std::move(code)}};
}

// The connection ended under the reader without the bridge's closing handshake.
bool dropped_connection(const beast::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
         ec == asio::ssl::error::stream_truncated || ec == beast::error::timeout;
}

}  // namespace

// Declared so that the network thread's pending work (each socket's coroutines, holding their
// streams) is destroyed with `io` first, while the TLS context and the table still stand.
struct BridgeSockets::Impl {
  std::once_flag tls_once;
  std::optional<asio::ssl::context> tls;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::uint32_t, std::shared_ptr<Channel>> sockets;
  std::atomic<std::uint32_t> next_id{0};

  std::shared_ptr<Channel> sender(std::uint32_t id) const {
    std::lock_guard lock(mutex);
    const auto found = sockets.find(id);
    return found == sockets.end() ? nullptr : found->second;
  }

  void forget(std::uint32_t id) {
    std::shared_ptr<Channel> channel;
    {
      std::lock_guard lock(mutex);
      const auto found = sockets.find(id);
      if (found == sockets.end()) return;
      channel = std::move(found->second);
      sockets.erase(found);
    }
    {
      std::lock_guard lock(channel->mutex);
      channel->dropped = true;
    }
    asio::post(io, [channel] { channel->wake.cancel(); });
  }

  static asio::awaitable<void> reader(std::shared_ptr<Socket> ws, std::shared_ptr<Channel> channel, std::uint32_t id,
                                      std::shared_ptr<std::atomic<bool>> closing, Emit emit) {
    for (;;) {
      beast::flat_buffer buffer;
      const auto ec = co_await ws->read(buffer);
      if (ec) {
        if (closing->load()) co_return;
        {
          std::lock_guard lock(channel->mutex);
          if (channel->ended) co_return;
        }
        if (ec == websocket::error::closed) {
          const auto why = ws->reason();
          const std::uint16_t code = why.code == websocket::close_code::none ? 1005 : static_cast<std::uint16_t>(why.code);
          emit(frame(id, "close", std::string(why.reason.c_str()), code));
        } else if (dropped_connection(ec)) {
          emit(frame(id, "close", nullptr, 1006));
        } else {
          emit(frame(id, "error", nullptr, nullptr));
        }
        co_return;
      }
      if (ws->got_text()) emit(frame(id, "text", beast::buffers_to_string(buffer.data()), nullptr));
    }
  }

  static asio::awaitable<void> writer(std::shared_ptr<Socket> ws, std::shared_ptr<Channel> channel, std::uint32_t id,
                                      std::shared_ptr<std::atomic<bool>> closing, Emit emit) {
    for (;;) {
      std::optional<Outgoing> next;
      bool close_now = false;
      {
        std::lock_guard lock(channel->mutex);
        if (channel->ended) co_return;
        if (!channel->queue.empty()) {
          next = std::move(channel->queue.front());
          channel->queue.pop_front();
        } else if (channel->dropped) {
          close_now = true;
        }
      }
      if (next && std::holds_alternative<Close>(*next)) close_now = true;
      if (close_now) {
        closing->store(true);
        co_await ws->close(websocket::close_reason{});
        co_return;
      }
      if (next) {
        const auto ec = co_await ws->write(true, asio::buffer(std::get<Text>(*next).text));
        if (ec) {
          if (!closing->load()) emit(frame(id, "error", nullptr, nullptr));
          co_return;
        }
        continue;
      }
      channel->wake.expires_at(asio::steady_timer::time_point::max());
      co_await channel->wake.async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }

  // Runs the socket until its reader or writer ends, then forgets it and drops the connection.
  void run(std::shared_ptr<Socket> ws, std::shared_ptr<Channel> channel, std::uint32_t id, Emit emit) {
    auto closing = std::make_shared<std::atomic<bool>>(false);
    auto done = [self = this, ws, channel, id](std::exception_ptr) {
      {
        std::lock_guard lock(channel->mutex);
        if (channel->ended) return;
        channel->ended = true;
      }
      self->forget(id);
      channel->wake.cancel();
      beast::error_code ignored;
      ws->tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
      ws->tcp().socket().close(ignored);
    };
    asio::co_spawn(io, reader(ws, channel, id, closing, emit), done);
    asio::co_spawn(io, writer(ws, channel, id, closing, emit), done);
  }

  struct Connected {
    std::shared_ptr<Socket> stream;
  };

  asio::awaitable<std::expected<Connected, std::string>> connect(Url url, std::chrono::milliseconds limit) {
    const auto fail = [](const beast::error_code& ec) {
      return std::unexpected(ec == beast::error::timeout ? std::string("the order bridge did not answer in time")
                                                         : "could not reach the order bridge: " + ec.message());
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string host = url.host.starts_with('[') ? url.host.substr(1, url.host.size() - 2) : url.host;
    const std::string port = std::to_string(url.port.value_or(80));
    std::string host_header = url.host;
    if (url.port != default_port(url.scheme)) host_header += ":" + port;
    tcp::resolver resolver(io);
    asio::steady_timer guard(io, deadline);
    bool timed_out = false;
    guard.async_wait([&](const beast::error_code& ec) {
      if (!ec) {
        timed_out = true;
        resolver.cancel();
      }
    });
    auto [rec, found] = co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
    if (rec) co_return fail(timed_out ? beast::error::timeout : rec);
    guard.cancel();

    const auto upgrade = [&](Socket& ws) -> asio::awaitable<beast::error_code> {
      ws.time_limits(std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 deadline - std::chrono::steady_clock::now())),
                     Socket::kNoLimit, false);
      ws.tcp().expires_never();
      websocket::response_type answer;
      co_return co_await ws.handshake(answer, host_header, url.target);
    };

    if (url.scheme == "ws") {
      auto ws = std::make_shared<Socket>(beast::tcp_stream(io));
      ws->tcp().expires_at(deadline);
      auto [cec, at] = co_await ws->tcp().async_connect(found, asio::as_tuple(asio::use_awaitable));
      if (cec) co_return fail(cec);
      if (auto ec = co_await upgrade(*ws)) co_return fail(ec);
      co_return Connected{ws};
    }
    auto ws = std::make_shared<Socket>(io.get_executor(), tls_context());
    auto& tcp_layer = ws->tcp();
    tcp_layer.expires_at(deadline);
    auto [cec, at] = co_await tcp_layer.async_connect(found, asio::as_tuple(asio::use_awaitable));
    if (cec) co_return fail(cec);
    auto& tls = *ws->tls();
    if (!SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
      co_return std::unexpected(std::string("could not reach the order bridge: the host name cannot be sent"));
    tls.set_verify_callback(asio::ssl::host_name_verification(host));
    const auto hec = co_await ws->tls_handshake();
    if (hec) co_return fail(hec);
    if (auto ec = co_await upgrade(*ws)) co_return fail(ec);
    co_return Connected{ws};
  }

  // The ordinary checks of an encrypted socket: the system's trusted roots and the host's name.
  asio::ssl::context& tls_context() {
    std::call_once(tls_once, [this] {
      tls.emplace(asio::ssl::context::tls_client);
      tls->set_default_verify_paths();
      tls->set_verify_mode(asio::ssl::verify_peer);
    });
    return *tls;
  }
};

BridgeSockets::BridgeSockets() : impl_(std::make_shared<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

BridgeSockets::~BridgeSockets() {
  impl_->work.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::expected<std::uint32_t, std::string> BridgeSockets::open(const std::string& address, Emit emit,
                                                              std::chrono::milliseconds limit) {
  if (open_count() >= kMaxSockets) return std::unexpected(std::string("too many live sockets are open"));
  auto url = parse(address);
  if (!url) return std::unexpected(std::string(kNotTheBridge));
  auto answer = std::make_shared<std::promise<std::expected<std::uint32_t, std::string>>>();
  auto answered = answer->get_future();
  Impl* impl = impl_.get();
  asio::co_spawn(
      impl->io,
      [impl, url = std::move(*url), limit, emit = std::move(emit), answer]() mutable -> asio::awaitable<void> {
        auto connected = co_await impl->connect(std::move(url), limit);
        if (!connected) {
          answer->set_value(std::unexpected(std::move(connected.error())));
          co_return;
        }
        const std::uint32_t id = impl->next_id.fetch_add(1) + 1;
        auto channel = std::make_shared<Channel>(impl->io.get_executor());
        {
          std::lock_guard lock(impl->mutex);
          impl->sockets[id] = channel;  // an older entry with this id is dropped, which ends it
        }
        impl->run(std::move(connected->stream), channel, id, std::move(emit));
        answer->set_value(id);
      },
      [answer](std::exception_ptr failure) {
        if (!failure) return;
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          try {
            answer->set_value(std::unexpected("could not reach the order bridge: " + std::string(e.what())));
          } catch (const std::future_error&) {  // answered already
          }
        }
      });
  return answered.get();
}

std::expected<void, std::string> BridgeSockets::send(std::uint32_t id, std::string text) {
  if (text.size() > kMaxText) return std::unexpected(std::string("that frame is too large"));
  auto channel = impl_->sender(id);
  if (!channel) return std::unexpected(std::string("that socket is closed"));
  {
    std::lock_guard lock(channel->mutex);
    if (channel->ended) return std::unexpected(std::string("that socket is closed"));
    channel->queue.push_back(Text{std::move(text)});
  }
  asio::post(impl_->io, [channel] { channel->wake.cancel(); });
  return {};
}

void BridgeSockets::close(std::uint32_t id) {
  if (auto channel = impl_->sender(id)) {
    std::lock_guard lock(channel->mutex);
    if (!channel->ended) channel->queue.push_back(Close{});
  }
  impl_->forget(id);
}

std::size_t BridgeSockets::open_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sockets.size();
}

BridgeSockets& process_sockets() {
  static BridgeSockets sockets;
  return sockets;
}

}  // namespace corvanto::app::bridge_socket
