/*
 * Checks and reads that order, customer and money operations lean on, each working on the
 * connection it is given and changing nothing. The require functions turn a missing row or a wrong
 * state into a rejection. Quantities are first brought to thousandths by resolve_line_qty, then
 * priced by line_total_milli or, where an order's VAT exemption may apply, by priced_line. Money
 * steps are overflow-checked and refuse with a rejection instead of wrapping.
 */
#include "engine/checks.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/tax.hpp"
#include "db/nullable.hpp"
#include "db/statement_cache.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

using records::RejectionCode;

namespace {

constexpr const char* kLineTooLarge = "line total is too large to be money";
constexpr const char* kOrderTooLarge = "order total is too large to be money";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Existence and state

Result<void> require_open_order(SQLite::Database& conn, std::string_view order_id) {
  // The two failures stay apart: no row gives NotFound, while any status other than "open" gives
  // IllegalState with that status in the message.
  auto status = TRY(db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement q_kept(conn, "SELECT status FROM orders WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!status)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order {} not found", order_id)));
  if (*status != "open")
    return std::unexpected(
        reject(RejectionCode::IllegalState, fmt::format("order {} is {}", order_id, *status)));
  return {};
}

// An archived customer is returned with its flag set, so a caller that must refuse one has to look
// at it. An erased customer still has a row, so it is refused here with a message of its own and
// not as NotFound.
Result<CustomerRow> require_customer(SQLite::Database& conn, std::string_view customer_id) {
  struct Found {
    CustomerRow row;
    bool erased = false;
  };
  auto found = TRY(db::guard([&]() -> std::optional<Found> {
    SQLite::Statement q(conn,
                        "SELECT kind, display_name, legal_name, legal_name_intl, id_number, "
                        "vat_treatment, archived, group_id, erased_at\n"
                        "         FROM customers WHERE id = ?1");
    q.bind(1, std::string(customer_id));
    if (!q.executeStep()) return std::nullopt;
    Found f;
    f.row.kind = q.getColumn(0).getString();
    f.row.display_name = q.getColumn(1).getString();
    f.row.legal_name = db::optional_text(q.getColumn(2));
    f.row.legal_name_intl = db::optional_text(q.getColumn(3));
    f.row.id_number = db::optional_text(q.getColumn(4));
    f.row.vat_treatment = q.getColumn(5).getString();
    f.row.archived = q.getColumn(6).getInt64() != 0;
    f.row.group_id = db::optional_text(q.getColumn(7));
    f.erased = !q.getColumn(8).isNull();
    return f;
  }));
  if (!found)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("customer {} not found", customer_id)));
  if (found->erased) return std::unexpected(invariant("this guest's details were erased"));
  return std::move(found->row);
}

// Proves only that the reservation exists. Its status is handed back unjudged, for the caller to
// decide what it allows.
Result<ReservationRow> require_reservation(SQLite::Database& conn,
                                           std::string_view reservation_id) {
  auto row = TRY(db::guard([&]() -> std::optional<ReservationRow> {
    SQLite::Statement q(conn, "SELECT status FROM reservations WHERE id = ?1");
    q.bind(1, std::string(reservation_id));
    if (!q.executeStep()) return std::nullopt;
    return ReservationRow{q.getColumn(0).getString()};
  }));
  if (!row)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("reservation {} not found", reservation_id)));
  return std::move(*row);
}

// ---------------------------------------------------------------------------------------------
// Line quantities and totals

Result<void> require_line_qty(std::int64_t qty) {
  if (qty <= 0) return std::unexpected(invariant("qty must be positive"));
  if (qty > max_line_qty)
    return std::unexpected(
        invariant(fmt::format("qty may not exceed {} on one line", max_line_qty)));
  return {};
}

// Answers the line's quantity in thousandths, whichever way the item is sold. A measured item with
// qty 1 and qtyMilli 350 gives 350; an item sold by the piece with qty 3 gives 3000.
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
  // This bound must come before the multiplication below, which relies on it not to overflow.
  TRY(require_line_qty(qty));
  std::int64_t milli = qty * milli_per_unit;  // qty <= 9999: cannot overflow
  // The caller may leave qtyMilli out for a piece item, but one that is given must agree: with qty
  // 3, 3000 passes and 2500 is refused.
  if (qty_milli && *qty_milli != milli)
    return std::unexpected(
        invariant("this item is sold by the piece: qtyMilli must be qty \u00d7 1000"));
  return milli;
}

