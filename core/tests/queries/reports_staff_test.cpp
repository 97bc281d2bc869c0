// Who sold, the hours worked, kitchen speed and how full the room got, over what the engine
// recorded.
#include <gtest/gtest.h>

#include "queries/reports_frame.hpp"
#include "queries/reports_service.hpp"
#include "queries/reports_staff.hpp"
#include "queries/shifts.hpp"
#include "reports_fixture.hpp"

namespace reports_test {

using namespace corvanto;

struct StaffReports : ::testing::Test, ReportVenue {
  std::vector<queries::ReportStaffRow> staff_sales() {
    return with_conn([](SQLite::Database& c) {
             return queries::report_staff_sales(c, "2026-03-14", "2026-03-14");
           }).value();
  }
};

TEST_F(StaffReports, TheServerIsCreditedAndAnApproverIsListed) {
  // Opened by Ana, served by Max.
  const auto served = open_order("ana");
  add(served);
  // The order moves to Max before it is paid, so the revenue of 1000 and the tip of 70 both land
  // on him and none of it on Ana, who opened it.
  must("order.transfer", {{"orderIds", Json::array({served})}, {"toStaffId", "max"}, {"reason", "shift change"}},
       "mia");
  pay(served, 70);
  // Ana's own order: a discount she took with Mia's approval.
  const auto own = open_order("ana");
  const auto line = add(own, "cake");
  // Ana stays the actor and Mia's approval travels inside the payload, which is how one discount
  // comes to name two people.
  must("discount.apply", {{"orderId", own}, {"orderItemId", line}, {"kind", "amount"}, {"value", 100},
                          {"reason", "regular"}, {"approval", orders_till::approval("mia", orders_till::kMiaPin)}},
       "ana");
  const auto rows = staff_sales();
  // Mia sold nothing and still gets a row, because she approved a discount. Rows go by revenue,
  // highest first: 1000, 300, 0.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].staff_id, "max");
  EXPECT_EQ(rows[0].revenue_minor, 1000);
  EXPECT_EQ(rows[0].orders, 1);
  EXPECT_EQ(rows[0].tips_minor, 70);
  EXPECT_EQ(rows[1].staff_id, "ana");
  // The cake's 400 less the discount of 100; the order is still open, so revenue does not wait for
  // payment.
  EXPECT_EQ(rows[1].revenue_minor, 300);
  EXPECT_EQ(rows[2].staff_id, "mia");
  EXPECT_EQ(rows[2].revenue_minor, 0);
  EXPECT_EQ(rows[2].orders, 0);
  const std::string taker = one("SELECT staff_id FROM discounts");
  const std::string approver = one("SELECT COALESCE(approved_by_staff_id, 'none') FROM discounts");
  // The stored approver is checked before the report's figures, so that a failure here points at
  // the recording and not at the query.
  ASSERT_EQ(approver, "mia") << "taken by " << taker;
  // The same 100 appears once as approved by Mia and once as taken by Ana, so the two columns must
  // not be added together.
  EXPECT_EQ(rows[2].discounts_approved_minor, 100);
  EXPECT_EQ(rows[1].discounts_taken_minor, 100);
}

TEST_F(StaffReports, EqualRevenueGoesByIdAndANegativeOneAfterNothing) {
  // Mia's order is made first, so Ana coming first in the result shows that equal revenue of 400
  // is ordered by id and not by age.
  for (const char* who : {"mia", "ana"}) add(open_order(who), "cake");
  // Max's order holds a line discounted beyond its total.
  const auto own = open_order("max");
  const auto line = add(own, "cake");
  // 400 is the whole value of the cake, as far as the engine goes; the stored amount is then
  // raised to 600.
  must("discount.apply", {{"orderId", own}, {"orderItemId", line}, {"kind", "amount"}, {"value", 400},
                          {"reason", "regular"}}, "mia");
  // The engine stops a discount at its line's value; one stored larger is what an older till left.
  exec("UPDATE discounts SET amount_minor = 600");
  const auto rows = staff_sales();
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.staff_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"ana", "mia", "max"}));
  // 400 less 600 stays at -200. Staff revenue is not held at zero, unlike the net of a line in the
  // item report.
  EXPECT_EQ(rows[2].revenue_minor, -200);
}

