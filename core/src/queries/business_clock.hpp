#pragma once
// The venue's business clock: which trading day an instant belongs to. A trading day does not end
// at midnight: an instant is moved back by the roll-over hour before its local date is taken, so
// sales after midnight are filed under the evening they belong to.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "config/rows.hpp"
#include "config/text.hpp"
#include "util/time.hpp"

namespace date {
class time_zone;
}

namespace corvanto::queries {

struct WeekdayMinute {
  int weekday;  // of the business date, Monday 0 to Sunday 6
  int minute;   // of the local wall-clock time of day, 0 to 1439
  friend bool operator==(const WeekdayMinute&, const WeekdayMinute&) = default;
};

using config::parse_rollover_hour;

// The zone of the IANA time-zone database with exactly this name (links included); null when
// there is none, which the clock reads as UTC.
const date::time_zone* find_zone(std::string_view name);

class BusinessClock {
 public:
  static constexpr int kDefaultRolloverHour = config::kDefaultRolloverHour;

  // Roll-over hour 6, UTC.
  BusinessClock() = default;

  // From the stored texts of the two settings (nothing: the key has no row). A value that cannot
  // be used falls back silently to the default hour or to UTC.
  static BusinessClock from_settings(std::optional<std::string_view> rollover_hour,
                                     std::optional<std::string_view> timezone);

  // Reads "businessDate.rolloverHour", then "venue.timezone", through `value_of(key)`, which gives
  // std::expected<std::optional<std::string>, E> (the raw stored text, or nothing). Only the
  // reader's errors fail; the first one is returned.
  template <class Reader>
  static auto read(Reader&& value_of)
      -> std::expected<BusinessClock,
                       typename std::invoke_result_t<Reader&, std::string_view>::error_type> {
    auto hour = value_of(config::row::business_date_rollover_hour.key);
    if (!hour) return std::unexpected(std::move(hour).error());
    auto zone = value_of(config::row::venue_timezone.key);
    if (!zone) return std::unexpected(std::move(zone).error());
    auto view = [](const std::optional<std::string>& text) {
      return text ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    return from_settings(view(*hour), view(*zone));
  }

  // The business date of the instant as "YYYY-MM-DD".
  std::string date_of(util::Instant instant) const;
  // The local hour of the instant, 0 to 23; the roll-over hour plays no part.
  int hour_of(util::Instant instant) const;
  // The weekday of the business date and the local minute of the day of the instant itself.
  WeekdayMinute weekday_and_minute(util::Instant instant) const;

  int rollover_hour() const { return rollover_hour_; }
  // Null for UTC.
  const date::time_zone* zone() const { return zone_; }

 private:
  int rollover_hour_ = kDefaultRolloverHour;
  const date::time_zone* zone_ = nullptr;
};

// Where the present instant comes from; tests pass a fixed one.
using WallClock = std::function<util::Instant()>;
using util::system_now;

// The business date of the present instant, with the clock read afresh through `value_of`.
template <class Reader>
auto business_date_now(Reader&& value_of, const WallClock& now = system_now)
    -> std::expected<std::string,
                     typename std::invoke_result_t<Reader&, std::string_view>::error_type> {
  auto clock = BusinessClock::read(value_of);
  if (!clock) return std::unexpected(std::move(clock).error());
  return clock->date_of(now());
}

}  // namespace corvanto::queries
