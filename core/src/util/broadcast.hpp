#pragma once
// A multi-producer, multi-consumer broadcast channel with a bounded backlog.
//
// Every receiver sees every message sent after it subscribed, in order. The channel keeps at most
// `capacity` messages that some receiver has not read yet; a receiver that falls further behind
// loses the oldest ones and is told how many it missed (a `lagged` result), then continues with the
// oldest message still kept. A message sent while nobody listens is dropped and the send still
// succeeds: the sender cannot tell a slow listener from an absent one and must not care.
//
// The channel closes when the last sender is gone or when a sender closes it explicitly. Receivers
// read what is left in their backlog first and then get `closed`.
//
// For asynchronous consumers (Boost.Asio), `Receiver::on_ready` registers a one-time callback that
// runs as soon as a receive would not block; the callback typically posts a drain of `try_receive`
// onto the consumer's executor and re-arms itself.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "util/channel.hpp"

namespace corvanto::util {

struct BroadcastError {
  enum class Kind {
    lagged,     // the receiver fell behind; `missed` messages were lost to it
    closed,     // every sender is gone (or the channel was closed) and the backlog is read
    empty,      // try_receive: nothing to read yet
    timed_out,  // receive_for: nothing arrived in time
  };
  Kind kind;
  std::uint64_t missed = 0;

  bool lagged() const { return kind == Kind::lagged; }
  bool closed() const { return kind == Kind::closed; }
  friend bool operator==(const BroadcastError&, const BroadcastError&) = default;
};

template <class T>
class Broadcast {
  struct Slot {
    std::uint64_t seq;
    T value;
    // Receivers subscribed at send time that have not read it yet; at zero nobody will read it
    // again, so the value may be moved out and the slot dropped.
    std::size_t unread;
  };

  struct State : ChannelState {
    explicit State(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}

    std::deque<Slot> slots;
    std::uint64_t next_seq = 0;
    const std::size_t capacity;

    std::uint64_t head_seq() const { return slots.empty() ? next_seq : slots.front().seq; }

    void trim() {
      while (!slots.empty() && slots.front().unread == 0) slots.pop_front();
    }
  };

