#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "queries/business_clock.hpp"
#include "util/time.hpp"

using namespace corvanto;
using queries::BusinessClock;

namespace {

util::Instant at(const char* rfc3339) {
  auto t = util::parse_rfc3339(rfc3339);
  EXPECT_TRUE(t) << rfc3339;
  return t.value_or(util::Instant{});
}

std::optional<std::string_view> opt(const char* text) {
  return text ? std::optional<std::string_view>(text) : std::nullopt;
}

// A venue configuration as the clock sees it: stored texts by key, and an optional failure.
struct FakeSettings {
  std::map<std::string, std::string, std::less<>> stored;
  std::optional<std::string> fails_on;
  std::vector<std::string> asked = {};

  std::expected<std::optional<std::string>, std::string> operator()(std::string_view key) {
    asked.emplace_back(key);
    if (fails_on == key) return std::unexpected("database is locked");
    auto it = stored.find(key);
    if (it == stored.end()) return std::optional<std::string>();
    return it->second;
  }
};

}  // namespace

TEST(BusinessClock, RolloverHourAcceptsOnlyAWholeNumberOfHoursInTheDay) {
  struct Case {
    const char* text;
    std::optional<int> hour;
  };
  for (auto [text, hour] : std::vector<Case>{
           {"0", 0},   {"4", 4},    {"+4", 4},    {"23", 23},  {"007", 7},
           {"-0", 0},  {"24", {}},  {"30", {}},   {"-2", {}},  {" 4", {}},
           {"4 ", {}}, {"4.0", {}}, {"four", {}}, {"", {}},    {"+", {}},
           {"-", {}},  {"+-0", {}}, {"--1", {}},  {"0x4", {}}, {"99999999999999999999999", {}}})
    EXPECT_EQ(queries::parse_rollover_hour(text), hour) << '"' << text << '"';
}

TEST(BusinessClock, UnusableSettingsFallBackToSixAndUtc) {
  EXPECT_EQ(BusinessClock::from_settings(std::nullopt, std::nullopt).rollover_hour(), 6);
  for (const char* hour : {"24", "-2", " 4", "4.0", "four"})
    EXPECT_EQ(BusinessClock::from_settings(hour, std::nullopt).rollover_hour(), 6) << hour;
  for (const char* zone :
       {"europe/berlin", " Europe/Berlin", "Europe/Berlin ", "Mars/Olympus", "", "../../etc/passwd",
        "/usr/share/zoneinfo/Europe/Berlin", "localtime", "posix/Europe/Berlin"})
    EXPECT_EQ(BusinessClock::from_settings(std::nullopt, zone).zone(), nullptr) << zone;
  EXPECT_NE(queries::find_zone("Europe/Berlin"), nullptr);
  EXPECT_NE(queries::find_zone("UTC"), nullptr);
}

TEST(BusinessClock, BusinessDatesAroundRolloverAndClockChanges) {
  struct Case {
    const char* rollover;
    const char* zone;
    const char* instant;
    const char* date;
  };
  const std::vector<Case> cases = {
      // Nothing stored: roll-over at 06:00 UTC.
      {nullptr, nullptr, "2024-03-10T05:59:59Z", "2024-03-09"},
      {nullptr, nullptr, "2024-03-10T06:00:00Z", "2024-03-10"},
      // An unusable hour reads as 6, an unusable zone as UTC.
      {"four", nullptr, "2024-03-10T05:00:00Z", "2024-03-09"},
      {"24", "Europe/Berlin", "2024-01-15T04:30:00Z", "2024-01-14"},
      {"4", "europe/berlin", "2024-01-15T03:30:00Z", "2024-01-14"},
      // Berlin in winter (UTC+1), roll-over 4: 03:30 local is still the previous day.
      {"4", "Europe/Berlin", "2024-01-15T02:30:00Z", "2024-01-14"},
      {"4", "Europe/Berlin", "2024-01-15T03:00:00Z", "2024-01-15"},
      // Roll-over 0: calendar dates in the venue's zone.
      {"0", "Europe/Berlin", "2024-01-14T22:59:59Z", "2024-01-14"},
      {"0", "Europe/Berlin", "2024-01-14T23:00:00Z", "2024-01-15"},
      // Berlin, clocks forward at 02:00 on 2024-03-31: the day starts at 07:00 wall-clock time.
      {"6", "Europe/Berlin", "2024-03-31T04:30:00Z", "2024-03-30"},  // 06:30 CEST
      {"6", "Europe/Berlin", "2024-03-31T05:00:00Z", "2024-03-31"},  // 07:00 CEST
      // Berlin, clocks back at 03:00 on 2024-10-27: the day starts at 05:00 wall-clock time.
      {"6", "Europe/Berlin", "2024-10-27T03:59:59Z", "2024-10-26"},  // 04:59:59 CET
      {"6", "Europe/Berlin", "2024-10-27T04:00:00Z", "2024-10-27"},  // 05:00 CET
      // New York, clocks forward on 2024-03-10, roll-over 4: the day starts at 05:00 EDT.
      {"4", "America/New_York", "2024-03-10T08:30:00Z", "2024-03-09"},  // 04:30 EDT
      {"4", "America/New_York", "2024-03-10T09:00:00Z", "2024-03-10"},
      // New York, clocks back on 2024-11-03, roll-over 4: the day starts at 03:00 EST.
      {"4", "America/New_York", "2024-11-03T07:59:59Z", "2024-11-02"},
      {"4", "America/New_York", "2024-11-03T08:00:00Z", "2024-11-03"},
      // Santiago changes its clocks at midnight. Back on 2024-04-07: 23:00-23:59 of the 6th
      // happens twice and the 7th starts an hour later in absolute time.
      {"0", "America/Santiago", "2024-04-07T03:30:00Z", "2024-04-06"},  // second 23:30
      {"0", "America/Santiago", "2024-04-07T04:00:00Z", "2024-04-07"},
      // Forward on 2024-09-08: local midnight never happens, the 8th starts at 01:00.
      {"0", "America/Santiago", "2024-09-08T03:59:59Z", "2024-09-07"},
      {"0", "America/Santiago", "2024-09-08T04:00:00Z", "2024-09-08"},
      // With roll-over 6 the shifted instant reaches the 8th only at 07:00 -03 on the wall.
      {"6", "America/Santiago", "2024-09-08T09:30:00Z", "2024-09-07"},  // 06:30 -03
      {"6", "America/Santiago", "2024-09-08T10:00:00Z", "2024-09-08"},
      // Beirut jumps from 23:59:59 to 01:00 on 2024-03-31.
      {"0", "Asia/Beirut", "2024-03-30T21:59:59Z", "2024-03-30"},
      {"0", "Asia/Beirut", "2024-03-30T22:00:00Z", "2024-03-31"},
  };
  for (const auto& c : cases) {
    auto clock = BusinessClock::from_settings(opt(c.rollover), opt(c.zone));
    EXPECT_EQ(clock.date_of(at(c.instant)), c.date)
        << (c.rollover ? c.rollover : "-") << " " << (c.zone ? c.zone : "-") << " " << c.instant;
  }
}

