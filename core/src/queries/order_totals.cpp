/*
 * Builds the SQL text that prices an order and runs it for single orders. Small helpers return
 * fragments that nest in one another and expect an outer `orders` row named `o`; marks in braces
 * are filled in by plain text replacement. The shared constants are set from those helpers, and
 * the two expression functions then splice the constants into larger formulas. The reading
 * functions each keep their finished text in a function static and pass it to one common helper,
 * which binds the order id and returns a single integer.
 */
#include "queries/order_totals.hpp"

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

namespace {

// A missing or zero guest count is priced as one guest: a per-guest amount of 300 gives 300
// without a count and 1200 for four guests.
constexpr std::string_view kTotalsGuestFactor = "MAX(COALESCE(o.guest_count, 1), 1)";

std::string totals_replaced(std::string text, std::string_view mark, std::string_view with) {
  // The search resumes after the inserted text, so a replacement that holds the mark itself is not
  // expanded again. The mark must not be empty, because an empty one matches at each position and
  // the loop would not end.
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
    text.replace(at, mark.size(), with);
  return text;
}

// Names the alias `oi`, so it can be spliced only where a line row of that name is in scope.
constexpr std::string_view kLiveLine = "oi.status NOT IN ('voided', 'comped')";
constexpr std::string_view kLineDiscounts =
    "COALESCE((SELECT SUM(d.amount_minor) FROM discounts d WHERE d.order_item_id = oi.id "
    "AND d.removed = 0), 0)";

// The left join keeps order-level discounts, which have no line. A discount on a voided or comped
// line is dropped because the line's own total is left out as well; subtracting it would lower the
// net for a line that was never added.
std::string totals_order_discounts() {
  return "COALESCE((SELECT SUM(d.amount_minor) FROM discounts d "
         "LEFT JOIN order_items oi2 ON oi2.id = d.order_item_id "
         "WHERE d.order_id = o.id AND d.removed = 0 AND (d.order_item_id IS NULL OR "
         "(oi2.id IS NOT NULL AND oi2.status NOT IN ('voided', 'comped')))), 0)";
}

std::string totals_items_net() {
  return "(COALESCE((SELECT SUM(oi.line_total_minor) FROM order_items oi "
         "WHERE oi.order_id = o.id AND " + std::string(kLiveLine) + "), 0) - " +
         totals_order_discounts() + ")";
}

std::string totals_line_net() {
  return "(oi.line_total_minor - " + std::string(kLineDiscounts) + ")";
}

std::string totals_live_lines_net() {
  // The parentheses around the line net double as the argument list of SUM, so they must stay in
  // that helper.
  return "COALESCE((SELECT SUM" + totals_line_net() +
         " FROM order_items oi WHERE oi.order_id = o.id AND " + std::string(kLiveLine) + "), 0)";
}

// Percent rates round half up for a non-negative base: integer division after adding 5000.
std::string totals_charge_discounts() {
  // Only {I} is filled in here; {G} is left for `totals_guests`. A percent discount of 1000 on a
  // net of 1999 gives (1999000 + 5000) / 10000 = 200.
  return totals_replaced(
      "COALESCE((SELECT SUM(CASE ad.basis "
      "WHEN 'percent' THEN (MAX({I}, 0) * COALESCE(ad.percent_bp, 0) + 5000) / 10000 "
      "WHEN 'fixed_per_guest' THEN COALESCE(ad.amount_config_minor, 0) * {G} "
      "ELSE COALESCE(ad.amount_config_minor, 0) END) "
      "FROM order_charges ad WHERE ad.order_id = o.id AND ad.kind = 'discount' "
      "AND ad.removed = 0), 0)",
      "{I}", totals_items_net());
}

std::string totals_fixed_charges() {
  // Percent charges are kept out because they may themselves be computed on this sum; surcharges
  // are kept out so that no percentage is taken on a payment's fee.
  return "COALESCE((SELECT SUM(CASE WHEN fc.basis = 'fixed_per_guest' "
         "THEN COALESCE(fc.amount_config_minor, 0) * {G} "
         "ELSE COALESCE(fc.amount_config_minor, 0) END) "
         "FROM order_charges fc WHERE fc.order_id = o.id AND fc.kind = 'charge' "
         "AND fc.removed = 0 AND fc.basis NOT IN ('percent', 'payment_surcharge')), 0)";
}

// A payment's fee less the part of it refunded with the payment: the refunded share of the
// tender's net payment, rounded half up.
std::string totals_surcharge_held() {
  // With a fee of 100, a net payment {N} of 1000 and 250 refunded, the inner part is (25000 + 500)
  // / 1000 = 25, so 75 is held. MIN caps the refund at the payment. A missing tender or a net of
  // zero or less yields no inner row, so nothing is divided by zero and the whole fee stands.
  return totals_replaced(
      "(COALESCE(c.amount_config_minor, 0) - COALESCE((SELECT (COALESCE(c.amount_config_minor, 0) "
      "* MIN(COALESCE((SELECT SUM(sr.amount_minor - sr.rounding_minor) FROM refunds sr WHERE "
      "sr.original_tender_id = st.id), 0), {N}) + {N} / 2) / {N} FROM tenders st "
      "WHERE st.id = " + surcharge_tender_id_sql("c.charge_id") + " AND {N} > 0), 0))",
      "{N}", tender_net_sql("st"));
}

// Shared by the code that builds the key and the SQL that cuts it: the prefix is ten characters
// long, so the tender id starts at position 11.
constexpr std::string_view kSurchargePrefix = "surcharge:";

std::string totals_guests(std::string text) { return totals_replaced(std::move(text), "{G}", kTotalsGuestFactor); }

// `sql` has static storage: its address keys the engine's kept statements.
db::Result<std::int64_t> totals_one_order_value(SQLite::Database& conn, const std::string& sql,
                                                std::string_view order_id) {
  return db::guard([&] {
    db::KeptStatement kept(conn, sql.c_str());
    auto& q = *kept;
    q.bind(1, std::string(order_id));
    // No row means that no order has the id. The refund query is an aggregate without grouping and
    // therefore yields a row even then.
    if (!q.executeStep())
      throw SQLite::Exception("query returned no rows", 12 /* SQLITE_NOTFOUND */);
    return q.getColumn(0).getInt64();
  });
}

}  // namespace

