#include "queries/business_clock.hpp"

#include <charconv>
#include <cstdint>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

namespace corvanto::queries {
namespace {

// Local wall-clock time of an instant: the zone's offset in force at that instant, or UTC.
date::local_time<util::Instant::duration> local_of(const date::time_zone* zone, util::Instant t) {
  if (zone) return zone->to_local(t);
  return date::local_time<util::Instant::duration>(t.time_since_epoch());
}

date::local_days business_day_of(const BusinessClock& clock, util::Instant t) {
  auto shifted = t - std::chrono::hours(clock.rollover_hour());
  return date::floor<date::days>(local_of(clock.zone(), shifted));
}

}  // namespace

const date::time_zone* find_zone(std::string_view name) {
  // The system's zone folder also holds "localtime", a link to the machine's own zone; it is no
  // zone name of the database, and the venue's time must not follow the machine's setting.
  if (name.empty() || name == "localtime") return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    // Unknown name, or no readable time-zone database at all: both read as UTC.
    return nullptr;
  }
}

BusinessClock BusinessClock::from_settings(std::optional<std::string_view> rollover_hour,
                                           std::optional<std::string_view> timezone) {
  BusinessClock clock;
  if (rollover_hour)
    clock.rollover_hour_ = parse_rollover_hour(*rollover_hour).value_or(kDefaultRolloverHour);
  if (timezone) clock.zone_ = find_zone(*timezone);
  return clock;
}

std::string BusinessClock::date_of(util::Instant instant) const {
  // Formatted by hand: a stream-based format costs more than the rest of the conversion.
  const date::year_month_day day{business_day_of(*this, instant)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

int BusinessClock::hour_of(util::Instant instant) const {
  auto local = local_of(zone_, instant);
  auto time = local - date::floor<date::days>(local);
  return static_cast<int>(std::chrono::duration_cast<std::chrono::hours>(time).count());
}

WeekdayMinute BusinessClock::weekday_and_minute(util::Instant instant) const {
  auto weekday = date::weekday(business_day_of(*this, instant)).iso_encoding() - 1;
  auto local = local_of(zone_, instant);
  auto time = local - date::floor<date::days>(local);
  auto minute = std::chrono::duration_cast<std::chrono::minutes>(time).count();
  return {static_cast<int>(weekday), static_cast<int>(minute)};
}

}  // namespace corvanto::queries
