// The event stream: the master's hello, the events the device has not seen, then live events,
// display signals, update requests and a heartbeat every 10 seconds, one frame at a time.
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "camera_relay/socket.hpp"
#include "compat/version.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/dispatch.hpp"
#include "server/internal.hpp"
#include "util/time.hpp"

namespace corvanto::server {
namespace {

namespace websocket = beast::websocket;
using WebSocket = camera_relay::Socket;

// The next message a side channel holds now, none once it holds no more: a closed channel is
// marked shut in `open`, and a lagged one is read on from where it stands.
template <class Receiver>
auto next_waiting(Receiver& channel, bool& open) -> std::optional<std::remove_cvref_t<decltype(*channel.try_receive())>> {
  while (open) {
    auto r = channel.try_receive();
    if (r) return std::move(*r);
    if (r.error().closed()) open = false;
    if (!r.error().lagged()) break;
  }
  return std::nullopt;
}

struct ClientHello {
  std::string type;
  std::string device_id;
  std::int64_t last_epoch = 0;
  std::int64_t last_seq = 0;
  std::optional<std::string> app_version;
  std::optional<std::string> model;
  std::optional<std::string> form_factor;
  std::optional<std::string> staff_id;
};

constexpr auto describe(records::Tag<ClientHello>) {
  using namespace records;
  using H = ClientHello;
  return record<H>("ClientHello", skip_unknown, field("type", &H::type), field("deviceId", &H::device_id),
                   field("lastEpoch", &H::last_epoch), field("lastSeq", &H::last_seq),
                   field("appVersion", &H::app_version), field("model", &H::model),
                   field("formFactor", &H::form_factor), field("staffId", &H::staff_id));
}

constexpr auto kHeartbeat = std::chrono::seconds(10);
constexpr std::int64_t kStreamPage = 500;
// How often a frame that the device does not take is checked against the events it is missing.
constexpr auto kLagCheck = std::chrono::milliseconds(100);

// The stream's entry on the engine's connected list, from the accepted hello to the end.
class Registration {
 public:
  Registration(std::shared_ptr<engine::Engine> engine, std::string device_id, engine::PeerAddress peer,
               const ClientHello& hello)
      : engine_(std::move(engine)), device_id_(std::move(device_id)), peer_(std::move(peer)) {
    engine_->devices().stream_opened(device_id_, peer_, hello.app_version, hello.model, hello.staff_id);
  }
  ~Registration() { engine_->devices().stream_closed(device_id_, peer_); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  std::shared_ptr<engine::Engine> engine_;
  std::string device_id_;
  engine::PeerAddress peer_;
};

// What the live loop waits on: any receiver turning ready, the socket ending, the next beat.
struct Waiting {
  explicit Waiting(asio::strand<asio::any_io_executor> strand) : strand(strand), timer(strand) {}
  asio::strand<asio::any_io_executor> strand;
  asio::steady_timer timer;
  bool socket_ended = false;
};

template <class Receiver>
void wake_on(Receiver& receiver, const std::shared_ptr<Waiting>& waiting) {
  std::weak_ptr<Waiting> weak = waiting;
  receiver.on_ready([weak] {
    if (auto w = weak.lock()) asio::post(w->strand, [weak] {
        if (auto held = weak.lock()) held->timer.cancel();
      });
  });
}

std::optional<std::string> configured_min_version(engine::Engine& engine) {
  auto stored = engine.with_conn([](SQLite::Database& conn) { return config::read(conn, config::row::lan_min_client_version); });
  if (!stored || !*stored) return std::nullopt;
  if (auto parsed = records::parse(**stored); parsed && parsed->is_string()) return parsed->get<std::string>();
  return **stored;
}

class Stream {
 public:
  Stream(Server::State& server, std::shared_ptr<Connection> connection, std::shared_ptr<WebSocket> ws,
         std::string device_id, engine::PeerAddress peer)
      : server_(server),
        engine_(server.engine),
        connection_(std::move(connection)),
        ws_(std::move(ws)),
        device_id_(std::move(device_id)),
        peer_(std::move(peer)),
        waiting_(std::make_shared<Waiting>(connection_->strand)) {}

