/*
 * Runs pause, resume and maintenance commands through the engine of a whole venue, then looks at
 * three places where each leaves its mark: the returned events, the log, and the tables projected
 * from that log. Pausing is the counter's right and maintenance records are the kiosk's, so the
 * tests send the same kinds from both sides. Rebuilding the projection must give the same rows
 * again, which shows that nothing is kept outside the log.
 */
#include <thread>

#include <gtest/gtest.h>

#include "engine/kiosk/kiosk.hpp"
#include "kiosk/kiosk_venue.hpp"
#include "projection/rebuild.hpp"

using namespace corvanto;
using kiosk_venue::KioskVenue;
using records::Json;

namespace {

// Folds a result into one line of text, so that a test can compare code and sentence together.
// Errors that are not rejections show their own display text and so cannot pass for an expected
// refusal.
std::string message_of(const engine::Result<engine::Handled>& handled) {
  if (handled) return "accepted";
  const auto* r = handled.error().rejection();
  return r ? std::string(records::to_json(r->code).get<std::string>()) + " " + r->message
           : handled.error().display();
}

// quote() makes a missing reason readable as NULL and puts quotes round a present one, so stray
// spaces would show.
const char* kPauseRow = "SELECT paused, quote(reason), changed_by_staff_id FROM kiosk_pause";

}  // namespace

TEST(KioskPause, PauseResumeAndTheirRefusals) {
  KioskVenue v;
  EXPECT_EQ(message_of(v.from_till("kiosk.resume", Json::object())),
            "ILLEGAL_STATE the kiosks are not paused");
  // A reason of spaces counts as none: it is trimmed away, the event carries no reason key and the
  // row holds NULL.
  auto paused = v.from_till("kiosk.pause", {{"reason", "   "}});
  ASSERT_TRUE(paused) << message_of(paused);
  EXPECT_EQ(paused->events.at(0).payload, (Json{{"byStaffId", "ana"}}));
  EXPECT_EQ(v.rows(kPauseRow), (support::Rows{{"1", "NULL", "ana"}}));
  EXPECT_EQ(message_of(v.from_till("kiosk.pause", {{"reason", "rush"}})),
            "ILLEGAL_STATE the kiosks are already paused");

  auto refused = v.from_kiosk("order.open", KioskVenue::open_payload());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rejection()->reason, records::RefusalReason::KioskPaused);
  EXPECT_EQ(refused.error().rejection()->message, "the kiosks are paused — please order at the counter");

  ASSERT_TRUE(v.from_till("kiosk.resume", Json::object()));
  // Resuming keeps the row and sets paused to 0; it does not delete it.
  EXPECT_EQ(v.rows(kPauseRow), (support::Rows{{"0", "NULL", "ana"}}));
  ASSERT_TRUE(v.from_till("kiosk.pause", {{"reason", " cleaning "}}, "mia"));
  EXPECT_EQ(v.rows(kPauseRow), (support::Rows{{"1", "'cleaning'", "mia"}}));
  // A kiosk may neither pause nor resume.
  EXPECT_EQ(message_of(v.from_kiosk("kiosk.resume", Json::object())),
            "FORBIDDEN a kiosk may open, fill, send and void its own order, and nothing else — "
            "kiosk.resume is the counter's");

  // The row follows from the log alone.
  const auto kept = v.rows("SELECT * FROM kiosk_pause");
  v.with_conn([](SQLite::Database& conn) { ASSERT_TRUE(projection::rebuild(conn)); });
  EXPECT_EQ(v.rows("SELECT * FROM kiosk_pause"), kept);
  auto view = v.with_conn([](SQLite::Database& conn) { return engine::kiosk::pause_state(conn); });
  ASSERT_TRUE(view && *view);
  // The comparison stops just inside changedAt, because that time comes from the venue's clock and
  // is not fixed here.
  EXPECT_TRUE(records::to_text(**view).starts_with(
      R"({"paused":true,"reason":"cleaning","changedByStaffId":"mia","changedAt":")"))
      << records::to_text(**view);
}

// Who may send each comes before its payload is read: a caller without the right learns nothing
// of the payload's shape.
TEST(KioskPause, TheSendersCheckComesBeforeThePayload) {
  KioskVenue v;
  // The second and third payloads are malformed on purpose. If the payload were read first, they
  // would be refused for their shape and not with Forbidden.
  for (const Json& payload : {Json::object(), Json{{"reason", 7}}, Json::array()}) {
    SCOPED_TRACE(payload.dump());
    auto refused = v.from_till("kiosk.pause", payload, "nobody");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rejection()->code, records::RejectionCode::Forbidden);
    EXPECT_EQ(message_of(v.from_till("kiosk.maintenance", payload)), "FORBIDDEN only a kiosk records its own maintenance");
  }
  EXPECT_EQ(v.order_events(), 0);
}

