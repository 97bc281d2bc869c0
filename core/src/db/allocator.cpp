#include "db/allocator.hpp"

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace corvanto::db {
namespace {

// SQLite takes and gives back many blocks on every statement run (cursors, records, values, and
// its pages of a few KiB). Debian's SQLite is built without its own pool for them (no lookaside),
// and the system allocator's per-thread cache keeps only a few blocks of each size, so most of
// those frees went the slow way. Here each thread keeps freed blocks of each size up to 8 KiB for
// the next request of that size: many of the smallest (a statement takes and frees them in bursts),
// fewer of the larger.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSmallest = 1024;  // up to here, sizes go by kGrain
constexpr std::size_t kPageGrain = 256;  // and above, up to kLargestKept, by this
constexpr std::size_t kLargestKept = 8192;
constexpr std::size_t kClasses = kSmallest / kGrain + (kLargestKept - kSmallest) / kPageGrain;
// Ahead of each block: its usable size, as SQLite's own system allocator does, and its class
// plus one (0 for a block too large to keep), so a give-back needs no arithmetic to find its list.
// The blocks stay eight-byte aligned, which is what SQLite needs.
struct Header {
  std::uint32_t size;
  std::uint32_t list;
};
static_assert(sizeof(Header) == 8);
constexpr std::size_t kHeader = sizeof(Header);

std::size_t rounded(std::size_t n) {
  if (n == 0) n = 1;
  if (n <= kSmallest) return (n + kGrain - 1) / kGrain * kGrain;
  if (n <= kLargestKept) return (n + kPageGrain - 1) / kPageGrain * kPageGrain;
  return (n + 7) / 8 * 8;
}

// The class of a rounded size of at most kLargestKept.
std::size_t class_of(std::size_t size) {
  return size <= kSmallest ? size / kGrain - 1
                           : kSmallest / kGrain - 1 + (size - kSmallest) / kPageGrain;
}

constexpr auto kKeptPerClass = [] {
  std::array<std::uint16_t, kClasses> kept{};
  for (std::size_t c = 0; c < kClasses; ++c)
    kept[c] = c < 256 / kGrain ? 256 : c < kSmallest / kGrain ? 32 : 16;
  return kept;
}();

char* header_of(void* block) { return static_cast<char*>(block) - kHeader; }

Header header(void* block) {
  Header h;
  std::memcpy(&h, header_of(block), sizeof h);
  return h;
}

std::size_t size_of(void* block) { return header(block).size; }

void* carve(std::size_t size) {
  auto* raw = static_cast<char*>(std::malloc(kHeader + size));
  if (!raw) return nullptr;
  // SQLite asks for at most 2^31 bytes, so the size fits.
  const Header h{static_cast<std::uint32_t>(size),
                 size <= kLargestKept ? static_cast<std::uint32_t>(class_of(size) + 1) : 0};
  std::memcpy(raw, &h, sizeof h);
  return raw + kHeader;
}

// Trivially built and destroyed, so a take or give-back reaches it without a check that it was
// made, and it stays readable while the thread ends. A block is kept only while the thread's
// reaper (below) is alive: it empties the cache as the thread ends, so a block SQLite frees later
// in the thread's exit (or the program's) goes straight back to the system, and a take then finds
// every list empty.
struct ThreadCache {
  void* head[kClasses];
  std::uint16_t count[kClasses];
};
enum class Keeping : unsigned char { not_yet, yes, no_more };
constinit thread_local ThreadCache cache{};
constinit thread_local Keeping keeping = Keeping::not_yet;

struct Reaper {
  ~Reaper() {
    keeping = Keeping::no_more;
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (void* block = cache.head[c]) {
        std::memcpy(&cache.head[c], block, sizeof(void*));
        std::free(header_of(block));
      }
      cache.count[c] = 0;
    }
  }
};

[[gnu::noinline]] void start_keeping() {
  thread_local Reaper reaper;  // made here, so its end is registered with the thread's
  (void)reaper;
  keeping = Keeping::yes;
}

void* take(int n) {
  const std::size_t size = rounded(static_cast<std::size_t>(n));
  if (size <= kLargestKept) {
    const std::size_t c = class_of(size);
    if (void* block = cache.head[c]) {
      std::memcpy(&cache.head[c], block, sizeof(void*));
      --cache.count[c];
      return block;
    }
  }
  return carve(size);
}

void give_back(void* block) {
  const Header h = header(block);
  if (h.list != 0) {
    if (keeping != Keeping::yes && keeping == Keeping::not_yet) start_keeping();
    const std::size_t c = h.list - 1;
    if (keeping == Keeping::yes && cache.count[c] < kKeptPerClass[c]) {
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
