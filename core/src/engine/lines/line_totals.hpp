#pragma once
// The arithmetic of a line: are its quantities in range, what is its total, and the VAT rules
// behind it (the venue's headline rate, a line's natural rate, the order's exemption, which takes
// VAT out of a line's total when it removes it). None of them writes.
//
// Money is int64 minor units; quantities are thousandths ("qtyMilli"); rates are basis points.
// Every step of the arithmetic is checked: an overflow is refused, never wrapped, and fractions
// round half away from zero (util/money.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/error.hpp"
#include "engine/orders/orders.hpp"
#include "util/money.hpp"

namespace corvanto::engine::lines {

inline constexpr std::int64_t max_line_qty = 9999;
inline constexpr std::int64_t max_line_qty_milli = 9'999'000;
inline constexpr std::int64_t milli_per_unit = 1000;
inline constexpr std::int64_t full_rate_bp = util::money::full_bp;

// ---------------------------------------------------------------------------------------------
// Money arithmetic

// The shared money arithmetic and rounding rules (util/money.hpp).
namespace money = util::money;

// ---------------------------------------------------------------------------------------------
// Line quantities and totals

// 1 ..= 9999 pieces.
Result<void> require_line_qty(std::int64_t qty);
// The line's qtyMilli: a measured item is one line of qty 1 carrying its amount; a piece item's
// qtyMilli, when given, must be qty × 1000.
Result<std::int64_t> resolve_line_qty(bool sold_by_measure, std::int64_t qty,
                                      std::optional<std::int64_t> qty_milli);
// (unit price + modifier delta) × qtyMilli / (basis × 1000), rounded half away from zero. The
// unit price is the price of `price_basis` units of the measure; a basis below 2 means 1.
Result<std::int64_t> line_total_milli(std::int64_t unit_price, std::int64_t modifier_delta,
                                      std::int64_t qty_milli, std::int64_t price_basis);

struct PricedLine {
  std::int64_t total = 0;
  // Present exactly when the order's exemption removes VAT (0 at a rate of 0).
  std::optional<std::int64_t> vat_removed;
  bool operator==(const PricedLine&) const = default;
};

// The line's total, with VAT taken out when the order's exemption removes it (at the line's rate,
// or the venue's headline rate when the line has none).
Result<PricedLine> priced_line(SQLite::Database& conn, std::string_view order_id,
                               std::optional<std::int64_t> line_vat_bp, std::int64_t unit_price,
                               std::int64_t qty_milli, std::int64_t price_basis,
                               std::optional<std::int64_t> given_total);

// The stored line (orders::order_line); a line that must exist.
using orders::OrderLine;
using orders::stored_line;

// ---------------------------------------------------------------------------------------------
// VAT

// "venue.vatRateBp": a trimmed, optionally signed decimal; absent, unreadable or below 1 gives 0.
Result<std::int64_t> headline_vat_bp(SQLite::Database& conn);
// `vat_bp`, or `vat_bp_natural` when `vat_bp` is exactly 0 (a line zero-rated by an exemption
// reports the rate it had). The line must exist: a missing row is a storage error.
Result<std::optional<std::int64_t>> line_natural_vat_bp(SQLite::Database& conn,
                                                        std::string_view order_item_id);

struct VatExemption {
  bool removes_vat = false;
  bool from_customer = false;
  bool operator==(const VatExemption&) const = default;
};
// A document basis wins over the customer's flag; an unknown order has none.
Result<std::optional<VatExemption>> order_vat_exemption(SQLite::Database& conn,
                                                        std::string_view order_id);
Result<bool> order_customer_exempt(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::engine::lines
