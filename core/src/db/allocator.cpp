#include "db/allocator.hpp"

#include <sqlite3.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace corvanto::db {
namespace {

// SQLite takes and gives back many small blocks on every statement run (cursors, records,
// values). Debian's SQLite is built without its own pool for them (no lookaside), and the system
// allocator's per-thread cache keeps only a few blocks of each size, so most of those frees went
// the slow way. Here each thread keeps a few dozen freed blocks of each small size for the next
// request of that size.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 64;  // blocks of up to 1 KiB are kept
constexpr std::size_t kLargestKept = kGrain * kClasses;
constexpr int kKeptPerClass = 32;
// The block's usable size is stored ahead of it, as SQLite's own system allocator does; the
// blocks stay eight-byte aligned, which is what SQLite needs.
constexpr std::size_t kHeader = 8;

std::size_t rounded(std::size_t n) {
  if (n == 0) n = 1;
  return n <= kLargestKept ? (n + kGrain - 1) / kGrain * kGrain : (n + 7) / 8 * 8;
}

char* header_of(void* block) { return static_cast<char*>(block) - kHeader; }

std::size_t size_of(void* block) {
  std::size_t size;
  std::memcpy(&size, header_of(block), sizeof size);
  return size;
}

void* carve(std::size_t size) {
  auto* raw = static_cast<char*>(std::malloc(kHeader + size));
  if (!raw) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  return raw + kHeader;
}

struct ThreadCache {
  void* head[kClasses] = {};
  int count[kClasses] = {};
  ~ThreadCache();
};

// Set once the thread's cache is gone, so that a block SQLite frees later in the thread's exit
// (or the program's) goes straight back to the system. Trivially destructible, so still readable
// then.
thread_local bool cache_gone = false;
thread_local ThreadCache cache;

ThreadCache::~ThreadCache() {
  cache_gone = true;
  for (void*& block : head) {
    while (block) {
      void* next;
      std::memcpy(&next, block, sizeof next);
      std::free(header_of(block));
      block = next;
    }
  }
}

void* take(int n) {
  const std::size_t size = rounded(static_cast<std::size_t>(n));
  if (size <= kLargestKept && !cache_gone) {
    const std::size_t c = size / kGrain - 1;
    if (void* block = cache.head[c]) {
      std::memcpy(&cache.head[c], block, sizeof(void*));
      --cache.count[c];
      return block;
    }
  }
  return carve(size);
}

void give_back(void* block) {
  const std::size_t size = size_of(block);
  if (size <= kLargestKept && !cache_gone) {
    const std::size_t c = size / kGrain - 1;
    if (cache.count[c] < kKeptPerClass) {
      std::memcpy(block, &cache.head[c], sizeof(void*));
      cache.head[c] = block;
      ++cache.count[c];
      return;
    }
  }
  std::free(header_of(block));
}

void* resize(void* block, int n) {
  const std::size_t size = rounded(static_cast<std::size_t>(n));
  const std::size_t old = size_of(block);
  if (size == old) return block;
  void* grown = take(n);
  if (!grown) return nullptr;
  std::memcpy(grown, block, old < size ? old : size);
  give_back(block);
  return grown;
}

int usable_size(void* block) { return static_cast<int>(size_of(block)); }
int round_up(int n) { return static_cast<int>(rounded(static_cast<std::size_t>(n))); }
int no_setup(void*) { return SQLITE_OK; }
void no_teardown(void*) {}

}  // namespace

bool configure_sqlite() {
  static const bool configured = [] {
    static const sqlite3_mem_methods methods = {take,      give_back, resize,      usable_size,
                                                round_up,  no_setup,  no_teardown, nullptr};
    // Nothing here reads SQLite's memory statistics, and keeping them takes a process-wide mutex
    // on every allocation.
    const bool statistics_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer every block goes to the system, where it is watched.
    (void)methods;
    return statistics_off;
#else
    return statistics_off && sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
#endif
  }();
  return configured;
}

}  // namespace corvanto::db
