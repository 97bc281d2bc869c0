#pragma once
// What the in-memory registers kept by window share: the steady clock their times are measured
// by, which a test replaces while the program runs, and the one lock over the register and it.
#include <chrono>
#include <functional>
#include <mutex>

namespace corvanto::app {

class WindowRegister {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit WindowRegister(Now now = [] { return Clock::now(); }) : now_(std::move(now)) {}
  // The clock a test moves.
  void use_clock(Now now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
  }

 protected:
  ~WindowRegister() = default;

  Now now_;
  std::mutex mutex_;
};

}  // namespace corvanto::app
