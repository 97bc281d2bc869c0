// The frame every kind shares: dispatch, the kinds without effect, unknown kinds, decoding before
// the order-id check, the error texts and the shared lookups.
#include <algorithm>

#include <gtest/gtest.h>

#include "projection/apply.hpp"
#include "projection/replay.hpp"
#include "records/kiosk.hpp"
#include "records/labels.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::projection {
namespace {

using support::Json;
using support::LiveLog;

// The capture is in place before a test stores its first event, so warnings logged while events
// are applied can be read back.
struct Frame : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  LiveLog log{conn};
  util::LogCapture capture;

  // Keeps to the projection's own log target, so messages from elsewhere in the core do not
  // disturb the exact comparisons.
  std::vector<std::string> warnings() { return capture.messages("corvanto_pos_core::projection"); }
};

TEST_F(Frame, KindsWithoutEffectSucceedForAnyPayloadSilently) {
  for (const char* kind :
       {"withheld", "staff.updated", "config.updated", "catalog.updated", "device.paired",
        "device.started", "device.renamed", "device.revoked", "device.forgotten",
        "device.policy_set", "device.payments_set", "training.started", "training.ended",
        "receipt.printed", "drawer.opened", "order.bill_requested"}) {
    // Null, an empty object and plain text would not pass as a payload with required fields, so
    // success shows that these kinds do not depend on what they carry.
    for (Json payload : {Json(nullptr), Json::object(), Json("junk")}) {
      auto applied = log.store(log.next(kind, payload));
      EXPECT_TRUE(applied) << kind;
    }
  }
  // Table names only, no rows; the grand totals keep their one row, at nothing.
  auto all = support::projected_rows(conn);
  // The list gives each table's name as a row of one cell, followed by the table's rows. The row
  // after grand_totals is therefore its data, and the two assertions keep the iterators valid
  // before they are read.
  const auto grand = std::find(all.begin(), all.end(), std::vector<std::string>{"grand_totals"});
  ASSERT_NE(grand, all.end());
  ASSERT_NE(std::next(grand), all.end());
  EXPECT_EQ(*std::next(grand), (std::vector<std::string>{"1", "0", "0", "0"}));
  // With the one expected data row taken out, just table names should remain, so a row with more
  // than one cell means that an event wrote something.
  all.erase(std::next(grand));
  for (const auto& row : all) EXPECT_EQ(row.size(), 1u) << row[0];
  EXPECT_TRUE(warnings().empty());
}

TEST_F(Frame, UnknownKindsAreWarnedAndSkipped) {
  // Kinds are matched exactly: a change of letter case makes a kind unknown.
  for (const char* kind : {"Timeclock.Clocked_In", "order.Opened", "nonsense", ""}) {
    // The null payload would fail to decode for a kind that needs fields, so success here means
    // that an unknown kind is skipped before decoding.
    auto e = log.next(kind, nullptr);
    ASSERT_TRUE(log.store(e));
  }
  // The skipped events still take their places in the log, 1 to 4. An empty kind is reported too,
  // which leaves two blanks in a row in its message.
  EXPECT_EQ(warnings(), (std::vector<std::string>{
                            "ignoring unknown event type Timeclock.Clocked_In (epoch 1, seq 1)",
                            "ignoring unknown event type order.Opened (epoch 1, seq 2)",
                            "ignoring unknown event type nonsense (epoch 1, seq 3)",
                            "ignoring unknown event type  (epoch 1, seq 4)"}));
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM shifts"), "0");
}

TEST_F(Frame, AnUndecodablePayloadIsAPayloadErrorAndWritesNothing) {
  // The minutes are the one wrong value: 90.5 is not a whole number. The other fields are valid,
  // so the error can come from nowhere else.
  auto e = log.next("timeclock.clocked_out",
                    Json{{"shiftId", "s1"}, {"staffId", "a"}, {"actorStaffId", "a"},
                         {"deviceId", "d"}, {"at", "2025-03-01T10:00:00.000Z"},
                         {"minutes", 90.5}});
  auto applied = log.store(e);
  ASSERT_FALSE(applied);
  ASSERT_TRUE(std::holds_alternative<ProjectionError::Payload>(applied.error().cause));
  EXPECT_EQ(applied.error().display(),
            "bad payload for timeclock.clocked_out (epoch 1, seq 1): invalid type: floating "
            "point `90.5`, expected i64");

  // A required field that is missing fails in the same way as one of the wrong type, and the text
  // names the field.
  auto missing = log.store(log.next("kiosk.paused", Json::object()));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(),
            "bad payload for kiosk.paused (epoch 1, seq 2): missing field `byStaffId`");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM kiosk_pause"), "0");
  // The log is empty as well: an event whose projection fails is not kept, so the log holds no
  // event that a rebuild would stumble over.
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM order_events"), "0");
}

