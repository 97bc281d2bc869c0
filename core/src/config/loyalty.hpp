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

namespace corvanto::config {

struct LoyaltyEarnRule {
  std::string trigger;  // "amount", "quantity" or "visit"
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
  std::string kind;  // "percent" or "amount"
  std::int64_t value = 0;
  std::vector<std::string> catalog_item_ids;
  bool operator==(const LoyaltyReward&) const = default;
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
  std::string unit;  // "points", "stamps" or "visits"
  std::optional<std::string> unit_label;
  bool active = true;
  std::vector<LoyaltyEarnRule> earn;
  std::vector<LoyaltyReward> rewards;
  std::vector<std::string> excluded_item_ids;  // `exclusions.catalogItemIds`
  std::vector<LoyaltyTier> tiers;
  std::string tier_measure = "earned";  // "earned" or "visits"
  std::int64_t tier_window_months = 0;
  std::optional<std::int64_t> expiry_months;
  bool operator==(const LoyaltyProgram&) const = default;
};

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
