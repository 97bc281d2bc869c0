#pragma once
// The lenient text forms that settings are stored in: trimmed switches and whole numbers.
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "util/utf8.hpp"

namespace corvanto::config {

// Settings texts are trimmed of Unicode white space and counted in characters by the shared
// text rules (malformed bytes included).
using util::utf8::char_count;
using util::utf8::trim;

// The two ways a switch's text is read (see store.hpp for which reader uses which).
// Lenient: on only when the trimmed text is exactly "true".
bool switch_text_on(std::string_view text);

// A setting stored as a JSON string or as plain text, trimmed; "" for none.
std::string setting_text(const std::optional<std::string>& stored);
// That text when it is `length` ASCII letters, upper-cased (a country or currency code).
std::optional<std::string> letter_code(const std::optional<std::string>& stored, std::size_t length);
// Exact: on only for the four bytes "true", nothing before or after them.
bool module_text_on(std::string_view text);

// A decimal whole number of type T: ASCII digits after one optional "+" (or "-" when T is
// signed); nothing else, not even white space, and nothing outside T's range.
template <std::integral T>
std::optional<T> parse_whole(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+') {
    text.remove_prefix(1);
  } else if (text.front() == '-' && std::is_signed_v<T>) {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate towards the sign so that the most negative value of T is reachable.
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    T digit = static_cast<T>(c - '0');
    if (negative) {
      if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::nullopt;
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
      value = static_cast<T>(value * 10 + digit);
    }
  }
  return value;
}

// An approval threshold: an optional sign then decimal digits only, within 64 bits. Anything else
// (blanks, quotes, a fraction, an empty text) is no threshold.
std::optional<std::int64_t> parse_threshold(std::string_view stored);

// The business day's roll-over hour stored as text: a signed decimal whole number (optional sign,
// digits only) from 0 to 23. Nothing for any other text; the clock then uses the default.
inline constexpr int kDefaultRolloverHour = 6;
std::optional<int> parse_rollover_hour(std::string_view text);

// parse_whole of the trimmed text.
template <std::integral T>
std::optional<T> parse_whole_trimmed(std::string_view text) {
  return parse_whole<T>(trim(text));
}

// The failure of a setting stored as JSON whose text is no JSON at all: "venue_config <key> is not
// readable JSON". A reader that lets such a key through compares a failure with it.
std::string unreadable_json(std::string_view key);

}  // namespace corvanto::config
