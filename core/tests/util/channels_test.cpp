#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "util/broadcast.hpp"
#include "util/log.hpp"
#include "util/oneshot.hpp"
#include "util/poison_mutex.hpp"
#include "util/watch.hpp"

using namespace corvanto::util;
using namespace std::chrono_literals;

namespace {

using Kind = BroadcastError::Kind;

template <class T>
std::vector<T> drain(typename Broadcast<T>::Receiver& rx) {
  std::vector<T> out;
  for (;;) {
    auto r = rx.try_receive();
    if (!r) {
      EXPECT_EQ(r.error().kind, Kind::empty);
      return out;
    }
    out.push_back(*r);
  }
}

}  // namespace

// --- Broadcast ---------------------------------------------------------------------------------

TEST(Broadcast, SendWithoutReceiverIsDroppedAndStillSucceeds) {
  Broadcast<int> tx(4);
  EXPECT_EQ(tx.send(1), 0u);
  // A message made for listeners is not even made while nobody listens, nor once the channel
  // closes.
  int made = 0;
  auto make = [&] { return 10 + ++made; };
  EXPECT_EQ(tx.send_made(make), 0u);
  EXPECT_EQ(made, 0);
  auto rx = tx.subscribe();
  EXPECT_TRUE(drain<int>(rx).empty());
  EXPECT_EQ(tx.send(2), 1u);
  EXPECT_EQ(tx.send_made(make), 1u);
  EXPECT_EQ(drain<int>(rx), (std::vector<int>{2, 11}));
  tx.close();
  EXPECT_EQ(tx.send_made(make), 0u);
  EXPECT_EQ(made, 1);
}

TEST(Broadcast, ReceiverGetsOnlyWhatIsSentAfterItSubscribed) {
  Broadcast<int> tx(8);
  auto early = tx.subscribe();
  tx.send(1);
  auto late = tx.subscribe();
  auto again = late.resubscribe();
  tx.send(2);
  tx.send(3);
  EXPECT_EQ(drain<int>(early), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(drain<int>(late), (std::vector<int>{2, 3}));
  EXPECT_EQ(drain<int>(again), (std::vector<int>{2, 3}));
  EXPECT_EQ(tx.receiver_count(), 3u);
}

TEST(Broadcast, SlowReceiverLosesTheOldestAndLearnsHowManyItMissed) {
  Broadcast<int> tx(4);
  auto slow = tx.subscribe();
  auto fast = tx.subscribe();
  std::vector<int> fast_got;
  for (int i = 1; i <= 10; ++i) {
    tx.send(i);
    fast_got.push_back(fast.try_receive().value());
  }
  EXPECT_EQ(fast_got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  auto first = slow.try_receive();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), (BroadcastError{Kind::lagged, 6}));
  EXPECT_EQ(drain<int>(slow), (std::vector<int>{7, 8, 9, 10}));

  // Lagging once does not stick: the receiver is now level with the channel.
  tx.send(11);
  EXPECT_EQ(slow.receive().value(), 11);
}

TEST(Broadcast, LagIsCountedAgainstTheBacklogAtReadTime) {
  Broadcast<int> tx(2);
  auto rx = tx.subscribe();
  tx.send(1);
  tx.send(2);
  EXPECT_EQ(rx.receive().value(), 1);
  tx.send(3);
  tx.send(4);
  tx.send(5);  // 2 and 3 are gone for rx
  EXPECT_EQ(rx.receive().error(), (BroadcastError{Kind::lagged, 2}));
  EXPECT_EQ(drain<int>(rx), (std::vector<int>{4, 5}));
}

TEST(Broadcast, MessagesAreReleasedOnceEveryReceiverReadOrLeft) {
  Broadcast<std::shared_ptr<int>> tx(16);
  auto a = tx.subscribe();
  auto b = std::make_unique<Broadcast<std::shared_ptr<int>>::Receiver>(tx.subscribe());
  auto value = std::make_shared<int>(7);
  tx.send(value);
  EXPECT_EQ(value.use_count(), 2);
  { auto got = a.receive(); }
  EXPECT_EQ(value.use_count(), 2);  // b has not read it yet
  b.reset();
  EXPECT_EQ(value.use_count(), 1);
}

TEST(Broadcast, ClosingDrainsTheBacklogThenReportsClosed) {
  auto tx = std::make_unique<Broadcast<int>>(4);
  auto rx = tx->subscribe();
  auto copy = std::make_unique<Broadcast<int>>(*tx);
  tx->send(1);
  tx.reset();
  EXPECT_EQ(copy->send(2), 1u);  // one sender is still there
  copy.reset();
  EXPECT_EQ(rx.receive().value(), 1);
  EXPECT_EQ(rx.receive().value(), 2);
  EXPECT_TRUE(rx.receive().error().closed());
  EXPECT_TRUE(rx.try_receive().error().closed());
}

