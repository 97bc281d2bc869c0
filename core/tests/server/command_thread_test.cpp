// The thread the device server runs commands on: every job runs once, one at a time, in the order
// each sender posted it, whether the thread was still looking for work or asleep when it came;
// and a join runs what was queued before it.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/internal.hpp"

namespace {

using namespace std::chrono_literals;
using corvanto::server::CommandThread;

TEST(CommandThread, RunsEveryJobOnceAndOneAtATimeInEachSendersOrder) {
  CommandThread thread;
  constexpr int kSenders = 4;
  constexpr int kJobs = 40;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::vector<int>> ran(kSenders);  // written by the command thread only
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&, s] {
      for (int j = 0; j < kJobs; ++j) {
        std::packaged_task<void()> job([&, s, j] {
          if (running.fetch_add(1) != 0) overlapped = true;
          ran[s].push_back(j);
          running.fetch_sub(1);
        });
        auto done = job.get_future();
        thread.post(std::move(job));
        ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "sender " << s << " job " << j << " never ran";
        // Now and then long enough for the thread to stop looking and sleep, so that posts reach
        // both a thread still looking and a sleeping one.
        if (j % 5 == s % 5) std::this_thread::sleep_for(2ms);
      }
    });
  for (auto& t : senders) t.join();
  EXPECT_FALSE(overlapped) << "two jobs ran at once";
  for (int s = 0; s < kSenders; ++s) {
    std::vector<int> expected(kJobs);
    for (int j = 0; j < kJobs; ++j) expected[j] = j;
    EXPECT_EQ(ran[s], expected) << "sender " << s;
  }
}

TEST(CommandThread, JoinRunsWhatWasQueuedFirst) {
  std::atomic<int> ran{0};
  CommandThread thread;
  std::promise<void> queued;
  auto all_queued = queued.get_future().share();
  // The end is asked for from the thread itself while ten jobs still wait behind it.
  thread.post([&thread, all_queued] {
    all_queued.wait();
    thread.join();
  });
  for (int i = 0; i < 10; ++i) thread.post([&ran] { ++ran; });
  queued.set_value();
  thread.join();
  EXPECT_EQ(ran.load(), 10);
  thread.join();  // a second join does nothing
}

}  // namespace