  asio::awaitable<void> run(Request request) {
    ws_->time_limits(server_.options.limits.request, WebSocket::kNoLimit, false);
    ws_->read_message_max(kStreamMessageLimit);
    ws_->tcp().expires_never();
    if (co_await ws_->accept(request)) co_return;

    // The hello has a time limit of its own; a device that never speaks is dropped, and so is one
    // whose first frame is a ping or a pong (the WebSocket layer would answer it and read on).
    ws_->tcp().expires_after(server_.options.limits.hello);
    ws_->on_control([this] { drop(); });
    beast::flat_buffer buffer;
    const bool heard = !co_await ws_->read(buffer);
    ws_->tcp().expires_never();
    ws_->on_control(nullptr);
    if (!heard || !ws_->got_text()) co_return;
    auto hello = records::read_text<ClientHello>(beast::buffers_to_string(buffer.data()));
    if (!hello) {
      server_log()->warn("bad stream hello: {}", hello.error().with_path());
      co_return;
    }
    if (hello->type != "hello") {
      server_log()->warn("stream opened with a non-hello frame");
      co_return;
    }
    // From here on the device is read throughout, catch-up included, so that its pongs are heard:
    // one that stops answering the pings is closed, and no send outlives that either.
    ws_->time_limits(server_.options.limits.request, server_.options.limits.stream_silence, true);
    start_reader();

    Registration registration(engine_, device_id_, peer_, *hello);
    engine_->devices().record_form_factor(device_id_, hello->form_factor);
    auto pool_job_1 = [e = engine_, id = device_id_] { return e->devices().device_role(id); };
    auto role = co_await on_pool(server_, pool_job_1);
    if (!role) {
      server_log()->error("stream role lookup failed: {}", role.error());
      co_return;
    }
    if (!*role) co_return;
    role_ = std::move(**role);

    auto& live = engine_->live();
    auto events = engine_->subscribe();
    auto revoked = live.subscribe_revoked();
    auto stops = live.subscribe_stops();
    auto focus = live.subscribe_focus();
    auto scroll = live.subscribe_scroll();
    auto updates = live.subscribe_updates();
    auto stills = live.subscribe_stills();

    const auto [head_epoch, head_seq] = engine_->copies().head();
    head_epoch_ = head_epoch;
    auto pool_job_2 = [e = engine_] { return configured_min_version(*e); };
    auto configured = co_await on_pool(server_, pool_job_2);
    const auto min_version = compat::effective_min_client_version(configured, live.declared_min_client_version(),
                                                                  live.app_version());
    records::Json commands = records::Json::array();
    // Every kind the engine dispatches, in its order, as every master announces them.
    for (const auto kind : engine::command_kinds()) commands.push_back(std::string(kind));
    const records::Json master_hello = {
        {"commands", std::move(commands)},
        {"epoch", head_epoch},
        {"minClientVersion", min_version ? records::Json(*min_version) : records::Json(nullptr)},
        {"seq", head_seq},
        {"serverTime", util::now_rfc3339_millis()},
        {"type", "hello"},
        {"version", live.app_version()}};
    if (!co_await send(master_hello)) co_return;

    // Catch-up: pages of the log until one comes back empty; the live receiver, subscribed
    // before the head was read, then skips what a page already sent.
    if (hello->last_epoch == head_epoch) {
      cursor_ = hello->last_seq;
      for (;;) {
        auto pool_job_3 = [e = engine_, epoch = head_epoch_, after = cursor_] {
          return e->copies().events_after(epoch, after, kStreamPage);
        };
        auto page = co_await on_pool(server_, pool_job_3);
        if (!page) {
          server_log()->error("stream backlog failed: {}", page.error());
          co_return;
        }
        if (page->empty()) break;
        for (const auto& e : *page) {
          cursor_ = e.seq;
          if (!co_await send_event(e)) co_return;
        }
      }
    } else {
      cursor_ = head_seq;
    }

    co_await live_loop(events, revoked, stops, focus, scroll, updates, stills);
  }

 private:
  // `live`: the receiver to watch while the frame waits on the device.
  asio::awaitable<bool> send_event(const records::Event& e, util::Broadcast<records::Event>::Receiver* live = nullptr) {
    const records::Json frame = {{"event", leaving_event(*engine_, role_, e)}, {"type", "event"}};
    co_return co_await send(frame, live);
  }

