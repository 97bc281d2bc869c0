/*
 * Reads the venue epoch and the log baseline from sync_state, where both are stored as text, and
 * turns them into 64-bit numbers through one strict parser.
 */
#include <charconv>

#include <SQLiteCpp/Statement.h>

#include "db/db.hpp"

namespace corvanto::db {
namespace {

// An optional single sign and one or more ASCII digits, nothing else, within 64 bits.
std::int64_t parse_epoch(std::string_view text) {
  std::string_view digits = text;
  // Only one sign is taken off, so "+-5" leaves "-5", fails the digit check below and gives 0.
  // Without that check, from_chars would be handed "-5" and accept it.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  // from_chars takes "-" but not "+"; the sign has been checked above.
  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Digits alone do not ensure a fit: 9223372036854775808 is one past the largest value, so
  // from_chars reports an error and the result is 0.
  if (ec != std::errc{} || end != number.data() + number.size()) return 0;
  return value;
}

}  // namespace

Result<std::int64_t> venue_epoch(Connection& conn) {
  return guard([&]() -> std::int64_t {
    SQLite::Statement q(conn, "SELECT value FROM sync_state WHERE key = 'venue_epoch'");
    if (!q.executeStep()) return 0;
    return parse_epoch(q.getColumn(0).getString());
  });
}

Result<std::optional<LogBaseline>> log_baseline(Connection& conn) {
  return guard([&]() -> std::optional<LogBaseline> {
    SQLite::Statement q(conn, "SELECT value FROM sync_state WHERE key = ?1");
    q.bind(1, kLogBaselineKey);
    if (!q.executeStep()) return std::nullopt;
    const std::string text = q.getColumn(0).getString();
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    // Split at the first colon: "3:120" gives epoch 3 and seq 120.
    return LogBaseline{parse_epoch(std::string_view(text).substr(0, colon)),
                       parse_epoch(std::string_view(text).substr(colon + 1))};
  });
}

}  // namespace corvanto::db