// The order-id check of kinds that need one comes after decoding and before any statement.
Applied write_marker(Replay& replay, const records::Event&, const records::KioskPauseChangedPayload&) {
  // Leaves a visible row, so the test can tell from the table whether the body ran at all.
  replay.conn().exec("INSERT INTO kiosk_pause VALUES (1, 1, NULL, 'x', 'y')");
  return {};
}

TEST_F(Frame, DecodingComesBeforeTheOrderIdAndBothBeforeAnyStatement) {
  Replay replay(conn);
  // Wraps write_marker with the decoding and the order-id check. The test calls the result
  // directly and not through dispatch, so order.opened merely lends its name to the error texts.
  constexpr Arm arm = decoded<records::KioskPauseChangedPayload, write_marker>;

  // Lacks both the staff id and the order id. Getting the payload error, and not the one about the
  // order, shows which check comes first.
  auto bad = log.next("order.opened", Json::object());
  auto decoded_first = arm(replay, bad, true);
  ASSERT_FALSE(decoded_first);
  EXPECT_TRUE(std::holds_alternative<ProjectionError::Payload>(decoded_first.error().cause));

  // This payload decodes, so the missing order id is what stops it, and the count of 0 below
  // covers both refused calls.
  auto no_order = log.next("order.opened", Json{{"byStaffId", "s"}});
  auto missing = arm(replay, no_order, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "order.opened (epoch 1, seq 2) has no orderId");
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM kiosk_pause"), "0");

  // Supplying the order id removes the last obstacle; the same event now reaches the body, which
  // inserts its row.
  no_order.order_id = "o1";
  EXPECT_TRUE(arm(replay, no_order, true));
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM kiosk_pause"), "1");
}

TEST_F(Frame, AFailingStatementIsADbError) {
  // The trigger makes the insert itself fail after the payload has decoded, which produces a
  // database error and not a payload error.
  conn.exec("CREATE TRIGGER refuse BEFORE INSERT ON kiosk_pause BEGIN "
            "SELECT RAISE(ABORT, 'refused by trigger'); END");
  auto applied = log.store(log.next("kiosk.paused", Json{{"byStaffId", "m1"}}));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "db: refused by trigger");
}

TEST_F(Frame, ReportingDateFallsBackToTheEventsDate) {
  conn.exec("INSERT INTO orders (id, business_date, order_type, channel, brand, status, "
            "opened_by_staff_id, opened_at, created_at, updated_at) VALUES ('o1', '2025-02-28', "
            "'dine_in', 'dine_in', 'b', 'open', 's', 't', 't', 't')");
  // The event is dated a day after the order, so the result shows which date was used: o1 exists
  // and gives its own, while o2 has no row and leaves the event's.
  auto e = log.next("tender.applied", nullptr, "o1", "2025-03-01");
  Replay replay(conn);
  EXPECT_EQ(reporting_date(replay, "o1", e).value(), "2025-02-28");
  EXPECT_EQ(reporting_date(replay, "o2", e).value(), "2025-03-01");
}

TEST_F(Frame, OpenSessionIsTheLatestOpenedThenTheGreaterId) {
  Replay replay(conn);
  // Having no session is a normal result with no value, not an error.
  EXPECT_EQ(open_session_id(replay).value(), std::nullopt);
  // Sessions b and c opened at the same moment, so the greater id, c, must win. It is inserted
  // before b, so taking the last row inserted would give the wrong answer.
  conn.exec("INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, "
            "opened_at, opening_float_minor) VALUES "
            "('a', 'd', 'x', 's', '2025-03-01T08:00:00.000Z', 0),"
            "('c', 'd', 'x', 's', '2025-03-01T09:00:00.000Z', 0),"
            "('b', 'd', 'x', 's', '2025-03-01T09:00:00.000Z', 0),"
            "('z', 'd', 'x', 's', '2025-03-01T10:00:00.000Z', 0)");
  // Session z opened last of all and would win if it were still open; closing it takes it out of
  // the search.
  conn.exec("UPDATE register_sessions SET closed_at = 'later' WHERE id = 'z'");
  EXPECT_EQ(open_session_id(replay).value(), std::optional<std::string>("c"));
}

// The spelling used in payloads is also the one written to the tables, as the sideBySide split of
// a shelf label shows, so a change here would alter stored values.
TEST(VariantName, IsTheJsonName) {
  EXPECT_EQ(variant_name(records::ShelfLabelSplit::side_by_side), "sideBySide");
  EXPECT_EQ(variant_name(records::PriceLabelHow::marked), "marked");
}

}  // namespace
}  // namespace corvanto::projection
