#pragma once
// A replica's handle on its master: the master's address, the device's credentials, one TLS
// configuration pinned to the master's certificate, and the state every copy of the handle shares
// (the master's last hello, who is signed in here, when the master was last heard, the retry
// request). Every call is bounded by its own time limit; nothing goes through a proxy.
//
// The exchanges are coroutines on whatever io_context the caller runs; `blocking` (blocking.hpp)
// drives one to its end on a private io_context for the synchronous callers.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/answer.hpp"
#include "client/task.hpp"
#include "engine/devices/devices.hpp"
#include "engine/streams.hpp"
#include "records/command.hpp"
#include "records/reference.hpp"
#include "records/rejection.hpp"
#include "tls/verifiers.hpp"

namespace corvanto::media {
class MediaStore;  // media/store.hpp
}
namespace corvanto::camera_relay {
class Relays;  // camera_relay/relay.hpp
}

namespace corvanto::client {

namespace asio = boost::asio;

// What a master's build is taken to know when its hello lists no command kinds.
inline constexpr std::array<std::string_view, 76> kBaselineCommandKinds = {
    "cash.move", "customer.archive", "customer.create", "customer.update", "discount.apply",
    "discount.remove", "external_order.accept", "external_order.cancel", "external_order.courier_assign",
    "external_order.decision_failed", "external_order.not_collect", "external_order.pick_claim",
    "external_order.pick_release", "external_order.pick_update", "external_order.receive",
    "external_order.redact", "external_order.reject", "external_order.request_decision",
    "external_order.set_prep_lead", "external_order.status_sync", "inventory.adjust", "inventory.count",
    "inventory.receive", "inventory.retrack", "inventory.track", "inventory.unreceive", "inventory.untrack",
    "inventory.update_unit", "item.add", "item.comp", "item.note", "item.remove", "item.set_modifiers",
    "item.set_qty", "item.split", "item.void", "kiosk.maintenance", "kiosk.pause", "kiosk.resume",
    "order.add_external_items", "order.assign_customer", "order.clear_customer", "order.close",
    "order.open", "order.remove_charge", "order.reopen", "order.send", "order.split", "order.split_orders",
    "order.transfer", "order.unsplit", "order.unsplit_orders", "order.update", "order.verify_age",
    "order.void", "order.write_off", "receipt.record_print", "refund.apply", "register.close",
    "register.open", "reservation.cancel", "reservation.complete", "reservation.create",
    "reservation.no_show", "reservation.seat", "reservation.update", "tender.add_tip", "tender.apply",
    "tender.fiscalize", "tender.set_tip", "ticket.bump", "ticket.bump_item", "ticket.flag",
    "ticket.flag_clear", "ticket.revert", "ticket.reweigh"};

inline constexpr std::string_view kDefaultVersion = "0.1.0";

// A kiosk film is pulled in pieces of 4 MiB, each request within its own minute.
inline constexpr std::uint64_t kMediaPiece = 4194304;
inline constexpr std::chrono::seconds kMediaRequestLimit{60};

// One piece of a film as the master sent it, with the film's whole size (0 when unreadable).
struct MediaPiece {
  std::string bytes;
  std::uint64_t total = 0;
  // The master answered 416: the range starts at or past the film's end.
  bool past_end = false;
};

// A camera's newest still as the master served it.
struct CameraStill {
  std::string content_type;
  std::string bytes;
  std::uint64_t age_ms = 0;
};

// Every failure of a call to the master. `display()` is the text for the log.
struct ClientError {
  enum class Kind { Http, Rejected, Unexpected, Replica, Io, InsecureUrl };
  Kind kind = Kind::Http;
  std::string text;  // Http, Replica, Io: the cause's text; InsecureUrl: the address as given
  std::optional<records::Rejection> rejection;  // Rejected
  std::uint16_t status = 0;                     // Unexpected
  std::string body;                             // Unexpected

