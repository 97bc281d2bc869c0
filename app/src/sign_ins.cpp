/*
 * Keeps one entry per window label, a staff id with the time of its last act, and touches the map
 * only under the mutex inherited from the register. Lapsing is lazy: no timer runs, and an idle
 * entry stays until current() is asked with a delay.
 */
#include "sign_ins.hpp"

namespace corvanto::app {

void SignIns::sign_in(std::string_view window, std::string staff_id) {
  std::lock_guard lock(mutex_);
  by_window_.insert_or_assign(std::string(window), Entry{std::move(staff_id), now_()});
}

void SignIns::sign_out(std::string_view window) {
  std::lock_guard lock(mutex_);
  if (auto at = by_window_.find(window); at != by_window_.end()) by_window_.erase(at);
}

void SignIns::clear() {
  std::lock_guard lock(mutex_);
  by_window_.clear();
}

std::optional<std::string> SignIns::current(std::string_view window,
                                            std::optional<std::chrono::milliseconds> idle_lock) {
  std::lock_guard lock(mutex_);
  auto at = by_window_.find(window);
  if (at == by_window_.end()) return std::nullopt;
  // The comparison is strict: with a delay of 60 s, an entry exactly 60 s old still holds. Without
  // a delay nothing lapses.
  if (idle_lock && now_() - at->second.last_act > *idle_lock) {
    by_window_.erase(at);
    return std::nullopt;
  }
  return at->second.staff_id;
}

void SignIns::acted(std::string_view window) {
  std::lock_guard lock(mutex_);
  // A window without an entry stays signed out.
  if (auto at = by_window_.find(window); at != by_window_.end()) at->second.last_act = now_();
}

}  // namespace corvanto::app
