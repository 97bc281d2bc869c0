#include "runtime/forward.hpp"

#include <pthread.h>

#include <string>

namespace corvanto::app::runtime {

using Json = nlohmann::json;

Json focus_json(const engine::DisplayFocus& focus) {
  return Json{{"deviceId", focus.device_id},
              {"orderId", focus.order_id ? Json(*focus.order_id) : Json(nullptr)}};
}

Json scroll_json(const engine::DisplayScroll& scroll) { return Json{{"deviceId", scroll.device_id}, {"top", scroll.top}}; }

template <class T>
void Forwarders::start(Shell& shell, typename util::Broadcast<T>::Receiver source,
                       std::string_view event, std::function<Json(const T&)> payload,
                       std::function<std::vector<Json>()> after_lag) {
  threads_.emplace_back([&shell, source = std::move(source), name = std::string(event),
                         payload = std::move(payload), after_lag = std::move(after_lag)]() mutable {
    pthread_setname_np(pthread_self(), "forward");
    for (;;) {
      auto received = source.receive();
      if (received) {
        shell.before_forwarding();
        shell.emit(name, payload(*received), std::nullopt);
      } else if (received.error().lagged()) {
        if (after_lag)
          for (const Json& again : after_lag()) shell.emit(name, again, std::nullopt);
      } else {
        return;  // closed: the engine is gone
      }
    }
  });
}

void Forwarders::events(Shell& shell, util::Broadcast<records::Event>::Receiver source) {
  start<records::Event>(
      shell, std::move(source), kEventEvent,
      [](const records::Event& event) {
        // The live copy names who acted and on which device for the device server's terminals;
        // a window gets the record, which names neither.
        Json record = records::to_json(event);
        record.erase("actorStaffId");
        record.erase("deviceId");
        return record;
      },
      [] { return std::vector<Json>{Json(nullptr)}; });
}

void Forwarders::focus(Shell& shell, util::Broadcast<engine::DisplayFocus>::Receiver source,
                       std::function<std::vector<engine::DisplayFocus>()> current) {
  start<engine::DisplayFocus>(shell, std::move(source), kFocusEvent, focus_json,
                              [current = std::move(current)] {
                                std::vector<Json> all;
                                for (const auto& focus : current()) all.push_back(focus_json(focus));
                                return all;
                              });
}

void Forwarders::scroll(Shell& shell, util::Broadcast<engine::DisplayScroll>::Receiver source) {
  start<engine::DisplayScroll>(shell, std::move(source), kScrollEvent, scroll_json, nullptr);
}

void Forwarders::join_requests(Shell& shell, util::Broadcast<engine::Signal>::Receiver source) {
  start<engine::Signal>(
      shell, std::move(source), kJoinRequestsEvent, [](const engine::Signal&) { return Json(nullptr); },
      [] { return std::vector<Json>{Json(nullptr)}; });
}

void Forwarders::locate(Shell& shell,
                        util::Broadcast<engine::ShelfLabelLocateRequest>::Receiver source) {
  start<engine::ShelfLabelLocateRequest>(
      shell, std::move(source), kLocateEvent,
      [](const engine::ShelfLabelLocateRequest& request) { return records::to_json(request); },
      nullptr);
}

void Forwarders::update_requests(Shell& shell, util::Broadcast<replica::UpdateRequest>::Receiver source) {
  start<replica::UpdateRequest>(
      shell, std::move(source), kUpdateRequestedEvent,
      [](const replica::UpdateRequest& request) {
        return Json{{"deviceId", request.device_id ? Json(*request.device_id) : Json(nullptr)},
                    {"version", request.version ? Json(*request.version) : Json(nullptr)}};
      },
      nullptr);
}

void Forwarders::stills(Shell& shell, util::Broadcast<std::string>::Receiver source) {
  start<std::string>(
      shell, std::move(source), kCameraStillEvent, [](const std::string& key) { return Json{{"key", key}}; },
      nullptr);
}

void Forwarders::join() {
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
}

}  // namespace corvanto::app::runtime
