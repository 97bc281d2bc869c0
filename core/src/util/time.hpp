#pragma once
// Instants as the system writes them: RFC 3339 in UTC with exactly three decimals and "Z"
// ("2026-03-14T18:05:09.120Z").
//
// An instant counts milliseconds, the precision every written instant has. The system clock's own
// count of nanoseconds reaches only from 1677 to 2262, and a year outside that wrapped round
// silently; milliseconds reach some 292 million years either way, so every instant an RFC 3339
// text can name (years 0000 to 9999, any offset), and the difference of any two, fits.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::util {

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

// The system clock, to the millisecond.
Instant system_now();

// The instants the system records, 0001-01-01T00:00:00.000Z to 9999-12-31T23:59:59.999Z. The
// first year the text can hold is left out so that a date worked out from a recorded instant (a
// venue-local or business date, at most a day earlier) has four digits too.
inline constexpr Instant kFirstRecordable{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};
inline constexpr Instant kLastRecordable{
    std::chrono::sys_days{std::chrono::year{10000} / 1 / 1} - std::chrono::milliseconds{1}};

// The instant in UTC; `t` is recordable (outside, the year has no four digits).
std::string rfc3339_millis(Instant t);
std::string now_rfc3339_millis();

// Reads an RFC 3339 instant with any offset ("Z", "+02:00") and any number of fraction digits
// (kept to the millisecond). Nothing when the text is not one. Every instant such a text names is
// read, recordable or not: a caller comparing it keeps its meaning.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace corvanto::util
