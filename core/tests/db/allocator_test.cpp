// SQLite's memory as this program configures it: every block holds at least what was asked,
// keeps its contents when resized, and may be freed on any thread, also while a thread ends.
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/allocator.hpp"

using namespace corvanto;

namespace {

bool holds(const void* block, unsigned char byte, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != byte) return false;
  return true;
}

TEST(SqliteMemory, BlocksHoldWhatWasAskedAndKeepItWhenResized) {
  ASSERT_TRUE(db::configure_sqlite());  // each suite runs in a process of its own
  for (int n : {1, 8, 15, 16, 17, 100, 1023, 1024, 1025, 4096, 70000}) {
    void* block = sqlite3_malloc(n);
    ASSERT_NE(block, nullptr) << n;
    EXPECT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(n)) << n;
    std::memset(block, 0xAB, static_cast<std::size_t>(n));
    block = sqlite3_realloc(block, 2 * n + 1);
    ASSERT_NE(block, nullptr) << n;
    EXPECT_TRUE(holds(block, 0xAB, static_cast<std::size_t>(n))) << n;
    block = sqlite3_realloc(block, n / 2 + 1);
    ASSERT_NE(block, nullptr) << n;
    EXPECT_TRUE(holds(block, 0xAB, static_cast<std::size_t>(n / 2 + 1))) << n;
    sqlite3_free(block);
  }
}

TEST(SqliteMemory, AKeptBlockIsHandedOutAgainOnlyForARequestItHolds) {
  ASSERT_TRUE(db::configure_sqlite());
  // Sizes on each side of where the kept sizes change their step and where keeping stops. Each
  // block freed is remembered with what it held; a request that gets one back must fit in it.
  const int sizes[] = {1,    16,   17,   255,  256,  257,  1023, 1024, 1025,
                       1280, 1281, 2424, 4096, 4104, 8191, 8192, 8193, 9000};
  std::map<void*, int> held;  // a freed block and how many bytes it held when it was made
  for (int round = 0; round < 3; ++round) {
    std::vector<std::pair<void*, int>> live;
    for (int n : sizes) {
      for (int copy = 0; copy < 3; ++copy) {
        void* block = sqlite3_malloc(n);
        ASSERT_NE(block, nullptr) << n;
        if (auto was = held.find(block); was != held.end()) {
          EXPECT_GE(was->second, n) << "a block of " << was->second << " handed out for " << n;
        }
        const int size = sqlite3_msize(block) > 0 ? static_cast<int>(sqlite3_msize(block)) : 0;
        EXPECT_GE(size, n);
        held[block] = size;
        std::memset(block, static_cast<int>(live.size() & 0xFF), static_cast<std::size_t>(size));
        live.emplace_back(block, size);
      }
    }
    // Every block kept its own bytes: none was handed out twice or overlaps another.
    for (std::size_t i = 0; i < live.size(); ++i)
      EXPECT_TRUE(holds(live[i].first, static_cast<unsigned char>(i & 0xFF),
                        static_cast<std::size_t>(live[i].second)))
          << i;
    // Freed in another order than taken, so the next round mixes the lists.
    for (std::size_t i = live.size(); i-- > 0;) sqlite3_free(live[i].first);
  }
}

TEST(SqliteMemory, BlocksMoveBetweenThreadsAndOutliveAThreadsEnd) {
  ASSERT_TRUE(db::configure_sqlite());
  // Taken here, freed by another thread, taken again there and here: each block is whole.
  std::vector<void*> blocks;
  for (int i = 0; i < 200; ++i) {
    blocks.push_back(sqlite3_malloc(48));
    std::memset(blocks.back(), i, 48);
  }
  std::thread([&] {
    for (int i = 0; i < 200; ++i) {
      EXPECT_TRUE(holds(blocks[i], static_cast<unsigned char>(i), 48)) << i;
      sqlite3_free(blocks[i]);
    }
    for (int i = 0; i < 200; ++i) blocks[i] = sqlite3_malloc(48);
  }).join();
  for (void* block : blocks) {
    std::memset(block, 0x5A, 48);
    sqlite3_free(block);
  }

  // A connection that a thread closes only as it ends, after the thread's own cache of blocks.
  std::thread([] {
    thread_local struct Late {
      sqlite3* db = nullptr;
      ~Late() { sqlite3_close(db); }
    } late;
    ASSERT_EQ(sqlite3_open(":memory:", &late.db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(late.db,
                           "CREATE TABLE t (a TEXT); INSERT INTO t VALUES (printf('%.500c', 'x'))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }).join();
}

}  // namespace
