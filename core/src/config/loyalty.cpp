#include "config/loyalty.hpp"

#include <algorithm>

#include "config/document.hpp"
#include "config/json_text.hpp"
#include "config/record_reader.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using namespace reading;

auto logger() { return util::logger("corvanto_pos_core::config"); }

Got<std::string> one_of(const Json& value, std::initializer_list<std::string_view> names) {
  auto text = TRY(as<std::string>(value));
  if (std::find(names.begin(), names.end(), text) != names.end()) return text;
  std::string expected;
  for (auto name : names) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", name);
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", text, expected));
}

Got<std::vector<std::string>> texts(const Fields& f, std::string_view name) {
  const Json* v = f.find(name);
  if (!v) return std::vector<std::string>{};
  return list(*v, as<std::string>);
}

Got<LoyaltyEarnRule> read_earn_rule(const Json& value) {
  auto f = TRY(Fields::of(value, "LoyaltyEarnRule"));
  LoyaltyEarnRule r;
  const Json* trigger = f.find("trigger");
  if (!trigger) return std::unexpected("missing field `trigger`");
  r.trigger = TRY(one_of(*trigger, {"amount", "quantity", "visit"}));
  r.per_minor = TRY(f.defaulted<std::int64_t>("perMinor", 0));
  r.per_milli = TRY(f.defaulted<std::int64_t>("perMilli", 0));
  r.units = TRY(f.required<std::int64_t>("units"));
  r.catalog_item_ids = TRY(texts(f, "catalogItemIds"));
  return r;
}

Got<LoyaltyReward> read_reward(const Json& value) {
  auto f = TRY(Fields::of(value, "LoyaltyReward"));
  LoyaltyReward r;
  r.id = TRY(f.required<std::string>("id"));
  r.name = TRY(f.required<std::string>("name"));
  r.cost = TRY(f.required<std::int64_t>("cost"));
  const Json* kind = f.find("kind");
  if (!kind) return std::unexpected("missing field `kind`");
  r.kind = TRY(one_of(*kind, {"percent", "amount"}));
  r.value = TRY(f.required<std::int64_t>("value"));
  r.catalog_item_ids = TRY(texts(f, "catalogItemIds"));
  return r;
}

Got<LoyaltyTier> read_tier(const Json& value) {
  auto f = TRY(Fields::of(value, "LoyaltyTier"));
  LoyaltyTier t;
  t.id = TRY(f.required<std::string>("id"));
  t.name = TRY(f.required<std::string>("name"));
  t.threshold = TRY(f.required<std::int64_t>("threshold"));
  t.multiplier_bp = TRY(f.defaulted<std::int64_t>("multiplierBp", 10000));
  t.discount_bp = TRY(f.defaulted<std::int64_t>("discountBp", 0));
  t.group_id = TRY(f.nullable<std::string>("groupId"));
  return t;
}

Got<LoyaltyProgram> read_program(const Json& value) {
  auto f = TRY(Fields::of(value, "LoyaltyProgram"));
  LoyaltyProgram p;
  p.id = TRY(f.required<std::string>("id"));
  p.name = TRY(f.required<std::string>("name"));
  p.currency = TRY(f.nullable<std::string>("currency"));
  const Json* unit = f.find("unit");
  if (!unit) return std::unexpected("missing field `unit`");
  p.unit = TRY(one_of(*unit, {"points", "stamps", "visits"}));
  p.unit_label = TRY(f.nullable<std::string>("unitLabel"));
  p.active = TRY(f.defaulted<bool>("active", true));
  if (const Json* earn = f.find("earn")) p.earn = TRY(list(*earn, read_earn_rule));
  if (const Json* rewards = f.find("rewards")) p.rewards = TRY(list(*rewards, read_reward));
  if (const Json* exclusions = f.find("exclusions")) {
    auto e = TRY(Fields::of(*exclusions, "LoyaltyExclusions"));
    p.excluded_item_ids = TRY(texts(e, "catalogItemIds"));
  }
  if (const Json* tiers = f.find("tiers")) p.tiers = TRY(list(*tiers, read_tier));
  if (const Json* measure = f.find("tierMeasure"))
    p.tier_measure = TRY(one_of(*measure, {"earned", "visits"}));
  p.tier_window_months = TRY(f.defaulted<std::int64_t>("tierWindowMonths", 0));
  p.expiry_months = TRY(f.nullable<std::int64_t>("expiryMonths"));
  return p;
}

