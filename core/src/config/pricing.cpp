/*
 * Chooses the price list for an order situation and works out prices and option deltas on such a
 * list. price_list_for takes the first rule that matches, loads the list it names and gives back
 * the id only when the list's currency fits the venue's. The daypart functions turn a clock time
 * into the daypart id that a rule's condition is compared with. Readers log and drop what does not
 * read, while the parse functions report it as an error.
 */
#include "config/pricing.hpp"
#include "config/rows.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <limits>

#include "config/document.hpp"
#include "config/documents.hpp"
#include "util/log.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

constexpr std::int64_t max_money = std::numeric_limits<std::int64_t>::max();

// amount × (10000 + adjust) / 10000 rounded half up, then kept within 0 .. 2^63 − 1. The
// product fits 128 bits for any 64-bit inputs.
std::int64_t adjusted(std::int64_t amount, std::int64_t adjust_bp) {
  // Widened before the sum and the product, so neither can overflow 64 bits. An amount of 995 with
  // -1000 gives 995 × 9000 / 10000 = 895.5, rounded to 896.
  i128 factor = static_cast<i128>(util::money::full_bp) + adjust_bp;
  i128 scaled = util::money::div_half_up(static_cast<i128>(amount) * factor, util::money::full_bp);
  // An adjustment below -10000 makes the factor negative, which ends here as 0. Both bounds must
  // be tested before the narrowing cast.
  if (scaled < 0) return 0;
  if (scaled > max_money) return max_money;
  return static_cast<std::int64_t>(scaled);
}

auto logger() { return util::logger("corvanto_pos_core::config"); }

}  // namespace

std::int64_t PriceList::price_for(std::string_view item_id, std::int64_t catalog_price) const {
  // An explicit price is returned as stored, without adjustment or clamping. The map has no lookup
  // by string_view, hence the temporary string.
  if (auto it = prices.find(std::string(item_id)); it != prices.end()) return it->second;
  if (adjust_bp && *adjust_bp != 0) return adjusted(catalog_price, *adjust_bp);
  return catalog_price;
}

std::int64_t PriceList::delta_for(std::string_view item_id, std::int64_t option_delta) const {
  // Must test the same map as price_for, so that an item's price and its options are either both
  // adjusted or both left alone.
  if (prices.find(std::string(item_id)) != prices.end()) return option_delta;
  if (!adjust_bp || *adjust_bp == 0) return option_delta;
  // Adjusted like a price, which never goes below 0; a lowering option counts 0 also under a
  // cut of more than 100 %, where scaling would turn it into a rise.
  if (option_delta < 0) return 0;
  return adjusted(option_delta, *adjust_bp);
}

// The first matching rule wins, so document order is priority. The result points into the caller's
// `rules` and is valid only as long as they are.
const PricingRule* matching_rule(std::span<const PricingRule> rules,
                                 const PricingContext& context) {
  auto holds = [](const std::optional<std::string>& condition,
                  std::optional<std::string_view> situation) {
    // An unset condition holds for any situation; a set one fails when the situation has no value,
    // so a rule asking for a daypart never matches an order without one.
    return !condition || (situation && *situation == *condition);
  };
  for (const auto& rule : rules) {
    const auto& w = rule.when;
    bool any = w.customer_kind || w.customer_group || w.order_type || w.channel || w.daypart;
    // Without this test a rule with no conditions would match every order and hide all the rules
    // after it.
    if (!any) continue;
    if (holds(w.customer_kind, context.customer_kind) &&
        holds(w.customer_group, context.customer_group) &&
        holds(w.order_type, context.order_type) && holds(w.channel, context.channel) &&
        holds(w.daypart, context.daypart))
      return &rule;
  }
  return nullptr;
}

Read<std::optional<PriceList>> price_list(SQLite::Database& db, std::string_view id) {
  auto lists = TRY(read_document(db, row::catalog_price_lists.key, parse_price_lists));
  if (lists)
    for (auto& list : *lists)
      if (list.id == id) return std::optional<PriceList>{std::move(list)};
  return std::optional<PriceList>{};
}

Read<std::optional<std::string>> price_list_for(SQLite::Database& db,
                                                const PricingContext& context) {
  auto rules = TRY(read_document(db, row::pricing_bindings.key, parse_pricing_bindings));
  if (!rules) return std::optional<std::string>{};
  const auto* rule = matching_rule(*rules, context);
  if (!rule) return std::optional<std::string>{};
  auto list = TRY(price_list(db, rule->price_list_id));
  // A matched rule whose list is gone ends the search with no list; later rules are not tried.
  if (!list) {
    logger()->warn("pricing.bindings names price list {}, which the venue no longer has",
                   util::log_safe(rule->price_list_id));
    return std::optional<std::string>{};
  }
  auto venue_currency = TRY(value(db, row::venue_currency.key));
  if (!list->currency) return std::optional<std::string>{list->id};
  // Texts are compared exactly, and a list that names a currency is also ignored when the venue
  // has none set.
  if (!venue_currency || *venue_currency != *list->currency) {
    logger()->warn("pricing.bindings names a {}-currency list at the till; ignored",
                   util::log_safe(*list->currency));
    return std::optional<std::string>{};
  }
  return std::optional<std::string>{list->id};
}