TEST(Broadcast, ExplicitCloseWakesABlockedReceiverAndDropsLaterSends) {
  Broadcast<int> tx(4);
  auto rx = tx.subscribe();
  std::thread waiter([&] { EXPECT_TRUE(rx.receive().error().closed()); });
  tx.close();
  waiter.join();
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(tx.send(1), 0u);
}

TEST(Broadcast, ReceiveForGivesUpWhenNothingArrives) {
  Broadcast<int> tx(4);
  auto rx = tx.subscribe();
  EXPECT_EQ(rx.receive_for(5ms).error().kind, Kind::timed_out);
  std::thread sender([&] { tx.send(3); });
  EXPECT_EQ(rx.receive_for(10s).value(), 3);
  sender.join();
}

TEST(Broadcast, OnReadyRunsOnceWhenAReceiveWouldNotBlock) {
  Broadcast<int> tx(4);
  auto rx = tx.subscribe();
  int calls = 0;
  rx.on_ready([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  tx.send(1);
  tx.send(2);
  EXPECT_EQ(calls, 1);
  rx.on_ready([&] { ++calls; });  // something is waiting: runs at once
  EXPECT_EQ(calls, 2);
  drain<int>(rx);

  // The callback may receive from inside (the channel's lock is not held), and is told of the
  // close.
  std::vector<int> got;
  std::function<void()> pump = [&] {
    for (auto r = rx.try_receive(); r; r = rx.try_receive()) got.push_back(*r);
    rx.on_ready(pump);
  };
  rx.on_ready(pump);
  tx.send(5);
  tx.send(6);
  EXPECT_EQ(got, (std::vector<int>{5, 6}));

  auto other = tx.subscribe();
  bool closed_seen = false;
  other.on_ready([&] { closed_seen = other.try_receive().error().closed(); });
  rx.on_ready([] {});  // stop pumping
  tx.close();
  EXPECT_TRUE(closed_seen);
}

TEST(Broadcast, ConcurrentSendersAndReceiversAccountForEveryMessage) {
  constexpr int senders = 4, per_sender = 5000, receivers = 3;
  Broadcast<std::pair<int, int>> tx(64);
  std::vector<Broadcast<std::pair<int, int>>::Receiver> rxs;
  for (int r = 0; r < receivers; ++r) rxs.push_back(tx.subscribe());

  std::vector<std::uint64_t> seen(receivers), missed(receivers);
  std::vector<int> order_faults(receivers);
  std::vector<std::thread> threads;
  for (int r = 0; r < receivers; ++r)
    threads.emplace_back([&, r] {
      std::vector<int> last(senders, -1);
      for (;;) {
        auto m = rxs[r].receive();
        if (!m) {
          if (m.error().closed()) return;
          missed[r] += m.error().missed;
          continue;
        }
        auto [who, n] = *m;
        if (n <= last[who]) ++order_faults[r];
        last[who] = n;
        ++seen[r];
      }
    });
  {
    std::vector<std::thread> producers;
    for (int s = 0; s < senders; ++s)
      producers.emplace_back([tx, s]() mutable {
        for (int n = 0; n < per_sender; ++n) tx.send({s, n});
      });
    for (auto& p : producers) p.join();
  }
  tx.close();
  for (auto& t : threads) t.join();
  for (int r = 0; r < receivers; ++r) {
    EXPECT_EQ(seen[r] + missed[r], std::uint64_t{senders * per_sender}) << "receiver " << r;
    EXPECT_EQ(order_faults[r], 0) << "receiver " << r;
  }
}

// --- Watch -------------------------------------------------------------------------------------

TEST(Watch, ReceiverSeesTheLatestValueAndWaitsForChanges) {
  Watch<std::string> tx("a");
  auto rx = tx.subscribe();
  EXPECT_FALSE(rx.has_changed());
  EXPECT_EQ(rx.peek(), "a");
  EXPECT_EQ(rx.changed_for(1ms), WatchWait::timed_out);

  tx.send("b");
  tx.send("c");  // b is never seen
  EXPECT_TRUE(rx.has_changed());
  EXPECT_EQ(rx.changed(), WatchWait::changed);
  EXPECT_FALSE(rx.has_changed());
  EXPECT_EQ(rx.get(), "c");
  EXPECT_EQ(tx.get(), "c");
}

TEST(Watch, LastSenderGoneClosesButTheValueStaysReadable) {
  auto tx = std::make_unique<Watch<int>>(1);
  auto rx = tx->subscribe();
  std::thread waiter([&] { EXPECT_EQ(rx.changed(), WatchWait::closed); });
  tx.reset();
  waiter.join();
  EXPECT_EQ(rx.get(), 1);

  // A change sent before the close is still reported first.
  Watch<int> tx2(0);
  auto rx2 = tx2.subscribe();
  tx2.send(5);
  tx2.close();
  tx2.send(6);  // ignored after the close
  EXPECT_EQ(rx2.changed(), WatchWait::changed);
  EXPECT_EQ(rx2.get(), 5);
  EXPECT_EQ(rx2.changed(), WatchWait::closed);
}

TEST(Watch, OnChangeRunsOnceAndAConcurrentReaderSeesValuesInOrder) {
  Watch<int> tx(0);
  auto rx = tx.subscribe();
  int calls = 0;
  rx.on_change([&] { ++calls; });
  tx.send(1);
  tx.send(2);
  EXPECT_EQ(calls, 1);

  rx.get();
  constexpr int last = 20000;
  std::thread reader([&] {
    int previous = rx.get();
    while (rx.changed() == WatchWait::changed) {
      int now = rx.get();
      EXPECT_GT(now, previous);
      previous = now;
    }
    EXPECT_EQ(previous, last);
  });
  for (int i = 3; i <= last; ++i) tx.send(i);
  tx.close();
  reader.join();
}

// --- Oneshot -----------------------------------------------------------------------------------

TEST(Oneshot, DeliversOnceAcrossThreads) {
  auto [tx, rx] = Oneshot<std::string>::channel();
  EXPECT_EQ(rx.try_receive().error(), OneshotError::empty);
  EXPECT_EQ(rx.receive_for(1ms).error(), OneshotError::timed_out);
  std::thread sender([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("answer")); });
  EXPECT_EQ(rx.receive_for(10s).value(), "answer");
  sender.join();
  EXPECT_EQ(rx.receive().error(), OneshotError::closed);  // taken already
}

TEST(Oneshot, DroppedSenderIsSeenAsClosed) {
  auto [tx, rx] = Oneshot<int>::channel();
  bool ready = false;
  rx.on_ready([&] { ready = true; });
  std::thread waiter([&rx] { EXPECT_EQ(rx.receive().error(), OneshotError::closed); });
  { auto gone = std::move(tx); }
  waiter.join();
  EXPECT_TRUE(ready);
  EXPECT_EQ(rx.try_receive().error(), OneshotError::closed);
}

TEST(Oneshot, SendFailsWhenTheReceiverIsGoneOrTheSenderWasUsed) {
  {
    auto [tx, rx] = Oneshot<int>::channel();
    EXPECT_FALSE(tx.is_closed());
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_FALSE(tx.send(1));
  }
  {
    auto [tx, rx] = Oneshot<int>::channel();
    EXPECT_TRUE(tx.send(1));
    EXPECT_FALSE(tx.send(2));
    EXPECT_EQ(rx.receive().value(), 1);
  }
}

// --- PoisonMutex -------------------------------------------------------------------------------

namespace {
constexpr const char* kTarget = "corvanto_pos_core::test_locks";
}

TEST(PoisonMutex, FailedHolderIsRecoveredOnceWithTheGivenLogLine) {
  LogCapture capture;
  PoisonMutex<std::vector<int>> lock(
      {"engine lock", kTarget, "engine lock was poisoned — recovering"}, std::vector<int>{1});
  EXPECT_THROW(lock.with([](std::vector<int>& v) {
    v.push_back(2);
    throw std::runtime_error("mid-way");
  }),
               std::runtime_error);
  EXPECT_TRUE(lock.is_poisoned());
  {
    auto guard = lock.lock();
    EXPECT_TRUE(guard.recovered());
    EXPECT_EQ(*guard, (std::vector<int>{1, 2}));  // left as the failed holder left it
    guard->pop_back();                            // the taker rolls back
  }
  EXPECT_FALSE(lock.lock().recovered());
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_EQ(lines[0].logger, kTarget);
  EXPECT_EQ(lines[0].message, "engine lock was poisoned — recovering");
}

TEST(PoisonMutex, HolderCanMarkItsOwnFailureAndTheNameMakesTheDefaultLine) {
  LogCapture capture;
  PoisonMutex<int> lock({"focus lock", kTarget}, 0);
  {
    auto guard = lock.lock();
    *guard = 5;
    guard.poison();
  }
  EXPECT_TRUE(lock.lock().recovered());
  EXPECT_EQ(capture.messages(kTarget),
            std::vector<std::string>{"focus lock was poisoned by an earlier failure — recovering"});
}

TEST(PoisonMutex, LockTakenDuringAnUnrelatedUnwindIsNotPoisoned) {
  PoisonMutex<int> lock({"showing lock", kTarget}, 0);
  struct TouchOnUnwind {
    PoisonMutex<int>& lock;
    ~TouchOnUnwind() {
      lock.with([](int& v) { ++v; });
    }
  };
  try {
    TouchOnUnwind touch{lock};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.is_poisoned());
  EXPECT_EQ(lock.with([](int& v) { return v; }), 1);
}

TEST(PoisonMutex, ExcludesConcurrentHolders) {
  PoisonMutex<long> lock({"counter lock", kTarget}, 0L);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) lock.with([](long& v) { ++v; });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(lock.with([](long& v) { return v; }), 80000L);
}
