/*
 * Reads the booking settings, replacing unusable minutes with a fallback and reporting an unusable
 * list of kinds as nothing.
 */
#include "config/bookings.hpp"

#include <algorithm>
#include <cstdint>

#include "config/text.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

std::int64_t positive_minutes(const std::optional<std::string>& text, std::int64_t fallback) {
  const auto whole = text ? parse_whole_trimmed<std::int64_t>(*text) : std::nullopt;
  // Zero and negative numbers are treated like unreadable text: "0", "-5" and "abc" all give the
  // fallback.
  return whole && *whole > 0 ? *whole : fallback;
}

}  // namespace

std::optional<std::vector<std::string>> bookable_kinds(std::string_view text) {
  const auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::string> kinds;
  // Walks the known kinds and not the stored list, which fixes the order and drops duplicates and
  // strangers: ["staff","bar","table","staff"] gives table, staff.
  for (const char* kind : {"table", "staff"})
    if (std::find(parsed->begin(), parsed->end(), records::Json(kind)) != parsed->end()) kinds.emplace_back(kind);
  if (kinds.empty()) return std::nullopt;
  return kinds;
}

Read<std::int64_t> booking_duration_minutes(SQLite::Database& db, std::string_view key) {
  return positive_minutes(TRY(value(db, key)), 90);
}

Read<std::int64_t> booking_slot_minutes(SQLite::Database& db, std::string_view key) {
  return positive_minutes(TRY(value(db, key)), 15);
}

}  // namespace corvanto::config
