#pragma once
// The forwarders: one thread per broadcast of the engine, each carrying what it receives into
// every open window as a named event. A receiver is subscribed before its forwarder starts, so
// nothing sent after the subscription is lost; each forwarder ends by itself when its source
// closes, which happens when the engine is released.
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/streams.hpp"
#include "records/command.hpp"
#include "replica/session.hpp"
#include "shell.hpp"
#include "util/broadcast.hpp"

namespace corvanto::app::runtime {

inline constexpr std::string_view kEventEvent = "corvanto://event";
inline constexpr std::string_view kStatusEvent = "corvanto://status";
inline constexpr std::string_view kFocusEvent = "corvanto://display-focus";
inline constexpr std::string_view kScrollEvent = "corvanto://display-scroll";
inline constexpr std::string_view kJoinRequestsEvent = "corvanto://join-requests";
inline constexpr std::string_view kLocateEvent = "corvanto://shelf-label-locate";
inline constexpr std::string_view kUpdateRequestedEvent = "corvanto://update-requested";
inline constexpr std::string_view kCameraStillEvent = "corvanto://camera-still";

// The payloads of the two display events, alike from the engine's channel and a replica's own.
nlohmann::json focus_json(const engine::DisplayFocus& focus);
nlohmann::json scroll_json(const engine::DisplayScroll& scroll);

class Forwarders {
 public:
  Forwarders() = default;
  Forwarders(Forwarders&&) = default;
  Forwarders& operator=(Forwarders&& other) {
    join();
    threads_ = std::move(other.threads_);
    return *this;
  }
  Forwarders(const Forwarders&) = delete;
  Forwarders& operator=(const Forwarders&) = delete;
  // Waits for the forwarders to end: the engine must be released by then.
  ~Forwarders() { join(); }

  // Every stored event; after falling behind, one null, so the windows re-read what they show.
  void events(Shell& shell, util::Broadcast<records::Event>::Receiver source);
  // Display focus; after falling behind, the current focus of every source device again
  // (`current`), so that no display stays on an order a lost change had moved away from.
  void focus(Shell& shell, util::Broadcast<engine::DisplayFocus>::Receiver source,
             std::function<std::vector<engine::DisplayFocus>()> current);
  // Display scroll; a lost position is not worth signalling, the next one follows soon.
  void scroll(Shell& shell, util::Broadcast<engine::DisplayScroll>::Receiver source);
  // Join-request changes as a null payload; a lag is one more change.
  void join_requests(Shell& shell, util::Broadcast<engine::Signal>::Receiver source);
  void locate(Shell& shell, util::Broadcast<engine::ShelfLabelLocateRequest>::Receiver source);
  // A replica's update requests from its master, unchanged: nothing here checks for or installs
  // an update. A lost one is not made up; the master asks again.
  void update_requests(Shell& shell, util::Broadcast<replica::UpdateRequest>::Receiver source);
  // The key of each still the master stored, as {key}; a lost one waits for the screen's poll.
  void stills(Shell& shell, util::Broadcast<std::string>::Receiver source);

  // Waits until every forwarder has ended.
  void join();

 private:
  template <class T>
  void start(Shell& shell, typename util::Broadcast<T>::Receiver source, std::string_view event,
             std::function<nlohmann::json(const T&)> payload,
             std::function<std::vector<nlohmann::json>()> after_lag);

  std::vector<std::thread> threads_;
};

}  // namespace corvanto::app::runtime
