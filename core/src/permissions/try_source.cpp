#include "permissions/try_source.hpp"

#include <fmt/format.h>

namespace corvanto::permissions {
namespace {

// The innermost source open on this thread: a command's PIN checks run on the thread that
// took the command, under the engine lock.
thread_local TrySource* innermost = nullptr;

}  // namespace

TrySource::TrySource(std::optional<long long> wait_seconds, PersonTries* persons)
    : wait_seconds_(wait_seconds), persons_(persons), outer_(innermost) {
  innermost = this;
}

TrySource::~TrySource() { innermost = outer_; }

std::optional<Refusal> TrySource::refusal() {
  if (!innermost || !innermost->wait_seconds_) return std::nullopt;
  return source_wait_refusal(*innermost->wait_seconds_);
}

void TrySource::tally_wrong_pin() {
  if (innermost) ++innermost->wrong_pins_;
}

PersonTries* TrySource::persons() { return innermost ? innermost->persons_ : nullptr; }

Refusal source_wait_refusal(long long seconds) {
  return reject(fmt::format("too many wrong PINs on this screen — wait {}s and try again", seconds));
}

}  // namespace corvanto::permissions
