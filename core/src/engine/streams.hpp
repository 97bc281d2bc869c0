#pragma once
// The main terminal's live channels: the events broadcast and the signals that are never stored
// (display focus, scroll and showing, shelf-label locate requests and their answers, the standing
// label list, device update requests, stream stops, revoked devices, join-request changes, and the
// program and client versions). They live in memory only and are lost when the program stops.
//
// None of these operations takes the engine lock, so displays and shelf labels never wait for a
// command being handled. Each small lock is held for one map or value operation only; one whose
// holder failed is recovered with an error line, since a display cache must never take the
// program down.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "util/broadcast.hpp"
#include "util/oneshot.hpp"
#include "util/poison_mutex.hpp"

namespace corvanto::engine {

// Which order the customer displays following a terminal should show.
struct DisplayFocus {
  std::string device_id;
  std::optional<std::string> order_id;
  friend bool operator==(const DisplayFocus&, const DisplayFocus&) = default;
};

// The scroll position a till shares with its displays.
struct DisplayScroll {
  std::string device_id;
  double top = 0;
  friend bool operator==(const DisplayScroll&, const DisplayScroll&) = default;
};

struct Viewport {
  double width = 0;
  double height = 0;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

// What a display reported that it shows.
struct DisplayShowing {
  std::string device_id;
  std::string order_id;
  std::optional<double> viewport_w;  // present together with viewport_h, or neither
  std::optional<double> viewport_h;
  friend bool operator==(const DisplayShowing&, const DisplayShowing&) = default;
};

constexpr auto describe(records::Tag<DisplayFocus>) {
  using namespace records;
  return record<DisplayFocus>("DisplayFocus", skip_unknown, field("deviceId", &DisplayFocus::device_id),
                              field("orderId", &DisplayFocus::order_id));
}

constexpr auto describe(records::Tag<DisplayScroll>) {
  using namespace records;
  return record<DisplayScroll>("DisplayScroll", skip_unknown,
                               field("deviceId", &DisplayScroll::device_id),
                               field("top", &DisplayScroll::top));
}

// A report without a viewport carries neither key.
constexpr auto describe(records::Tag<DisplayShowing>) {
  using namespace records;
  return record<DisplayShowing>(
      "DisplayShowing", skip_unknown, field("deviceId", &DisplayShowing::device_id),
      field("orderId", &DisplayShowing::order_id),
      field("viewportW", &DisplayShowing::viewport_w).defaulted().omit_none(),
      field("viewportH", &DisplayShowing::viewport_h).defaulted().omit_none());
}

// A request that a device update itself to a version.
struct UpdateRequest {
  std::string device_id;
  std::string version;
  friend bool operator==(const UpdateRequest&, const UpdateRequest&) = default;
};

// A device asks the main terminal's screen to make a shelf label flash.
struct ShelfLabelLocateRequest {
  std::string request_id;
  std::string device_id;
  std::string connection_id;
  std::string code;
  friend bool operator==(const ShelfLabelLocateRequest&, const ShelfLabelLocateRequest&) = default;
};

constexpr auto describe(records::Tag<ShelfLabelLocateRequest>) {
  using namespace records;
  return record<ShelfLabelLocateRequest>(
      "ShelfLabelLocateRequest", skip_unknown,
      field("requestId", &ShelfLabelLocateRequest::request_id),
      field("deviceId", &ShelfLabelLocateRequest::device_id),
      field("connectionId", &ShelfLabelLocateRequest::connection_id),
      field("code", &ShelfLabelLocateRequest::code));
}

struct ShelfLabelLocateAnswer {
  bool ok = false;
  std::optional<std::string> message;
  friend bool operator==(const ShelfLabelLocateAnswer&, const ShelfLabelLocateAnswer&) = default;
};

constexpr auto describe(records::Tag<ShelfLabelLocateAnswer>) {
  using namespace records;
  return record<ShelfLabelLocateAnswer>("ShelfLabelLocateAnswer", skip_unknown,
                                        field("ok", &ShelfLabelLocateAnswer::ok),
                                        field("message", &ShelfLabelLocateAnswer::message).defaulted().omit_none());
}

// One bound label's standing as the main terminal's label service published it. `state` is
// passed through uninterpreted; `since` comes with "offline".
struct ShelfLabelStandingRow {
  std::string connection_id;
  std::string code;
  std::string state;
  std::optional<std::string> since;
  friend bool operator==(const ShelfLabelStandingRow&, const ShelfLabelStandingRow&) = default;
};

constexpr auto describe(records::Tag<ShelfLabelStandingRow>) {
  using namespace records;
  return record<ShelfLabelStandingRow>("ShelfLabelStandingRow", skip_unknown,
                                       field("connectionId", &ShelfLabelStandingRow::connection_id),
                                       field("code", &ShelfLabelStandingRow::code),
                                       field("state", &ShelfLabelStandingRow::state),
                                       field("since", &ShelfLabelStandingRow::since).defaulted().omit_none());
}

// The standing list of shelf labels as the main terminal's label service last published it.
struct ShelfLabelStanding {
  std::string at;
  std::vector<ShelfLabelStandingRow> labels;
  friend bool operator==(const ShelfLabelStanding&, const ShelfLabelStanding&) = default;
};

constexpr auto describe(records::Tag<ShelfLabelStanding>) {
  using namespace records;
  return record<ShelfLabelStanding>("ShelfLabelStanding", skip_unknown,
                                    field("at", &ShelfLabelStanding::at),
                                    field("labels", &ShelfLabelStanding::labels));
}

// What the master's intake last read of its platform listings (the listings, stream states and
// venue alerts of each bridge venue), kept so that other devices can run the open check. The
// board is the page's own record, passed on as it came.
struct IntakeListingsStanding {
  std::string at;
  records::Json board;
  friend bool operator==(const IntakeListingsStanding&, const IntakeListingsStanding&) = default;
};

constexpr auto describe(records::Tag<IntakeListingsStanding>) {
  using namespace records;
  return record<IntakeListingsStanding>("IntakeListingsStanding", skip_unknown,
                                        field("at", &IntakeListingsStanding::at),
                                        field("board", &IntakeListingsStanding::board));
}

// The message of the broadcasts that carry no content (stream stops, join-request changes).
using Signal = std::monostate;

// An accepted locate request: its id and where its one answer arrives.
struct LocateTicket {
  std::string request_id;
  util::Oneshot<ShelfLabelLocateAnswer>::Receiver answer;
};

inline constexpr std::size_t kEventsBacklog = 1024;
inline constexpr std::size_t kDisplayFocusBacklog = 64;
inline constexpr std::size_t kDisplayScrollBacklog = 64;
inline constexpr std::size_t kLocateBacklog = 16;
inline constexpr std::size_t kUpdateRequestsBacklog = 16;
inline constexpr std::size_t kCameraStillsBacklog = 64;
inline constexpr std::size_t kRevokedDevicesBacklog = 16;
inline constexpr std::size_t kJoinRequestChangesBacklog = 16;
inline constexpr std::size_t kStreamStopsBacklog = 4;

inline constexpr std::string_view kDefaultAppVersion = "0.1.0";
inline constexpr std::string_view kLocateTooSoon = "that label was just asked to flash";
inline constexpr std::string_view kLocateNotRunning =
    "the main terminal is not running shelf labels";

// The monotonic time the "recently" rules are measured with; tests pass a clock they move.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Every live channel except the events broadcast (see LiveChannels).
class LiveSignals {
 public:
  // Without a clock, the steady clock.
  explicit LiveSignals(MonotonicClock now = {});
  LiveSignals(const LiveSignals&) = delete;
  LiveSignals& operator=(const LiveSignals&) = delete;

