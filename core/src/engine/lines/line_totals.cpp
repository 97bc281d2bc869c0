/*
 * Works out what a line costs and which VAT rules bear on it, reading the database where a rate or
 * an exemption is needed. priced_line is where the parts meet: it takes a given total or gets one
 * from line_total_milli, asks order_vat_exemption whether VAT comes out, and splits the gross into
 * net and removed VAT. An error in any step is passed straight up, so a caller gets a complete
 * price or none.
 */
#include "engine/lines/line_totals.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/tax.hpp"
#include "db/nullable.hpp"
#include "db/statement_cache.hpp"
#include "util/try.hpp"

namespace corvanto::engine::lines {

namespace {

constexpr const char* kLineTooLarge = "line total is too large to be money";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Line quantities and totals

Result<void> require_line_qty(std::int64_t qty) {
  if (qty <= 0) return std::unexpected(invariant("qty must be positive"));
  if (qty > max_line_qty)
    return std::unexpected(
        invariant(fmt::format("qty may not exceed {} on one line", max_line_qty)));
  return {};
}

Result<std::int64_t> resolve_line_qty(bool sold_by_measure, std::int64_t qty,
                                      std::optional<std::int64_t> qty_milli) {
  if (sold_by_measure) {
    // The amount is carried by qtyMilli alone: qty 1 with 350 returns 350, while qty 2 with 350 is
    // refused rather than doubled.
    if (qty != 1)
      return std::unexpected(
          invariant("a measured line is one line: qty must be 1 and qtyMilli the amount"));
    if (!qty_milli)
      return std::unexpected(invariant("this item is sold by a measure: qtyMilli is required"));
    if (*qty_milli <= 0) return std::unexpected(invariant("qtyMilli must be positive"));
    if (*qty_milli > max_line_qty_milli)
      return std::unexpected(
          invariant(fmt::format("qtyMilli may not exceed {} on one line", max_line_qty_milli)));
    return *qty_milli;
  }
  TRY(require_line_qty(qty));
  std::int64_t milli = qty * milli_per_unit;  // qty <= 9999: cannot overflow
  // For pieces a sent qtyMilli can only confirm the quantity: qty 3 gives 3000, and 2500 sent with
  // it is refused.
  if (qty_milli && *qty_milli != milli)
    return std::unexpected(
        invariant("this item is sold by the piece: qtyMilli must be qty \u00d7 1000"));
  return milli;
}

Result<std::int64_t> line_total_milli(std::int64_t unit_price, std::int64_t modifier_delta,
                                      std::int64_t qty_milli, std::int64_t price_basis) {
  // Multiplying before the single division means the result is rounded once: 333 for 500
  // thousandths at basis 1 is 166500 / 1000 = 166.5, which becomes 167.
  auto unit = money::checked_add(unit_price, modifier_delta);
  if (!unit) return std::unexpected(invariant(kLineTooLarge));
  auto product = money::checked_mul(*unit, qty_milli);
  if (!product) return std::unexpected(invariant(kLineTooLarge));
  // A basis of 0 or below also becomes 1, so the divisor can be neither zero nor negative.
  std::int64_t basis = price_basis >= 2 ? price_basis : 1;
  auto divisor = money::checked_mul(basis, milli_per_unit);
  if (!divisor) return std::unexpected(invariant("price basis is too large"));
  auto total = money::div_half_away(*product, *divisor);
  if (!total) return std::unexpected(invariant(kLineTooLarge));
  return *total;
}

Result<PricedLine> priced_line(SQLite::Database& conn, std::string_view order_id,
                               std::optional<std::int64_t> line_vat_bp, std::int64_t unit_price,
                               std::int64_t qty_milli, std::int64_t price_basis,
                               std::optional<std::int64_t> given_total) {
  std::int64_t gross =
      given_total ? *given_total : TRY(line_total_milli(unit_price, 0, qty_milli, price_basis));
  auto exemption = TRY(order_vat_exemption(conn, order_id));
  if (!exemption || !exemption->removes_vat) return PricedLine{gross, std::nullopt};
  std::int64_t rate = line_vat_bp ? *line_vat_bp : TRY(headline_vat_bp(conn));
  if (rate <= 0) return PricedLine{gross, 0};
  // VAT leaves the unit price before it is multiplied, which can differ from taking it out of the
  // total: 3 pieces at 100 with a rate of 2000 come to 83 × 3 = 249 and 51 removed, not 250 and
  // 50. A given total need not match the unit price, so VAT comes out of it directly.
  std::int64_t net =
      given_total ? money::net_of_vat(*given_total, rate)
                  : TRY(line_total_milli(money::net_of_vat(unit_price, rate), 0, qty_milli,
                                         price_basis));
  // Net and gross share their sign and |net| <= |gross|, but keep the step checked all the same.
  auto removed = money::checked_sub(gross, net);
  if (!removed) return std::unexpected(invariant(kLineTooLarge));
  return PricedLine{net, *removed};
}

// ---------------------------------------------------------------------------------------------
// VAT

Result<std::int64_t> headline_vat_bp(SQLite::Database& conn) {
  return TRY(config::headline_vat_bp(conn));
}

Result<std::optional<std::int64_t>> line_natural_vat_bp(SQLite::Database& conn,
                                                        std::string_view order_item_id) {
  const auto line = TRY(stored_line(conn, order_item_id));
  // A line with no rate is not equal to 0 here and returns no rate, which makes priced_line fall
  // back to the headline rate.
  if (line.vat_bp == 0) return line.vat_bp_natural;
  return line.vat_bp;
}

Result<std::optional<VatExemption>> order_vat_exemption(SQLite::Database& conn,
                                                        std::string_view order_id) {
  const auto shared = TRY(orders::shared_order_header(conn, order_id));
  const auto& header = *shared;
  if (!header) return std::nullopt;
  // Only a document basis can take VAT out of prices, and only if its stored flag says so; the
  // customer's flag alone leaves totals gross.
  if (header->vat_exemption_basis) return VatExemption{header->vat_exemption_removes_vat, false};
  if (header->customer_vat_exempt) return VatExemption{false, true};
  return std::nullopt;
}

// True for an exemption of either kind, a document basis as well as the customer's flag.
Result<bool> order_customer_exempt(SQLite::Database& conn, std::string_view order_id) {
  return TRY(order_vat_exemption(conn, order_id)).has_value();
}

}  // namespace corvanto::engine::lines
