/*
 * Turns instants into RFC 3339 text in UTC and back, with the millisecond as the common unit.
 * Writing splits an instant into day and time of day and fills a fixed template. Reading checks
 * the fixed positions first, then moves a cursor over the optional fraction and the required
 * offset, and only then converts the fields and checks their ranges. Nothing is kept between
 * calls, and text that fails a check gives an empty result.
 */
#include "util/time.hpp"

#include <sstream>

#include <date/date.h>
#include <fmt/format.h>

namespace corvanto::util {

Instant system_now() {
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::string rfc3339_millis(Instant t) {
  // Formatted by hand: the stream-based format costs as much as a small command's own work, and
  // even fmt's parse of a format string shows in every command's profile.
  const auto day = date::floor<date::days>(t);
  // Because the day was floored, the rest is never negative, even before 1970: one millisecond
  // before the epoch gives 1969-12-31 and 23:59:59.999.
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<Instant::duration> time{t - day};
  const int year = static_cast<int>(ymd.year());
  const auto millis = time.subseconds().count();
  // The template below has room for exactly four year digits; fmt widens the field for a longer
  // year.
  if (year < 0 || year > 9999 || millis < 0 || millis > 999)
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", year,
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count(),
                       millis);
  std::string out = "0000-00-00T00:00:00.000Z";
  // Fills the field from its last digit back, so 7 in width 2 becomes "07". The value must not be
  // negative, and digits beyond the width would be lost.
  auto put = [&](std::size_t at, std::size_t width, long long value) {
    for (std::size_t i = at + width; i > at; --i, value /= 10)
      out[i - 1] = static_cast<char>('0' + value % 10);
  };
  put(0, 4, year);
  put(5, 2, static_cast<unsigned>(ymd.month()));
  put(8, 2, static_cast<unsigned>(ymd.day()));
  put(11, 2, time.hours().count());
  put(14, 2, time.minutes().count());
  put(17, 2, time.seconds().count());
  put(20, 3, millis);
  return out;
}

std::string now_rfc3339_millis() { return rfc3339_millis(system_now()); }

std::optional<Instant> parse_rfc3339(std::string_view text) {
  // date::parse accepts more than RFC 3339 allows, so the shape is checked first.
  auto digits = [&](size_t from, size_t n) {
    if (from + n > text.size()) return false;
    for (size_t i = from; i < from + n; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  // Twenty characters are the 19 of date and time plus at least one for the offset; the size is
  // tested before the separators are indexed.
  if (!(digits(0, 4) && text.size() >= 20 && text[4] == '-' && digits(5, 2) && text[7] == '-' &&
        digits(8, 2) && (text[10] == 'T' || text[10] == 't') && digits(11, 2) && text[13] == ':' &&
        digits(14, 2) && text[16] == ':' && digits(17, 2)))
    return std::nullopt;
  size_t pos = 19;
  std::chrono::milliseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t start = pos;
    int value = 0;
    int count = 0;
    // Digits past the third are read and dropped: the instant is floored to the millisecond.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (count < 3) {
        value = value * 10 + (text[pos] - '0');
        ++count;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales a short fraction up: ".5" reads as 5 with count 1 and becomes 500, while ".1209"
    // stops at 120.
    for (int i = count; i < 3; ++i) value *= 10;
    fraction = std::chrono::milliseconds(value);
  }
  std::chrono::minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (!(digits(pos + 1, 2) && pos + 3 < text.size() && text[pos + 3] == ':' && digits(pos + 4, 2)))
      return std::nullopt;
    int h = (text[pos + 1] - '0') * 10 + (text[pos + 2] - '0');
    int m = (text[pos + 4] - '0') * 10 + (text[pos + 5] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    offset = std::chrono::minutes(h * 60 + m);
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  auto num = [&](size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  date::year_month_day ymd{date::year(num(0, 4)), date::month(static_cast<unsigned>(num(5, 2))),
                           date::day(static_cast<unsigned>(num(8, 2)))};
  int hh = num(11, 2), mm = num(14, 2), ss = num(17, 2);
  // A second of 60 is let through for leap seconds; the sum below carries 23:59:60 into 00:00:00
  // of the next day. ymd.ok() refuses days such as 30 February.
  if (!ymd.ok() || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  // Local time ahead of UTC has a positive offset, so it is subtracted: 20:05:09+02:00 is
  // 18:05:09Z.
  return Instant{date::sys_days(ymd)} + std::chrono::hours(hh) + std::chrono::minutes(mm) +
         std::chrono::seconds(ss) + fraction - offset;
}

}  // namespace corvanto::util