  // Versions.
  void set_app_version(std::string version);
  std::string app_version() const;  // "0.1.0" until one is set
  void declare_min_client_version(std::string version);
  std::optional<std::string> declared_min_client_version() const;

  // Customer displays.
  void publish_focus(DisplayFocus focus);
  std::optional<std::string> focus_of(std::string_view device_id) const;
  // The focus of every source device that published one, by device id.
  std::vector<DisplayFocus> focus_list() const;
  void publish_scroll(DisplayScroll scroll);
  void report_showing(std::string device_id, std::optional<std::string> order_id,
                      std::optional<Viewport> viewport);
  // Displays that reported in the last 15 seconds and show an order; in no particular order.
  std::vector<DisplayShowing> showing_list() const;

  // Shelf labels.
  std::expected<LocateTicket, std::string> request_locate(std::string device_id,
                                                          std::string connection_id,
                                                          std::string code);
  bool answer_locate(std::string_view request_id, ShelfLabelLocateAnswer answer);
  void forget_locate(std::string_view request_id);
  std::optional<ShelfLabelStanding> labels_standing() const;
  void set_labels_standing(ShelfLabelStanding standing);

  // The platform listings, as the master's intake last published them.
  std::optional<IntakeListingsStanding> intake_listings() const;
  void set_intake_listings(IntakeListingsStanding standing);

