#include "agent/tools/gates.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "queries/business_days.hpp"
#include "queries/register_views.hpp"
#include "util/calendar_date.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

namespace corvanto::agent::tools {

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::chrono::sys_days> calendar_day(const std::string& text) {
  const auto day = util::parse_calendar_date(text);
  if (!day) return std::nullopt;
  return date::sys_days{*day};
}

// Whether a register session is open; a failed read is the assistant's database answer.
std::expected<bool, std::string> in_service(SQLite::Database& conn) {
  auto status = queries::register_status(conn);
  if (!status) return std::unexpected(db(status.error()));
  return status->has_value();
}

}  // namespace

std::int64_t max_range_days(SQLite::Database& conn) {
  auto stored = config::read(conn, config::row::agent_max_range_days_in_service);
  if (!stored || !*stored) return kDefaultMaxRangeDays;
  auto text = trim(**stored);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t limit = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
  if (ec != std::errc{} || end != text.data() + text.size() || limit < 1) return kDefaultMaxRangeDays;
  return limit;
}

std::optional<std::string> in_service_range_gate(SQLite::Database& conn, const std::string& from,
                                                 const std::string& to) {
  auto open = in_service(conn);
  if (!open) return std::move(open).error();
  if (!*open) return std::nullopt;
  const auto limit = max_range_days(conn);
  const auto first = calendar_day(from);
  const auto last = calendar_day(to);
  // A day the calendar does not have cannot be counted, and by text it would reach any date: refuse.
  if (!first || !last)
    return fmt::format(
        "That range names a day that is not on the calendar: {}. While the venue is trading, give real "
        "dates, or ask again after the close.",
        first ? to : from);
  const auto days = (*last - *first).count();
  if (days >= limit)
    return fmt::format(
        "That range covers {} days and a register session is open. While the venue is trading, a read here "
        "is capped at {} days so it does not compete with the till. Ask for a narrower range, or ask again "
        "after the close.",
        days + 1, limit);
  return std::nullopt;
}

std::optional<std::string> open_range_gate(SQLite::Database& conn, const std::optional<std::string>& from,
                                           const std::optional<std::string>& to) {
  if (!from) {
    auto open = in_service(conn);
    if (!open) return std::move(open).error();
    if (!*open) return std::nullopt;
    return std::string(
        "A register session is open, and a read with no `from` date covers the whole history. While the venue "
        "is trading, give a `from` and a `to` date, or ask again after the close.");
  }
  if (to) {
    if (*from > *to) return fmt::format("from ({}) is after to ({}).", *from, *to);
    return in_service_range_gate(conn, *from, *to);
  }
  auto today = queries::business_date_of(conn, util::system_now());
  if (!today) return db(today.error());
  return in_service_range_gate(conn, *from, *today);
}

std::expected<std::optional<Json>, std::string> money_for(SQLite::Database& conn, const std::string& from,
                                                          const std::string& to) {
  auto stamps = queries::money_stamps(conn, from, to);
  if (!stamps) return std::unexpected(db(stamps.error()));
  std::vector<const queries::MoneyStampRow*> kept;
  for (const auto& row : *stamps)
    if (row.currency) kept.push_back(&row);
  if (kept.empty()) return std::optional<Json>{};
  if (kept.size() == 1) {
    const auto& row = *kept.front();
    return std::optional<Json>{Json{{"currency", *row.currency},
                                    {"minorUnitDigits", row.currency_digits ? Json(*row.currency_digits) : Json(nullptr)},
                                    {"says", "Every amount below is a whole number of minor units in this currency."}}};
  }
  std::vector<std::string> names;
  for (const auto* row : kept) names.push_back(*row->currency);
  std::sort(names.begin(), names.end());
  return std::unexpected(fmt::format(
      "These days are in {} currencies ({}) \u2014 totals are not summed across a currency change. Each day's own "
      "figures stand. Ask for one currency's days at a time.",
      names.size(), fmt::join(names, ", ")));
}

Json envelope(Json scope, std::optional<Json> money, Json rows) {
  Json out{{"rows", std::move(rows)}, {"scope", std::move(scope)}};
  if (money) out["money"] = std::move(*money);
  return out;
}

std::string db(const db::Error& error) {
  util::logger("corvanto_pos_core::agent::tools")->error("agent tool query failed: {}", error.message);
  return "this venue's records could not be read just now.";
}

}  // namespace corvanto::agent::tools