// Multiplies everything first and divides once at the end, so rounding happens a single time per
// line. A price of 500 for a basis of 100, at 250000 thousandths, gives 125000000 / 100000 = 1250.
Result<std::int64_t> line_total_milli(std::int64_t unit_price, std::int64_t modifier_delta,
                                      std::int64_t qty_milli, std::int64_t price_basis) {
  auto unit = money::checked_add(unit_price, modifier_delta);
  if (!unit) return std::unexpected(invariant(kLineTooLarge));
  auto product = money::checked_mul(*unit, qty_milli);
  if (!product) return std::unexpected(invariant(kLineTooLarge));
  // A basis of 1, 0 or less means the price is for one unit, which also keeps the divisor from
  // being zero.
  std::int64_t basis = price_basis >= 2 ? price_basis : 1;
  auto divisor = money::checked_mul(basis, milli_per_unit);
  if (!divisor) return std::unexpected(invariant("price basis is too large"));
  auto total = money::div_half_away(*product, *divisor);
  if (!total) return std::unexpected(invariant(kLineTooLarge));
  return *total;
}

// Prices a line and says how much VAT the order's exemption took off. The modifier delta is passed
// as 0, so unit_price must already include any modifiers. A given total replaces the price
// calculation, and qty_milli and price_basis then play no part.
Result<PricedLine> priced_line(SQLite::Database& conn, std::string_view order_id,
                               std::optional<std::int64_t> line_vat_bp, std::int64_t unit_price,
                               std::int64_t qty_milli, std::int64_t price_basis,
                               std::optional<std::int64_t> given_total) {
  std::int64_t gross =
      given_total ? *given_total : TRY(line_total_milli(unit_price, 0, qty_milli, price_basis));
  auto exemption = TRY(order_vat_exemption(conn, order_id));
  // An exemption that does not remove VAT leaves the price at gross. The empty second value means
  // no VAT removal applied, unlike the 0 below, which means it applied but there was nothing to
  // take off.
  if (!exemption || !exemption->removes_vat) return PricedLine{gross, std::nullopt};
  std::int64_t rate = line_vat_bp ? *line_vat_bp : TRY(headline_vat_bp(conn));
  if (rate <= 0) return PricedLine{gross, 0};
  // VAT comes off the unit price before the quantity is applied, not off the finished line. If a
  // unit of 118 has a net of 100, three pieces give gross 354, net 300 and 54 removed. A given
  // total has no unit price behind it, so its net is taken directly.
  std::int64_t net =
      given_total ? money::net_of_vat(*given_total, rate)
                  : TRY(line_total_milli(money::net_of_vat(unit_price, rate), 0, qty_milli,
                                         price_basis));
  // Net and gross share their sign and |net| <= |gross|, but keep the step checked all the same.
  auto removed = money::checked_sub(gross, net);
  if (!removed) return std::unexpected(invariant(kLineTooLarge));
  return PricedLine{net, *removed};
}

namespace {
// Shared by the two overloads that take results. The first failed amount ends the sum and its own
// error is passed on, so callers can hand over calculations without checking each one. No amounts
// add up to 0.
template <class Range>
Result<std::int64_t> sum_results(const Range& amounts) {
  std::int64_t sum = 0;
  for (const Result<std::int64_t>& amount : amounts) {
    if (!amount) return std::unexpected(amount.error());
    // Each partial sum is checked, so an overflow midway is refused even if later negative amounts
    // would bring the total back into range.
    auto next = money::checked_add(sum, *amount);
    if (!next) return std::unexpected(invariant(kOrderTooLarge));
    sum = *next;
  }
  return sum;
}
}  // namespace

Result<std::int64_t> checked_sum(std::span<const Result<std::int64_t>> amounts) {
  return sum_results(amounts);
}

Result<std::int64_t> checked_sum(std::initializer_list<Result<std::int64_t>> amounts) {
  return sum_results(amounts);
}

Result<std::int64_t> checked_sum(std::span<const std::int64_t> amounts) {
  auto sum = money::checked_sum(amounts);
  if (!sum) return std::unexpected(invariant(kOrderTooLarge));
  return *sum;
}

