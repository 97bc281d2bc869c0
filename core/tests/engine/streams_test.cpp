/*
 * Exercises the engine's in-memory signalling: display focus and scroll, display reports, shelf
 * label locates, device signals, plain events and the table of open connections. Most tests drive
 * one LiveChannels object on a clock moved by hand, so expiry and throttling are checked to the
 * millisecond without sleeping. A receiver sees just what is sent after it subscribed, so the
 * order of subscribing and sending matters throughout. A locate travels from request_locate to a
 * subscribed screen, and answer_locate carries the reply back to the ticket with the same request
 * id. The Connections tests need no clock, since instants are passed in as text.
 */
#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "engine/devices/devices.hpp"
#include "engine/streams.hpp"
#include "util/log.hpp"

namespace corvanto::engine {

// Lets the tests make a small lock's holder fail.
struct LiveSignalsTestAccess {
  // The guard lives only until the end of this statement, so the lock is free again but marked as
  // failed when the next user takes it.
  static void poison_focus(LiveSignals& s) { s.focus_.lock().poison(); }
  static void poison_locate_waiters(LiveSignals& s) { s.locate_waiters_.lock().poison(); }
};

}  // namespace corvanto::engine

using namespace corvanto;
using namespace corvanto::engine;
using namespace std::chrono_literals;

namespace {

// A monotonic clock the test moves by hand; shared by copies, safe across threads.
struct ManualClock {
  std::shared_ptr<std::atomic<std::int64_t>> elapsed_ms =
      std::make_shared<std::atomic<std::int64_t>>(0);

  // Starting one hour past the epoch leaves room to subtract a window such as 15 s without
  // reaching a time before the epoch.
  std::chrono::steady_clock::time_point operator()() const {
    return std::chrono::steady_clock::time_point(1h) +
           std::chrono::milliseconds(elapsed_ms->load());
  }
  // Coarser units convert without loss, so advance(61s) adds 61000 to the counter.
  void advance(std::chrono::milliseconds by) const { *elapsed_ms += by.count(); }
};

// The payload type is the test's own choice, as LiveChannels is a template; seq is there to tell
// events apart and check their order.
struct TestEvent {
  std::int64_t seq;
};

struct Fixture : ::testing::Test {
  // Has to stand before live, because members are built in declaration order and live is built
  // from this clock. Advancing this object also moves any copy of it, as the counter is shared.
  ManualClock clock;
  LiveChannels<TestEvent> live{clock};
};

using StreamsTest = Fixture;

// Takes the list by value and sorts that copy, so comparisons don't depend on the order in which
// showing_list returns displays. Device ids are distinct within a list, which makes the result
// unambiguous.
std::vector<DisplayShowing> sorted(std::vector<DisplayShowing> list) {
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a.device_id < b.device_id; });
  return list;
}

}  // namespace

TEST_F(StreamsTest, VersionsDefaultAndReplace) {
  EXPECT_EQ(live.app_version(), "0.1.0");
  EXPECT_EQ(live.declared_min_client_version(), std::nullopt);
  live.set_app_version("1.4.0");
  // The last value set wins; nothing compares the two versions.
  live.set_app_version("1.4.1");
  live.declare_min_client_version("0.6.1");
  EXPECT_EQ(live.app_version(), "1.4.1");
  EXPECT_EQ(live.declared_min_client_version(), "0.6.1");
}

TEST_F(StreamsTest, FocusIsRecordedEvenWithoutListenersAndClearedByAFocusWithoutOrder) {
  EXPECT_EQ(live.focus_of("till-1"), std::nullopt);
  live.publish_focus({"till-1", "order-a"});  // nobody listens: dropped, still recorded
  EXPECT_EQ(live.focus_of("till-1"), "order-a");

  // Subscribed after the first publish, so the first message to read is the clearing focus and not
  // order-a.
  auto rx = live.subscribe_focus();
  live.publish_focus({"till-1", std::nullopt});
  EXPECT_EQ(live.focus_of("till-1"), std::nullopt);
  EXPECT_EQ(rx.try_receive().value(), (DisplayFocus{"till-1", std::nullopt}));
  // An unknown device and a cleared one read the same: no focus.
  EXPECT_EQ(live.focus_of("till-2"), std::nullopt);
}