std::optional<int> minute_of_day(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The length is tested first, so the indexing stays in range. "9:30" is refused for its four
  // characters.
  if (text.size() != 5 || text[2] != ':' || !digit(text[0]) || !digit(text[1]) || !digit(text[3]) ||
      !digit(text[4]))
    return std::nullopt;
  int hour = (text[0] - '0') * 10 + (text[1] - '0');
  int minute = (text[3] - '0') * 10 + (text[4] - '0');
  if (hour > 23 || minute > 59) return std::nullopt;
  // "14:35" gives 14 × 60 + 35 = 875.
  return hour * 60 + minute;
}

std::optional<std::string> daypart_for(std::span<const Daypart> dayparts, int minute) {
  for (const auto& part : dayparts) {
    // A part from 1320 to 120 (22:00 to 02:00) holds at 1380 and at 60, but not at 120. Equal
    // start and end take the second branch and never hold.
    bool in_force = part.start_minute > part.end_minute
                        ? minute >= part.start_minute || minute < part.end_minute
                        : part.start_minute <= minute && minute < part.end_minute;
    if (in_force) return part.id;
  }
  return std::nullopt;
}

std::optional<std::string> daypart_for(std::span<const Daypart> dayparts, std::string_view time) {
  auto minute = minute_of_day(time);
  if (!minute) return std::nullopt;
  return daypart_for(dayparts, *minute);
}

Read<std::optional<std::string>> daypart_now(SQLite::Database& db,
                                             const std::function<util::Instant()>& now) {
  auto parts = TRY(dayparts(db));
  // With no dayparts, neither the time zone nor the clock is consulted.
  if (parts.empty()) return std::optional<std::string>{};
  auto zone_name = TRY(value(db, row::venue_timezone.key));
  const date::time_zone* zone = nullptr;
  if (zone_name) {
    try {
      // locate_zone throws for a name it does not find.
      zone = date::locate_zone(*zone_name);
    } catch (const std::exception&) {
      zone = nullptr;  // not an IANA name: the venue's day runs on UTC
    }
  }
  const util::Instant at = now();
  std::chrono::seconds since_midnight;
  if (zone) {
    // Counted from local midnight on the wall clock, so the minute matches the written "HH:MM" on
    // days when the clocks change too.
    auto local = zone->to_local(at);
    since_midnight =
        std::chrono::floor<std::chrono::seconds>(local - date::floor<date::days>(local));
  } else {
    since_midnight = std::chrono::floor<std::chrono::seconds>(at - date::floor<date::days>(at));
  }
  // Seconds are cut off, giving 0 to 1439: 22:00:59 is still minute 1320.
  auto minute = static_cast<int>(since_midnight.count() / 60);
  return daypart_for(parts, minute);
}

}  // namespace corvanto::config

// ---- documents ---------------------------------------------------------------------------------

namespace corvanto::config {

namespace {

// The dayparts whose times read as "HH:MM"; each other one is handed to `skipped`.
template <class Skipped>
std::expected<std::vector<Daypart>, std::string> read_dayparts(std::string_view text,
                                                               Skipped skipped) {
  // Text that does not read as a list fails as a whole; `skipped` only hears of entries with bad
  // times.
  auto stored = TRY(read_document_text<std::vector<StoredDaypart>>(text));
  std::vector<Daypart> parts;
  for (const auto& s : stored) {
    auto start = minute_of_day(s.start);
    auto end = minute_of_day(s.end);
    if (start && end) {
      parts.push_back({s.id, *start, *end});
      continue;
    }
    // When both times are bad, only the start is named.
    skipped(fmt::format("daypart `{}` {} `{}` is not a time of day HH:MM", s.id,
                        start ? "end" : "start", start ? s.end : s.start));
  }
  return parts;
}

}  // namespace

std::expected<std::vector<PriceList>, std::string> parse_price_lists(std::string_view text) {
  auto doc = TRY(read_document_text<PriceListsDoc>(text));
  return std::move(doc.lists);
}

std::expected<std::vector<PricingRule>, std::string> parse_pricing_bindings(std::string_view text) {
  auto doc = TRY(read_document_text<PricingBindingsDoc>(text));
  return std::move(doc.rules);
}

std::expected<std::vector<Daypart>, std::string> parse_dayparts(std::string_view text) {
  std::optional<std::string> fault;
  auto parts = TRY(read_dayparts(text, [&](std::string message) {
    // Reading goes on after a bad entry, but only the first message is kept, and it refuses the
    // whole list.
    if (!fault) fault = std::move(message);
  }));
  if (fault) return std::unexpected(std::move(*fault));
  return parts;
}

Read<std::vector<Daypart>> dayparts(SQLite::Database& db) {
  auto text = TRY(value(db, row::dayparts.key));
  if (!text) return std::vector<Daypart>{};
  auto parts = read_dayparts(*text, [](const std::string& message) {
    logger()->warn("venue_config dayparts: {}; the daypart is skipped", message);
  });
  // An unreadable document counts as no dayparts, so callers only see errors of the store itself.
  if (!parts) {
    log_unparsable(row::dayparts.key, parts.error());
    return std::vector<Daypart>{};
  }
  return std::move(*parts);
}

}  // namespace corvanto::config