  static ClientError http(std::string text) { return {Kind::Http, std::move(text)}; }
  static ClientError replica(std::string text) { return {Kind::Replica, std::move(text)}; }
  static ClientError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static ClientError insecure(std::string url) { return {Kind::InsecureUrl, std::move(url)}; }
  static ClientError rejected(records::Rejection r) {
    ClientError e{Kind::Rejected};
    e.rejection = std::move(r);
    return e;
  }
  static ClientError unexpected(std::uint16_t status, std::string body) {
    ClientError e{Kind::Unexpected};
    e.status = status;
    e.body = std::move(body);
    return e;
  }
  std::string display() const;
};

template <class T>
using Result = std::expected<T, ClientError>;

// https anywhere, or plain http to this machine itself (localhost, 127.x, 0.0.0.0, ::1, ::).
bool master_url_allowed(std::string_view url);
Result<void> allowed_here(std::string_view url);

// Whether the address is taken as https for the certificate check: decided on the text as given.
bool is_https(std::string_view url);

// The master's error answer: its "error" member as a Rejection, else the status and the compact
// JSON text of the body ("null" when it is not JSON).
ClientError rejection_of(int status, std::string_view body);
// "DEVICE_UNKNOWN" or "DEVICE_REVOKED" from a refused stream upgrade's body, else none.
std::optional<std::string_view> refusal_code(const std::optional<std::string>& body);
bool error_chain_mentions(const ClientError& error, std::string_view needle);

// The master's greeting as kept: its version and the command kinds it takes (none: the baseline).
struct MasterHello {
  std::optional<std::string> version;
  std::optional<std::vector<std::string>> commands;
};

struct MasterInfo {
  std::optional<std::string> version;
  bool older_than_this = false;
  std::vector<std::string> commands;
};

// The parts of an address a connection needs.
struct Endpoint {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string base;  // the path the address itself carries, without a trailing slash
};
std::optional<Endpoint> endpoint_of(std::string_view url);

// One request to the master; `path` is appended to the address as given.
// Where an answer's body goes as it arrives, piece by piece.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The next piece; false stops the download.
  virtual bool take(std::string_view piece) = 0;
  // The receiver is behind: the download waits before reading on.
  virtual bool behind() const = 0;
  // `wake` runs once, from any thread, when the receiver has read on or stopped (at once when it
  // has stopped already); an empty one takes back the one given before.
  virtual void when_read(std::function<void()> wake) = 0;
  // A buffer of the receiver's own that a sized body is read straight into, each filling handed to
  // `take`; none (the default): the body comes through the parser in pieces of 64 KiB or more.
  virtual std::span<char> room() { return {}; }
};

// A connection to the master kept open from one request to the next (a film's pieces): made on
// the first request that names it, made again when the master has closed it. One coroutine at a
// time.
class KeptLink {
 public:
  KeptLink();
  ~KeptLink();
  KeptLink(const KeptLink&) = delete;
  KeptLink& operator=(const KeptLink&) = delete;
  struct Held;
  std::unique_ptr<Held> held;
};

struct Request {
  std::string method = "GET";
  std::string path;
  std::optional<std::string> body;  // sent as application/json
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds limit{10000};
  std::optional<std::filesystem::path> spool;  // the answer's body goes to this file instead
  BodySink* sink = nullptr;                     // or, when it is a 2xx answer, to this receiver
  // Sent over this kept connection (not with a spool). With a sink, a request is sent again on a
  // new connection only when nothing of its answer reached the sink.
  KeptLink* link = nullptr;
};

// A TLS configuration shared by the calls and the WebSocket connections of one client.
struct Tls {
  tls::ClientConfig config;
  std::shared_ptr<asio::ssl::context> context;
};
std::shared_ptr<Tls> make_tls(tls::ClientConfig config);

// One exchange: NotDelivered when the request never left (no connection, TLS refused), NoAnswer
// when it was sent and no whole answer came back, else the answer.
Task<Exchange> exchange(std::string url, std::shared_ptr<Tls> tls, Request request);

