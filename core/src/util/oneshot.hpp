#pragma once
// A one-shot channel: one sender sends at most one value to one receiver.
//
//   auto [answer_tx, answer_rx] = util::Oneshot<Answer>::channel();
//
// A sender dropped without sending closes the channel: the receiver learns `closed` instead of
// waiting forever. A receiver dropped first makes the send fail, so the sender knows nobody took
// the value.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvanto::util {

enum class OneshotError {
  closed,     // the sender is gone without sending, or the value was already taken
  empty,      // try_receive: not sent yet
  timed_out,  // receive_for: not sent in time
};

template <class T>
struct Oneshot {
 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool sender_done = false;  // sent, or dropped without sending
    bool receiver_gone = false;
    std::function<void()> waker;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        finish(std::nullopt);
        state_ = std::move(other.state_);
      }
      return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { finish(std::nullopt); }

    // Hands the value to the receiver. False when the receiver is gone (the value is dropped) or
    // this sender was used already.
    bool send(T value) { return finish(std::move(value)); }

    // True when nobody can receive any more: the receiver is gone, or this sender was used.
    bool is_closed() const {
      if (!state_) return true;
      std::lock_guard lock(state_->mutex);
      return state_->receiver_gone;
    }

   private:
    friend struct Oneshot;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool finish(std::optional<T> value) {
      if (!state_) return false;
      auto state = std::move(state_);
      std::function<void()> waker;
      bool delivered = false;
      {
        std::lock_guard lock(state->mutex);
        state->sender_done = true;
        if (value && !state->receiver_gone) {
          state->value = std::move(value);
          delivered = true;
        }
        waker = std::exchange(state->waker, nullptr);
      }
      state->ready.notify_all();
      if (waker) waker();
      return delivered;
    }

    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    std::expected<T, OneshotError> receive() {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait(lock, [&] { return state_->sender_done; });
      return take_locked();
    }

    template <class Rep, class Period>
    std::expected<T, OneshotError> receive_for(std::chrono::duration<Rep, Period> timeout) {
      std::unique_lock lock(state_->mutex);
      if (!state_->ready.wait_for(lock, timeout, [&] { return state_->sender_done; }))
        return std::unexpected(OneshotError::timed_out);
      return take_locked();
    }

    std::expected<T, OneshotError> try_receive() {
      std::lock_guard lock(state_->mutex);
      if (!state_->sender_done) return std::unexpected(OneshotError::empty);
      return take_locked();
    }

    // Runs `callback` once, when the value arrives or the sender is gone; immediately when that is
    // already so, otherwise on the sender's thread. A later registration replaces an earlier one.
    void on_ready(std::function<void()> callback) {
      {
        std::lock_guard lock(state_->mutex);
        if (!state_->sender_done) {
          state_->waker = std::move(callback);
          return;
        }
      }
      callback();
    }

   private:
    friend struct Oneshot;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::expected<T, OneshotError> take_locked() {
      if (!state_->value) return std::unexpected(OneshotError::closed);
      std::expected<T, OneshotError> out(std::move(*state_->value));
      state_->value.reset();
      return out;
    }

    void release() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->waker = nullptr;
        state_->value.reset();
      }
      state_.reset();
    }

    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> channel() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace corvanto::util
