#pragma once
// What the channels whose ends share one state (broadcast, watch) have in common: that state's
// ends and wake-ups, and the sending end, whose copies are further senders and whose last one
// closes the channel.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvanto::util {

// The part of a channel's shared state that every kind has; a kind adds what it carries. Guarded
// by `mutex`.
struct ChannelState {
  // The receivers' one-time callbacks, each under its receiver's id.
  using Wakers = std::vector<std::pair<std::uint64_t, std::function<void()>>>;

  std::mutex mutex;
  std::condition_variable ready;  // a receiver that waits may find something now
  std::size_t senders = 1;
  std::size_t receivers = 0;
  bool closed = false;
  std::uint64_t next_receiver_id = 0;
  Wakers wakers;

  // Under the lock: drops the callback the receiver left, if any.
  void forget_waker(std::uint64_t receiver) {
    std::erase_if(wakers, [&](auto& w) { return w.first == receiver; });
  }

  // Wakes the receivers that block and runs `woken`, taken from `wakers` under the lock; called
  // once the lock is released, so that a callback may call back into the channel.
  void wake(Wakers& woken) {
    ready.notify_all();
    for (auto& w : woken) w.second();
  }

  // Runs `callback` now, on the calling thread, when `is_ready()` (asked under the lock);
  // otherwise keeps it, in place of one the receiver left before, for the next wake.
  template <class IsReady>
  void call_when_ready(std::uint64_t receiver, std::function<void()> callback, IsReady is_ready) {
    {
      std::lock_guard lock(mutex);
      forget_waker(receiver);
      if (!is_ready()) {
        wakers.emplace_back(receiver, std::move(callback));
        return;
      }
    }
    callback();
  }

  // Closes the channel and wakes every receiver; nothing when it is closed already.
  void close() {
    Wakers woken;
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      closed = true;
      woken = std::exchange(wakers, {});
    }
    wake(woken);
  }
};

// A sending end over a state derived from ChannelState.
template <class State>
class SenderEnd {
 public:
  explicit SenderEnd(std::shared_ptr<State> state) : state_(std::move(state)) {}
  SenderEnd(const SenderEnd& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  SenderEnd& operator=(const SenderEnd& other) {
    if (this != &other) {
      SenderEnd copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  SenderEnd(SenderEnd&& other) noexcept : state_(std::move(other.state_)) {}
  SenderEnd& operator=(SenderEnd&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~SenderEnd() { release(); }

  State* operator->() const { return state_.get(); }
  State& operator*() const { return *state_; }
  // The shared state, for a new receiver.
  const std::shared_ptr<State>& shared() const { return state_; }

 private:
  void release() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->close();
    state_.reset();
  }

  std::shared_ptr<State> state_;
};

}  // namespace corvanto::util
