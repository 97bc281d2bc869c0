// What the shift, label and kiosk-pause events write.
#include <gtest/gtest.h>

#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace corvanto::projection {
namespace {

using support::Json;
using support::LiveLog;
using Rows = std::vector<std::vector<std::string>>;

// Members are initialised in the order they are declared: the connection comes from the venue and
// the log writes through that connection, so the three must stay in this order.
struct Arms : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  LiveLog log{conn};

  // The tests pick single columns by position: 3 is the start, 4 the end, 6 the device of the end,
  // 8 the time of voiding and 9 its reason. A new column belongs at the end of the list, or those
  // numbers shift. Missing values come back as the text NULL.
  Rows shift(const std::string& id) {
    return support::rows(conn,
                         "SELECT staff_id, staff_name, business_date, clocked_in_at, "
                         "clocked_out_at, in_device_id, out_device_id, corrected, voided_at, "
                         "void_reason, created_by_staff_id FROM shifts WHERE id = '" + id + "'");
  }
};

// The manager acts for Ana, so the test can tell the person working from the one recorded as
// creator. The business date is a parameter so that it can differ from the event's.
Json clocked_in(const std::string& id, const std::string& business_date) {
  return {{"shiftId", id},       {"staffId", "ana"},      {"staffName", "Ana"},
          {"actorStaffId", "mgr"}, {"deviceId", "till-1"}, {"at", "2025-03-01T22:30:00.000Z"},
          {"businessDate", business_date}};
}

// One shift goes through clock-in, clock-out, correction and voiding. Each step works on the row
// the one before it left, so the order of the events is part of the test.
TEST_F(Arms, ShiftLifecycle) {
  // The payload's business date is stored, not the event's.
  log.add("timeclock.clocked_in", clocked_in("s1", "2025-02-28"), {}, "2025-03-01");
  EXPECT_EQ(shift("s1"), (Rows{{"ana", "Ana", "2025-02-28", "2025-03-01T22:30:00.000Z", "NULL",
                                "till-1", "NULL", "0", "NULL", "NULL", "mgr"}}));

  log.add("timeclock.clocked_out",
          {{"shiftId", "s1"}, {"staffId", "ana"}, {"actorStaffId", "ana"}, {"deviceId", "till-2"},
           {"at", "2025-03-02T06:00:00.000Z"}, {"minutes", 450}, {"newerKey", true}});
  // Clocking out fills in the end and its own device, till-2, beside the start's till-1. The
  // payload's unknown newerKey does not stop it from being decoded.
  EXPECT_EQ(shift("s1")[0][4], "2025-03-02T06:00:00.000Z");
  EXPECT_EQ(shift("s1")[0][6], "till-2");

  // A correction without an end reopens the shift and marks it corrected.
  log.add("timeclock.corrected",
          {{"shiftId", "s1"}, {"staffId", "ana"}, {"actorStaffId", "mgr"}, {"deviceId", "till-1"},
           {"before", {{"in", "2025-03-01T22:30:00.000Z"}, {"out", "2025-03-02T06:00:00.000Z"}}},
           {"after", {{"in", "2025-03-01T21:00:00.000Z"}, {"out", nullptr}}},
           {"businessDate", "2025-03-01"}, {"reason", "forgot"}});
  // The start and the business date now come from the correction, and the null end clears the one
  // stored before. The device of the end stays till-2 although that end is gone, and the creator
  // is still the one from the clock-in.
  EXPECT_EQ(shift("s1"), (Rows{{"ana", "Ana", "2025-03-01", "2025-03-01T21:00:00.000Z", "NULL",
                                "till-1", "till-2", "1", "NULL", "NULL", "mgr"}}));

  // Voiding keeps the times.
  auto voided = log.add("timeclock.shift_voided", {{"shiftId", "s1"}, {"staffId", "ana"},
                                                   {"actorStaffId", "mgr"}, {"deviceId", "d"},
                                                   {"reason", "test"}});
  EXPECT_EQ(shift("s1")[0][3], "2025-03-01T21:00:00.000Z");
  // The payload has no time of its own, so the moment of voiding is the event's creation time.
  EXPECT_EQ(shift("s1")[0][8], voided.created_at);
  EXPECT_EQ(shift("s1")[0][9], "test");

  // Updates of a shift that does not exist change nothing and succeed.
  log.add("timeclock.shift_voided", {{"shiftId", "nope"}, {"staffId", "ana"},
                                     {"actorStaffId", "mgr"}, {"deviceId", "d"}, {"reason", "x"}});
  // The unknown shift was not created by its update: s1 is still the one row.
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM shifts"), "1");
}

