/*
 * Turns the configured charge definitions into the copies an order is stamped with. The
 * definitions are filtered by channel, then by whether they can be stamped, and those left are
 * converted one by one with defaults for unset values.
 */
#include "engine/orders/charges.hpp"

#include <algorithm>

#include "config/money.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::engine::orders {
namespace {

// A percent basis fills only the rate and any other basis only the amount, 0 when unset. A percent
// discount configured to apply to fixed charges and to need approval still comes out with both
// flags false.
records::StampedCharge stamped_charge_of(const config::ChargeDef& def) {
  records::StampedCharge charge;
  charge.charge_id = def.id;
  charge.label = def.label;
  charge.kind = def.kind.value_or(records::StampedCharge::default_charge_kind());
  charge.basis = def.basis;
  const bool percent = def.basis == "percent";
  const bool discount = charge.kind == "discount";
  if (percent)
    charge.percent_bp = def.percent_bp;
  else
    charge.amount_minor = def.amount_minor.value_or(0);
  // Only a percent charge can be taken over the fixed charges, and a discount never is; a
  // discount can always be struck without approval.
  charge.applies_to_fixed_charges = percent && !discount && def.applies_to_fixed_charges.value_or(true);
  charge.removal_requires_approval = !discount && def.removal_requires_approval.value_or(true);
  return charge;
}

}  // namespace

Result<std::vector<records::StampedCharge>> stamp_charges(SQLite::Database& conn,
                                                          records::Channel channel) {
  const std::string_view name = records::wire(channel);
  auto defs = TRY(config::charges(conn));
  std::vector<records::StampedCharge> stamped;
  for (const auto& def : defs) {
    // Tested before is_stampable, so a misconfigured charge is not logged for orders on channels
    // it does not name.
    if (std::ranges::find(def.channels, name) == def.channels.end()) continue;
    if (!def.is_stampable()) {
      util::logger("corvanto_pos_core::engine")
          ->warn("charge {} is misconfigured (basis {}) \u2014 not applied", def.id, def.basis);
      continue;
    }
    stamped.push_back(stamped_charge_of(def));
  }
  return stamped;
}

}  // namespace corvanto::engine::orders
