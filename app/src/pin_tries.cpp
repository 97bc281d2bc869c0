#include "pin_tries.hpp"

#include <algorithm>

namespace corvanto::app {

void PinTries::forget_old(std::deque<Clock::time_point>& times, Clock::time_point now) const {
  while (!times.empty() && now - times.front() >= kSpan) times.pop_front();
}

std::optional<long long> PinTries::wait_seconds(std::string_view window) {
  std::lock_guard lock(mutex_);
  auto at = by_window_.find(window);
  if (at == by_window_.end()) return std::nullopt;
  const auto now = now_();
  forget_old(at->second, now);
  if (at->second.size() < kWrongPins) return std::nullopt;
  // The window may try again once all but 9 of its recent wrong PINs are older than the span.
  const auto free_at = at->second[at->second.size() - kWrongPins] + kSpan;
  const auto left = std::chrono::ceil<std::chrono::seconds>(free_at - now).count();
  return std::max<long long>(left, 1);
}

void PinTries::wrong(std::string_view window, int count) {
  if (count <= 0) return;
  std::lock_guard lock(mutex_);
  auto at = by_window_.find(window);
  if (at == by_window_.end()) at = by_window_.emplace(std::string(window), std::deque<Clock::time_point>{}).first;
  const auto now = now_();
  forget_old(at->second, now);
  for (int i = 0; i < count; ++i) at->second.push_back(now);
}

long long PinTries::Persons::elsewhere(std::string_view staff_id) {
  std::lock_guard lock(tries_.mutex_);
  const auto person = tries_.by_person_.find(staff_id);
  if (person == tries_.by_person_.end()) return 0;
  long long others = 0;
  for (const auto& [window, count] : person->second)
    if (window != window_) others += count;
  return others;
}

void PinTries::Persons::wrong(std::string_view staff_id) {
  std::lock_guard lock(tries_.mutex_);
  auto person = tries_.by_person_.find(staff_id);
  if (person == tries_.by_person_.end()) person = tries_.by_person_.emplace(std::string(staff_id), std::map<std::string, long long, std::less<>>{}).first;
  ++person->second[window_];
}

void PinTries::Persons::right(std::string_view staff_id) {
  std::lock_guard lock(tries_.mutex_);
  if (const auto person = tries_.by_person_.find(staff_id); person != tries_.by_person_.end())
    tries_.by_person_.erase(person);
}

}  // namespace corvanto::app
