#pragma once
// Who is signed in on each window: a staff id and the time of the last act stamped with it, by
// window label, in memory only. Nothing here is ever written down, so every window of a started
// program is signed out; no PIN or proof is kept, only ids.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "window_register.hpp"

namespace corvanto::app {

// Idle time is measured by the register's clock.
class SignIns : public WindowRegister {
 public:
  using WindowRegister::WindowRegister;

  void sign_in(std::string_view window, std::string staff_id);
  void sign_out(std::string_view window);
  void clear();
  // The window's person. A sign-in whose last stamped act lies more than `idle_lock` back has
  // lapsed: it is dropped and none is answered.
  std::optional<std::string> current(std::string_view window,
                                     std::optional<std::chrono::milliseconds> idle_lock);
  // A stamped act of the window's person: the idle time starts again.
  void acted(std::string_view window);

 private:
  struct Entry {
    std::string staff_id;
    Clock::time_point last_act;
  };
  std::map<std::string, Entry, std::less<>> by_window_;
};

}  // namespace corvanto::app
