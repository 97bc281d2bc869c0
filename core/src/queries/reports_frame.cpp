/*
 * Supplies the report queries with two SQL fragments and with the arithmetic on stored instants.
 * The fragments are correlated subqueries, so the statement around them must name its tables oi
 * and o. An instant passes through local_seconds with the zone from venue_zone, then hour_index,
 * then hour_of_day, to reach an hour of the local day.
 */
#include "queries/reports_frame.hpp"

#include <chrono>
#include <cmath>

#include <date/tz.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "queries/business_clock.hpp"
#include "util/time.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

// The outer parentheses are part of the contract: other statements write SUM directly in front of
// this text.
const std::string REPORT_LINE_NET_SQL =
    "(oi.line_total_minor - COALESCE((SELECT SUM(d.amount_minor) FROM discounts d "
    "WHERE d.order_id = oi.order_id AND d.order_item_id = oi.id AND d.removed = 0), 0))";

const std::string ORDER_PLATFORM_SQL =
    "(SELECT eo.platform FROM external_orders eo WHERE eo.local_order_id = o.id "
    "ORDER BY eo.received_at, eo.id LIMIT 1)";

db::Result<const date::time_zone*> venue_zone(SQLite::Database& conn) {
  const auto name = TRY(config::value(conn, config::row::venue_timezone.key));
  if (!name) return nullptr;
  return find_zone(*name);
}

namespace {

// The offset written at the end of an RFC 3339 text, in seconds ("Z" is 0).
std::int64_t written_offset(std::string_view text) {
  if (text.empty() || text.back() == 'Z' || text.back() == 'z' || text.size() < 6) return 0;
  const std::string_view tail = text.substr(text.size() - 6);
  if ((tail[0] != '+' && tail[0] != '-') || tail[3] != ':') return 0;
  const auto digits = [&](std::size_t at) { return (tail[at] - '0') * 10 + (tail[at + 1] - '0'); };
  // "-03:30" reads as 3 * 3600 + 30 * 60 = 12600 and is returned as -12600.
  const std::int64_t seconds = digits(1) * 3600 + digits(4) * 60;
  return tail[0] == '-' ? -seconds : seconds;
}

// C++ division truncates toward zero, which would put instants just before 1970 in the wrong hour:
// -1 / 3600 is 0, and the step down makes it -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::optional<std::int64_t> local_seconds(std::string_view instant, const date::time_zone* zone) {
  const auto at = util::parse_rfc3339(instant);
  if (!at) return std::nullopt;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(*at);
  std::int64_t offset = 0;
  if (zone)
    offset = zone->get_info(seconds).offset.count();
  else
    offset = written_offset(instant);
  return seconds.time_since_epoch().count() + offset;
}

std::int64_t hour_index(std::int64_t local) { return floor_div(local, 3600); }

// Stays within 0 to 23 for negative indexes too: -1 floors to day -1, and -1 + 24 gives 23.
int hour_of_day(std::int64_t index) {
  return static_cast<int>(index - floor_div(index, 24) * 24);
}

std::optional<std::int64_t> secs_between(const std::optional<std::string>& from,
                                         const std::optional<std::string>& to) {
  if (!from || !to) return std::nullopt;
  const auto start = util::parse_rfc3339(*from);
  const auto end = util::parse_rfc3339(*to);
  if (!start || !end || *end < *start) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(*end - *start).count();
}

std::int64_t percentile(const std::vector<std::int64_t>& sorted, double share) {
  const auto n = static_cast<std::int64_t>(sorted.size());
  if (n == 0) return 0;
  auto k = static_cast<std::int64_t>(std::ceil(static_cast<double>(n) * share));
  // A share of 0 would give position 0, before the first sample, so it is raised to 1.
  k = std::min(std::max<std::int64_t>(k, 1), n);
  return sorted[static_cast<std::size_t>(k - 1)];
}

}  // namespace corvanto::queries
