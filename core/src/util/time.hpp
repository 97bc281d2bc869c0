#pragma once
// Instants as the system writes them: RFC 3339 in UTC with exactly three decimals and "Z"
// ("2026-03-14T18:05:09.120Z").
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::util {

using Instant = std::chrono::system_clock::time_point;

std::string rfc3339_millis(Instant t);
std::string now_rfc3339_millis();

// Reads an RFC 3339 instant with any offset ("Z", "+02:00") and any number of fraction digits
// (kept to the millisecond). Nothing when the text is not one.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace corvanto::util
