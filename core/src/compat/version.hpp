#pragma once
// Program versions as devices compare them: dotted parts read as numbers, never parsed into a
// stored structure. A part that is not a plain number counts as 0, so "0.6.1-beta" reads as 0.6.0
// and sorts below 0.6.1; trailing zero parts make no difference (1.2 equals 1.2.0).
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::compat {

namespace detail {

// An optional "+" and one or more digits below 2^64; anything else is 0.
constexpr std::uint64_t part_value(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// The parts of a version one after another; an empty text is one empty part, and parts after
// the last read as 0.
class Parts {
 public:
  explicit constexpr Parts(std::string_view text) : rest_(text) {}
  constexpr bool done() const { return done_; }
  constexpr std::uint64_t next() {
    if (done_) return 0;
    const auto dot = rest_.find('.');
    const std::string_view part = rest_.substr(0, dot);
    if (dot == std::string_view::npos)
      done_ = true;
    else
      rest_.remove_prefix(dot + 1);
    return part_value(part);
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

}  // namespace detail

// Whether version `a` is lower than version `b`; equal versions are not below each other.
constexpr bool version_below(std::string_view a, std::string_view b) {
  detail::Parts left(a), right(b);
  while (!left.done() || !right.done()) {
    const std::uint64_t x = left.next();
    const std::uint64_t y = right.next();
    if (x != y) return x < y;
  }
  return false;
}

// The lowest client version the master accepts: the venue's configured minimum, held no lower
// than the built-in declared minimum, which itself is never above the master's own version.
// Always one of the inputs as given; none when neither minimum exists.
inline std::optional<std::string> effective_min_client_version(
    const std::optional<std::string>& configured, const std::optional<std::string>& declared,
    std::string_view own) {
  if (!declared) return configured;
  const std::string floor = version_below(own, *declared) ? std::string(own) : *declared;
  if (configured && !version_below(*configured, floor)) return configured;
  return floor;
}

}  // namespace corvanto::compat
