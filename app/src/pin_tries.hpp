#pragma once
// Wrong PINs by window, across persons, in memory: after 10 within 10 minutes a window waits until
// the first of those 10 is 10 minutes old, whoever's PINs they were. A right PIN clears nothing, so
// a person who knows their own PIN cannot make room for more guesses; other windows are not
// affected. Beside that, each window's wrong PINs of each person, so that the person's own wait
// applies in the window that filled it and not in the others (until a right PIN clears them).
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "permissions/try_source.hpp"
#include "window_register.hpp"

namespace corvanto::app {

// The span is measured by the register's clock.
class PinTries : public WindowRegister {
 public:
  using WindowRegister::WindowRegister;

  static constexpr std::size_t kWrongPins = 10;
  static constexpr std::chrono::minutes kSpan{10};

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

  std::map<std::string, std::deque<Clock::time_point>, std::less<>> by_window_;
  // Person, then window: wrong PINs since the person's last right one.
  std::map<std::string, std::map<std::string, long long, std::less<>>, std::less<>> by_person_;
};

}  // namespace corvanto::app
