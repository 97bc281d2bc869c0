#pragma once
// Customer groups and the loyalty programme settings. A programme is read element by element:
// an unreadable reward or tier is left out of its programme, an unreadable programme out of the
// list, each with a warning, and the rest is handed over.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/faults.hpp"
#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

enum class LoyaltyUnit { points, stamps, visits };
enum class LoyaltyEarnTrigger { amount, quantity, visit };
enum class LoyaltyTierMeasure { earned, visits };
// What a reward takes off: an amount of money or a percentage.
enum class DiscountKind { percent, amount };

struct LoyaltyEarnRule {
  LoyaltyEarnTrigger trigger = LoyaltyEarnTrigger::amount;
  std::int64_t per_minor = 0;
  std::int64_t per_milli = 0;
  std::int64_t units = 0;
  std::vector<std::string> catalog_item_ids;
  bool operator==(const LoyaltyEarnRule&) const = default;
};

struct LoyaltyReward {
  std::string id;
  std::string name;
  std::int64_t cost = 0;
  DiscountKind kind = DiscountKind::percent;
  std::int64_t value = 0;
  std::vector<std::string> catalog_item_ids;
  bool operator==(const LoyaltyReward&) const = default;
};

struct LoyaltyExclusions {
  std::vector<std::string> catalog_item_ids;
  bool operator==(const LoyaltyExclusions&) const = default;
};

struct LoyaltyTier {
  std::string id;
  std::string name;
  std::int64_t threshold = 0;
  std::int64_t multiplier_bp = 10000;
  std::int64_t discount_bp = 0;
  std::optional<std::string> group_id;
  bool operator==(const LoyaltyTier&) const = default;
};

struct LoyaltyProgram {
  std::string id;
  std::string name;
  std::optional<std::string> currency;
  LoyaltyUnit unit = LoyaltyUnit::points;
  std::optional<std::string> unit_label;
  bool active = true;
  std::vector<LoyaltyEarnRule> earn;
  std::vector<LoyaltyReward> rewards;
  LoyaltyExclusions exclusions;
  std::vector<LoyaltyTier> tiers;
  LoyaltyTierMeasure tier_measure = LoyaltyTierMeasure::earned;
  std::int64_t tier_window_months = 0;
  std::optional<std::int64_t> expiry_months;
  bool operator==(const LoyaltyProgram&) const = default;
};

constexpr auto describe(records::Tag<LoyaltyUnit>) {
  return records::variants<LoyaltyUnit>("points", "stamps", "visits");
}
constexpr auto describe(records::Tag<LoyaltyEarnTrigger>) {
  return records::variants<LoyaltyEarnTrigger>("amount", "quantity", "visit");
}
constexpr auto describe(records::Tag<LoyaltyTierMeasure>) {
  return records::variants<LoyaltyTierMeasure>("earned", "visits");
}
constexpr auto describe(records::Tag<DiscountKind>) {
  return records::variants<DiscountKind>("percent", "amount");
}
constexpr auto describe(records::Tag<LoyaltyEarnRule>) {
  using namespace records;
  return record<LoyaltyEarnRule>(
      "LoyaltyEarnRule", skip_unknown, field("trigger", &LoyaltyEarnRule::trigger),
      field("perMinor", &LoyaltyEarnRule::per_minor).defaulted(),
      field("perMilli", &LoyaltyEarnRule::per_milli).defaulted(),
      field("units", &LoyaltyEarnRule::units),
      field("catalogItemIds", &LoyaltyEarnRule::catalog_item_ids).defaulted());
}
constexpr auto describe(records::Tag<LoyaltyReward>) {
  using namespace records;
  return record<LoyaltyReward>(
      "LoyaltyReward", skip_unknown, field("id", &LoyaltyReward::id),
      field("name", &LoyaltyReward::name), field("cost", &LoyaltyReward::cost),
      field("kind", &LoyaltyReward::kind), field("value", &LoyaltyReward::value),
      field("catalogItemIds", &LoyaltyReward::catalog_item_ids).defaulted().omit_default());
}
constexpr auto describe(records::Tag<LoyaltyExclusions>) {
  using namespace records;
  return record<LoyaltyExclusions>(
      "LoyaltyExclusions", skip_unknown,
      field("catalogItemIds", &LoyaltyExclusions::catalog_item_ids).defaulted());
}
constexpr auto describe(records::Tag<LoyaltyTier>) {
  using namespace records;
  return record<LoyaltyTier>(
      "LoyaltyTier", skip_unknown, field("id", &LoyaltyTier::id), field("name", &LoyaltyTier::name),
      field("threshold", &LoyaltyTier::threshold),
      field("multiplierBp", &LoyaltyTier::multiplier_bp).defaulted(),
      field("discountBp", &LoyaltyTier::discount_bp).defaulted().omit_default(),
      field("groupId", &LoyaltyTier::group_id).omit_none());
}
constexpr auto describe(records::Tag<LoyaltyProgram>) {
  using namespace records;
  return record<LoyaltyProgram>(
      "LoyaltyProgram", skip_unknown, field("id", &LoyaltyProgram::id),
      field("name", &LoyaltyProgram::name),
      field("currency", &LoyaltyProgram::currency).omit_none(),
      field("unit", &LoyaltyProgram::unit),
      field("unitLabel", &LoyaltyProgram::unit_label).omit_none(),
      field("active", &LoyaltyProgram::active).defaulted(),
      field("earn", &LoyaltyProgram::earn).defaulted(),
      field("rewards", &LoyaltyProgram::rewards).defaulted(),
      field("exclusions", &LoyaltyProgram::exclusions).defaulted(),
      field("tiers", &LoyaltyProgram::tiers).defaulted().omit_default(),
      field("tierMeasure", &LoyaltyProgram::tier_measure).defaulted().omit_default(),
      field("tierWindowMonths", &LoyaltyProgram::tier_window_months).defaulted().omit_default(),
      field("expiryMonths", &LoyaltyProgram::expiry_months).omit_none());
}

// Whether "customers.groups" holds a group with exactly this id.
Read<bool> customer_group_exists(SQLite::Database& db, std::string_view group_id);
// The readable programmes of "loyalty.programs", in stored order, inactive ones included.
Read<std::vector<LoyaltyProgram>> loyalty_programs(SQLite::Database& db);
// One stored programme without its unreadable rewards and tiers, or nothing when the rest of
// it cannot be read. With a fault sink, whatever is left out is named there too.
std::optional<LoyaltyProgram> readable_program(const nlohmann::json& stored,
                                               Faults* faults = nullptr);
// Loyalty is on only while both "loyalty.enabled" and "customers.enabled" hold exactly "true".
Read<bool> loyalty_on(SQLite::Database& db);

// Strict forms for the write path.
std::expected<std::vector<std::string>, std::string> parse_customer_groups(std::string_view text);
// Refuses a document from which the reader would leave out a programme, reward or tier.
std::expected<std::vector<LoyaltyProgram>, std::string> parse_loyalty_programs(
    std::string_view text);

}  // namespace corvanto::config
