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
#include <string_view>

#include "permissions/failure.hpp"

namespace corvanto::permissions {

// What the places remember of each person's wrong PINs, so that a person's own wait is kept by
// the place that filled it: a right PIN from elsewhere is not kept waiting by one screen's
// guesses. The person's stored count still holds every wrong PIN; a place leaves out of it what
// the others counted.
class PersonTries {
 public:
  virtual ~PersonTries() = default;
  // This person's wrong PINs that other places counted, none cleared since.
  virtual long long elsewhere(std::string_view staff_id) = 0;
  virtual void wrong(std::string_view staff_id) = 0;
  // A right PIN clears the person's count everywhere, as it clears the stored one.
  virtual void right(std::string_view staff_id) = 0;
};

class TrySource {
 public:
  // `wait_seconds`: what the place must still wait, none when it may try; `persons`: what the
  // places remember of each person, none where the stored count alone decides.
  explicit TrySource(std::optional<long long> wait_seconds, PersonTries* persons = nullptr);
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
  // The innermost open source's memory of persons, if any.
  static PersonTries* persons();

 private:
  std::optional<long long> wait_seconds_;
  PersonTries* persons_;
  int wrong_pins_ = 0;
  TrySource* outer_;
};

// The INVARIANT refusal "too many wrong PINs on this screen — wait {}s and try again".
Refusal source_wait_refusal(long long seconds);

}  // namespace corvanto::permissions
