/*
 * Keeps the engine's live signals in memory: the latest value of things such as display focus,
 * shown orders and declared versions, and broadcast channels that pass news to current
 * subscribers. A publishing method stores, sends, or does both. Locating a shelf label joins the
 * two: `request_locate` stores a one-shot sender under a new id and broadcasts the request, and
 * `answer_locate` finds that sender by the id and completes the caller's ticket. Each stored value
 * has its own lock, no method holds two at once, and sends happen with none held, so a receiver
 * may call back in here.
 */
#include "engine/streams.hpp"

#include "util/uuid.hpp"

namespace corvanto::engine {
namespace {

constexpr const char* kStreamsLogTarget = "corvanto_pos_core::engine::streams";

util::LockRecovery lock_named(const char* name) { return {name, kStreamsLogTarget}; }

// Whole seconds from `then` to `now`, as the "recently" rules count them.
std::int64_t whole_seconds(std::chrono::steady_clock::time_point then,
                           std::chrono::steady_clock::time_point now) {
  // The cast drops the fraction, so 14.9 seconds count as 14. That is why the limits below are one
  // less than the seconds their comments name.
  return std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
}

// A display report counts while fewer than 15 whole seconds have passed.
constexpr std::int64_t kShowingFreshSeconds = 14;
// The same label is not flashed again within 5 whole seconds ...
constexpr std::int64_t kLocateRepeatSeconds = 4;
// ... and the memory of a request is dropped after a minute.
constexpr std::int64_t kLocateForgetSeconds = 60;

}  // namespace

// An empty clock is replaced by the steady clock, so `now_` can be called without a check. The two
// locate locks share one name, so a log line naming "locate lock" may mean either.
LiveSignals::LiveSignals(MonotonicClock now)
    : now_(now ? std::move(now) : MonotonicClock([] { return std::chrono::steady_clock::now(); })),
      focus_(lock_named("focus lock")),
      showing_(lock_named("showing lock")),
      standing_(lock_named("standing lock")),
      intake_listings_(lock_named("intake listings lock")),
      locate_waiters_(lock_named("locate lock")),
      recent_locates_(lock_named("locate lock")),
      app_version_(lock_named("app version lock")),
      min_client_version_(lock_named("min version lock")) {}

void LiveSignals::set_app_version(std::string version) {
  *app_version_.lock() = std::move(version);
}

std::string LiveSignals::app_version() const {
  // Copies the value while the temporary guard lives, which is until the end of this statement.
  // The move below then takes from the copy and leaves the stored version intact.
  auto stored = *app_version_.lock();
  return stored ? std::move(*stored) : std::string(kDefaultAppVersion);
}

void LiveSignals::declare_min_client_version(std::string version) {
  *min_client_version_.lock() = std::move(version);
}

std::optional<std::string> LiveSignals::declared_min_client_version() const {
  return *min_client_version_.lock();
}

void LiveSignals::publish_focus(DisplayFocus focus) {
  // Recorded before it is sent, so a listener that reacts by calling `focus_of` or `focus_list`
  // finds this focus or a newer one. The fields are copied because `focus` itself is moved into
  // the send.
  focus_.with([&](auto& map) { map.insert_or_assign(focus.device_id, focus.order_id); });
  // Sent after the lock is released; with nobody listening the recorded focus still stands.
  display_focus_.send(std::move(focus));
}

std::optional<std::string> LiveSignals::focus_of(std::string_view device_id) const {
  auto map = focus_.lock();
  auto it = map->find(device_id);
  // None has two meanings here: the device never published a focus, or its latest focus names no
  // order. `focus_list` tells them apart, since it lists the second kind.
  return it == map->end() ? std::nullopt : it->second;
}

std::vector<DisplayFocus> LiveSignals::focus_list() const {
  auto map = focus_.lock();
  std::vector<DisplayFocus> all;
  for (const auto& [device_id, order_id] : *map) all.push_back({device_id, order_id});
  return all;
}

// Nothing is stored, so unlike a focus, a past scroll cannot be asked for later.
void LiveSignals::publish_scroll(DisplayScroll scroll) { display_scroll_.send(std::move(scroll)); }

void LiveSignals::report_showing(std::string device_id, std::optional<std::string> order_id,
                                 std::optional<Viewport> viewport) {
  auto map = showing_.lock();
  // Each report replaces the device's previous one whole. One without an order therefore takes the
  // display out of `showing_list` at once, and one without a viewport forgets the old size.
  map->insert_or_assign(std::move(device_id), ShowingReport{std::move(order_id), viewport, now_()});
}

std::vector<DisplayShowing> LiveSignals::showing_list() const {
  // Read before the lock is taken, so a report stored in between may be later than `now`. Its age
  // is then zero or below, and it counts as fresh.
  auto now = now_();
  std::vector<DisplayShowing> out;
  auto map = showing_.lock();
  for (const auto& [device_id, report] : *map) {
    // Stale reports are skipped, not removed: a later report brings the display back.
    if (whole_seconds(report.at, now) > kShowingFreshSeconds || !report.order_id) continue;
    DisplayShowing showing{device_id, *report.order_id, std::nullopt, std::nullopt};
    if (report.viewport) {
      showing.viewport_w = report.viewport->width;
      showing.viewport_h = report.viewport->height;
    }
    out.push_back(std::move(showing));
  }
  return out;
}

std::expected<LocateTicket, std::string> LiveSignals::request_locate(std::string device_id,
                                                                     std::string connection_id,
                                                                     std::string code) {
  // The pace is kept per connection and code: the same label asked for over another connection is
  // not held back. The key is built here because both strings are moved into the request further
  // down.
  std::string key = connection_id + "/" + code;
  {
    // The look-up and the new stamp share one hold, so of two equal requests arriving together
    // only one passes.
    auto recent = recent_locates_.lock();
    auto now = now_();
    // A repeat after 4.9 seconds counts as 4 and is refused; after 5.0 it passes. A refusal leaves
    // the old stamp, so asking again too early does not lengthen the wait.
    if (auto it = recent->find(key);
        it != recent->end() && whole_seconds(it->second, now) <= kLocateRepeatSeconds)
      return std::unexpected(std::string(kLocateTooSoon));
    // Old stamps are cleared only when a request passes. The forget limit must stay above the
    // repeat limit, or a stamp still needed for pacing would be lost.
    std::erase_if(*recent, [&](const auto& entry) {
      return whole_seconds(entry.second, now) >= kLocateForgetSeconds;
    });
    recent->insert_or_assign(key, now);
  }

  auto request_id = util::uuid_v7();
  auto [answer_tx, answer_rx] = util::Oneshot<ShelfLabelLocateAnswer>::channel();
  // The waiter must be in place before the request goes out: a listener may answer at once, and
  // `answer_locate` would otherwise find nobody under the id.
  locate_waiters_.with(
      [&](auto& waiters) { waiters.insert_or_assign(request_id, std::move(answer_tx)); });

  auto listeners = locate_.send(ShelfLabelLocateRequest{request_id, std::move(device_id),
                                                        std::move(connection_id), std::move(code)});
  if (listeners == 0) {
    // The label stays marked as asked: a scanner repeating its request while the main terminal's
    // screen is closed is held to the same pace as one whose screen listens.
    forget_locate(request_id);
    return std::unexpected(std::string(kLocateNotRunning));
  }
  // The waiter now stays stored until `answer_locate` or `forget_locate` removes it. Time does not
  // clear it, so a caller that stops waiting must forget the id.
  return LocateTicket{std::move(request_id), std::move(answer_rx)};
}

// Taking the sender out under the lock lets just one answer through: a second answer to the same
// id, or one after `forget_locate`, finds nothing and gets false.
bool LiveSignals::answer_locate(std::string_view request_id, ShelfLabelLocateAnswer answer) {
  std::optional<AnswerSender> waiter;
  {
    auto waiters = locate_waiters_.lock();
    auto it = waiters->find(request_id);
    if (it == waiters->end()) return false;
    waiter = std::move(it->second);
    waiters->erase(it);
  }
  return waiter->send(std::move(answer));
}

void LiveSignals::forget_locate(std::string_view request_id) {
  std::optional<AnswerSender> dropped;
  {
    auto waiters = locate_waiters_.lock();
    // An unknown id is ignored, so forgetting a request that was answered meanwhile does no harm.
    if (auto it = waiters->find(request_id); it != waiters->end()) {
      dropped = std::move(it->second);
      waiters->erase(it);
    }
  }
  // Dropped here, outside the lock: the waiter sees its channel closed.
}

// Returns a copy, none until a standing has been set; later changes do not reach it.
std::optional<ShelfLabelStanding> LiveSignals::labels_standing() const { return *standing_.lock(); }

void LiveSignals::set_labels_standing(ShelfLabelStanding standing) {
  *standing_.lock() = std::move(standing);
}

std::optional<IntakeListingsStanding> LiveSignals::intake_listings() const { return *intake_listings_.lock(); }

void LiveSignals::set_intake_listings(IntakeListingsStanding standing) {
  *intake_listings_.lock() = std::move(standing);
}

void LiveSignals::request_update(UpdateRequest request) {
  update_requests_.send(std::move(request));
}

void LiveSignals::stop_streams() { stream_stops_.send(Signal{}); }

void LiveSignals::announce_revoked(std::string device_id) {
  revoked_devices_.send(std::move(device_id));
}

void LiveSignals::announce_join_requests_changed() { join_request_changes_.send(Signal{}); }

void LiveSignals::announce_still(std::string camera_key) { camera_stills_.send(std::move(camera_key)); }

// To follow focus without a gap, subscribe first and then read `focus_list`. A focus is recorded
// before it is sent, so one sent too early for the receiver is already in the list; one may show
// up in both.
util::Broadcast<DisplayFocus>::Receiver LiveSignals::subscribe_focus() const {
  return display_focus_.subscribe();
}
util::Broadcast<DisplayScroll>::Receiver LiveSignals::subscribe_scroll() const {
  return display_scroll_.subscribe();
}
util::Broadcast<ShelfLabelLocateRequest>::Receiver LiveSignals::subscribe_locate() const {
  return locate_.subscribe();
}
util::Broadcast<UpdateRequest>::Receiver LiveSignals::subscribe_updates() const {
  return update_requests_.subscribe();
}
util::Broadcast<Signal>::Receiver LiveSignals::subscribe_stops() const {
  return stream_stops_.subscribe();
}
util::Broadcast<std::string>::Receiver LiveSignals::subscribe_revoked() const {
  return revoked_devices_.subscribe();
}
util::Broadcast<Signal>::Receiver LiveSignals::subscribe_join_requests() const {
  return join_request_changes_.subscribe();
}
util::Broadcast<std::string>::Receiver LiveSignals::subscribe_stills() const {
  return camera_stills_.subscribe();
}

}  // namespace corvanto::engine
