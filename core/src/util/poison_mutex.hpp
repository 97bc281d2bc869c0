#pragma once
// A mutex over a value that remembers when a holder failed mid-way, and takes itself back.
//
// A holder fails when an exception unwinds through its guard, or when it calls `Guard::poison`
// because it is giving up with the value half changed. The next `lock` logs the lock's recovery
// text at error level, clears the mark and hands out a guard whose `recovered()` is true, so the
// new holder can undo what the failed one left behind (roll back an open transaction, drop a
// half-built entry). Nothing is ever fatal: a lock that protects a cache must not take the program
// down with it.
//
//   util::PoisonMutex<EngineState> state_{
//       {"engine lock", "corvanto_pos_core::engine",
//        "engine lock was poisoned by an earlier panic — recovering; the interrupted command was "
//        "rolled back"},
//       std::move(initial)};
//   auto state = state_.lock();
//   if (state.recovered()) rollback_if_open(state->connection);
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "util/lock_rank.hpp"
#include "util/log.hpp"

namespace corvanto::util {

// How a poisoned lock announces its recovery.
struct LockRecovery {
  std::string name;        // what the lock is called ("focus lock")
  std::string log_target;  // logger module path ("corvanto_pos_core::engine")
  // Logged at error level by the taker of a poisoned lock; when empty:
  // "<name> was poisoned by an earlier failure — recovering".
  std::string message = {};
  // Its place in the order the program's big locks are taken in (util/lock_rank.hpp).
  LockRank rank = LockRank::none;
};

template <class T = std::monostate>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_),
          recovered_(other.recovered_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    ~Guard() {
      if (!owner_ || !lock_.owns_lock()) return;
      // A guard destroyed while more exceptions are in flight than when it was taken is being
      // unwound by a failure of its holder.
      if (std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_.store(true, std::memory_order_relaxed);
      if constexpr (lock_rank::kChecked) lock_rank::released(owner_->recovery_.rank, owner_);
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

    // True when the previous holder failed mid-way and this taker recovered the lock.
    bool recovered() const { return recovered_; }

    // Marks the lock as failed by this holder: the next taker recovers it.
    void poison() { owner_->poisoned_.store(true, std::memory_order_relaxed); }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner)
        : owner_(&owner), lock_(ranked(owner)), exceptions_at_entry_(std::uncaught_exceptions()) {
      if constexpr (lock_rank::kChecked) lock_rank::taken(owner.recovery_.rank, owner.recovery_.name, &owner);
      if (owner_->poisoned_.exchange(false, std::memory_order_relaxed)) {
        recovered_ = true;
        auto& r = owner_->recovery_;
        logger(r.log_target)
            ->error("{}", r.message.empty()
                              ? r.name + " was poisoned by an earlier failure — recovering"
                              : r.message);
      }
    }

    // The order is checked before the wait, where a wrong one would deadlock.
    static std::mutex& ranked(PoisonMutex& owner) {
      if constexpr (lock_rank::kChecked) lock_rank::check(owner.recovery_.rank, owner.recovery_.name, &owner);
      return owner.mutex_;
    }

    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
    bool recovered_ = false;
  };

  template <class... Args>
  explicit PoisonMutex(LockRecovery recovery, Args&&... args)
      : recovery_(std::move(recovery)), value_(std::forward<Args>(args)...) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Waits for the lock; never fails. A poisoned lock is recovered with its log line.
  Guard lock() { return Guard(*this); }

  // Runs `work` with the value under the lock and gives its result. An exception from `work`
  // poisons the lock and passes on.
  template <class F>
  decltype(auto) with(F&& work) {
    auto guard = lock();
    return std::invoke(std::forward<F>(work), *guard);
  }

  const std::string& name() const { return recovery_.name; }

  // Whether the last holder failed and nobody has taken the lock since.
  bool is_poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

 private:
  const LockRecovery recovery_;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace corvanto::util
