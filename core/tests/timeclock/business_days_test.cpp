// Business-day windows in zones that change their clocks, and the date lists.
#include <gtest/gtest.h>

#include "queries/business_clock.hpp"
#include "queries/business_days.hpp"
#include "support/venue.hpp"
#include "util/time.hpp"

namespace corvanto::queries {
namespace {

// A null zone name becomes a null zone pointer, which the cases below expect to be read as UTC.
std::optional<DayWindow> window(const char* date, const char* zone) {
  return day_window(date, zone ? find_zone(zone) : nullptr);
}

TEST(DayWindow, FollowsTheZonesClockChanges) {
  struct Case {
    const char* zone;
    const char* date;
    // Empty when the text gives no usable day: 30 February, month 13, a trailing blank, or
    // 9999-12-31, whose end would fall in the year 10000.
    std::optional<DayWindow> expected;
  };
  // Both ends are UTC instants of local midnights, so a day is not always 24 hours long: Berlin's
  // 31 March runs from 23:00Z to 22:00Z, 23 hours, and its 27 October from 22:00Z to 23:00Z, 25
  // hours. Adding a fixed 24 hours to the start would fail these rows.
  const Case cases[] = {
      {nullptr, "2024-06-15", DayWindow{"2024-06-15T00:00:00Z", "2024-06-16T00:00:00Z"}},
      {"Europe/Berlin", "2024-03-31", DayWindow{"2024-03-30T23:00:00Z", "2024-03-31T22:00:00Z"}},
      {"Europe/Berlin", "2024-10-27", DayWindow{"2024-10-26T22:00:00Z", "2024-10-27T23:00:00Z"}},
      // Back from 01:00 to 00:00: the earlier midnight.
      {"America/Havana", "2024-11-03", DayWindow{"2024-11-03T04:00:00Z", "2024-11-04T05:00:00Z"}},
      // Forward from 00:00 to 01:00: the skipped midnight is the first instant after the jump, so
      // both days around it keep a window and meet there.
      {"America/Santiago", "2024-09-07", DayWindow{"2024-09-07T04:00:00Z", "2024-09-08T04:00:00Z"}},
      {"America/Santiago", "2024-09-08", DayWindow{"2024-09-08T04:00:00Z", "2024-09-09T03:00:00Z"}},
      {"America/Havana", "2024-03-10", DayWindow{"2024-03-10T05:00:00Z", "2024-03-11T04:00:00Z"}},
      {nullptr, "2024-02-30", std::nullopt},
      {nullptr, "2024-13-01", std::nullopt},
      {nullptr, "yesterday", std::nullopt},
      {nullptr, "2024-06-15 ", std::nullopt},
      {nullptr, "9999-12-31", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(window(c.date, c.zone), c.expected) << c.date << " " << (c.zone ? c.zone : "UTC");
}

struct Dates : ::testing::Test {
  // Has to be declared before conn, which is initialised from it.
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
};

TEST_F(Dates, VenueWindowAndBusinessDateReadTheSettings) {
  EXPECT_EQ(venue_day_window(conn, "2024-03-31").value(),
            (DayWindow{"2024-03-31T00:00:00Z", "2024-04-01T00:00:00Z"}));
  // A zone name that cannot be found falls back to UTC instead of failing the query.
  conn.exec("INSERT INTO venue_config VALUES ('venue.timezone', 'Not/AZone')");
  EXPECT_EQ(venue_day_window(conn, "2024-03-31").value()->start, "2024-03-31T00:00:00Z");
  // There is no WHERE, so this overwrites every stored setting; add further settings after it. The
  // new start shows that the zone is read again on each call.
  conn.exec("UPDATE venue_config SET value = 'Europe/Berlin'");
  EXPECT_EQ(venue_day_window(conn, "2024-03-31").value()->start, "2024-03-30T23:00:00Z");
  // A malformed date is a successful result holding an empty optional, not an error.
  EXPECT_EQ(venue_day_window(conn, "nope").value(), std::nullopt);
  // 04:30 Berlin is before the default roll-over at 06:00: the evening before.
  EXPECT_EQ(business_date_of(conn, *util::parse_rfc3339("2024-06-15T02:30:00Z")).value(),
            "2024-06-14");
}

TEST_F(Dates, TradingAndLateSettlementAndMoneyStamps) {
  conn.exec(R"(INSERT INTO orders (id, business_date, order_type, channel, brand, status,
      opened_by_staff_id, opened_at, created_at, updated_at, currency, currency_digits) VALUES
      ('o1', '2024-05-01', 'dine_in', 'dine_in', 'b', 'closed', 's', 't', 't', 't', 'EUR', 2),
      ('o2', '2024-05-02', 'dine_in', 'dine_in', 'b', 'voided', 's', 't', 't', 't', 'GEL', 2),
      ('o3', '2024-05-02', 'dine_in', 'dine_in', 'b', 'open', 's', 't', 't', 't', 'EUR', 2),
      ('o4', '2024-05-03', 'dine_in', 'dine_in', 'b', 'split', 's', 't', 't', 't', NULL, NULL),
      ('o5', '2024-05-03', 'dine_in', 'dine_in', 'b', 'open', 's', 't', 't', 't', 'USD', 2))");
  // d1 puts 4 May on the list though no order has that date; d2 shares 3 May with two orders, and
  // that day must still be listed once.
  conn.exec("INSERT INTO pre_order_deposits (id, pre_order_id, kind, amount_minor, business_date, "
            "staff_id, created_at) VALUES ('d1', 'p', 'taken', 1, '2024-05-04', 's', 't'), "
            "('d2', 'p', 'taken', 1, '2024-05-03', 's', 't')");
  // The day passed in is itself left out, and the dates come back in ascending order.
  EXPECT_EQ(trading_dates_after(conn, "2024-05-01").value(),
            (std::vector<std::string>{"2024-05-02", "2024-05-03", "2024-05-04"}));
  EXPECT_TRUE(trading_dates_after(conn, "2024-05-04").value().empty());

  conn.exec("INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, "
            "opened_at, opening_float_minor) VALUES ('r', '2024-05-02', 'x', 's', "
            "'2024-05-02T08:00:00.000Z', 0)");
  // t1 and t2 settle an order of 1 May in a session of 2 May, so that date is late and listed
  // once. t3 carries the session's own date and is not late.
  conn.exec("INSERT INTO tenders (id, order_id, business_date, method, amount_minor, staff_id, "
            "session_id, created_at) VALUES ('t1', 'o1', '2024-05-01', 'cash', 1, 's', 'r', 'x'), "
            "('t2', 'o1', '2024-05-01', 'cash', 1, 's', 'r', 'x'), "
            "('t3', 'o3', '2024-05-02', 'cash', 1, 's', 'r', 'x')");
  // Write-offs are inserted without a session, so their creation time decides: w1 was made after
  // the session opened at 08:00 on 2 May, w2 before it, which keeps 30 April off the list.
  conn.exec("INSERT INTO write_offs (id, order_id, business_date, amount_minor, reason, staff_id, "
            "created_at) VALUES ('w1', 'o1', '2024-05-01', 1, 'r', 's', '2024-05-03T09:00:00.000Z'), "
            "('w2', 'o1', '2024-04-30', 1, 'r', 's', '2024-05-01T09:00:00.000Z')");
  EXPECT_EQ(dates_settled_late(conn, "r").value(), (std::vector<std::string>{"2024-05-01"}));
  EXPECT_TRUE(dates_settled_late(conn, "unknown").value().empty());

  // Both end dates are included. o1 and o3 make the two EUR orders, the voided o2 leaves no GEL
  // stamp, and the split o4 still counts.
  auto stamps = money_stamps(conn, "2024-05-01", "2024-05-03").value();
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_EQ(records::to_text(stamps[0]), R"({"currency":"EUR","currencyDigits":2,"orders":2})");
  // An order without a currency gets its own stamp, with the currency keys left out instead of
  // written as null.
  EXPECT_EQ(records::to_text(stamps[1]), R"({"orders":1})");
  EXPECT_EQ(records::to_text(stamps[2]), R"({"currency":"USD","currencyDigits":2,"orders":1})");
}

}  // namespace
}  // namespace corvanto::queries