// These are initialised top to bottom while the program starts. A global in another source file
// that reads them during its own initialisation may find them still empty, so they should be used
// from code that runs later.
const std::string ITEMS_NET_SQL = totals_items_net();
const std::string LINE_DISCOUNTS_SQL(kLineDiscounts);
const std::string LINE_NET_SQL = totals_line_net();
const std::string LIVE_LINES_NET_SQL = totals_live_lines_net();
const std::string ORDER_DISCOUNTS_SQL = totals_order_discounts();
const std::string CHARGE_DISCOUNTS_SQL = totals_guests(totals_charge_discounts());
const std::string FIXED_CHARGES_SQL = totals_guests(totals_fixed_charges());

std::string tender_net_sql(std::string_view alias) {
  const std::string a(alias);
  return "(" + a + ".amount_minor - " + a + ".change_minor - " + a + ".rounding_minor)";
}

std::string surcharge_charge_id(std::string_view tender_id) {
  return std::string(kSurchargePrefix) + std::string(tender_id);
}

std::string surcharge_tender_id_sql(std::string_view charge_id) {
  // substr counts from 1.
  return "substr(" + std::string(charge_id) + ", " + std::to_string(kSurchargePrefix.size() + 1) +
         ")";
}

// Needs both `o` and `c` in scope, and the percent discount must be tested before the general
// percent case. With items net 10000, discounts 1000, fixed charges 500 and a rate of 1000, a
// percent charge that applies to fixed ones is (9500 * 1000 + 5000) / 10000 = 950.
std::string charge_amount_expr() {
  return "(CASE WHEN c.basis = 'percent' AND c.kind = 'discount' "
         "THEN (MAX(" + ITEMS_NET_SQL + ", 0) * COALESCE(c.percent_bp, 0) + 5000) / 10000 "
         "WHEN c.basis = 'percent' THEN ((MAX(" + ITEMS_NET_SQL + " - " + CHARGE_DISCOUNTS_SQL +
         ", 0) + CASE WHEN c.applies_to_fixed = 1 THEN " + FIXED_CHARGES_SQL +
         " ELSE 0 END) * COALESCE(c.percent_bp, 0) + 5000) / 10000 "
         "WHEN c.basis = 'fixed_per_guest' THEN COALESCE(c.amount_config_minor, 0) * " +
         std::string(kTotalsGuestFactor) + " WHEN c.basis = 'payment_surcharge' THEN " +
         totals_surcharge_held() + " ELSE COALESCE(c.amount_config_minor, 0) END)";
}

std::string order_total_expr() {
  // The floor at zero is applied before the charges are added, so discounts larger than the items
  // do not eat into the charges.
  return "(MAX(" + ITEMS_NET_SQL + " - " + CHARGE_DISCOUNTS_SQL + ", 0) + COALESCE((SELECT SUM(" +
         charge_amount_expr() +
         ") FROM order_charges c WHERE c.order_id = o.id AND c.kind = 'charge' "
         "AND c.removed = 0), 0))";
}

db::Result<std::int64_t> order_total(SQLite::Database& conn, std::string_view order_id) {
  // Built on the first call and then left in place, which the helper needs because it identifies
  // the statement by the text's address.
  static const std::string sql = "SELECT " + order_total_expr() + " FROM orders o WHERE o.id = ?1";
  return totals_one_order_value(conn, sql, order_id);
}

db::Result<std::int64_t> order_items_net(SQLite::Database& conn, std::string_view order_id) {
  static const std::string sql = "SELECT MAX(" + ITEMS_NET_SQL + " - " + CHARGE_DISCOUNTS_SQL +
                                 ", 0) FROM orders o WHERE o.id = ?1";
  return totals_one_order_value(conn, sql, order_id);
}

db::Result<std::int64_t> order_items_net_from_total(SQLite::Database& conn, std::string_view order_id,
                                                    std::int64_t order_total) {
  const bool charged = TRY(db::guard([&] {
    db::KeptStatement kept(conn, "SELECT 1 FROM order_charges WHERE order_id = ?1 AND kind = 'charge' "
                                 "AND removed = 0 LIMIT 1");
    auto& q = *kept;
    q.bind(1, std::string(order_id));
    return q.executeStep();
  }));
  // Without a live charge the total is max(net, 0) + 0, so 4500 comes back as 4500. The total
  // passed in must match the current rows, since it is returned unchecked.
  if (!charged) return order_total;
  return order_items_net(conn, order_id);
}

// Unlike the two readers above, this gives 0 for an unknown order instead of an error.
db::Result<std::int64_t> order_refunded(SQLite::Database& conn, std::string_view order_id) {
  static const std::string sql =
      "SELECT COALESCE(SUM(r.amount_minor - r.rounding_minor), 0) FROM refunds r "
      "JOIN tenders t ON t.id = r.original_tender_id WHERE t.order_id = ?1";
  return totals_one_order_value(conn, sql, order_id);
}

}  // namespace corvanto::queries