TEST_F(StreamsTest, ScrollIsOnlyPassedOn) {
  // Sent before anyone subscribes, so it is lost: the receiver below reads 42.25 first and then
  // finds nothing, which shows that no last scroll position is replayed.
  live.publish_scroll({"till-1", 10.5});
  auto rx = live.subscribe_scroll();
  live.publish_scroll({"till-1", 42.25});
  EXPECT_EQ(rx.try_receive().value(), (DisplayScroll{"till-1", 42.25}));
  EXPECT_EQ(rx.try_receive().error().kind, util::BroadcastError::Kind::empty);
}

TEST_F(StreamsTest, ShowingListKeepsFreshReportsWithAnOrder) {
  live.report_showing("cd-1", "order-a", Viewport{1920, 1080});
  // A report without an order is left out of the list even though it has a viewport, while cd-3
  // below is listed with an order and no viewport.
  live.report_showing("cd-2", std::nullopt, Viewport{800, 600});
  live.report_showing("cd-3", "order-b", std::nullopt);
  const std::vector<DisplayShowing> both = {{"cd-1", "order-a", 1920.0, 1080.0},
                                            {"cd-3", "order-b", std::nullopt, std::nullopt}};
  EXPECT_EQ(sorted(live.showing_list()), both);

  // The age limit is exclusive: at 14,900 ms both reports are still listed, and at exactly 15,000
  // ms both are gone.
  clock.advance(14900ms);
  EXPECT_EQ(sorted(live.showing_list()), both);
  clock.advance(100ms);  // 15 s
  EXPECT_TRUE(live.showing_list().empty());

  // Stale reports are only skipped: a new report brings the display back, replacing the old one.
  live.report_showing("cd-1", "order-c", std::nullopt);
  EXPECT_EQ(live.showing_list(),
            (std::vector<DisplayShowing>{{"cd-1", "order-c", std::nullopt, std::nullopt}}));
}

