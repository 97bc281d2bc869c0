#pragma once
// Price lists beside the catalog's own prices, the rules that bind them to order situations,
// and the dayparts of the venue's day.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"

namespace corvanto::config {

// One list of "catalog.priceLists".
struct PriceList {
  std::string id;
  std::string name;
  std::optional<std::string> currency;  // absent: priced in the venue currency
  std::map<std::string, std::int64_t> prices;
  std::optional<std::int64_t> adjust_bp;  // applied to items without an explicit price

  // The item's price on this list: explicit, or the catalog price adjusted and kept at 0 or
  // above.
  std::int64_t price_for(std::string_view item_id, std::int64_t catalog_price) const;
  // A modifier option's delta on this list: unchanged for an explicitly priced item, otherwise
  // adjusted exactly like a price, so an option that lowers the price counts 0 on an adjusted
  // list.
  std::int64_t delta_for(std::string_view item_id, std::int64_t option_delta) const;
  bool operator==(const PriceList&) const = default;
};

struct PricingWhen {
  std::optional<std::string> customer_kind;
  std::optional<std::string> customer_group;
  std::optional<std::string> order_type;
  std::optional<std::string> channel;
  std::optional<std::string> daypart;
  bool operator==(const PricingWhen&) const = default;
};

// One rule of "pricing.bindings"; rules count in document order. A rule without `when` has no
// condition set and never matches.
struct PricingRule {
  std::string id;
  std::string price_list_id;
  PricingWhen when;
  bool operator==(const PricingRule&) const = default;
};

// The order situation a price list is chosen for.
struct PricingContext {
  std::string_view order_type;  // "dine_in", "take_away", "delivery"
  std::string_view channel;     // "dine_in", "takeaway", "delivery", "bar", "other"
  std::optional<std::string_view> daypart;
  std::optional<std::string_view> customer_kind;
  std::optional<std::string_view> customer_group;
};

// One element of "dayparts", its times as minutes of the day.
struct Daypart {
  std::string id;
  int start_minute = 0;
  int end_minute = 0;  // exclusive; before the start when the daypart passes midnight
  bool operator==(const Daypart&) const = default;
};

Read<std::optional<PriceList>> price_list(SQLite::Database& db, std::string_view id);
Read<std::optional<std::string>> price_list_for(SQLite::Database& db,
                                                const PricingContext& context);
const PricingRule* matching_rule(std::span<const PricingRule> rules, const PricingContext& context);

// A time of day "HH:MM" (00:00 to 23:59) as minutes, or nothing.
std::optional<int> minute_of_day(std::string_view text);
// The daypart in force at a minute of the day (or at an "HH:MM" text); the first one wins.
std::optional<std::string> daypart_for(std::span<const Daypart> dayparts, int minute);
std::optional<std::string> daypart_for(std::span<const Daypart> dayparts, std::string_view time);
// The daypart in force at the instant `now` gives, in the venue's time zone ("venue.timezone",
// UTC when unknown). Tests pass a fixed clock.
Read<std::optional<std::string>> daypart_now(
    SQLite::Database& db, const std::function<util::Instant()>& now = util::system_now);
// The readable dayparts, in order; entries whose times are not "HH:MM" are skipped and logged.
Read<std::vector<Daypart>> dayparts(SQLite::Database& db);

constexpr auto describe(records::Tag<PriceList>) {
  using namespace records;
  return record<PriceList>(
      "PriceList", skip_unknown, field("id", &PriceList::id),
      // Written back as the page stores a list: what is not set is left out, not written as null.
      field("name", &PriceList::name).defaulted().omit_default(),
      field("currency", &PriceList::currency).omit_none(),
      field("prices", &PriceList::prices).defaulted().omit_default(),
      field("adjustBp", &PriceList::adjust_bp).omit_none());
}
constexpr auto describe(records::Tag<PricingWhen>) {
  using namespace records;
  return record<PricingWhen>(
      "PricingWhen", skip_unknown, field("customerKind", &PricingWhen::customer_kind),
      field("customerGroup", &PricingWhen::customer_group),
      field("orderType", &PricingWhen::order_type), field("channel", &PricingWhen::channel),
      field("daypart", &PricingWhen::daypart));
}
constexpr auto describe(records::Tag<PricingRule>) {
  using namespace records;
  return record<PricingRule>("PricingRule", skip_unknown, field("id", &PricingRule::id).defaulted(),
                             field("priceListId", &PricingRule::price_list_id),
                             field("when", &PricingRule::when).defaulted());
}

// Strict forms for the write path.
std::expected<std::vector<PriceList>, std::string> parse_price_lists(std::string_view text);
std::expected<std::vector<PricingRule>, std::string> parse_pricing_bindings(std::string_view text);
// Refuses any daypart whose times are not "HH:MM"; the reader skips such entries instead.
std::expected<std::vector<Daypart>, std::string> parse_dayparts(std::string_view text);

}  // namespace corvanto::config