// A shift entered afterwards arrives with both ends in one event, so its single device is written
// to both device columns. Being typed in by a manager does not make it corrected; that mark comes
// from a correction event.
TEST_F(Arms, AnAddedShiftHasOneDeviceForBothEndsAndIsNotCorrected) {
  log.add("timeclock.shift_added",
          {{"shiftId", "s2"}, {"staffId", "bo"}, {"staffName", "Bo"}, {"actorStaffId", "mgr"},
           {"deviceId", "office"}, {"in", "2025-03-01T08:00:00.000Z"},
           {"out", "2025-03-01T12:00:00.000Z"}, {"businessDate", "2025-03-01"},
           {"reason", "paper sheet"}});
  EXPECT_EQ(shift("s2"), (Rows{{"bo", "Bo", "2025-03-01", "2025-03-01T08:00:00.000Z",
                                "2025-03-01T12:00:00.000Z", "office", "office", "0", "NULL",
                                "NULL", "mgr"}}));
}

TEST_F(Arms, ShelfLabelSplitNeedsASecondItem) {
  // A split is named here although there is no second item. The row stores NULL for it, because a
  // split has no meaning on a label with one item.
  Json bound = {{"connectionId", "esl"}, {"code", "L1"},   {"brand", "b"},
                {"itemId", "i1"},        {"split", "stacked"}, {"actorStaffId", "s"},
                {"deviceId", "d"},       {"previous", nullptr}};
  log.add("shelf_label.bound", bound);
  auto binding = [&] {
    return support::rows(conn, "SELECT item_id, layout_id, second_brand, second_item_id, split, "
                              "bound_by_staff_id FROM shelf_label_bindings");
  };
  EXPECT_EQ(binding(), (Rows{{"i1", "NULL", "NULL", "NULL", "NULL", "s"}}));

  // Binding the same label again overwrites its row: the second item, the split and the layout all
  // appear, and there is still one row.
  bound["second"] = {{"brand", "b2"}, {"itemId", "i2"}};
  bound["split"] = "sideBySide";
  bound["layoutId"] = "big";
  log.add("shelf_label.bound", bound);
  EXPECT_EQ(binding(), (Rows{{"i1", "big", "b2", "i2", "sideBySide", "s"}}));

  // With the second item kept and the split left out, the stored split goes back to NULL; the
  // earlier sideBySide is not carried over.
  bound.erase("split");
  log.add("shelf_label.bound", bound);
  EXPECT_EQ(binding()[0][4], "NULL");

  log.add("shelf_label.unbound", {{"connectionId", "esl"}, {"code", "L1"}});
  // The second unbinding finds no row and changes nothing, so repeating the event does no harm.
  log.add("shelf_label.unbound", {{"connectionId", "esl"}, {"code", "L1"}});
  EXPECT_TRUE(binding().empty());
}

