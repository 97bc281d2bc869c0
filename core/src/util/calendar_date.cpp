/*
 * Reads dates by character position and subtracts them as day counts; days_between leaves every
 * rejection to parse_calendar_date.
 */
#include "util/calendar_date.hpp"

namespace corvanto::util {

std::optional<date::year_month_day> parse_calendar_date(std::string_view text) {
  // The length is tested first, so the indexing here and below stays inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      parts[k] = parts[k] * 10 + (text[i] - '0');
    }
  const date::year_month_day ymd{date::year{parts[0]}, date::month{unsigned(parts[1])},
                                 date::day{unsigned(parts[2])}};
  // Digits alone would let 2023-02-29 or month 00 through.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

std::optional<std::int64_t> days_between(std::string_view earlier, std::string_view later) {
  const auto from = parse_calendar_date(earlier);
  const auto to = parse_calendar_date(later);
  if (!from || !to) return std::nullopt;
  // Both become day counts from one epoch, so 2024-02-28 to 2024-03-01 gives 2.
  return (date::sys_days{*to} - date::sys_days{*from}).count();
}

}  // namespace corvanto::util
