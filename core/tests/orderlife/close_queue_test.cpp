// The daily-close push queue through the engine's own methods: revisions, stale attempts, the
// outcomes, the list and the revision limit.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "records/codec.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"

namespace close_queue_test {

using corvanto::engine::CloseQueueRow;
using corvanto::records::RejectionCode;

// Each test gets its own fixture, and with it a venue and a newly started engine. The helpers go
// through the engine's feeds and turn an unexpected refusal into a test failure, so the tests can
// compare plain values.
struct CloseQueue : ::testing::Test {
  CloseQueue() { venue.start_engine(); }

  corvanto::engine::Engine& engine() { return venue.engine(); }
  // A failed ASSERT returns only from this helper; the calling test runs on with the failure
  // recorded.
  void put(const std::string& date, const std::string& payload) {
    auto put = engine().feeds().close_queue_put(date, payload);
    ASSERT_TRUE(put) << put.error().display();
  }
  // False means the attempt changed nothing. A refusal also returns false but records a failure as
  // well, so an EXPECT_FALSE cannot pass on an error unnoticed.
  bool attempt(const std::string& date, std::int64_t revision, const std::string& outcome,
               std::optional<std::string> detail = std::nullopt) {
    auto settled = engine().feeds().close_queue_record_attempt(date, revision, outcome, detail);
    if (!settled) ADD_FAILURE() << settled.error().display();
    return settled.value_or(false);
  }
  // Lists the queue afresh on each call, so a check sees it as it stands after the last step. A
  // date that is not listed fails the test and yields a default row.
  CloseQueueRow row(const std::string& date) {
    auto listed = engine().feeds().close_queue_list();
    if (!listed) ADD_FAILURE() << listed.error().display();
    for (auto& row : listed.value_or(std::vector<CloseQueueRow>{}))
      if (row.business_date == date) return row;
    ADD_FAILURE() << "no entry for " << date;
    return {};
  }

