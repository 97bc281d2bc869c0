#pragma once
// The venue's money settings: charges stamped on new orders, payment options with their
// surcharges, cash rounding and the fiscal path.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// One element of "charges".
struct ChargeDef {
  std::string id;
  std::string label;
  std::optional<std::string> kind;  // "charge" or "discount"; absent stamps as a charge
  std::string basis;                // "percent", "fixed_per_order" or "fixed_per_guest"
  std::optional<std::int64_t> percent_bp;
  std::optional<std::int64_t> amount_minor;
  std::optional<bool> applies_to_fixed_charges;
  std::vector<std::string> channels;  // empty: stamped nowhere
  std::optional<bool> removal_requires_approval;

  bool is_stampable() const;
  bool operator==(const ChargeDef&) const = default;
};

struct SurchargeGateDef {
  std::string direction;  // "below" or "at_or_above"
  std::int64_t total_minor = 0;

  // Whether the fee applies at `gate_amount`. A stored gate of any other direction (no longer
  // accepted when written) lets no fee through.
  bool lets_through(std::int64_t gate_amount) const;
  // Whether `direction` is one of the two a gate may have.
  bool knows_direction() const;
  bool operator==(const SurchargeGateDef&) const = default;
};

struct SurchargeDef {
  std::optional<SurchargeGateDef> gate;
  std::string basis;  // "fixed" or "percent"
  std::optional<std::int64_t> percent_bp;
  std::optional<std::int64_t> amount_minor;
  std::optional<std::string> label;

  // The surcharge on `base`, 0 when none applies; the gate is tested against `gate_amount`.
  std::int64_t amount(std::int64_t base, std::int64_t gate_amount) const;
  bool operator==(const SurchargeDef&) const = default;
};

// One element of "payments.methods".
struct PaymentMethodDef {
  std::string id;
  std::string label;
  std::string kind;  // "cash", "card" or "other"; anything else makes the method unusable
  bool enabled = true;
  std::optional<SurchargeDef> surcharge;
  // What the pay view shows on the option's button and the card terminal it is taken on.
  std::optional<std::string> logo;
  std::optional<std::string> terminal_id;
  bool operator==(const PaymentMethodDef&) const = default;
};

// The "payments.cashRounding" document.
struct CashRounding {
  bool enabled = false;
  std::int64_t increment_minor = 0;
  bool operator==(const CashRounding&) const = default;
};

Read<std::vector<ChargeDef>> charges(SQLite::Database& db);
Read<std::vector<PaymentMethodDef>> payment_methods(SQLite::Database& db);
// The kind of the payment option a device offers, or nothing when it is not usable.
Read<std::optional<std::string>> payment_option_kind(SQLite::Database& db, std::string_view id);
std::optional<std::string> payment_option_kind(std::span<const PaymentMethodDef> methods,
                                               std::string_view id);
// The cash rounding increment, or nothing when cash is not rounded.
Read<std::optional<std::int64_t>> cash_rounding_step(SQLite::Database& db);

// "daisy", "manual" or "bank_terminal", or nothing. The one reading of "fiscal.path": a name
// this build does not know is logged and read as no fiscal device.
Read<std::optional<std::string>> fiscal_path(SQLite::Database& db);
// Deposits may be taken as money only while no fiscal path is set.
Read<bool> preorder_deposits_are_money(SQLite::Database& db);

constexpr auto describe(records::Tag<ChargeDef>) {
  using namespace records;
  return record<ChargeDef>(
      "ChargeDef", skip_unknown, field("id", &ChargeDef::id), field("label", &ChargeDef::label),
      // What is not set is left out, so a conversion writing back what it read keeps the text.
      field("kind", &ChargeDef::kind).omit_none(), field("basis", &ChargeDef::basis),
      field("percentBp", &ChargeDef::percent_bp).omit_none(),
      field("amountMinor", &ChargeDef::amount_minor).omit_none(),
      field("appliesToFixedCharges", &ChargeDef::applies_to_fixed_charges).omit_none(),
      field("channels", &ChargeDef::channels).defaulted(),
      field("removalRequiresApproval", &ChargeDef::removal_requires_approval).omit_none());
}
constexpr auto describe(records::Tag<SurchargeGateDef>) {
  using namespace records;
  return record<SurchargeGateDef>("SurchargeGateDef", skip_unknown,
                                  field("direction", &SurchargeGateDef::direction),
                                  field("totalMinor", &SurchargeGateDef::total_minor));
}
constexpr auto describe(records::Tag<SurchargeDef>) {
  using namespace records;
  return record<SurchargeDef>(
      "SurchargeDef", skip_unknown, field("gate", &SurchargeDef::gate).omit_none(),
      field("basis", &SurchargeDef::basis), field("percentBp", &SurchargeDef::percent_bp).omit_none(),
      field("amountMinor", &SurchargeDef::amount_minor).omit_none(),
      field("label", &SurchargeDef::label).omit_none());
}
constexpr auto describe(records::Tag<PaymentMethodDef>) {
  using namespace records;
  return record<PaymentMethodDef>("PaymentMethodDef", skip_unknown,
                                  field("id", &PaymentMethodDef::id),
                                  field("label", &PaymentMethodDef::label).defaulted(),
                                  field("kind", &PaymentMethodDef::kind).defaulted(),
                                  field("enabled", &PaymentMethodDef::enabled).defaulted(),
                                  // Written only when set, as the payments tab stores an option, so
                                  // that a typed write keeps the stored text's shape.
                                  field("surcharge", &PaymentMethodDef::surcharge).omit_none(),
                                  field("logo", &PaymentMethodDef::logo).omit_none(),
                                  field("terminalId", &PaymentMethodDef::terminal_id).omit_none());
}
constexpr auto describe(records::Tag<CashRounding>) {
  using namespace records;
  return record<CashRounding>("CashRounding", skip_unknown,
                              field("enabled", &CashRounding::enabled).defaulted(),
                              field("incrementMinor", &CashRounding::increment_minor).defaulted());
}

// Strict forms for the write path: the reader's message for a document it would drop.
std::expected<std::vector<ChargeDef>, std::string> parse_charges(std::string_view text);
std::expected<std::vector<PaymentMethodDef>, std::string> parse_payment_methods(
    std::string_view text);
// What parse_payment_methods refuses, and a surcharge gate of neither direction:
// "unknown surcharge gate direction: <direction>".
std::expected<void, std::string> check_payment_methods(std::string_view text);
std::expected<CashRounding, std::string> parse_cash_rounding(std::string_view text);
std::expected<std::optional<std::string>, std::string> parse_fiscal_path(std::string_view text);

}  // namespace corvanto::config