// --- Hours --------------------------------------------------------------------------------

TEST_F(StaffReports, ShiftMinutesAreTruncatedPerShiftAndOpenOnesRunToNow) {
  store("timeclock.enabled", "true");
  clock.set("2026-03-14T22:10:30Z");
  must("timeclock.clock_in", {{"staffId", "ana"}}, "mia");
  // From 22:10:30 to 23:10:29 is 59 minutes and 59 seconds, which has to count as 59 minutes and
  // not be rounded to 60.
  clock.set("2026-03-14T23:10:29Z");
  must("timeclock.clock_out", {{"staffId", "ana"}}, "mia");
  clock.set("2026-03-14T23:20:00Z");
  must("timeclock.clock_in", {{"staffId", "max"}}, "mia");
  // The present moment is passed to the query, so the same open shift can be measured at several
  // times without moving the venue's clock.
  const auto at = [&](const char* now) {
    return with_conn([&](SQLite::Database& c) {
             return queries::report_hours(c, "2026-03-14", "2026-03-14", support::instant(now));
           }).value();
  };
  auto rows = at("2026-03-14T23:50:59Z");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (queries::HoursDayRow{"2026-03-14", "ana", "Ana", 59, false, 0}));
  // Max's shift began at 23:20:00 and has run 30 minutes and 59 seconds, counted as 30. Running
  // minutes have their own field; the minutes of finished shifts stay at 0.
  EXPECT_EQ(rows[1], (queries::HoursDayRow{"2026-03-14", "max", "Max", 0, true, 30}));
  // Asked before the clock-in, the open shift is open with nothing run yet.
  rows = at("2026-03-14T20:00:00Z");
  // 20:00 is 200 minutes before the clock-in; the running time stops at 0 instead of going
  // negative.
  EXPECT_EQ(rows[1], (queries::HoursDayRow{"2026-03-14", "max", "Max", 0, true, 0}));
}

TEST_F(StaffReports, AShiftAddedByHandAndCorrectedTwiceListsItsReasonsInOrder) {
  store("timeclock.enabled", "true");
  must("timeclock.add_shift", {{"staffId", "ana"}, {"in", "2026-03-14T09:00"}, {"out", "2026-03-14T11:00"},
                               {"reason", "forgot"}}, "mia");
  const auto shift = one("SELECT id FROM shifts");
  // Each correction changes one end of the shift and leaves the other, so after both it runs from
  // 08:30 to 11:30.
  must("timeclock.correct", {{"shiftId", shift}, {"out", "2026-03-14T11:30"}, {"reason", "late"}}, "mia");
  must("timeclock.correct", {{"shiftId", shift}, {"in", "2026-03-14T08:30"}, {"reason", "early"}}, "mia");
  auto rows = with_conn([](SQLite::Database& c) { return queries::labour_shifts(c, std::nullopt, "2026-03-14"); })
                  .value();
  ASSERT_EQ(rows.size(), 1u);
  // Kind and reason are joined so that one comparison checks both together with their order.
  std::vector<std::string> reasons;
  for (const auto& r : rows[0].reasons) reasons.push_back(r.kind + ":" + r.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"added:forgot", "corrected:late", "corrected:early"}));
}

// --- Service times ------------------------------------------------------------------------