TEST_F(StreamsTest, LocateIsAnsweredOnceThroughItsTicket) {
  // The screen must subscribe before the request, because a locate with no listening screen is
  // refused.
  auto screen = live.subscribe_locate();
  auto ticket = live.request_locate("scanner-1", "conn-1", "4006381333931");
  ASSERT_TRUE(ticket) << ticket.error();
  // The pattern is that of a version 7 UUID: the third group starts with 7 and the fourth with 8,
  // 9, a or b.
  EXPECT_TRUE(std::regex_match(
      ticket->request_id,
      std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
  EXPECT_EQ(screen.try_receive().value(),
            (ShelfLabelLocateRequest{ticket->request_id, "scanner-1", "conn-1", "4006381333931"}));

  // Empty means that an answer may still come; a ticket whose request was forgotten reports closed
  // instead.
  EXPECT_EQ(ticket->answer.try_receive().error(), util::OneshotError::empty);
  ShelfLabelLocateAnswer answer{false, "label offline"};
  EXPECT_TRUE(live.answer_locate(ticket->request_id, answer));
  // The first answer uses up the pending request, so a second one is refused even though the
  // ticket has not been read yet.
  EXPECT_FALSE(live.answer_locate(ticket->request_id, answer));
  EXPECT_EQ(ticket->answer.try_receive().value(), answer);
}

TEST_F(StreamsTest, LocateOfTheSameLabelIsThrottledPerConnection) {
  auto screen = live.subscribe_locate();
  // The device id is the same in all these requests, so it is the connection and the label code
  // that decide whether a request is a repeat.
  ASSERT_TRUE(live.request_locate("scanner-1", "conn-1", "123"));
  clock.advance(4999ms);
  EXPECT_EQ(live.request_locate("scanner-1", "conn-1", "123").error(), kLocateTooSoon);
  EXPECT_TRUE(live.request_locate("scanner-1", "conn-2", "123"));  // another connection
  EXPECT_TRUE(live.request_locate("scanner-1", "conn-1", "124"));  // another label
  clock.advance(1ms);                                              // 5 s after the first
  EXPECT_TRUE(live.request_locate("scanner-1", "conn-1", "123"));
  // A refused repeat does not count as asked: 5 s after the accepted one it goes through.
  clock.advance(3s);
  // Counted from the start, requests are accepted at 0 s and 5 s, refused here at 8 s and accepted
  // at 10 s. If the refusal restarted the window, the one at 10 s would come just 2 s later and
  // fail.
  EXPECT_FALSE(live.request_locate("scanner-1", "conn-1", "123"));
  clock.advance(2s);
  EXPECT_TRUE(live.request_locate("scanner-1", "conn-1", "123"));
  // Long-forgotten entries are pruned without disturbing the rule.
  clock.advance(61s);
  EXPECT_TRUE(live.request_locate("scanner-1", "conn-1", "123"));
  // The request just accepted must be remembered again at once, even though the old entry for this
  // label had long expired.
  EXPECT_FALSE(live.request_locate("scanner-1", "conn-1", "123"));
}

TEST_F(StreamsTest, LocateWithoutAListeningScreenIsRefusedAndStillCounts) {
  EXPECT_EQ(live.request_locate("scanner-1", "conn-1", "123").error(), kLocateNotRunning);
  // The refused request still marks the label: a repeat within 5 s is too soon, screen or not.
  auto screen = live.subscribe_locate();
  clock.advance(4s);
  // The screen is listening by now, so the error shows that the throttle still holds from the
  // first refusal, 4 s earlier.
  EXPECT_EQ(live.request_locate("scanner-1", "conn-1", "123").error(), kLocateTooSoon);
  // A refused request is not broadcast, so the screen has nothing to show.
  EXPECT_EQ(screen.try_receive().error().kind, util::BroadcastError::Kind::empty);
  clock.advance(1s);
  auto ticket = live.request_locate("scanner-1", "conn-1", "123");
  ASSERT_TRUE(ticket) << ticket.error();
  EXPECT_EQ(screen.try_receive().value().request_id, ticket->request_id);
}

TEST_F(StreamsTest, ForgottenOrAbandonedLocatesCannotBeAnswered) {
  auto screen = live.subscribe_locate();
  auto forgotten = live.request_locate("scanner-1", "conn-1", "1").value();
  // Forgetting drops the answering side, so the waiter sees closed rather than waiting on. An id
  // that is not pending is simply ignored.
  live.forget_locate(forgotten.request_id);
  live.forget_locate("not-pending");
  EXPECT_EQ(forgotten.answer.try_receive().error(), util::OneshotError::closed);
  EXPECT_FALSE(live.answer_locate(forgotten.request_id, {true, std::nullopt}));

  auto abandoned = live.request_locate("scanner-1", "conn-1", "2").value();
  auto id = abandoned.request_id;
  { auto gone = std::move(abandoned.answer); }  // the waiter gave up
  // The receiver was destroyed at the end of the inner scope, so there is nobody to deliver to and
  // the answer counts as not given. Asking twice shows that the failed attempt leaves nothing
  // answerable behind.
  EXPECT_FALSE(live.answer_locate(id, {true, std::nullopt}));
  EXPECT_FALSE(live.answer_locate(id, {true, std::nullopt}));
}

TEST_F(StreamsTest, StandingLabelsAreStoredWhole) {
  EXPECT_EQ(live.labels_standing(), std::nullopt);
  ShelfLabelStanding standing{"2026-03-14T12:00:00.000Z",
                              {{"c1", "A1", "current", std::nullopt},
                               {"c1", "B2", "offline", "2026-03-14T11:58:00.000Z"}}};
  live.set_labels_standing(standing);
  EXPECT_EQ(live.labels_standing(), standing);
  // An empty label list is still a standing and replaces the earlier one whole; only before the
  // first set is there no value.
  live.set_labels_standing(ShelfLabelStanding{"2026-03-14T12:01:00.000Z", {}});
  EXPECT_EQ(live.labels_standing()->labels.size(), 0u);
}

TEST(ShelfLabelRecords, ReadAndWriteTheirJsonForms) {
  // Unknown keys are dropped, a null `since` is written without the key, the array form reads.
  auto standing = records::read_text<ShelfLabelStanding>(
      R"({"at":"t","labels":[{"connectionId":"c","code":"A","state":"offline","since":"s","battery":80},)"
      R"({"connectionId":"c","code":"B","state":"due","since":null},["c","C","current"]],"extra":1})");
  ASSERT_TRUE(standing) << standing.error().text();
  // The label given as an array of three has no fourth element, so its since reads as absent. It
  // is written back as an object like the others.
  EXPECT_EQ(records::to_text(*standing),
            R"({"at":"t","labels":[{"connectionId":"c","code":"A","state":"offline","since":"s"},)"
            R"({"connectionId":"c","code":"B","state":"due"},{"connectionId":"c","code":"C","state":"current"}]})");

  // Each text is paired with the exact error, position included. The missing field is reported at
  // column 13, the closing brace, where it is first certain that no `at` will follow; the
  // duplicate at column 14, the closing quote of the second key.
  struct Case {
    const char* text;
    const char* error;
  } refused[] = {
      {R"({"labels":[]})", "missing field `at` at line 1 column 13"},
      {R"({"at":"t","at":"u","labels":[]})", "duplicate field `at` at line 1 column 14"},
      {R"(["t",[],1])", "trailing characters at line 1 column 9"},
      {"7", "invalid type: integer `7`, expected struct ShelfLabelStanding at line 1 column 1"},
  };
  for (const auto& c : refused) {
    auto read = records::read_text<ShelfLabelStanding>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text(), c.error) << c.text;
  }

  EXPECT_EQ(records::to_text(ShelfLabelLocateAnswer{false, std::nullopt}), R"({"ok":false})");
  EXPECT_EQ(records::to_text(ShelfLabelLocateRequest{"r", "d", "c", "A1"}),
            R"({"requestId":"r","deviceId":"d","connectionId":"c","code":"A1"})");
  // A null message reads the same as no message, matching the written form above, which leaves the
  // key out.
  auto answer = records::read_text<ShelfLabelLocateAnswer>(R"({"ok":true,"message":null})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (ShelfLabelLocateAnswer{true, std::nullopt}));
}

TEST_F(StreamsTest, DeviceSignalsReachTheirListeners) {
  live.request_update({"kds-1", "2.0.0"});  // nobody listens: dropped without error
  live.stop_streams();
  auto updates = live.subscribe_updates();
  auto stops = live.subscribe_stops();
  auto revoked = live.subscribe_revoked();
  auto joins = live.subscribe_join_requests();
  live.request_update({"kds-1", "2.0.1"});
  live.stop_streams();
  live.announce_revoked("kds-9");
  live.announce_join_requests_changed();
  // The receiver holds 2.0.1 alone: the request for 2.0.0 and the first stop went out before
  // anyone subscribed.
  EXPECT_EQ(updates.try_receive().value(), (UpdateRequest{"kds-1", "2.0.1"}));
  EXPECT_TRUE(stops.try_receive());
  EXPECT_EQ(revoked.try_receive().value(), "kds-9");
  EXPECT_TRUE(joins.try_receive());
  EXPECT_FALSE(updates.try_receive());
}

TEST_F(StreamsTest, EventsReachEverySubscriberInOrder) {
  // The return value is the number of receivers reached, so 0 without subscribers is a normal
  // result and not an error.
  EXPECT_EQ(live.send_event({1}), 0u);
  auto a = live.subscribe();
  auto b = live.subscribe();
  EXPECT_EQ(live.send_event({2}), 2u);
  EXPECT_EQ(live.send_event({3}), 2u);
  // Each receiver has its own position, so what a reads is still there for b.
  for (auto* rx : {&a, &b}) {
    EXPECT_EQ(rx->try_receive()->seq, 2);
    EXPECT_EQ(rx->try_receive()->seq, 3);
  }
}

TEST_F(StreamsTest, EachBroadcastKeepsItsBacklog) {
  // A receiver that reads nothing while backlog + 3 messages are sent has missed exactly 3.
  auto missed_after = [](auto rx, auto send, std::size_t count) {
    // The receiver comes in as an argument and so exists before the first send. With a backlog of
    // 4 and 7 sends, the oldest 3 are overwritten and the first read reports 3 missed. A read that
    // succeeds gives 0, so a larger backlog than expected fails the check too.
    for (std::size_t i = 0; i < count; ++i) send();
    auto r = rx.try_receive();
    return r ? 0 : r.error().missed;
  };
  EXPECT_EQ(missed_after(
                live.subscribe(), [&] { live.send_event({0}); }, 1024 + 3),
            3u);
  EXPECT_EQ(missed_after(
                live.subscribe_focus(),
                [&] {
                  live.publish_focus({"t", "o"});
                },
                64 + 3),
            3u);
  EXPECT_EQ(missed_after(
                live.subscribe_scroll(),
                [&] {
                  live.publish_scroll({"t", 1});
                },
                64 + 3),
            3u);
  EXPECT_EQ(missed_after(
                live.subscribe_updates(),
                [&] {
                  live.request_update({"d", "v"});
                },
                16 + 3),
            3u);
  EXPECT_EQ(missed_after(
                live.subscribe_stops(), [&] { live.stop_streams(); }, 4 + 3),
            3u);
  EXPECT_EQ(missed_after(
                live.subscribe_revoked(), [&] { live.announce_revoked("d"); }, 16 + 3),
            3u);
  EXPECT_EQ(
      missed_after(
          live.subscribe_join_requests(), [&] { live.announce_join_requests_changed(); }, 16 + 3),
      3u);
  // Each locate needs a new code: the clock stands still, so a repeated one would be refused as
  // too soon and never broadcast. The codes run from 0 to 18, 19 requests for a backlog of 16.
  int n = 0;
  EXPECT_EQ(missed_after(
                live.subscribe_locate(),
                [&] { (void)live.request_locate("d", "c", std::to_string(n++)); }, 16 + 3),
            3u);
}

TEST_F(StreamsTest, AFailedHolderOfASmallLockIsLoggedAndRecovered) {
  // Has to exist before the locks are used again, as recovery is seen in the log as well as in the
  // results.
  util::LogCapture capture;
  live.publish_focus({"till-1", "order-a"});
  LiveSignalsTestAccess::poison_focus(live);
  LiveSignalsTestAccess::poison_locate_waiters(live);

  // The first use after the failure still goes through, and its value is the one kept.
  live.publish_focus({"till-1", "order-b"});
  EXPECT_EQ(live.focus_of("till-1"), "order-b");
  auto screen = live.subscribe_locate();
  auto ticket = live.request_locate("scanner-1", "conn-1", "1");
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(live.answer_locate(ticket->request_id, {true, std::nullopt}));

  auto lines = capture.lines();
  // The focus lock is taken again by focus_of after publish_focus recovered it, yet it logs one
  // line. Recovery therefore clears the mark instead of reporting it on each use.
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, spdlog::level::err);
    EXPECT_EQ(line.logger, "corvanto_pos_core::engine::streams");
  }
  EXPECT_EQ(lines[0].message, "focus lock was poisoned by an earlier failure — recovering");
  EXPECT_EQ(lines[1].message, "locate lock was poisoned by an earlier failure — recovering");
}

