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
  if (qty_milli && *qty_milli != milli)
    return std::unexpected(
        invariant("this item is sold by the piece: qtyMilli must be qty \u00d7 1000"));
  return milli;
}

Result<std::int64_t> line_total_milli(std::int64_t unit_price, std::int64_t modifier_delta,
                                      std::int64_t qty_milli, std::int64_t price_basis) {
  auto unit = money::checked_add(unit_price, modifier_delta);
  if (!unit) return std::unexpected(invariant(kLineTooLarge));
  auto product = money::checked_mul(*unit, qty_milli);
  if (!product) return std::unexpected(invariant(kLineTooLarge));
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

db::Result<StoredLine> stored_line(SQLite::Database& conn, std::string_view order_item_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT catalog_item_id, brand, name, COALESCE(name_i18n, ''), qty, "
                        "qty_milli, COALESCE(qty_milli, qty * 1000), course, seat, note, daypart, "
                        "to_go, vat_bp, vat_bp_natural FROM order_items WHERE id = ?1");
    q.bind(1, std::string(order_item_id));
    if (!q.executeStep())
      throw SQLite::Exception(fmt::format("order line {} not found", order_item_id), 1);
    std::optional<std::string> daypart = db::optional_text(q.getColumn(10));
    if (daypart && daypart->empty()) daypart.reset();
    return StoredLine{q.getColumn(0).getString(),          q.getColumn(1).getString(),
                      q.getColumn(2).getString(),          q.getColumn(3).getString(),
                      q.getColumn(4).getInt64(),           db::optional_int64(q.getColumn(5)),
                      q.getColumn(6).getInt64(),           db::optional_int64(q.getColumn(7)),
                      db::optional_int64(q.getColumn(8)),  q.getColumn(9).getString(),
                      std::move(daypart),                  q.getColumn(11).getInt64() != 0,
                      db::optional_int64(q.getColumn(12)), db::optional_int64(q.getColumn(13))};
  });
}

Result<std::optional<std::int64_t>> line_natural_vat_bp(SQLite::Database& conn,
                                                        std::string_view order_item_id) {
  return TRY(db::guard([&]() -> db::Result<std::optional<std::int64_t>> {
    SQLite::Statement q(conn, "SELECT vat_bp, vat_bp_natural FROM order_items WHERE id = ?1");
    q.bind(1, std::string(order_item_id));
    if (!q.executeStep())
      return std::unexpected(db::Error::other(fmt::format("order line {} not found", order_item_id)));
    auto rate = db::optional_int64(q.getColumn(0));
    if (rate == 0) return db::optional_int64(q.getColumn(1));
    return rate;
  }));
}

Result<std::optional<VatExemption>> order_vat_exemption(SQLite::Database& conn,
                                                        std::string_view order_id) {
  return TRY(db::guard([&]() -> std::optional<VatExemption> {
    db::KeptStatement q_kept(
        conn,
        "SELECT vat_exemption_basis, vat_exemption_removes_vat, "
        "customer_vat_exempt FROM orders WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    if (!q.executeStep()) return std::nullopt;
    if (!q.getColumn(0).isNull()) return VatExemption{q.getColumn(1).getInt64() != 0, false};
    if (q.getColumn(2).getInt64() != 0) return VatExemption{false, true};
    return std::nullopt;
  }));
}

Result<bool> order_customer_exempt(SQLite::Database& conn, std::string_view order_id) {
  return TRY(order_vat_exemption(conn, order_id)).has_value();
}

}  // namespace corvanto::engine::lines
