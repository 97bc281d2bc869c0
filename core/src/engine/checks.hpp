#pragma once
// Checks and arithmetic the command handlers share: is the order open, does the customer or
// reservation exist, are a line's quantities in range, what is a line's total (with VAT taken out
// under an exemption that removes it), and a few reads. None of them writes.
//
// Money is int64 minor units; quantities are thousandths ("qtyMilli"); rates are basis points.
// Every step of the arithmetic is checked: an overflow is refused, never wrapped, and fractions
// round half away from zero (util/money.hpp).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/error.hpp"
#include "util/money.hpp"

namespace corvanto::engine {

inline constexpr std::int64_t max_line_qty = 9999;
inline constexpr std::int64_t max_line_qty_milli = 9'999'000;
inline constexpr std::int64_t milli_per_unit = 1000;
inline constexpr std::int64_t full_rate_bp = util::money::full_bp;

// ---------------------------------------------------------------------------------------------
// Money arithmetic

// The shared money arithmetic and rounding rules (util/money.hpp).
namespace money = util::money;

// ---------------------------------------------------------------------------------------------
// Existence and state

struct CustomerRow {
  std::string kind;
  std::string display_name;
  std::optional<std::string> legal_name;
  std::optional<std::string> legal_name_intl;
  std::optional<std::string> id_number;
  std::string vat_treatment;
  bool archived = false;
  std::optional<std::string> group_id;
  bool operator==(const CustomerRow&) const = default;
};

struct ReservationRow {
  std::string status;
  bool operator==(const ReservationRow&) const = default;
};

// "order <id> not found" (NOT_FOUND); "order <id> is <status>" (ILLEGAL_STATE) unless "open".
Result<void> require_open_order(SQLite::Database& conn, std::string_view order_id);
// "customer <id> not found"; an erased customer: "this guest's details were erased" (INVARIANT).
// Archived customers are returned; callers decide.
Result<CustomerRow> require_customer(SQLite::Database& conn, std::string_view customer_id);
// "reservation <id> not found"; the status is not judged.
Result<ReservationRow> require_reservation(SQLite::Database& conn,
                                           std::string_view reservation_id);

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

// Left to right from 0; the first error wins; an overflowing running sum is refused with
// "order total is too large to be money".
Result<std::int64_t> checked_sum(std::span<const Result<std::int64_t>> amounts);
Result<std::int64_t> checked_sum(std::initializer_list<Result<std::int64_t>> amounts);
Result<std::int64_t> checked_sum(std::span<const std::int64_t> amounts);

// ---------------------------------------------------------------------------------------------
// Reads

// Every tender of the order, net of change and cash rounding, less the refunds taken off them.
db::Result<std::int64_t> order_paid(SQLite::Database& conn, std::string_view order_id);
db::Result<std::int64_t> checks_of(SQLite::Database& conn, std::string_view order_id);

struct OpenSession {
  std::string id;
  std::string business_date;
  std::int64_t opening_float_minor = 0;
  bool operator==(const OpenSession&) const = default;
};
// The most recently opened register session that is not closed.
db::Result<std::optional<OpenSession>> open_session(SQLite::Database& conn);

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
// True unless the order is eaten in ("dine_in"); an unknown order counts as to go.
Result<bool> order_is_to_go(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::engine
