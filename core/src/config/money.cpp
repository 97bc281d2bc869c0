/*
 * Turns the stored money settings into answers: which charges can be applied, what a payment
 * surcharge comes to, which payment option an id names, the cash rounding step and the fiscal
 * path. The database readers hand the parsers at the end to read_document and turn a missing
 * result into an empty one. The amount rules take plain values and touch no database.
 */
#include "config/money.hpp"
#include "config/rows.hpp"

#include "config/document.hpp"
#include "config/text.hpp"
#include "util/log.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::config {

// An absent kind passes. Percentages may run from 0 to 10000 basis points, both ends included, and
// fixed amounts may be zero; an unknown basis is refused.
bool ChargeDef::is_stampable() const {
  if (kind && *kind != "charge" && *kind != "discount") return false;
  if (basis == "percent") return percent_bp && *percent_bp >= 0 && *percent_bp <= 10000;
  if (basis == "fixed_per_order" || basis == "fixed_per_guest")
    return amount_minor && *amount_minor >= 0;
  return false;
}

// The threshold itself belongs to "at_or_above": with a total of 1000, 999 passes only "below" and
// 1000 only "at_or_above". An unknown direction lets nothing through.
bool SurchargeGateDef::lets_through(std::int64_t gate_amount) const {
  if (direction == "below") return gate_amount < total_minor;
  if (direction == "at_or_above") return gate_amount >= total_minor;
  return false;
}

// Must list the same directions as lets_through, since check_payment_methods relies on it to
// refuse a gate that would never open.
bool SurchargeGateDef::knows_direction() const {
  return direction == "below" || direction == "at_or_above";
}

// `base` is what a percentage is taken of, while `gate_amount` is only held against the gate.
// Whatever cannot be applied comes to 0, never to an error.
std::int64_t SurchargeDef::amount(std::int64_t base, std::int64_t gate_amount) const {
  if (base <= 0) return 0;
  if (gate && !gate->lets_through(gate_amount)) return 0;
  if (basis == "fixed") return amount_minor && *amount_minor > 0 ? *amount_minor : 0;
  if (basis == "percent") {
    // For example, 250 basis points of 1020 is 25.5, which becomes 26.
    if (!percent_bp || *percent_bp < 1 || *percent_bp > 10000) return 0;
    // Both factors are positive, so the percent rule rounds half up; the result never exceeds
    // the base.
    return util::money::percent_of(base, *percent_bp);
  }
  return 0;
}

std::optional<std::string> payment_option_kind(std::span<const PaymentMethodDef> methods,
                                               std::string_view id) {
  auto usable = [](const PaymentMethodDef& m) {
    return !trim(m.id).empty() && (m.kind == "cash" || m.kind == "card" || m.kind == "other");
  };
  bool any_usable = false;
  for (const auto& m : methods) {
    if (!usable(m)) continue;
    // Noted before the enabled test, so a disabled method still counts as configured. With only a
    // disabled "card" stored, asking for "cash" gives nothing.
    any_usable = true;
    if (m.enabled && trim(m.id) == id) return m.kind;
  }
  // With no usable method stored, as with an empty list, "cash" and "card" work as their own
  // kinds.
  if (!any_usable && (id == "cash" || id == "card")) return std::string(id);
  return std::nullopt;
}

Read<std::vector<ChargeDef>> charges(SQLite::Database& db) {
  auto doc = TRY(read_document(db, row::charges.key, parse_charges));
  return doc.value_or(std::vector<ChargeDef>{});
}

Read<std::vector<PaymentMethodDef>> payment_methods(SQLite::Database& db) {
  auto doc = TRY(read_document(db, row::payments_methods.key, parse_payment_methods));
  return doc.value_or(std::vector<PaymentMethodDef>{});
}

Read<std::optional<std::string>> payment_option_kind(SQLite::Database& db, std::string_view id) {
  auto methods = TRY(payment_methods(db));
  return payment_option_kind(methods, id);
}

Read<std::optional<std::int64_t>> cash_rounding_step(SQLite::Database& db) {
  auto rounding = TRY(read_document(db, row::payments_cash_rounding.key, parse_cash_rounding));
  // A step of 1 or less would leave amounts as they are, so callers see either no step or one of
  // at least 2.
  if (!rounding || !rounding->enabled || rounding->increment_minor <= 1)
    return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{rounding->increment_minor};
}

Read<std::optional<std::string>> fiscal_path(SQLite::Database& db) {
  auto path = TRY(read_document(db, row::fiscal_path.key, parse_fiscal_path));
  // Two kinds of nothing fold into one here: no result from the read, and a setting that says
  // there is no fiscal path.
  return path.value_or(std::nullopt);
}

Read<bool> preorder_deposits_are_money(SQLite::Database& db) {
  auto path = TRY(fiscal_path(db));
  // Any configured path makes this false, "manual" included.
  return !path.has_value();
}

}  // namespace corvanto::config

// ---- documents ---------------------------------------------------------------------------------

namespace corvanto::config {

std::expected<std::vector<ChargeDef>, std::string> parse_charges(std::string_view text) {
  return read_document_text<std::vector<ChargeDef>>(text);
}

std::expected<std::vector<PaymentMethodDef>, std::string> parse_payment_methods(
    std::string_view text) {
  return read_document_text<std::vector<PaymentMethodDef>>(text);
}

std::expected<void, std::string> check_payment_methods(std::string_view text) {
  const auto methods = TRY(parse_payment_methods(text));
  for (const auto& method : methods) {
    // A method without a surcharge or a gate has no direction to test.
    if (!method.surcharge || !method.surcharge->gate) continue;
    const auto& gate = *method.surcharge->gate;
    if (!gate.knows_direction())
      return std::unexpected("unknown surcharge gate direction: " + gate.direction);
  }
  return {};
}

std::expected<CashRounding, std::string> parse_cash_rounding(std::string_view text) {
  return read_document_text<CashRounding>(text);
}

std::expected<std::optional<std::string>, std::string> parse_fiscal_path(std::string_view text) {
  // A blank setting is how "no fiscal device" is cleared.
  if (trim(text).empty()) return std::optional<std::string>{};
  auto name = TRY(read_document_text<std::string>(text));
  if (name == "daisy" || name == "manual" || name == "bank_terminal")
    return std::optional<std::string>{std::move(name)};
  // Blank text was answered above without being read as JSON; an empty JSON text arrives here and
  // means the same. Any other unknown name is an error, so a misspelt path is not taken for
  // "none".
  if (name.empty() || name == "none") return std::optional<std::string>{};
  return std::unexpected(fmt::format(
      "unknown fiscal path `{}`, expected one of `daisy`, `manual`, `bank_terminal` or `none`",
      name));
}

}  // namespace corvanto::config