  // A lag loses the device nothing when what the receiver goes on with follows the cursor: the
  // events it dropped were sent already by the catch-up pages.
  bool lost_nothing(const std::optional<records::Event>& next) {
    if (next) return next->epoch == head_epoch_ && next->seq <= cursor_ + 1;
    const auto [epoch, seq] = engine_->copies().head();
    return epoch == head_epoch_ && seq <= cursor_;
  }

  // One frame; false when the send failed. While a frame waits on a device that reads nothing,
  // the events it misses are watched: once they are more than the broadcast holds, the stream is
  // given up for a re-sync instead of waiting on the device for ever.
  template <class Receiver = util::Broadcast<records::Event>::Receiver>
  asio::awaitable<bool> send(const records::Json& frame, Receiver* events = nullptr) {
    const std::string text = records::write_text(frame);
    auto watch = std::make_shared<LagWatch>(connection_->strand);
    // However the write ends, the watch is over before this frame is: a check already due then
    // still runs, and must find it over rather than touch what the frame held.
    struct Over {
      LagWatch& watch;
      ~Over() {
        watch.over = true;
        watch.timer.cancel();
        watch.deadline.cancel();
      }
    } over{*watch};
    if (events) watch_lag(watch, *events);
    // Each frame has the request's limit to leave, whatever the device does meanwhile.
    watch->deadline.expires_after(server_.options.limits.request);
    watch->deadline.async_wait([this, watch](beast::error_code ec) {
      if (ec || watch->over) return;
      server_log()->warn("a stream frame to {} did not leave in time; closing the stream", device_id_);
      drop();
    });
    const beast::error_code ec = co_await ws_->write(true, asio::buffer(text));
    const bool lagged = watch->lagged;
    if (lagged) server_log()->warn("stream lagged by more than {} events; closing for re-sync", engine::kEventsBacklog);
    co_return !ec && !lagged;
  }

  // Shared by a send and its checks, which run on the connection's strand as the send does.
  struct LagWatch {
    explicit LagWatch(const asio::strand<asio::any_io_executor>& strand) : timer(strand), deadline(strand) {}
    asio::steady_timer timer;
    asio::steady_timer deadline;
    bool over = false;
    bool lagged = false;
  };

  // `events` and this stream outlive the send, so they are read only while it is not over.
  template <class Receiver>
  void watch_lag(const std::shared_ptr<LagWatch>& watch, Receiver& events) {
    watch->timer.expires_after(kLagCheck);
    watch->timer.async_wait([this, watch, &events](beast::error_code ec) {
      if (ec || watch->over) return;
      if (events.lagging()) {
        watch->lagged = true;
        drop();
        return;
      }
      watch_lag(watch, events);
    });
  }

  void drop() { ws_->drop(); }

  // The empty close frame, then the connection dropped without waiting long for the answer.
  asio::awaitable<void> close() {
    ws_->time_limits(std::chrono::seconds(1), WebSocket::kNoLimit, false);
    co_await ws_->close(websocket::close_reason{});
    drop();
  }

  // Everything the device sends after its hello is read and dropped; its end wakes the loop.
  void start_reader() { asio::co_spawn(connection_->strand, drain(ws_, waiting_), asio::detached); }

  static asio::awaitable<void> drain(std::shared_ptr<WebSocket> ws, std::shared_ptr<Waiting> waiting) {
    beast::flat_buffer buffer;
    while (!co_await ws->read(buffer)) buffer.consume(buffer.size());
    waiting->socket_ended = true;
    waiting->timer.cancel();
  }