TEST(KioskPause, TwoTillsAtOnceGiveOneEventAndOneRefusal) {
  KioskVenue v;
  // A Result must hold something before the threads run. Should one never assign its own, this
  // error stays and the comparisons below fail.
  engine::Result<engine::Handled> first = std::unexpected(engine::invariant("not run"));
  engine::Result<engine::Handled> second = first;
  std::thread a([&] { first = v.from_till("kiosk.pause", Json::object(), "ana"); });
  std::thread b([&] { second = v.from_till("kiosk.pause", Json::object(), "mia"); });
  // Both threads write to locals of this test, so the results may be read only after both joins.
  a.join();
  b.join();
  // Exactly one of the two may succeed; two successes or two refusals both fail here.
  EXPECT_NE(first.has_value(), second.has_value());
  const auto& loser = first ? second : first;
  EXPECT_EQ(message_of(loser), "ILLEGAL_STATE the kiosks are already paused");
  EXPECT_EQ(v.one("SELECT COUNT(*) FROM order_events WHERE type = 'kiosk.paused'"), "1");
}

TEST(KioskMaintenance, RecordsAreCheckedAndTheLatestPerKioskListed) {
  KioskVenue v;
  auto record = [&](const std::string& kiosk, const std::string& action, const std::string& at) {
    return message_of(v.from_kiosk("kiosk.maintenance", {{"action", action}, {"occurredAt", at}}, kiosk));
  };
  EXPECT_EQ(record("kiosk-2", "unlocked", "2024-05-01T10:00:00+02:00"), "accepted");
  // The kiosk's id is added to the payload from the sender, and the time is stored as written,
  // offset included.
  EXPECT_EQ(v.one("SELECT payload FROM order_events"),
            R"({"action":"unlocked","deviceId":"kiosk-2","occurredAt":"2024-05-01T10:00:00+02:00"})");
  EXPECT_EQ(record("kiosk-2", "restart_device", "2024-05-01T10:00:00Z"),
            "INVARIANT restart_device is not a maintenance action");
  EXPECT_EQ(record("kiosk-2", "restarted_device", "2024-05-01 10:00"),
            "INVARIANT occurredAt must be an RFC 3339 time");
  EXPECT_EQ(message_of(v.from_till("kiosk.maintenance",
                                   {{"action", "unlocked"}, {"occurredAt", "2024-05-01T10:00:00Z"}})),
            "FORBIDDEN only a kiosk records its own maintenance");
  EXPECT_EQ(record("kiosk-1", "restarted_device", "2024-05-01T11:00:00Z"), "accepted");
  EXPECT_EQ(record("kiosk-2", "installed_update", "2024-05-01T09:00:00Z"), "accepted");
  // This record comes last but carries 08:00, earlier than the 11:00 already stored for the same
  // kiosk. Sorting by occurredAt would wrongly keep restarted_device.
  EXPECT_EQ(record("kiosk-1", "back_to_ordering", "2024-05-01T08:00:00Z"), "accepted");
  // The newest by place in the log, whatever time the kiosk wrote.
  const std::vector<records::KioskMaintenanceLatest> expected = {
      {"kiosk-1", "back_to_ordering", "2024-05-01T08:00:00Z"},
      {"kiosk-2", "installed_update", "2024-05-01T09:00:00Z"}};
  auto latest = [&] {
    auto listed = v.with_conn([](SQLite::Database& conn) { return engine::kiosk::maintenance_latest(conn); });
    EXPECT_TRUE(listed) << listed.error().message;
    // On failure an empty list is returned, so the error is reported without reading a value that
    // is not there.
    return listed ? *listed : std::vector<records::KioskMaintenanceLatest>{};
  };
  EXPECT_EQ(latest(), expected);
  // An event stored without its device keeps its kiosk through the payload, also when the list
  // is made again from the log alone.
  v.exec("UPDATE order_events SET device_id = '' WHERE json_extract(payload, '$.action') = 'back_to_ordering'");
  // Emptying the table first means that the rows compared below can only come from the rebuild.
  v.exec("DELETE FROM kiosk_maintenance_latest");
  v.with_conn([](SQLite::Database& conn) { ASSERT_TRUE(projection::rebuild(conn)); });
  EXPECT_EQ(latest(), expected);
}
