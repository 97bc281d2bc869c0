#pragma once
// How often a window whose page process ended is loaded again: at most three times in any minute.
// A page that keeps ending after that would only flicker; the window shows its crash text instead.
#include <chrono>
#include <deque>

namespace corvanto::app {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kReloads = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Whether one more reload may happen at `now`; counts it when it may.
  bool take(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
    if (recent_.size() >= kReloads) return false;
    recent_.push_back(now);
    return true;
  }

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace corvanto::app