  template <class E, class R, class S, class F, class C, class U, class K>
  asio::awaitable<void> live_loop(E& events, R& revoked, S& stops, F& focus, C& scroll, U& updates, K& stills) {
    auto next_beat = std::chrono::steady_clock::now();
    bool revoked_open = true, focus_open = true, scroll_open = true, updates_open = true, stills_open = true;
    for (;;) {
      if (waiting_->socket_ended) co_return;

      while (true) {
        auto r = events.try_receive();
        if (!r && r.error().lagged()) {
          const auto missed = r.error().missed;
          r = events.try_receive();
          std::optional<records::Event> next;
          if (r) next = *r;
          if (!lost_nothing(next)) {
            server_log()->warn("stream lagged by {} events; closing for re-sync", missed);
            co_return co_await close();
          }
          if (!r) continue;
        }
        if (!r) {
          if (r.error().closed()) co_return;
          if (r.error().lagged()) continue;
          break;
        }
        if (r->epoch != head_epoch_ || r->seq > cursor_) {
          cursor_ = r->seq;
          if (!co_await send_event(*r, &events)) co_return;
        }
      }

      while (revoked_open) {
        auto r = revoked.try_receive();
        if (!r) {
          if (r.error().closed()) revoked_open = false;
          if (r.error().lagged()) {
            auto pool_job_4 = [e = engine_, id = device_id_] { return e->devices().device_role(id); };
            auto still = co_await on_pool(server_, pool_job_4);
            if (!still || !*still) {
              server_log()->info("device {} revoked while its kicks lagged \u2014 closing its stream", device_id_);
              co_return co_await close();
            }
            continue;
          }
          break;
        }
        if (*r == device_id_) {
          server_log()->info("device {} revoked \u2014 closing its stream", device_id_);
          co_return co_await close();
        }
      }

      if (auto r = stops.try_receive(); r || r.error().kind != util::BroadcastError::Kind::empty) {
        server_log()->info("server stopping \u2014 closing the stream of {}", device_id_);
        co_return co_await close();
      }

      while (auto r = next_waiting(focus, focus_open)) {
        const records::Json frame = {
            {"deviceId", r->device_id},
            {"orderId", r->order_id ? records::Json(*r->order_id) : records::Json(nullptr)},
            {"type", "display_focus"}};
        if (!co_await send(frame)) co_return;
      }
      while (auto r = next_waiting(scroll, scroll_open)) {
        const records::Json top = std::isfinite(r->top) ? records::Json(r->top) : records::Json(nullptr);
        const records::Json frame = {{"deviceId", r->device_id}, {"top", top}, {"type", "display_scroll"}};
        if (!co_await send(frame)) co_return;
      }
      while (auto r = next_waiting(updates, updates_open)) {
        if (!r->device_id.empty() && r->device_id != device_id_) continue;
        const records::Json version = r->version.empty() ? records::Json(nullptr) : records::Json(r->version);
        const records::Json frame = {{"deviceId", device_id_}, {"type", "update_requested"}, {"version", version}};
        if (!co_await send(frame)) co_return;
      }
      // A lost notice costs only the wait for the screen's next poll.
      while (auto r = next_waiting(stills, stills_open)) {
        const records::Json frame = {{"key", *r}, {"type", "camera_still"}};
        if (!co_await send(frame)) co_return;
      }

      const auto now = std::chrono::steady_clock::now();
      if (now >= next_beat) {
        const records::Json frame = {{"seq", cursor_}, {"serverTime", util::now_rfc3339_millis()}, {"type", "heartbeat"}};
        if (!co_await send(frame)) co_return;
        next_beat = std::chrono::steady_clock::now() + kHeartbeat;
      }

      wake_on(events, waiting_);
      if (revoked_open) wake_on(revoked, waiting_);
      wake_on(stops, waiting_);
      if (focus_open) wake_on(focus, waiting_);
      if (scroll_open) wake_on(scroll, waiting_);
      if (updates_open) wake_on(updates, waiting_);
      if (stills_open) wake_on(stills, waiting_);
      if (waiting_->socket_ended) co_return;
      waiting_->timer.expires_at(next_beat);
      beast::error_code ec;
      co_await waiting_->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  Server::State& server_;
  std::shared_ptr<engine::Engine> engine_;
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<WebSocket> ws_;
  std::string device_id_;
  engine::PeerAddress peer_;
  std::shared_ptr<Waiting> waiting_;
  std::string role_;
  std::int64_t head_epoch_ = 0;
  std::int64_t cursor_ = 0;
};

}  // namespace

asio::awaitable<void> serve_stream(Server::State& server, std::shared_ptr<Connection> connection,
                                   beast::ssl_stream<beast::tcp_stream> tls, Request request, std::string device_id,
                                   engine::PeerAddress peer) {
  auto ws = std::make_shared<WebSocket>(std::move(tls));
  connection->close = [raw = ws.get()] { raw->drop(); };
  Stream stream(server, connection, ws, std::move(device_id), std::move(peer));
  try {
    co_await stream.run(std::move(request));
  } catch (const beast::system_error&) {
    // a failed upgrade, a silent device or a dropped connection ends the stream quietly
  }
  connection->close = nullptr;
  ws->drop();
}

}  // namespace corvanto::server
