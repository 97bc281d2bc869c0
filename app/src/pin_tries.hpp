#pragma once
// Wrong PINs by window, across persons, in memory: after 10 within 10 minutes a window waits until
// the first of those 10 is 10 minutes old, whoever's PINs they were. A right PIN clears nothing, so
// a person who knows their own PIN cannot make room for more guesses; other windows are not
// affected. Beside that, each window's wrong PINs of each person, so that the person's own wait
// applies in the window that filled it and not in the others (until a right PIN clears them).
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "permissions/try_source.hpp"

namespace corvanto::app {

class PinTries {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::size_t kWrongPins = 10;
  static constexpr std::chrono::minutes kSpan{10};

  explicit PinTries(Now now = [] { return Clock::now(); }) : now_(std::move(now)) {}
  // The clock the span is measured by; a test moves its own.
  void use_clock(Now now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
  }

  // Whole seconds the window must still wait (rounded up), none when it may try.
  std::optional<long long> wait_seconds(std::string_view window);
  void wrong(std::string_view window, int count);

  // The window's view of each person's wrong PINs, for the PIN checks of one call.
  class Persons final : public permissions::PersonTries {
   public:
    Persons(PinTries& tries, std::string_view window) : tries_(tries), window_(window) {}
    long long elsewhere(std::string_view staff_id) override;
    void wrong(std::string_view staff_id) override;
    void right(std::string_view staff_id) override;

   private:
    PinTries& tries_;
    std::string window_;
  };

 private:
  void forget_old(std::deque<Clock::time_point>& times, Clock::time_point now) const;

  Now now_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Clock::time_point>, std::less<>> by_window_;
  // Person, then window: wrong PINs since the person's last right one.
  std::map<std::string, std::map<std::string, long long, std::less<>>, std::less<>> by_person_;
};

}  // namespace corvanto::app