TEST_F(StreamsTest, ConcurrentDisplayAndLabelTrafficIsSafe) {
  // Subscribed before any thread starts; otherwise early requests would be refused for want of a
  // screen and the total would fall short of 1200.
  auto screen = live.subscribe_locate();
  // Never read, so it falls far behind 1200 focus messages with a backlog of 64. Publishers must
  // not wait for such a slow receiver.
  auto focus_rx = live.subscribe_focus();
  std::atomic<bool> done{false};
  // The screen answers every locate request it sees.
  std::thread answerer([&] {
    while (!done) {
      // The short timeout lets the loop look at done again when no request arrives; an unbounded
      // wait could keep the final join from returning.
      auto r = screen.receive_for(1ms);
      if (r) live.answer_locate(r->request_id, {true, std::nullopt});
    }
  });
  std::vector<std::thread> workers;
  std::atomic<int> answered{0};
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      auto device = "dev-" + std::to_string(w);
      for (int i = 0; i < 300; ++i) {
        live.publish_focus({device, std::to_string(i)});
        (void)live.focus_of(device);
        live.report_showing(device, std::to_string(i), Viewport{1, 2});
        (void)live.showing_list();
        live.publish_scroll({device, double(i)});
        // Codes are new for each device's own connection, so the throttle refuses none. Each
        // worker waits for its answer before asking again, so at most four requests are open, well
        // within the locate backlog of 16.
        auto ticket = live.request_locate(device, device, std::to_string(i));
        if (ticket && ticket->answer.receive_for(10s)) ++answered;
      }
    });
  // The workers must finish before done is set, because they rely on the answerer for their last
  // tickets.
  for (auto& t : workers) t.join();
  done = true;
  answerer.join();
  EXPECT_EQ(answered.load(), 4 * 300);
  // The clock has not moved, so no report is stale, and repeated reports replace each other: one
  // entry for each of the four devices.
  EXPECT_EQ(live.showing_list().size(), 4u);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(live.focus_of("dev-" + std::to_string(w)), "299");
}