// The wake-up the reconnect loop waits on; a request made while nobody waits is kept.
class RetrySignal {
 public:
  void notify() {
    std::lock_guard lock(mutex_);
    pending_ = true;
    cv_.notify_one();
  }
  // True when woken by a request, false when the pause ran out or `stop` became true.
  template <class Stop>
  bool wait_for(std::chrono::milliseconds pause, Stop stop) {
    std::unique_lock lock(mutex_);
    const bool woken = cv_.wait_for(lock, pause, [&] { return pending_ || stop(); });
    const bool asked = pending_;
    pending_ = false;
    return woken && asked;
  }
  void wake_all() {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;
};

class LanClient {
 public:
  // Never fails: an address the rule refuses is logged once and makes every later call fail.
  static LanClient new_with_pin_as(std::string master_url, std::string token, std::string device_id,
                                   std::optional<std::string> pin);
  LanClient with_model(std::string model) const;

  const std::string& master_url() const { return master_url_; }
  const std::string& token() const { return token_; }
  const std::string& device_id() const { return device_id_; }
  std::string app_version() const { return app_version_ ? *app_version_ : std::string(kDefaultVersion); }
  void set_app_version(std::string version) { app_version_ = std::move(version); }
  const std::optional<std::string>& model() const { return model_; }
  void set_form_factor(std::string form_factor) { form_factor_ = std::move(form_factor); }
  const std::optional<std::string>& form_factor() const { return form_factor_; }
  bool refused() const { return refused_; }
  std::shared_ptr<Tls> ws_connector() const { return tls_; }

  // Authorization, X-Corvanto-Version and X-Corvanto-Device: a refused token then tells a revoked
  // device from one the master never knew.
  void auth(Request& request) const;

  bool master_accepts(std::string_view kind) const;
  std::optional<MasterInfo> master_info() const;
  void store_hello(MasterHello hello) const;

  std::optional<std::string> presence() const;
  void set_presence(std::optional<std::string> staff_id) const;

  void heard() const;
  std::optional<std::uint64_t> last_heard_ms() const;
  void retry_now() const { shared_->retry.notify(); }
  RetrySignal& retry_signal() const { return shared_->retry; }

  // The request with the device headers, to the master's address.
  Task<Exchange> call(Request request) const;
  // The snapshot's download, its body going where `request` says (a spool file or a sink).
  Task<Result<void>> snapshot_streamed(Request request) const;

  // A command forwarded with its own id, within `limit`; an unknown kind is refused unsent.
  Task<Classified> submit_within(records::Command command, std::chrono::milliseconds limit) const;
  Task<Classified> submit(records::Command command) const;

  Task<Result<records::Snapshot>> snapshot() const;
  // The same download with its body written to `file` as it arrives, not decoded: the caller loads
  // it with `Replica::load_snapshot_file`.
  Task<Result<void>> snapshot_to(std::filesystem::path file) const;
  // The same download handed to `sink` as it arrives, which the load reads while the rest comes.
  Task<Result<void>> snapshot_into(BodySink& sink) const;
  Task<Result<records::ReferenceData>> reference_unless_images(std::optional<std::string> digest) const;
  Task<Result<void>> leave() const;

