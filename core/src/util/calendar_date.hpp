#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <date/date.h>

namespace corvanto::util {

// A calendar date written exactly "YYYY-MM-DD": ten characters, the dashes where they belong,
// digits elsewhere, a day the calendar has. None for anything else ("2024x01x05", "24-1-5",
// "+2024-01-05", a blank before or after), so every reader of a business date agrees.
std::optional<date::year_month_day> parse_calendar_date(std::string_view text);

// Whole days from `earlier` to `later`, negative when `later` comes first; none when either is not
// such a date.
std::optional<std::int64_t> days_between(std::string_view earlier, std::string_view later);

}  // namespace corvanto::util