namespace connections_test {

using corvanto::engine::Connections;
using corvanto::engine::PeerAddress;

TEST(Connections, ACloseWithoutItsOwnEntryRemovesNothing) {
  corvanto::util::LogCapture logs;
  Connections connections;
  connections.opened("till", PeerAddress{"10.0.0.5", 4000}, std::string(" 1.2.0 "));
  // A second stream of the same device joins its entry rather than adding one; the list then shows
  // the address opened last.
  connections.opened("till", PeerAddress{"10.0.0.6", 4001}, std::nullopt);
  connections.set_presence("till", std::string(" s-1 "), "2026-03-14T12:00:00.000Z");
  // A close must match both the device and its address: first the address is unknown for till,
  // then the device itself is unknown.
  EXPECT_FALSE(connections.closed("till", PeerAddress{"10.0.0.7", 4002}));
  EXPECT_FALSE(connections.closed("kds", PeerAddress{"10.0.0.5", 4000}));
  auto listed = connections.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].address, "10.0.0.6");
  EXPECT_EQ(listed[0].staff_id, "s-1");
  // Two messages in all, as many as there were closes that matched nothing.
  EXPECT_EQ(logs.messages().size(), 2u);
  // Closing the older stream keeps the device and its presence; the last one takes both.
  EXPECT_TRUE(connections.closed("till", PeerAddress{"10.0.0.5", 4000}));
  EXPECT_EQ(connections.list().at(0).signed_in_at, "2026-03-14T12:00:00.000Z");
  EXPECT_TRUE(connections.closed("till", PeerAddress{"10.0.0.6", 4001}));
  EXPECT_TRUE(connections.list().empty());
  // The reopened device starts without a staff id, so presence does not outlive its last stream.
  connections.opened("till", PeerAddress{"10.0.0.5", 4000}, std::nullopt);
  EXPECT_EQ(connections.list().at(0).staff_id, std::nullopt);
}