TEST(BusinessClock, HourIsLocalAndIgnoresTheRollover) {
  struct Case {
    const char* rollover;
    const char* zone;
    const char* instant;
    int hour;
  };
  for (const auto& c : std::vector<Case>{
           {"6", "Europe/Berlin", "2024-01-14T23:30:00Z", 0},
           {"0", "Europe/Berlin", "2024-01-14T23:30:00Z", 0},
           {"6", nullptr, "2024-01-14T23:30:00Z", 23},
           {"6", "America/Santiago", "2024-09-08T04:00:00Z", 1},
           {"6", "America/Santiago", "2024-04-07T03:30:00Z", 23},
       }) {
    auto clock = BusinessClock::from_settings(opt(c.rollover), opt(c.zone));
    EXPECT_EQ(clock.hour_of(at(c.instant)), c.hour) << c.instant;
  }
}

TEST(BusinessClock, WeekdayOfTheBusinessDateAndMinuteOfTheLocalTime) {
  auto berlin = BusinessClock::from_settings("6", "Europe/Berlin");
  // Saturday 2024-06-15 01:30 CEST still belongs to Friday's business day.
  EXPECT_EQ(berlin.weekday_and_minute(at("2024-06-14T23:30:00Z")), (queries::WeekdayMinute{4, 90}));
  EXPECT_EQ(berlin.weekday_and_minute(at("2024-06-16T10:00:59Z")),
            (queries::WeekdayMinute{6, 720}));
  EXPECT_EQ(berlin.weekday_and_minute(at("2024-06-17T04:00:00Z")),
            (queries::WeekdayMinute{0, 360}));
  auto utc = BusinessClock::from_settings("0", std::nullopt);
  EXPECT_EQ(utc.weekday_and_minute(at("2024-06-16T23:59:00Z")), (queries::WeekdayMinute{6, 1439}));
}

TEST(BusinessClock, ReadsBothSettingsAndPassesTheFirstFailureOn) {
  FakeSettings settings{{{"businessDate.rolloverHour", "4"}, {"venue.timezone", "Europe/Berlin"}}};
  auto clock = BusinessClock::read(settings);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->rollover_hour(), 4);
  EXPECT_NE(clock->zone(), nullptr);
  EXPECT_EQ(settings.asked,
            (std::vector<std::string>{"businessDate.rolloverHour", "venue.timezone"}));

  FakeSettings broken{{}, "businessDate.rolloverHour"};
  EXPECT_EQ(BusinessClock::read(broken).error(), "database is locked");
  EXPECT_EQ(broken.asked.size(), 1u);
  FakeSettings broken_zone{{}, "venue.timezone"};
  EXPECT_EQ(BusinessClock::read(broken_zone).error(), "database is locked");
}

TEST(BusinessClock, DateNowUsesTheGivenClock) {
  FakeSettings settings{{{"venue.timezone", "America/New_York"}}};
  auto now = [] { return at("2024-07-04T09:59:00Z"); };  // 05:59 EDT
  EXPECT_EQ(queries::business_date_now(settings, now).value(), "2024-07-03");
  FakeSettings broken{{}, "venue.timezone"};
  EXPECT_EQ(queries::business_date_now(broken, now).error(), "database is locked");
}
