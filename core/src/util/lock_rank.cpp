#include "util/lock_rank.hpp"

#include <cstdio>
#include <cstdlib>

namespace corvanto::util::lock_rank {

namespace {

struct Held {
  LockRank rank;
  std::string_view name;
  const void* lock;
  bool shared;
};

// A thread holds at most the four ranked locks at once; a few more places let a broken order be
// reported rather than overflow.
constexpr int kMostHeld = 8;

struct HeldLocks {
  Held locks[kMostHeld];
  int count = 0;
};

thread_local HeldLocks t_held;

}  // namespace

void check(LockRank rank, std::string_view name, const void* lock, bool shared) {
  if (rank == LockRank::none) return;
  for (int i = 0; i < t_held.count; ++i) {
    const Held& h = t_held.locks[i];
    if (h.rank < rank || (shared && h.shared && h.lock == lock)) continue;
    std::fprintf(stderr, "lock order broken: taking the %.*s while holding the %.*s\n",
                 static_cast<int>(name.size()), name.data(), static_cast<int>(h.name.size()), h.name.data());
    std::fflush(stderr);
    std::abort();
  }
}

void taken(LockRank rank, std::string_view name, const void* lock, bool shared) {
  if (rank == LockRank::none) return;
  if (t_held.count == kMostHeld) {
    std::fprintf(stderr, "lock order: more than %d ranked locks held by one thread\n", kMostHeld);
    std::abort();
  }
  t_held.locks[t_held.count++] = Held{rank, name, lock, shared};
}

void released(LockRank rank, const void* lock) {
  if (rank == LockRank::none) return;
  // Usually the last taken; a unique_lock may let an earlier one go first.
  for (int i = t_held.count - 1; i >= 0; --i) {
    if (t_held.locks[i].lock != lock) continue;
    for (int j = i; j + 1 < t_held.count; ++j) t_held.locks[j] = t_held.locks[j + 1];
    --t_held.count;
    return;
  }
}

int held() { return t_held.count; }

}  // namespace corvanto::util::lock_rank
