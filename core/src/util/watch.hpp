#pragma once
// A latest-value watch: senders replace one shared value, receivers read the latest value and can
// wait until it changes. Intermediate values a receiver did not look at are simply skipped.
//
// The watch closes when the last sender is gone or when a sender closes it; receivers can still
// read the last value, and a receiver waiting for a change is woken with `closed`.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "util/channel.hpp"

namespace corvanto::util {

enum class WatchWait {
  changed,    // a value newer than the last one seen is there (and is now marked as seen)
  closed,     // no newer value, and no sender is left to send one
  timed_out,  // changed_for: no newer value in time
};

template <class T>
class Watch {
  struct State : ChannelState {
    explicit State(T initial) : value(std::move(initial)) {}

    T value;
    std::uint64_t version = 0;
  };

 public:
  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&& other) noexcept
        : state_(std::move(other.state_)), seen_(other.seen_), id_(other.id_) {}
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
        seen_ = other.seen_;
        id_ = other.id_;
      }
      return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // The latest value, now marked as seen.
    T get() {
      std::lock_guard lock(state_->mutex);
      seen_ = state_->version;
      return state_->value;
    }

    // The latest value, without marking it as seen.
    T peek() const {
      std::lock_guard lock(state_->mutex);
      return state_->value;
    }

    // Whether a value newer than the last one seen was sent.
    bool has_changed() const {
      std::lock_guard lock(state_->mutex);
      return state_->version != seen_;
    }

    // Waits until a value newer than the last one seen is there and marks it as seen (read it
    // with get or peek), or until the watch closes.
    WatchWait changed() {
      std::unique_lock lock(state_->mutex);
      for (;;) {
        if (auto r = poll_locked()) return *r;
        state_->ready.wait(lock);
      }
    }

    template <class Rep, class Period>
    WatchWait changed_for(std::chrono::duration<Rep, Period> timeout) {
      auto deadline = std::chrono::steady_clock::now() + timeout;
      std::unique_lock lock(state_->mutex);
      for (;;) {
        if (auto r = poll_locked()) return *r;
        if (state_->ready.wait_until(lock, deadline) == std::cv_status::timeout)
          return poll_locked().value_or(WatchWait::timed_out);
      }
    }

    // Runs `callback` once, as soon as changed() would not block; immediately when that is already
    // so, otherwise on the sending (or closing) thread after the watch's lock is released. A later
    // registration replaces an earlier one; dropping the receiver cancels it.
    void on_change(std::function<void()> callback) {
      state_->call_when_ready(id_, std::move(callback),
                              [this] { return state_->version != seen_ || state_->closed; });
    }

    bool valid() const { return state_ != nullptr; }

   private:
    friend class Watch;

    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {
      std::lock_guard lock(state_->mutex);
      ++state_->receivers;
      seen_ = state_->version;
      id_ = state_->next_receiver_id++;
    }

    std::optional<WatchWait> poll_locked() {
      if (state_->version != seen_) {
        seen_ = state_->version;
        return WatchWait::changed;
      }
      if (state_->closed) return WatchWait::closed;
      return std::nullopt;
    }

    void release() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        --state_->receivers;
        state_->forget_waker(id_);
      }
      state_.reset();
    }

    std::shared_ptr<State> state_;
    std::uint64_t seen_ = 0;
    std::uint64_t id_ = 0;
  };

  // Copies are further senders of the same watch; it closes when the last one is gone.
  explicit Watch(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}

  // Replaces the value (kept even when nobody watches) and wakes every receiver. Ignored once the
  // watch is closed, so receivers never see a change after `closed`.
  void send(T value) {
    ChannelState::Wakers wakers;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return;
      state_->value = std::move(value);
      ++state_->version;
      wakers = std::exchange(state_->wakers, {});
    }
    state_->wake(wakers);
  }

  T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A receiver that has seen the current value and waits for the next one.
  Receiver subscribe() const { return Receiver(state_.shared()); }

  std::size_t receiver_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->receivers;
  }

  void close() { state_->close(); }

 private:
  SenderEnd<State> state_;
};

}  // namespace corvanto::util