TEST(ServiceRules, PercentilesTakeARankAndDurationsNeedOrderedInstants) {
  std::vector<std::int64_t> samples{30, 10, 20};
  // The samples are sorted before the call because a percentile is picked by position in the list.
  std::sort(samples.begin(), samples.end());
  // The rank is the share times the count, rounded up: 0.5 of 3 gives the second sample, 20, and
  // 0.9 of 3 the third, 30. The result is always a sample and never a mean, so 4 and 8 give 4
  // below, not 6.
  EXPECT_EQ(queries::percentile(samples, 0.5), 20);
  EXPECT_EQ(queries::percentile(samples, 0.9), 30);
  // An empty list gives 0 and does not fail.
  EXPECT_EQ(queries::percentile({}, 0.5), 0);
  std::vector<std::int64_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(queries::percentile(ten, 0.5), 5);
  EXPECT_EQ(queries::percentile(ten, 0.9), 9);
  std::vector<std::int64_t> two{4, 8};
  EXPECT_EQ(queries::percentile(two, 0.5), 4);
  EXPECT_EQ(queries::percentile(two, 0.9), 8);
  using S = std::optional<std::string>;
  // An end before its start gives no value rather than a negative duration.
  EXPECT_EQ(queries::secs_between(S("2026-03-14T12:07:30Z"), S("2026-03-14T12:00:00Z")), std::nullopt);
  // 59.9 seconds are cut to 59.
  EXPECT_EQ(queries::secs_between(S("2026-03-14T12:00:00Z"), S("2026-03-14T12:00:59.900Z")), 59);
  // 14:00 at +02:00 is noon UTC, the same instant, so offsets are applied and equal instants count
  // as 0 seconds, not as missing.
  EXPECT_EQ(queries::secs_between(S("2026-03-14T12:00:00Z"), S("2026-03-14T14:00:00+02:00")), 0);
  EXPECT_EQ(queries::secs_between(std::nullopt, S("2026-03-14T12:00:00Z")), std::nullopt);
}

struct Kitchen : ::testing::Test, ReportVenue {
  // Salad waits for the steak by the difference of their preparation times, at its own station.
  void menu_with_salad_minutes(int salad_minutes) {
    store("stations", R"([{"id": "grill"}, {"id": "cold"}])");
    store("routing", R"([{"match": {"sectionId": "cold"}, "stationId": "cold"}])");
    store("stations.itemTiming", "true");
    // The dishes keep the ids soup and cake because add sends its fixed prices for those ids, 1000
    // and 400; only names and preparation times differ from the usual menu.
    support::store_menu(
        *this, "main",
        support::brand_menu(
            "main", Json::array({Json{{"id", "hot"},
                                      {"items", Json::array({Json{{"id", "soup"}, {"name", "Steak"},
                                                                  {"priceMinor", 1000}, {"prepMinutes", 15}}})}},
                                 Json{{"id", "cold"},
                                      {"items", Json::array({Json{{"id", "cake"}, {"name", "Salad"},
                                                                  {"priceMinor", 400},
                                                                  {"prepMinutes", salad_minutes}}})}}})));
  }
  std::int64_t cold_queue_p50() {
    auto rows = with_conn([](SQLite::Database& c) {
                  return queries::report_service_times(c, "2026-03-14", "2026-03-14");
                }).value();
    for (const auto& r : rows)
      if (r.station == "cold") {
        // With a single queued ticket the median is that ticket's own time, so the caller can
        // compare it with an exact number.
        EXPECT_EQ(r.queue_count, 1);
        return r.queue_p50_secs;
      }
    // The -1 returned after this failure can match no expected queue time.
    ADD_FAILURE() << "no cold station";
    return -1;
  }
};