TEST(Connections, PresenceKeepsItsFirstInstantAndTheListIsInByteOrder) {
  Connections connections;
  connections.opened("b", PeerAddress{"::1", 1}, std::string("   "));
  connections.opened("B", PeerAddress{"::1", 2}, std::nullopt);
  // Staff ids are cut to 64 characters, so 70 and 64 times x give the same id. The second call
  // therefore counts as the same person and keeps the 12:00 instant.
  connections.set_presence("b", std::string(70, 'x'), "2026-03-14T12:00:00.000Z");
  connections.set_presence("b", std::string(64, 'x'), "2026-03-14T13:00:00.000Z");
  const auto listed = connections.list();
  ASSERT_EQ(listed.size(), 2u);
  // Byte order puts B (0x42) before b (0x62). The blank version of b was trimmed to an empty
  // string, not to a missing one.
  EXPECT_EQ(listed[0].device_id, "B");
  EXPECT_EQ(listed[1].app_version, "");
  EXPECT_EQ(listed[1].staff_id, std::string(64, 'x'));
  EXPECT_EQ(listed[1].signed_in_at, "2026-03-14T12:00:00.000Z");
  // A staff id of spaces alone signs the person out.
  connections.set_presence("b", std::string("  "), "2026-03-14T14:00:00.000Z");
  EXPECT_EQ(connections.list()[1].staff_id, std::nullopt);
}

}  // namespace connections_test
