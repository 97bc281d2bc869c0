/*
 * Decides, with no lock and no shared state, whether a draft's lines add up to its total, and
 * supplies the key and the status test used when a document is queued. check_totals parses the
 * draft, passes each line's amount through whole_amount and answers the total or a sentence naming
 * the first fault found.
 */
#include "engine/b2b/rules.hpp"

#include <array>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace corvanto::engine::b2b {

namespace {

// A whole JSON number within 64 signed bits: 12.0 is a fraction to the parser and is refused, as
// is a number above the range (read as unsigned) and a quoted one.
std::optional<std::int64_t> whole_amount(const nlohmann::json& amount) {
  // The parser holds non-negative whole numbers as unsigned, and is_number_integer accepts those
  // too. So this test must come first, or 9223372036854775808 would wrap to a negative amount
  // instead of being refused.
  if (amount.is_number_unsigned()) {
    const auto value = amount.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (amount.is_number_integer()) return amount.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

std::string_view parser_words(std::string_view what) {
  // The library's own words start after its bracketed exception name.
  const auto end = what.find("] ");
  return end == std::string_view::npos ? what : what.substr(end + 2);
}

std::expected<std::int64_t, std::string> check_totals(std::string_view draft, std::int64_t gross_total,
                                                      bool allow_empty) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(draft);
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(fmt::format("the draft is not JSON: {}", parser_words(error.what())));
  }
  if (!parsed.is_object() || !parsed.contains("lines") || !parsed["lines"].is_array())
    return std::unexpected("the draft has no lines");
  const auto& lines = parsed["lines"];
  if (lines.empty()) {
    if (allow_empty && gross_total == 0) return 0;
    return std::unexpected("the draft has no lines");
  }
  std::int64_t sum = 0;
  std::size_t number = 0;
  for (const auto& line : lines) {
    // Counted from 1, as staff count lines.
    ++number;
    const auto amount = line.is_object() && line.contains("amount") ? whole_amount(line["amount"]) : std::nullopt;
    if (!amount) return std::unexpected(fmt::format("line {} has no integer amount", number));
    if (*amount < 0) return std::unexpected(fmt::format("line {} has a negative amount", number));
    if (__builtin_add_overflow(sum, *amount, &sum)) return std::unexpected("the lines overflow");
  }
  // Lines of 500 and 250 under a total of 800 are refused with both figures, 750 and 800, in the
  // sentence.
  if (sum != gross_total)
    return std::unexpected(fmt::format("the lines add up to {} but the document says {}", sum, gross_total));
  return gross_total;
}

std::string idempotency_key(std::string_view kind, std::string_view subject, std::int64_t count) {
  return fmt::format("{}:{}:{}", kind, subject, count);
}

bool is_live(std::string_view status) {
  // A status not listed here, an unknown one included, counts as ended, so asking again queues a
  // new document.
  constexpr std::array<std::string_view, 7> kLive = {"queued", "drafted", "sent", "activated",
                                                     "closed", "confirmed", "cancel_requested"};
  for (auto live : kLive)
    if (status == live) return true;
  return false;
}

}  // namespace corvanto::engine::b2b
