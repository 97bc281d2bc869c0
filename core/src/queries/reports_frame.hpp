#pragma once
// What the sales, staff, kitchen and room reports share: the SQL of the revenue rule, the venue's
// own hours, the duration of two stored instants and the percentile every speed figure uses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace date {
class time_zone;
}

namespace corvanto::queries {

// The line row `oi` less the discounts that name it (on its own order) and were not removed.
extern const std::string REPORT_LINE_NET_SQL;
// The delivery platform of the order row `o`: the earliest received platform order that points
// at it; NULL for the venue's own orders.
extern const std::string ORDER_PLATFORM_SQL;

// The zone "venue.timezone" names, matched exactly, letter case included; null when the setting
// is absent or names no zone of the time-zone database.
db::Result<const date::time_zone*> venue_zone(SQLite::Database& conn);

// Seconds since 1970-01-01T00:00 on the venue's wall clock at the stored instant: the zone's
// offset in force then, or, without a zone, the offset written in the text itself. None for a
// text that is not an RFC 3339 instant.
std::optional<std::int64_t> local_seconds(std::string_view instant, const date::time_zone* zone);

// Whole hours since 1970-01-01T00:00 local time, rounded down; the hour of day is this modulo 24.
std::int64_t hour_index(std::int64_t local_seconds);
int hour_of_day(std::int64_t hour_index);

// Whole seconds from `from` to `to`, truncated toward zero; none unless both are RFC 3339
// instants and `to` is not earlier than `from`.
std::optional<std::int64_t> secs_between(const std::optional<std::string>& from,
                                         const std::optional<std::string>& to);

// The value at position ⌈n × share⌉ (counted from 1, kept within 1..n) of the samples sorted
// ascending; 0 for no samples. No interpolation: a median of two is the smaller one.
std::int64_t percentile(const std::vector<std::int64_t>& sorted, double share);

}  // namespace corvanto::queries