TEST_F(Arms, PriceLabelsKeepTheLastEntryPerItem) {
  auto label = [](const char* item, const char* name, std::int64_t price) {
    return Json{{"brand", "b"}, {"itemId", item},   {"layoutId", "shelf"}, {"key", "k"},
                {"name", name}, {"priceMinor", price}, {"barcode", nullptr}};
  };
  // Just this first label for i1 carries a number of copies, so the result shows whether anything
  // of it outlives the later label for the same item.
  Json first = label("i1", "Tea", 250);
  first["copies"] = 3;
  log.add("price_label.printed",
          {{"how", "marked"}, {"labels", {first, label("i1", "Green tea", 300), label("i2", "Cake", 450)}},
           {"actorStaffId", "s"}, {"deviceId", "d"}});
  // An event with an empty list touches no rows, so both items keep marked as the way they were
  // last labelled.
  log.add("price_label.printed", {{"how", "printed"}, {"labels", Json::array()},
                                  {"actorStaffId", "s"}, {"deviceId", "d"}});
  // Item i1 stands twice in one event, and the later entry replaces the earlier as a whole: Green
  // tea at 300, with copies NULL and not the 3 from the Tea entry.
  EXPECT_EQ(support::rows(conn, "SELECT item_id, name, price_minor, barcode, how, copies, "
                               "printed_by_staff_id FROM price_labels_printed ORDER BY item_id"),
            (Rows{{"i1", "Green tea", "300", "NULL", "marked", "NULL", "s"},
                  {"i2", "Cake", "450", "NULL", "marked", "NULL", "s"}}));
}

// Pausing and resuming write to the same row, id 1. Resuming clears the reason and takes the staff
// member and the time from its own event, so nothing of the pause remains.
TEST_F(Arms, KioskPauseTogglesOneRow) {
  log.add("kiosk.paused", {{"reason", "cleaning"}, {"byStaffId", "m1"}});
  auto resumed = log.add("kiosk.resumed", {{"byStaffId", "m2"}});
  EXPECT_EQ(support::rows(conn, "SELECT id, paused, reason, changed_by_staff_id, changed_at "
                               "FROM kiosk_pause"),
            (Rows{{"1", "0", "NULL", "m2", resumed.created_at}}));
}

// One row per kiosk, the newest by place in the log: the event's own device before the
// payload's, none from an event that names no kiosk, and an earlier event applied after a later
// one changes nothing.
TEST_F(Arms, KioskMaintenanceKeepsEachKiosksNewest) {
  // Numbers an event without storing it, so that the test can store the events in another order
  // than the log's. The kiosk goes into the payload; an event's own device is set separately.
  auto maintenance = [&](const char* action, std::optional<std::string> kiosk) {
    Json payload{{"action", action}, {"occurredAt", std::string("t-") + action}};
    if (kiosk) payload["deviceId"] = *kiosk;
    return log.next("kiosk.maintenance", payload);
  };
  // The four events take places 1 to 4 in the log: k1 unlocked, k2 shut down, k1 restarted, and
  // one that names no kiosk.
  const auto first = maintenance("unlocked", "k1");
  auto named = maintenance("shut_down", "k-payload");
  // The event's own device now disagrees with the payload's k-payload, and the result must be
  // filed under k2.
  named.device_id = "k2";
  const auto later = maintenance("restarted_app", "k1");
  const auto nobody = maintenance("tested_printer", std::nullopt);
  // Stored in the order 3, 2, 1, 4, so k1's older event arrives after its newer one. The cast is
  // needed because a braced list in a range loop must have elements of a single type, and named is
  // not const.
  for (const records::Event* event : {&later, static_cast<const records::Event*>(&named), &first, &nobody}) {
    auto applied = log.store(*event);
    EXPECT_TRUE(applied) << event->seq;
  }
  // For k1 the row from place 3 stands, since place 1 is older even though it was stored later.
  // The event without a kiosk was accepted but left no row.
  EXPECT_EQ(support::rows(conn, "SELECT device_id, action, occurred_at, epoch, seq "
                               "FROM kiosk_maintenance_latest ORDER BY device_id"),
            (Rows{{"k1", "restarted_app", "t-restarted_app", "1", "3"}, {"k2", "shut_down", "t-shut_down", "1", "2"}}));
}

}  // namespace
}  // namespace corvanto::projection