  // Devices and streams.
  void request_update(UpdateRequest request);
  void stop_streams();
  void announce_revoked(std::string device_id);
  void announce_join_requests_changed();
  // Cameras: the key of a still the master has just stored, so that screens showing it ask at once
  // rather than at their next poll.
  void announce_still(std::string camera_key);

  util::Broadcast<DisplayFocus>::Receiver subscribe_focus() const;
  util::Broadcast<DisplayScroll>::Receiver subscribe_scroll() const;
  util::Broadcast<ShelfLabelLocateRequest>::Receiver subscribe_locate() const;
  util::Broadcast<UpdateRequest>::Receiver subscribe_updates() const;
  util::Broadcast<Signal>::Receiver subscribe_stops() const;
  util::Broadcast<std::string>::Receiver subscribe_revoked() const;
  // A signal after each change of the waiting list of join requests (backlog 16).
  util::Broadcast<Signal>::Receiver subscribe_join_requests() const;
  util::Broadcast<std::string>::Receiver subscribe_stills() const;

 private:
  friend struct LiveSignalsTestAccess;

  struct ShowingReport {
    std::optional<std::string> order_id;
    std::optional<Viewport> viewport;
    std::chrono::steady_clock::time_point at;
  };
  template <class V>
  using ById = std::map<std::string, V, std::less<>>;
  using AnswerSender = util::Oneshot<ShelfLabelLocateAnswer>::Sender;

  MonotonicClock now_;

  util::Broadcast<std::string> revoked_devices_{kRevokedDevicesBacklog};
  util::Broadcast<Signal> stream_stops_{kStreamStopsBacklog};
  util::Broadcast<DisplayFocus> display_focus_{kDisplayFocusBacklog};
  mutable util::PoisonMutex<ById<std::optional<std::string>>> focus_;
  mutable util::PoisonMutex<ById<ShowingReport>> showing_;
  util::Broadcast<DisplayScroll> display_scroll_{kDisplayScrollBacklog};
  mutable util::PoisonMutex<std::optional<ShelfLabelStanding>> standing_;
  mutable util::PoisonMutex<std::optional<IntakeListingsStanding>> intake_listings_;
  util::Broadcast<ShelfLabelLocateRequest> locate_{kLocateBacklog};
  mutable util::PoisonMutex<ById<AnswerSender>> locate_waiters_;
  mutable util::PoisonMutex<ById<std::chrono::steady_clock::time_point>> recent_locates_;
  util::Broadcast<UpdateRequest> update_requests_{kUpdateRequestsBacklog};
  mutable util::PoisonMutex<std::optional<std::string>> app_version_;
  mutable util::PoisonMutex<std::optional<std::string>> min_client_version_;
  util::Broadcast<Signal> join_request_changes_{kJoinRequestChangesBacklog};
  util::Broadcast<std::string> camera_stills_{kCameraStillsBacklog};
};

// The live channels with the events broadcast. The event record is a parameter so that the
// channels do not depend on the record codec.
template <class Event>
class LiveChannels : public LiveSignals {
 public:
  using LiveSignals::LiveSignals;

  // Sends one stored event to every listener; gives how many receive it. The engine sends while
  // it still holds the engine lock, so listeners see events in sequence order.
  std::size_t send_event(Event event) { return events_.send(std::move(event)); }
  // As send_event, with the event made by `make` only when someone listens.
  template <class Make>
  std::size_t send_event_made(Make&& make) {
    return events_.send_made(std::forward<Make>(make));
  }

  typename util::Broadcast<Event>::Receiver subscribe() const { return events_.subscribe(); }

 private:
  util::Broadcast<Event> events_{kEventsBacklog};
};

}  // namespace corvanto::engine