// Removes the elements of `member` (when it is an array) that `read` refuses.
template <class Read>
void clean(Json& program, std::string_view member, std::string_view noun, const std::string& name,
           Read read, Faults* faults) {
  auto it = program.find(member);
  if (it == program.end() || !it->is_array()) return;
  Json kept = Json::array();
  for (auto& element : *it) {
    auto got = read(element);
    if (got) {
      kept.push_back(std::move(element));
      continue;
    }
    if (!faults)
      logger()->warn("loyalty program {}: a {} this build cannot read is left out", name, noun);
    note(faults, "loyalty program {}: a {} cannot be read ({})", name, noun, got.error());
  }
  *it = std::move(kept);
}

// The stored "loyalty.programs" document: an object whose `programs` is a list of any values.
Got<Json> loose_programs(std::string_view text) {
  auto doc = TRY(parse_json(text));
  auto f = TRY(Fields::of(doc, "Loose"));
  const Json* programs = f.find("programs");
  if (!programs) return Json::array();
  if (!programs->is_array()) return std::unexpected(invalid_type(*programs, "a sequence"));
  return *programs;
}

}  // namespace

std::optional<LoyaltyProgram> readable_program(const Json& stored, Faults* faults) {
  const Json* id = stored.is_object() && stored.contains("id") ? &stored["id"] : nullptr;
  std::string name = id && id->is_string() ? id->get<std::string>() : "?";
  Json program = stored;
  if (program.is_object()) {
    clean(program, "rewards", "reward", name, read_reward, faults);
    clean(program, "tiers", "tier", name, read_tier, faults);
  }
  auto got = read_program(program);
  if (!got) {
    if (!faults)
      logger()->warn("loyalty program {} is left out: this build cannot read it ({})", name,
                     got.error());
    note(faults, "loyalty program {} cannot be read ({})", name, got.error());
    return std::nullopt;
  }
  return std::move(*got);
}

Read<std::vector<LoyaltyProgram>> loyalty_programs(SQLite::Database& db) {
  auto stored = TRY(read_document(db, "loyalty.programs", loose_programs));
  std::vector<LoyaltyProgram> programs;
  if (!stored) return programs;
  for (const auto& element : *stored)
    if (auto program = readable_program(element)) programs.push_back(std::move(*program));
  return programs;
}

std::expected<std::vector<LoyaltyProgram>, std::string> parse_loyalty_programs(
    std::string_view text) {
  auto stored = TRY(loose_programs(text));
  std::vector<LoyaltyProgram> programs;
  Faults faults;
  for (const auto& element : stored)
    if (auto program = readable_program(element, &faults)) programs.push_back(std::move(*program));
  if (faults.first()) return std::unexpected(*faults.first());
  return programs;
}

std::expected<std::vector<std::string>, std::string> parse_customer_groups(std::string_view text) {
  auto doc = TRY(parse_json(text));
  auto f = TRY(Fields::of(doc, "CustomerGroupsDoc"));
  const Json* groups = f.find("groups");
  if (!groups) return std::vector<std::string>{};
  return list(*groups, [](const Json& group) -> Got<std::string> {
    auto g = TRY(Fields::of(group, "CustomerGroup"));
    return g.defaulted<std::string>("id", "");
  });
}

Read<bool> customer_group_exists(SQLite::Database& db, std::string_view group_id) {
  auto groups = TRY(read_document(db, "customers.groups", parse_customer_groups));
  return groups && std::find(groups->begin(), groups->end(), group_id) != groups->end();
}

Read<bool> loyalty_on(SQLite::Database& db) {
  // Exact texts, untrimmed: only a switch written cleanly turns on what touches balances.
  auto loyalty = TRY(value(db, "loyalty.enabled"));
  if (!loyalty || *loyalty != "true") return false;
  auto customers = TRY(value(db, "customers.enabled"));
  return customers && *customers == "true";
}

}  // namespace corvanto::config
