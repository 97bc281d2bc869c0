// The program's four big locks (the runtime lock, the "lan lock", the "replica lock", the engine
// lock), as they are declared, in builds with assertions: taken in their order they pass; taken
// out of it the program stops, naming both locks, before it could deadlock.
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "db/db.hpp"
#include "replica/replica.hpp"
#include "runtime/lan.hpp"
#include "support/venue.hpp"
#include "util/lock_rank.hpp"

namespace lock_order_test {

namespace app = corvanto::app;
namespace util = corvanto::util;
namespace support = corvanto::support;

class LockOrder : public ::testing::Test {
 protected:
  // Each death assertion runs in a child started afresh ("threadsafe"), which lays out the
  // fixture's folders again and dies inside the lock check before any destructor runs. So the
  // suite's temporary folders, the children's among them, are made inside one folder of the suite,
  // which the suite removes at its end.
  static void SetUpTestSuite() {
    const char* before = std::getenv("TMPDIR");
    tmpdir_before = before ? std::optional<std::string>(before) : std::nullopt;
    suite_dir.emplace();
    ::setenv("TMPDIR", suite_dir->path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (tmpdir_before) ::setenv("TMPDIR", tmpdir_before->c_str(), 1);
    else ::unsetenv("TMPDIR");
    suite_dir.reset();
  }

  void SetUp() override {
    if (!util::lock_rank::kChecked) GTEST_SKIP() << "the lock order is checked only in builds with assertions";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto conn = corvanto::db::open(dir.path() / "replica.db");
    ASSERT_TRUE(conn) << conn.error().message;
    auto opened = corvanto::replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*conn)));
    ASSERT_TRUE(opened) << opened.error().display();
    replica.emplace(std::move(*opened));
  }

  support::TempDir dir;
  app::AppState state{dir.path()};
  app::runtime::LanSide lan;
  std::optional<corvanto::replica::SharedReplica> replica;
  support::Venue venue{support::running_engine};

  inline static std::optional<std::string> tmpdir_before;
  inline static std::optional<support::TempDir> suite_dir;
};

TEST_F(LockOrder, KeptOrderPassesAndLeavesNothingHeld) {
  {
    std::shared_lock runtime(state.runtime_lock);
    std::lock_guard lan_held(lan.lock);
    replica->with([&](auto&) {
      auto engine = venue.engine().lock();
      EXPECT_EQ(util::lock_rank::held(), 4);
      return 0;
    });
  }
  EXPECT_EQ(util::lock_rank::held(), 0);

  // The read side again under the read side: readers never wait for each other.
  {
    std::shared_lock first(state.runtime_lock);
    std::shared_lock second(state.runtime_lock);
    auto engine = venue.engine().lock();
    EXPECT_EQ(util::lock_rank::held(), 3);
  }

  // Each lock taken alone, one after the other, in any order: none is held at the next.
  { auto engine = venue.engine().lock(); }
  { std::lock_guard lan_held(lan.lock); }
  { std::unique_lock runtime(state.runtime_lock); }

  // A unique_lock may let the earlier lock go first; the later one stays recorded.
  {
    std::unique_lock lan_held(lan.lock);
    auto engine = venue.engine().lock();
    lan_held.unlock();
    EXPECT_EQ(util::lock_rank::held(), 1);
  }
  EXPECT_EQ(util::lock_rank::held(), 0);

  // The engine lock taken over after a holder failed mid-way, inside the "lan lock".
  {
    std::lock_guard lan_held(lan.lock);
    try {
      auto engine = venue.engine().lock();
      throw std::runtime_error("the holder failed");
    } catch (const std::runtime_error&) {
    }
    auto engine = venue.engine().lock();
    EXPECT_TRUE(engine.recovered());
    EXPECT_EQ(util::lock_rank::held(), 2);
  }
  EXPECT_EQ(util::lock_rank::held(), 0);
}

TEST_F(LockOrder, OutOfOrderStopsNamingBothLocks) {
  EXPECT_DEATH(
      {
        auto engine = venue.engine().lock();
        std::lock_guard lan_held(lan.lock);
      },
      "taking the lan lock while holding the engine lock");
  EXPECT_DEATH(
      {
        auto engine = venue.engine().lock();
        std::shared_lock runtime(state.runtime_lock);
      },
      "taking the runtime lock while holding the engine lock");
  EXPECT_DEATH(
      {
        std::lock_guard lan_held(lan.lock);
        std::unique_lock runtime(state.runtime_lock);
      },
      "taking the runtime lock while holding the lan lock");
  EXPECT_DEATH(replica->with([&](auto&) {
    std::lock_guard lan_held(lan.lock);
    return 0;
  }),
               "taking the lan lock while holding the replica lock");
  EXPECT_DEATH(
      {
        auto engine = venue.engine().lock();
        replica->with([](auto&) { return 0; });
      },
      "taking the replica lock while holding the engine lock");
  // The write side under the read side waits on itself.
  EXPECT_DEATH(
      {
        std::shared_lock reading(state.runtime_lock);
        std::unique_lock writing(state.runtime_lock);
      },
      "taking the runtime lock while holding the runtime lock");
}

}  // namespace lock_order_test
