#pragma once
// The one order the program's big locks are taken in: the runtime lock, then the "lan lock", then
// the "replica lock", then the engine lock. A thread that takes one of them while it holds one of
// the same or a later rank could deadlock against a thread keeping the order, so builds with
// assertions (NDEBUG not defined) stop the program there, naming both locks; other builds only
// carry the rank.
//
// `Ranked<M>` stands in for a mutex in std::lock_guard, std::unique_lock and std::shared_lock;
// `PoisonMutex` takes a rank through its `LockRecovery`. A try-lock cannot wait, so it is never
// refused, only recorded. The read side of a lock the thread already reads under may be taken
// again (readers are preferred, so it cannot wait on itself). A lock released on another thread
// than its taker is not supported.
#include <string_view>

namespace corvanto::util {

enum class LockRank : int { none = 0, runtime = 1, lan = 2, replica = 3, engine = 4 };

namespace lock_rank {

#ifndef NDEBUG
inline constexpr bool kChecked = true;
#else
inline constexpr bool kChecked = false;
#endif

// The calling thread is about to wait for `lock`: aborts when it holds one of the same or a
// later rank. Does nothing for an unranked lock.
void check(LockRank rank, std::string_view name, const void* lock, bool shared = false);
// The calling thread has taken, or has let go of, `lock`.
void taken(LockRank rank, std::string_view name, const void* lock, bool shared = false);
void released(LockRank rank, const void* lock);
// How many ranked locks the calling thread holds (for tests).
int held();

}  // namespace lock_rank

template <class Mutex>
class Ranked {
 public:
  Ranked(LockRank rank, std::string_view name) : rank_(rank), name_(name) {}
  Ranked(const Ranked&) = delete;
  Ranked& operator=(const Ranked&) = delete;

  void lock() {
    enter();
    mutex_.lock();
    record();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    record();
    return true;
  }
  void unlock() {
    forget();
    mutex_.unlock();
  }

  // The shared side, for a read-write mutex.
  void lock_shared() {
    enter(true);
    mutex_.lock_shared();
    record(true);
  }
  bool try_lock_shared() {
    if (!mutex_.try_lock_shared()) return false;
    record(true);
    return true;
  }
  void unlock_shared() {
    forget();
    mutex_.unlock_shared();
  }

  std::string_view name() const { return name_; }

 private:
  void enter(bool shared = false) {
    if constexpr (lock_rank::kChecked) lock_rank::check(rank_, name_, this, shared);
  }
  void record(bool shared = false) {
    if constexpr (lock_rank::kChecked) lock_rank::taken(rank_, name_, this, shared);
  }
  void forget() {
    if constexpr (lock_rank::kChecked) lock_rank::released(rank_, this);
  }

  const LockRank rank_;
  const std::string_view name_;  // a literal's
  Mutex mutex_;
};

}  // namespace corvanto::util
