#pragma once
// Where PIN tries come from. Beside each person's own throttle, a caller that takes tries from
// several places (the program's windows) keeps a count of wrong PINs for each place across
// persons, so that one place can neither guess at everybody's PINs nor keep them all locked out.
//
// The caller opens a `TrySource` on its thread around the work that may check a PIN, telling it
// whether that place must wait. While it is open, every counted PIN check on the thread is refused
// during that wait before any PIN is looked at (`pin_wait`), and every wrong PIN recorded there
// (`record_pin_attempt`) is tallied for the caller to add to that place's count.
#include <optional>

#include "permissions/failure.hpp"

namespace corvanto::permissions {

class TrySource {
 public:
  // `wait_seconds`: what the place must still wait, none when it may try.
  explicit TrySource(std::optional<long long> wait_seconds);
  ~TrySource();
  TrySource(const TrySource&) = delete;
  TrySource& operator=(const TrySource&) = delete;

  // Wrong PINs recorded on this thread while this source was the innermost one open.
  int wrong_pins() const { return wrong_pins_; }

  // The refusal of the innermost open source while it must wait; none outside any, or when it
  // may try.
  static std::optional<Refusal> refusal();
  // One wrong PIN for the innermost open source, if any.
  static void tally_wrong_pin();

 private:
  std::optional<long long> wait_seconds_;
  int wrong_pins_ = 0;
  TrySource* outer_;
};

// The INVARIANT refusal "too many wrong PINs on this screen — wait {}s and try again".
Refusal source_wait_refusal(long long seconds);

}  // namespace corvanto::permissions