  static Task<Result<engine::PairResponse>> pair_pinned(std::string url, std::optional<std::string> pin,
                                                                   engine::PairRequest request);
  // Pairing without a pin: any certificate is taken, and the one this very handshake showed is
  // kept beside the answer (none over plain http), so that the caller pins what it saw rather
  // than what the answer claims.
  struct Seen {
    engine::PairResponse answer;
    std::optional<std::string> cert_sha256;
  };
  static Task<Result<Seen>> pair_seeing(std::string url, engine::PairRequest request);
  // The open join-request routes, pinned to `pin` over https (no certificate over plain http to
  // this machine). The answers are the master's records as it sent them.
  static Task<Result<engine::JoinRequestTicket>> request_join(std::string url, std::string pin,
                                                                         engine::JoinRequestBody body);
  static Task<Result<engine::JoinRequestStatus>> join_request_status(std::string url, std::string pin,
                                                                                std::string request_id);
  // The master's relay of one camera's stream: "http" first met becomes "ws", then the path and
  // the ticket, nothing escaped (the ticket is the only credential the relay takes).
  std::string camera_stream_ws_url(std::string_view camera, std::string_view ticket) const;
  // A one-time ticket for a camera's live stream, none while the master has not prepared it (the
  // asking tells the master that the stream is wanted). The key goes as one path segment.
  Task<Result<std::optional<std::string>>> camera_stream(std::string key) const;
  // The address the page opens for the stream: over plain http the master's own socket; over
  // https a loopback proxy, started on `relays`, that opens the master's socket with the TLS
  // pinned to the master, so that the page never holds a secure master address.
  Result<std::string> camera_stream_proxy(std::string_view key, std::string_view ticket,
                                          camera_relay::Relays& relays) const;
  // A camera's newest still from the master, none when it has none yet (it then wants one); the
  // key goes as one path segment, so that a key holding "/" still names its camera.
  Task<Result<std::optional<CameraStill>>> frame(std::string key) const;
  // One ranged request for a kiosk film: the piece, or none when the master does not hold it.
  Task<Result<std::optional<MediaPiece>>> media_range(std::string sha, std::uint64_t offset,
                                                                 std::uint64_t length,
                                                                 KeptLink* link = nullptr) const;
  // Pulls a film into `store` piece by piece, resuming at what an earlier pull left: true once
  // held (at once when it already was), false when the master does not hold it. Each piece goes
  // into the part file as it arrives, and is there whole before the next is asked for; what
  // arrived of a piece cut off stays, and the next pull asks from there.
  Task<Result<bool>> fetch_media(const media::MediaStore& store, std::string sha) const;
  // This device's own name in the master's registry.
  Task<Result<void>> rename_self(std::string name) const;
  // The shelf-label standing the master's screen last published, within 5 s; none when it has
  // published nothing (204) or the master has no such route (404).
  Task<Result<std::optional<engine::ShelfLabelStanding>>> shelf_label_standing() const;
  // The platform listings the master's intake last published, within 5 s; none as above.
  Task<Result<std::optional<engine::IntakeListingsStanding>>> intake_listings() const;
  // Asks the master to flash one label, within 25 s (the master waits 20 s for its screen). A
  // refusal by the master is an answer with `ok` false and the master's sentence.
  Task<Result<engine::ShelfLabelLocateAnswer>> shelf_label_locate(std::string connection_id,
                                                                             std::string code) const;
  // The highest sequence of `epoch` the master holds, paging through its events; 0 when none.
  Task<Result<std::int64_t>> epoch_head(std::int64_t epoch) const;
  // Where a promoted master's log begins ({epoch, seq} of its identity's `promotedFrom`); none
  // for a master that was never promoted, or one whose build does not say.
  Task<Result<std::optional<std::pair<std::int64_t, std::int64_t>>>> promoted_from() const;
  // Who answers at the address, and (for https) the certificate it showed in this very handshake.
  static Task<Result<std::pair<std::string, std::optional<std::string>>>> identity(std::string url);

 private:
  // What the master's screen last published at `path` (a record's text), or none.
  Task<Result<std::optional<std::string>>> published(std::string path) const;
  struct Shared {
    mutable std::mutex hello_mutex;
    std::optional<MasterHello> hello;
    mutable std::mutex presence_mutex;
    std::optional<std::string> presence;
    std::atomic<std::uint64_t> last_heard_ms{0};
    RetrySignal retry;
  };

  std::string master_url_;
  std::string token_;
  std::string device_id_;
  std::optional<std::string> app_version_;
  std::optional<std::string> model_;
  std::optional<std::string> form_factor_;
  bool refused_ = false;
  std::shared_ptr<Tls> tls_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace corvanto::client