  corvanto::support::Venue venue;
};

TEST_F(CloseQueue, PuttingAgainRaisesTheRevisionAndOnlyTheCurrentOneSettles) {
  put("2026-03-13", "{\"v\":1}");
  put("2026-03-13", "{\"v\":2}");
  put("2026-03-13", "{\"v\":3}");
  EXPECT_EQ(row("2026-03-13").revision, 3);
  EXPECT_EQ(row("2026-03-13").payload, "{\"v\":3}");

  // Pushes of older documents change nothing, not even the count.
  EXPECT_FALSE(attempt("2026-03-13", 1, "pushed", "old"));
  EXPECT_FALSE(attempt("2026-03-13", 2, "retry", "old"));
  // The three optional fields at the end are the last error, the warnings and the push time, in
  // that order.
  EXPECT_EQ(row("2026-03-13"), (CloseQueueRow{"2026-03-13", 3, "{\"v\":3}", "pending", 0,
                                              std::nullopt, std::nullopt, std::nullopt}));

  // The clock is set with an offset on purpose: 06:30 at +01:00 has to be stored as 05:30 UTC,
  // with the milliseconds kept.
  venue.clock.set("2026-03-14T06:30:00.250+01:00");
  // The detail of a push is kept as warnings, while that of a retry or a rejection becomes the
  // last error.
  EXPECT_TRUE(attempt("2026-03-13", 3, "pushed", "two lines rounded"));
  EXPECT_EQ(row("2026-03-13"),
            (CloseQueueRow{"2026-03-13", 3, "{\"v\":3}", "pushed", 1, std::nullopt,
                           "two lines rounded", "2026-03-14T05:30:00.250Z"}));
  // A settled entry takes no further attempt, also at its own revision.
  EXPECT_FALSE(attempt("2026-03-13", 3, "retry", "late"));
  EXPECT_EQ(row("2026-03-13").attempts, 1);

  // Queued again: pending with the next revision, the push forgotten, the count kept.
  put("2026-03-13", "{\"v\":4}");
  EXPECT_EQ(row("2026-03-13"), (CloseQueueRow{"2026-03-13", 4, "{\"v\":4}", "pending", 1,
                                              std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(CloseQueue, RetryAndRejection) {
  put("2026-03-13", "doc");
  // A retry is counted but leaves the entry pending at revision 1, so the same revision can be
  // attempted again below.
  EXPECT_TRUE(attempt("2026-03-13", 1, "retry", "timeout"));
  EXPECT_EQ(row("2026-03-13").status, "pending");
  EXPECT_EQ(row("2026-03-13").attempts, 1);
  EXPECT_EQ(row("2026-03-13").last_error, "timeout");
  EXPECT_TRUE(attempt("2026-03-13", 1, "retry"));
  // Each attempt replaces the error, so a retry without a detail clears "timeout".
  EXPECT_EQ(row("2026-03-13").last_error, std::nullopt);
  EXPECT_TRUE(attempt("2026-03-13", 1, "rejected", "bad VAT total"));
  // Two retries and the rejection make 3 attempts.
  EXPECT_EQ(row("2026-03-13"), (CloseQueueRow{"2026-03-13", 1, "doc", "rejected", 3,
                                              "bad VAT total", std::nullopt, std::nullopt}));
  // Queued again after a rejection: the old error goes with the old document.
  put("2026-03-13", "doc2");
  EXPECT_EQ(row("2026-03-13").last_error, std::nullopt);
  EXPECT_EQ(row("2026-03-13").status, "pending");
}

TEST_F(CloseQueue, RefusedAttempts) {
  put("2026-03-13", "doc");
  // Outcomes match exactly: a capital letter, a trailing space or an empty string is refused. The
  // loop variable is a std::string so that the expected message can be joined with +.
  for (const std::string outcome : {"Pushed", "failed", "", "pushed "}) {
    auto refused = engine().feeds().close_queue_record_attempt("2026-03-13", 1, outcome, "x");
    auto refusal = corvanto::support::refusal_of(refused);
    EXPECT_EQ(refusal.code, RejectionCode::Invariant) << outcome;
    EXPECT_EQ(refusal.message, "unknown close-queue outcome " + outcome);
  }
  EXPECT_EQ(row("2026-03-13").attempts, 0);

  // A date without an entry is refused as NotFound, unlike a stale revision of a queued date,
  // which only returns false.
  auto unknown = corvanto::support::refusal_of(
      engine().feeds().close_queue_record_attempt("2026-03-12", 1, "pushed", std::nullopt));
  EXPECT_EQ(unknown.code, RejectionCode::NotFound);
  EXPECT_EQ(unknown.message, "no queued close for 2026-03-12");
}

TEST_F(CloseQueue, NewestDateFirstWithNullsWritten) {
  // The dates go in as 12, 14, 13, so neither insertion order nor its reverse would satisfy the
  // checks below.
  put("2026-03-12", "a");
  put("2026-03-14", "c");
  put("2026-03-13", "b");
  auto rows = engine().feeds().close_queue_list().value();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].business_date, "2026-03-14");
  EXPECT_EQ(rows[1].business_date, "2026-03-13");
  EXPECT_EQ(rows[2].business_date, "2026-03-12");
  EXPECT_EQ(corvanto::records::to_json(rows[2]).dump(),
            R"({"attempts":0,"businessDate":"2026-03-12","lastError":null,"payload":"a",)"
            R"("pushedAt":null,"revision":1,"status":"pending","warnings":null})");
}

TEST_F(CloseQueue, TheRevisionStopsAtTheSafeIntegerLimit) {
  put("2026-03-13", "doc");
  // Jumps to 2^53 - 2, so that one more put reaches the limit of 2^53 - 1 and the put after it has
  // to be refused.
  venue.exec("UPDATE close_queue SET revision = 9007199254740990");
  put("2026-03-13", "doc2");
  EXPECT_EQ(row("2026-03-13").revision, 9007199254740991);
  auto refusal = corvanto::support::refusal_of(engine().feeds().close_queue_put("2026-03-13", "doc3"));
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, "close revision exceeds the safe integer range");
  // The refused put must leave the earlier document in place.
  EXPECT_EQ(row("2026-03-13").payload, "doc2");
}

}  // namespace close_queue_test