 public:
  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&& other) noexcept
        : state_(std::move(other.state_)), pos_(other.pos_), id_(other.id_) {}
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
        pos_ = other.pos_;
        id_ = other.id_;
      }
      return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // A message, or lagged / closed. Blocks until one of these is available.
    std::expected<T, BroadcastError> receive() {
      std::unique_lock lock(state_->mutex);
      for (;;) {
        auto r = poll_locked();
        if (!is_empty(r)) return r;
        state_->ready.wait(lock);
      }
    }

    // As receive, but gives timed_out when nothing is available before the time is up.
    template <class Rep, class Period>
    std::expected<T, BroadcastError> receive_for(std::chrono::duration<Rep, Period> timeout) {
      auto deadline = std::chrono::steady_clock::now() + timeout;
      std::unique_lock lock(state_->mutex);
      for (;;) {
        auto r = poll_locked();
        if (!is_empty(r)) return r;
        if (state_->ready.wait_until(lock, deadline) == std::cv_status::timeout) {
          r = poll_locked();
          if (!is_empty(r)) return r;
          return std::unexpected(BroadcastError{BroadcastError::Kind::timed_out});
        }
      }
    }

    // Never blocks: a message, lagged, closed or empty.
    std::expected<T, BroadcastError> try_receive() {
      std::lock_guard lock(state_->mutex);
      return poll_locked();
    }

    // Runs `callback` once, as soon as a receive would not block (a message, a lag or the close);
    // immediately, on the calling thread, when that is already so. Otherwise it runs on the thread
    // that sends or closes, after the channel's lock is released, so it may call back into the
    // channel. A later registration replaces an earlier one that has not run yet; dropping the
    // receiver cancels it, but a callback already picked up by a concurrent send may still run.
    void on_ready(std::function<void()> callback) {
      state_->call_when_ready(id_, std::move(callback), [this] { return ready_locked(); });
    }

    // Whether messages this receiver has not read were already lost (its next receive gives
    // `lagged`); reads nothing. A consumer busy elsewhere checks it without draining.
    bool lagging() const {
      std::lock_guard lock(state_->mutex);
      return pos_ < state_->head_seq();
    }

    // A new receiver of the same channel that starts with the next message sent.
    Receiver resubscribe() const { return Receiver(state_); }

    bool valid() const { return state_ != nullptr; }

   private:
    friend class Broadcast;

    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {
      std::lock_guard lock(state_->mutex);
      ++state_->receivers;
      pos_ = state_->next_seq;
      id_ = state_->next_receiver_id++;
    }

    bool ready_locked() const { return pos_ < state_->next_seq || state_->closed; }

    static bool is_empty(const std::expected<T, BroadcastError>& r) {
      return !r && r.error().kind == BroadcastError::Kind::empty;
    }

    // What a receive gives now; `empty` when it would have to wait.
    std::expected<T, BroadcastError> poll_locked() {
      auto& s = *state_;
      auto head = s.head_seq();
      if (pos_ < head) {
        auto missed = head - pos_;
        pos_ = head;
        return std::unexpected(BroadcastError{BroadcastError::Kind::lagged, missed});
      }
      if (pos_ < s.next_seq) {
        auto& slot = s.slots[static_cast<std::size_t>(pos_ - head)];
        // The value is taken before the read is counted, so a throwing copy leaves the receiver
        // where it was.
        if (slot.unread == 1) {
          std::expected<T, BroadcastError> value(std::move(slot.value));
          ++pos_;
          slot.unread = 0;
          s.trim();
          return value;
        }
        std::expected<T, BroadcastError> copy(slot.value);
        ++pos_;
        --slot.unread;
        return copy;
      }
      if (s.closed) return std::unexpected(BroadcastError{BroadcastError::Kind::closed});
      return std::unexpected(BroadcastError{BroadcastError::Kind::empty});
    }

    void release() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        --state_->receivers;
        for (auto& slot : state_->slots)
          if (slot.seq >= pos_ && slot.unread > 0) --slot.unread;
        state_->trim();
        state_->forget_waker(id_);
      }
      state_.reset();
    }

    std::shared_ptr<State> state_;
    std::uint64_t pos_ = 0;
    std::uint64_t id_ = 0;
  };

  // A channel that keeps at most `capacity` unread messages per receiver (at least 1). Copies
  // are further senders of the same channel; it closes when the last one is gone.
  explicit Broadcast(std::size_t capacity) : state_(std::make_shared<State>(capacity)) {}

  // Sends to every current receiver; gives how many receivers will see the message (0: nobody
  // listens, or the channel is closed, and the message was dropped).
  std::size_t send(T value) {
    return send_made([&]() -> T&& { return std::move(value); });
  }

  // As send, but the message is made only when some receiver will see it: a copy made for
  // listeners costs nothing while nobody listens. `make` runs under the channel's lock, so a
  // receiver subscribing meanwhile either sees the message or subscribed after it was sent.
  template <class Make>
  std::size_t send_made(Make&& make) {
    auto& s = *state_;
    ChannelState::Wakers wakers;
    std::size_t reached;
    {
      std::lock_guard lock(s.mutex);
      if (s.closed || s.receivers == 0) return 0;
      reached = s.receivers;
      s.slots.push_back(Slot{s.next_seq, std::forward<Make>(make)(), reached});
      ++s.next_seq;
      if (s.slots.size() > s.capacity) s.slots.pop_front();
      wakers = std::exchange(s.wakers, {});
    }
    s.wake(wakers);
    return reached;
  }

  // A new receiver that gets every message sent from now on.
  Receiver subscribe() const { return Receiver(state_.shared()); }

  std::size_t receiver_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->receivers;
  }

  std::size_t capacity() const { return state_->capacity; }

  // Closes the channel for every sender and receiver; later sends are dropped.
  void close() { state_->close(); }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  SenderEnd<State> state_;
};

}  // namespace corvanto::util