// ---------------------------------------------------------------------------------------------
// Reads

db::Result<std::int64_t> order_paid(SQLite::Database& conn, std::string_view order_id) {
  // Tenders and refunds are summed in separate subqueries, since a plain join would count a tender
  // once for each of its refunds. Refunds reach the order through the tender they give back. A
  // tender of 5000 with 498 change and 2 rounding counts 4500; a refund of 1000 without rounding
  // leaves 3500. COALESCE turns the NULL sum of no rows into 0.
  return db::guard([&] {
    // A refund gives back what was asked of it: its amount less its own cash rounding.
    db::KeptStatement q_kept(
        conn,
        "SELECT COALESCE((SELECT SUM(amount_minor - change_minor - rounding_minor) "
        "FROM tenders WHERE order_id = ?1), 0) - "
        "COALESCE((SELECT SUM(r.amount_minor - r.rounding_minor) FROM refunds r "
        "JOIN tenders t ON t.id = r.original_tender_id WHERE t.order_id = ?1), 0)");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

db::Result<std::int64_t> checks_of(SQLite::Database& conn, std::string_view order_id) {
  return db::guard([&] {
    db::KeptStatement q_kept(conn, "SELECT COUNT(*) FROM checks WHERE order_id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    // The step needs no check because a COUNT without grouping yields one row even for an order
    // with no checks.
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

db::Result<std::optional<OpenSession>> open_session(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<OpenSession> {
    // Should several sessions be open, the one opened last is taken.
    db::KeptStatement q_kept(
        conn,
        "SELECT id, business_date, opening_float_minor FROM register_sessions\n"
        "         WHERE closed_at IS NULL ORDER BY opened_at DESC LIMIT 1");
    auto& q = *q_kept;
    if (!q.executeStep()) return std::nullopt;
    return OpenSession{q.getColumn(0).getString(), q.getColumn(1).getString(),
                       q.getColumn(2).getInt64()};
  });
}

Result<std::int64_t> headline_vat_bp(SQLite::Database& conn) {
  return TRY(config::headline_vat_bp(conn));
}

// The rate a line would carry without its exemption: a stored rate of 0 falls back to
// vat_bp_natural. With vat_bp 0 and a natural rate of 1800 the answer is 1800.
Result<std::optional<std::int64_t>> line_natural_vat_bp(SQLite::Database& conn,
                                                        std::string_view order_item_id) {
  return TRY(db::guard([&]() -> db::Result<std::optional<std::int64_t>> {
    SQLite::Statement q(conn, "SELECT vat_bp, vat_bp_natural FROM order_items WHERE id = ?1");
    q.bind(1, std::string(order_item_id));
    // A missing line is a database error here, not a NotFound rejection, so callers should already
    // know that the line exists.
    if (!q.executeStep())
      return std::unexpected(db::Error::other(fmt::format("order line {} not found", order_item_id)));
    auto rate = db::optional_int64(q.getColumn(0));
    // An empty optional does not equal 0, so a line without a rate of its own answers none and
    // never reaches the natural rate.
    if (rate == 0) return db::optional_int64(q.getColumn(1));
    return rate;
  }));
}

// None means either no exemption or no such order, so a caller that must tell them apart has to
// check the order first.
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
    // The order's own basis is tested first and wins over the customer flag, because only it can
    // remove VAT; the customer flag alone gives an exemption that leaves prices as they are.
    if (!q.getColumn(0).isNull()) return VatExemption{q.getColumn(1).getInt64() != 0, false};
    if (q.getColumn(2).getInt64() != 0) return VatExemption{false, true};
    return std::nullopt;
  }));
}

// True for either source of exemption, the order's own basis as well as the customer flag.
Result<bool> order_customer_exempt(SQLite::Database& conn, std::string_view order_id) {
  return TRY(order_vat_exemption(conn, order_id)).has_value();
}

Result<bool> order_is_to_go(SQLite::Database& conn, std::string_view order_id) {
  return TRY(db::guard([&] {
    db::KeptStatement q_kept(conn, "SELECT order_type FROM orders WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    // Everything but "dine_in" counts as to go, and so does an order that does not exist.
    return !q.executeStep() || q.getColumn(0).getString() != "dine_in";
  }));
}

}  // namespace corvanto::engine
