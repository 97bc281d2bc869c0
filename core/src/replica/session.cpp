#include "replica/session.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/error.hpp>
#include <fmt/format.h>

#include "camera_relay/socket.hpp"
#include "compat/version.hpp"
#include "offline/replay.hpp"
#include "records/device.hpp"
#include "records/json_text.hpp"
#include "replica/staged.hpp"
#include "tls/verifiers.hpp"
#include "util/log.hpp"

namespace corvanto::replica {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using asio::use_awaitable;
using records::Json;

namespace {

auto session_log() { return util::logger("corvanto_pos_core::replica::session"); }

std::optional<std::int64_t> as_i64(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

offline::WithConn conn_of(SharedReplica& store) {
  return [&store](const std::function<db::Result<void>(SQLite::Database&)>& work) {
    return store.with([&](Replica& r) { return work(r.conn()); });
  };
}

asio::awaitable<void> replay_pending(const client::LanClient& client, SharedReplica& store) {
  auto counts = co_await offline::replay(client, conn_of(store));
  if (!counts) {
    session_log()->warn("offline replay failed (will retry next reconnect): {}", counts.error().display());
    co_return;
  }
  if (auto summary = offline::replay_summary(*counts)) session_log()->info("{}", *summary);
}

asio::awaitable<void> refetch_reference(const client::LanClient& client, SharedReplica& store, const std::string& kind) {
  auto digest = store.with([](Replica& r) { return r.images_digest(); });
  auto data = co_await client.reference_unless_images(digest);
  if (!data) {
    session_log()->warn("reference refetch after {} failed: {}", kind, data.error().display());
    co_return;
  }
  if (auto applied = store.with([&](Replica& r) { return r.apply_reference(*data); }); !applied)
    session_log()->warn("reference refetch after {} not applied: {}", kind, applied.error().display());
}

// What follows an applied event of a kind that changes the reference data.
asio::awaitable<void> after_event(const client::LanClient& client, SharedReplica& store, const records::Event& event) {
  const std::string& kind = event.type;
  if (kind == "device.payments_set" || kind == "device.policy_set") {
    bool in_place = false;
    if (kind == "device.payments_set") {
      if (auto p = records::read<records::DevicePaymentsSetPayload>(event.payload)) {
        auto changed = store.with([&](Replica& r) { return r.apply_device_payments(p->device_id, p->options); });
        if (!changed) session_log()->warn("device.payments_set not applied in place: {}", changed.error().display());
        in_place = changed && *changed;
      }
    } else if (auto p = records::read<records::DevicePolicySetPayload>(event.payload)) {
      auto changed = store.with([&](Replica& r) { return r.apply_device_policy(p->device_id, p->policy); });
      if (!changed) session_log()->warn("device.policy_set not applied in place: {}", changed.error().display());
      in_place = changed && *changed;
    }
    if (!in_place) co_await refetch_reference(client, store, kind);
  } else if (kind == "staff.updated" || kind == "config.updated" || kind == "catalog.updated" ||
             // The registry's copy is what a promoted till admits devices by: a device paired,
             // renamed, revoked or forgotten after the last pull would otherwise be unknown to it.
             kind == "device.paired" || kind == "device.renamed" || kind == "device.revoked" ||
             kind == "device.forgotten") {
    co_await refetch_reference(client, store, kind);
  }
}

// The WebSocket is the library's one (plain or TLS beneath), compiled once with the others.
using Socket = camera_relay::Socket;

class Session {
 public:
  Session(const client::LanClient& client, SharedReplica& store, Channels& channels, SessionLimits limits, Socket& ws)
      : client_(client), store_(store), channels_(channels), limits_(limits), ws_(ws) {}

  // `loaded`: the store has just taken a snapshot and its reference data in this session, the
  // reference data current up to the master seq given.
  asio::awaitable<SessionEnd> run(const client::Endpoint& endpoint, std::string target, std::int64_t last_epoch,
                                  std::int64_t last_seq, std::optional<std::int64_t> loaded) {
    auto& tcp = ws_.tcp();
    beast::error_code ec;
    const auto deadline = std::chrono::steady_clock::now() + limits_.connect;
    asio::ip::tcp::resolver resolver(co_await asio::this_coro::executor);
    auto found = co_await resolver.async_resolve(endpoint.host, endpoint.port, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return "resolving " + endpoint.host + ": " + ec.message();
    tcp.expires_at(deadline);
    co_await tcp.async_connect(found, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return timed_out(ec) ? "the master did not answer the connection in time" : "connecting: " + ec.message();
    if (auto* secure = ws_.tls()) {
      tcp.expires_at(deadline);
      ec = co_await ws_.tls_handshake();
      if (ec) {
        if (timed_out(ec)) co_return "the master did not answer the connection in time";
        auto refusal = tls::refusal_of(secure->native_handle());
        co_return refusal ? *refusal : "TLS handshake: " + ec.message();
      }
    }
    ws_.decorate([this](websocket::request_type& req) {
      req.set(http::field::authorization, "Bearer " + client_.token());
      req.set("X-Corvanto-Device", client_.device_id());
    });
    websocket::response_type response;
    tcp.expires_at(deadline);
    ec = co_await ws_.handshake(response, endpoint.host + ":" + endpoint.port, target);
    if (ec) {
      if (response.result() == http::status::unauthorized) {
        const std::string& body = response.body();
        auto code = client::refusal_code(body.empty() ? std::nullopt : std::optional(body));
        if (code && *code == "DEVICE_UNKNOWN") {
          channels_.status.send({LinkWord::unknown_to_master});
          co_return "device unknown to this master";
        }
        channels_.status.send({LinkWord::revoked});
        co_return "device revoked";
      }
      if (timed_out(ec)) co_return "the master did not answer the connection in time";
      co_return "stream upgrade: " + ec.message();
    }

    const Json hello = {{"type", "hello"},
                        {"deviceId", client_.device_id()},
                        {"lastEpoch", last_epoch},
                        {"lastSeq", last_seq},
                        {"appVersion", client_.app_version()},
                        {"model", client_.model() ? Json(*client_.model()) : Json(nullptr)},
                        {"formFactor", client_.form_factor() ? Json(*client_.form_factor()) : Json(nullptr)},
                        {"staffId", client_.presence() ? Json(*client_.presence()) : Json(nullptr)}};
    tcp.expires_after(limits_.hello);
    const std::string hello_text = records::write_text(hello);
    ec = co_await ws_.write(true, asio::buffer(hello_text));
    if (ec) co_return "sending the hello: " + ec.message();

    // The master's hello; a ping or pong gives the master the whole wait again.
    ws_.on_control_frame([this](Socket::ControlFrame kind) {
      ws_.tcp().expires_after(waiting_);
      if (kind == Socket::ControlFrame::pong && ping_sent_) {
        limits_.probe->note(std::chrono::steady_clock::now() - *ping_sent_);
        ping_sent_.reset();
      }
    });
    waiting_ = limits_.hello;
    beast::flat_buffer buffer;
    tcp.expires_after(limits_.hello);
    ec = co_await ws_.read(buffer);
    if (ec == websocket::error::closed) co_return "stream closed before hello";
    if (timed_out(ec)) co_return "the master opened the stream and sent no hello";
    if (ec) co_return "stream closed before hello: " + ec.message();
    if (!ws_.got_text()) co_return "unexpected pre-hello frame: binary";
    auto master = records::parse(beast::buffers_to_string(buffer.data()));
    if (!master) co_return master.error().text();
    client_.heard();
    if (master->is_object()) {
      if (auto min = text_member(*master, "minClientVersion"); min && compat::version_below(client_.app_version(), *min)) {
        channels_.status.send({LinkWord::version_unsupported});
        co_return fmt::format("version_unsupported: master requires ≥ {}, this is {}", *min, client_.app_version());
      }
      client::MasterHello kept;
      kept.version = text_member(*master, "version");
      if (auto c = master->find("commands"); c != master->end() && c->is_array()) {
        kept.commands.emplace();
        for (const auto& k : *c)
          if (k.is_string()) kept.commands->push_back(k.get<std::string>());
      }
      client_.store_hello(std::move(kept));
    }
    std::optional<std::int64_t> epoch;
    if (master->is_object())
      if (auto e = master->find("epoch"); e != master->end()) epoch = as_i64(*e);
    if (!epoch) co_return "hello without epoch";
    master_epoch_ = *epoch;
    std::int64_t hello_seq = 0;
    std::optional<std::int64_t> head;
    if (auto s = master->find("seq"); s != master->end()) {
      head = as_i64(*s);
      hello_seq = head.value_or(0);
    }

    if (*epoch < last_epoch)
      co_return fmt::format("STALE_EPOCH: master is at epoch {}, this device at {}", *epoch, last_epoch);
    if (loaded && *epoch == last_epoch) {
      reference_holds_ = std::max(last_seq, *loaded);
    } else if (*epoch == last_epoch && last_seq != 0) {
      if (co_await pull_reference()) reference_holds_ = hello_seq;
    } else if (auto synced = co_await resync(client_, store_); !synced) {
      co_return synced.error().display();
    } else if (*epoch == last_epoch) {
      // A hello at seq 0 in the master's epoch has it stream its whole log, every event of which
      // the snapshot already holds: the stream opens again with a hello at the snapshot's place.
      hello_again_ = true;
      reference_holds_ = hello_seq;
      co_return std::nullopt;
    } else {
      reference_holds_ = hello_seq;
    }
    co_await replay_pending(client_, store_);
    // Already at the head the master's hello named: live now, not at the next event or heartbeat.
    if (const auto [at_epoch, at_seq] = store_.with([](Replica& r) { return std::pair{r.epoch(), r.seq()}; });
        head && at_epoch == master_epoch_ && at_seq >= *head)
      channels_.status.send({LinkWord::live, master_epoch_, at_seq});

    waiting_ = limits_.frame;
    if (!limits_.probe) co_return co_await follow(buffer);
    using namespace asio::experimental::awaitable_operators;
    auto ended = co_await (follow(buffer) || ping_now_and_then(*limits_.probe));
    co_return std::get<0>(std::move(ended));
  }

  // The frames after the catch-up, until the stream ends.
  asio::awaitable<SessionEnd> follow(beast::flat_buffer& buffer) {
    auto& tcp = ws_.tcp();
    beast::error_code ec;
    for (;;) {
      buffer.consume(buffer.size());
      tcp.expires_after(limits_.frame);
      ec = co_await ws_.read(buffer);
      if (ec == websocket::error::closed) co_return std::nullopt;
      if (timed_out(ec)) co_return "no heartbeat for 30s";
      if (ec) co_return "stream: " + ec.message();
      client_.heard();
      if (!ws_.got_text()) continue;
      auto frame = records::parse(beast::buffers_to_string(buffer.data()));
      if (!frame) co_return frame.error().text();
      if (!frame->is_object()) continue;
      auto type = text_member(*frame, "type");
      if (!type) continue;
      if (*type == "heartbeat") {
        std::int64_t seq = 0;
        if (auto s = frame->find("seq"); s != frame->end()) seq = as_i64(*s).value_or(0);
        channels_.status.send({LinkWord::live, master_epoch_, seq});
        // A partition shorter than the frame limit keeps the stream up; its orders go now.
        if (auto pending = store_.with([](Replica& r) { return offline::pending_counts(r.conn()); });
            pending && pending->second > 0)
          co_await replay_pending(client_, store_);
      } else if (*type == "display_focus") {
        if (auto device = text_member(*frame, "deviceId"))
          channels_.focus.send({*device, text_member(*frame, "orderId")});
      } else if (*type == "display_scroll") {
        auto device = text_member(*frame, "deviceId");
        auto top = frame->find("top");
        if (device && top != frame->end() && top->is_number()) channels_.scroll.send({*device, top->get<double>()});
      } else if (*type == "update_requested") {
        channels_.updates.send({text_member(*frame, "deviceId"), text_member(*frame, "version")});
      } else if (*type == "camera_still") {
        if (auto key = text_member(*frame, "key")) channels_.stills.send(std::move(*key));
      } else if (*type == "event") {
        auto member = frame->find("event");
        if (member == frame->end()) co_return "event frame without event";
        auto event = records::read<records::Event>(*member);
        if (!event) co_return "event does not decode: " + event.error().with_path();
        auto end = co_await on_event(std::move(*event));
        if (end) co_return *end;
      }
    }
  }

  // Pings on this very stream while it is followed, each pong's round trip noted; never ends by
  // itself (a failed ping only stops the pinging), so the stream's own end ends the pair.
  asio::awaitable<void> ping_now_and_then(PingProbe& probe) {
    asio::steady_timer gap(co_await asio::this_coro::executor);
    beast::error_code ec;
    for (bool pinging = true;;) {
      gap.expires_after(pinging ? probe.gap : std::chrono::hours(24));
      co_await gap.async_wait(asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      if (ping_sent_ && std::chrono::steady_clock::now() - *ping_sent_ < std::chrono::seconds(1)) continue;
      ping_sent_ = std::chrono::steady_clock::now();
      ec = co_await ws_.ping();
      if (ec) pinging = false;
    }
  }

 private:
  static bool timed_out(const beast::error_code& ec) {
    return ec == beast::error::timeout || ec == asio::error::operation_aborted;
  }

  // Whether the pull was applied.
  asio::awaitable<bool> pull_reference() {
    auto digest = store_.with([](Replica& r) { return r.images_digest(); });
    auto data = co_await client_.reference_unless_images(digest);
    if (!data) {
      session_log()->warn("reference pull on reconnect failed: {}", data.error().display());
      co_return false;
    }
    if (auto applied = store_.with([&](Replica& r) { return r.apply_reference(*data); }); !applied) {
      session_log()->warn("reference pull on reconnect not applied: {}", applied.error().display());
      co_return false;
    }
    co_return true;
  }

  // Some end of the session, or none to go on.
  asio::awaitable<std::optional<SessionEnd>> on_event(records::Event event) {
    auto applied = store_.with([&](Replica& r) -> std::optional<Result<void>> {
      if (event.epoch == r.epoch() && event.seq <= r.seq()) return std::nullopt;  // held already
      return r.apply(event);
    });
    if (!applied) co_return std::nullopt;
    if (!*applied) {
      if (applied->error().kind != ReplicaError::Kind::Gap) co_return SessionEnd(client::ClientError::replica(applied->error().display()).display());
      session_log()->warn("gap on stream; re-syncing via snapshot");
      if (auto synced = co_await resync(client_, store_); !synced) co_return SessionEnd(synced.error().display());
      co_return SessionEnd("gap on stream (re-synced)");
    }
    // The reference data pulled after the hello already holds every change up to the master's
    // head then: the catch-up's events need no pull of their own, else a till back from a busy
    // evening makes one round trip per roster or menu change it missed.
    if (event.epoch != master_epoch_ || event.seq > reference_holds_) co_await after_event(client_, store_, event);
    const auto epoch = event.epoch, seq = event.seq;
    channels_.events.send(std::move(event));
    channels_.status.send({LinkWord::live, epoch, seq});
    co_return std::nullopt;
  }

 public:
  // Whether the session should open its stream again, now from the snapshot it loaded, and up to
  // which master seq the reference data loaded with it is current.
  bool hello_again() const { return hello_again_; }
  std::int64_t reference_holds() const { return reference_holds_; }

 private:
  const client::LanClient& client_;
  SharedReplica& store_;
  Channels& channels_;
  SessionLimits limits_;
  Socket& ws_;
  std::chrono::milliseconds waiting_{0};
  std::int64_t master_epoch_ = 0;
  // The master's seq up to which the reference data on hand is known to be current.
  std::int64_t reference_holds_ = 0;
  bool hello_again_ = false;
  // When the probe's ping now unanswered went.
  std::optional<std::chrono::steady_clock::time_point> ping_sent_;
};

}  // namespace

std::string_view word_of(LinkWord word) {
  switch (word) {
    case LinkWord::connecting: return "connecting";
    case LinkWord::live: return "live";
    case LinkWord::stale: return "stale";
    case LinkWord::version_unsupported: return "version_unsupported";
    case LinkWord::identity_mismatch: return "identity_mismatch";
    case LinkWord::revoked: return "revoked";
    case LinkWord::unknown_to_master: return "unknown_to_master";
  }
  return "stale";
}

std::string stream_url_of(const std::string& master_url) {
  std::string out = master_url;
  if (out.starts_with("http")) out.replace(0, 4, "ws");
  return out + "/v1/stream";
}

namespace {

// The download's pieces handed to the staged load.
class IntoStage final : public client::BodySink {
 public:
  explicit IntoStage(StagedSnapshot& staged) : staged_(staged) {}
  bool take(std::string_view piece) override {
    if (staged_.take(piece)) return true;
    refused_ = true;
    return false;
  }
  bool behind() const override { return staged_.behind(); }
  void when_read(std::function<void()> wake) override { staged_.when_read(std::move(wake)); }
  bool refused() const { return refused_; }

 private:
  StagedSnapshot& staged_;
  bool refused_ = false;
};

}  // namespace

asio::awaitable<client::Result<void>> resync(const client::LanClient& client, SharedReplica& store) {
  // The body is read and its rows written into a side database while it downloads, on a thread
  // of their own and with no lock of the replica held; the replica takes the staged tables under
  // its lock once the body is whole. A venue's whole history never sits in memory.
  auto staged = store.with([](Replica& r) { return StagedSnapshot::create(r.conn(), r.snapshot_spool()); });
  if (!staged) co_return std::unexpected(client::ClientError::replica(staged.error().display()));
  StagedSnapshot& stage = **staged;
  stage.start();
  auto wait = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
  // Woken by the reading itself; the wake is posted to this session's one thread, where it can
  // only run once the wait has begun.
  auto until_read = [&]() -> asio::awaitable<void> {
    while (!stage.done()) {
      wait->expires_at(asio::steady_timer::time_point::max());
      stage.when_read([wait] { asio::post(wait->get_executor(), [wait] { wait->cancel(); }); });
      if (stage.done()) break;
      boost::system::error_code ec;
      co_await wait->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  };
  // However the re-sync ends, the reading holds no wake for this thread once the stage goes.
  struct Unwake {
    StagedSnapshot& stage;
    ~Unwake() { stage.when_read(nullptr); }
  } unwake{stage};
  IntoStage sink(stage);
  auto downloaded = co_await client.snapshot_into(sink);
  if (!downloaded) {
    if (!sink.refused()) {
      stage.abandon();
      co_return std::unexpected(downloaded.error());
    }
    // The reading stopped the download: its own failure says why.
    co_await until_read();
    if (!stage.outcome()) co_return std::unexpected(client::ClientError::replica(stage.outcome().error().display()));
    co_return std::unexpected(downloaded.error());
  }
  stage.finish();
  // The reference data downloads while the last rows are read.
  auto reference = co_await client.reference_unless_images(std::nullopt);
  if (!reference) co_return std::unexpected(reference.error());
  co_await until_read();
  auto loaded = store.with([&](Replica& r) -> Result<void> {
    if (auto l = r.apply_staged(stage); !l) return l;
    return r.apply_reference(*reference);
  });
  if (!loaded) co_return std::unexpected(client::ClientError::replica(loaded.error().display()));
  co_return client::Result<void>{};
}

asio::awaitable<SessionEnd> session(const client::LanClient& client, std::string stream_url, SharedReplica& store,
                                    Channels& channels, SessionLimits limits) {
  if (client.refused()) co_return client::ClientError::insecure(client.master_url()).display();
  std::string as_http = stream_url;
  if (as_http.starts_with("ws")) as_http.replace(0, 2, "http");
  auto endpoint = client::endpoint_of(as_http);
  if (!endpoint) co_return "the stream address is not a URL: " + stream_url;
  std::string target = endpoint->base.empty() ? "/" : endpoint->base;
  auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<client::Tls> tls;
  if (endpoint->tls) {
    tls = client.ws_connector();
    if (!tls) co_return std::string("no TLS configuration for a wss address");
  }
  // At most twice: the second stream only after a snapshot loaded in the first.
  std::optional<std::int64_t> loaded;
  for (;;) {
    const auto [epoch, seq] = store.with([](Replica& r) { return std::pair{r.epoch(), r.seq()}; });
    SessionEnd end;
    bool again = false;
    std::int64_t holds = 0;
    if (tls) {
      Socket ws(executor, *tls->context);
      in_addr v4{};
      in6_addr v6{};
      if (::inet_pton(AF_INET, endpoint->host.c_str(), &v4) != 1 &&
          ::inet_pton(AF_INET6, endpoint->host.c_str(), &v6) != 1)
        SSL_set_tlsext_host_name(ws.tls()->native_handle(), endpoint->host.c_str());
      Session session(client, store, channels, limits, ws);
      end = co_await session.run(*endpoint, target, epoch, seq, loaded);
      again = session.hello_again();
      holds = session.reference_holds();
    } else {
      Socket ws{beast::tcp_stream(executor)};
      Session session(client, store, channels, limits, ws);
      end = co_await session.run(*endpoint, target, epoch, seq, loaded);
      again = session.hello_again();
      holds = session.reference_holds();
    }
    if (!again || loaded) co_return end;
    loaded = holds;
  }
}

}  // namespace corvanto::replica