// The ticket waits 450 seconds from sending to its start. A hold of 5 minutes leaves 450 - 300 =
// 150; a hold of 10 minutes would leave -150 and is reported as 0.
TEST_F(Kitchen, TheHoldComesOffTheQueueTimeButNeverBelowZero) {
  struct Case {
    int salad_minutes;  // the steak takes 15
    std::int64_t queue;
  };
  for (const Case& c : {Case{10, 150}, Case{5, 0}}) {
    // The tickets of the round before have to go, or the queries would find two cold tickets.
    // Items are deleted before the tickets they point to.
    exec("DELETE FROM kds_ticket_items; DELETE FROM kds_tickets;");
    menu_with_salad_minutes(c.salad_minutes);
    clock.set("2026-03-14T12:00:00Z");
    const auto order = open_order();
    add(order, "soup");
    add(order, "cake");
    must("order.send", {{"orderId", order}});
    const auto ticket = one("SELECT id FROM kds_tickets WHERE station = 'cold'");
    // The stored hold is checked first, so that a wrong hold is not mistaken for a wrong report.
    ASSERT_EQ(one("SELECT hold_minutes FROM kds_ticket_items WHERE ticket_id = '" + ticket + "'"),
              std::to_string(15 - c.salad_minutes));
    clock.set("2026-03-14T12:07:30Z");
    // Moving the ticket to in_progress is what ends its time in the queue.
    must("ticket.bump", {{"ticketId", ticket}, {"to", "in_progress"}});
    EXPECT_EQ(cold_queue_p50(), c.queue) << "held " << 15 - c.salad_minutes;
  }
}

// --- Occupancy ----------------------------------------------------------------------------

struct Room : ::testing::Test, ReportVenue {
  // The clock is set before the order is opened, because the engine stamps the opening with it;
  // leave does the same for the closing.
  std::string seat(const char* at, int guests) {
    clock.set(at);
    const auto order = open_order("ana", {{"guestCount", guests}});
    add(order, "cake");
    return order;
  }
  void leave(const char* at, const std::string& order) {
    clock.set(at);
    pay(order);
  }
  std::vector<queries::OccupancyRow> occupancy(const std::string& date) {
    return with_conn([&](SQLite::Database& c) { return queries::report_occupancy(c, date); }).value();
  }
};

// Rows hold the hour, then the most guests and the most orders present at once. Two parties of two
// meet at 19:00 exactly, and the closing instant still counts, so hour 19 shows 4 guests on 2
// orders. For the same reason the order closed at 20:00 sharp gives hour 20 a row.
TEST_F(Room, AnOrderOpeningAsAnotherClosesCountsWithIt) {
  const auto a = seat("2026-03-14T18:00:00Z", 2);
  leave("2026-03-14T19:00:00Z", a);
  const auto b = seat("2026-03-14T19:00:00Z", 2);
  leave("2026-03-14T20:00:00Z", b);
  EXPECT_EQ(occupancy("2026-03-14"), (std::vector<queries::OccupancyRow>{{18, 2, 1}, {19, 4, 2}, {20, 2, 1}}));
}

// Neither party leaves, and each day still has a single row, the hour of the opening.
TEST_F(Room, HoursFollowTheVenuesZoneAndItsDaylightSaving) {
  seat("2026-01-15T16:30:00Z", 1);
  seat("2026-07-15T16:30:00Z", 1);
  struct Case {
    std::optional<std::string> zone;
    std::int64_t january, july;
  };
  // 16:30 UTC is 17:30 in Berlin in January and 18:30 in July, so the offset has to be looked up
  // per date. Berlin alone is no zone name and falls back to the UTC hour.
  for (const Case& c : {Case{"Europe/Berlin", 17, 18}, Case{std::nullopt, 16, 16}, Case{"Berlin", 16, 16}}) {
    store_or_erase("venue.timezone", c.zone);
    const auto jan = occupancy("2026-01-15");
    const auto jul = occupancy("2026-07-15");
    ASSERT_EQ(jan.size(), 1u);
    ASSERT_EQ(jul.size(), 1u);
    EXPECT_EQ(jan[0].hour, c.january) << c.zone.value_or("none");
    EXPECT_EQ(jul[0].hour, c.july) << c.zone.value_or("none");
  }
}

}  // namespace reports_test
