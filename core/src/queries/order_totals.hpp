#pragma once
// An order's total is never stored: every screen, list, report and command that needs it embeds
// these SQL fragments, so all of them agree to the minor unit. The fragments read the outer order
// row as `o` (and the charge-amount fragment one `order_charges` row as `c`); inside they use
// aliases of their own (`oi`, `oi2`, `d`, `ad`, `fc`) so they nest without clashing. Every
// sub-sum is wrapped in COALESCE, so none of them yields NULL.
#include <cstdint>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::queries {

// The live lines' totals less the live discounts (order-level ones, and those on live lines).
// May be negative.
extern const std::string ITEMS_NET_SQL;
// The live discounts taken off the line row `oi` alone.
extern const std::string LINE_DISCOUNTS_SQL;
// The line row `oi` less its live discounts.
extern const std::string LINE_NET_SQL;
// The order's live lines, each less its live discounts.
extern const std::string LIVE_LINES_NET_SQL;
// The order's live discounts: order-level ones, and those on live lines.
extern const std::string ORDER_DISCOUNTS_SQL;
// The order's live discount-kind charges, each percent one on max(items net, 0).
extern const std::string CHARGE_DISCOUNTS_SQL;
// The order's live fixed charge-kind charges (neither percent nor payment surcharge).
extern const std::string FIXED_CHARGES_SQL;

// The amount of the charge row `c`, whatever its `removed` flag.
std::string charge_amount_expr();
// max(items net − charge discounts, 0) plus every live charge-kind charge.
std::string order_total_expr();

// Both read the order by id; an unknown order is the no-rows error.
db::Result<std::int64_t> order_total(SQLite::Database& conn, std::string_view order_id);
// max(items net − charge discounts, 0): what loyalty and customer figures count.
db::Result<std::int64_t> order_items_net(SQLite::Database& conn, std::string_view order_id);
// The same, given the order's total as just read: the total is that net plus the live charges,
// so without one it is the net itself, and one seek of the charges' index replaces the net's read.
db::Result<std::int64_t> order_items_net_from_total(SQLite::Database& conn, std::string_view order_id,
                                                    std::int64_t order_total);
// What the order's tenders have given back so far: each refund's amount less its own cash rounding;
// 0 for an order without refunds (or without tenders).
db::Result<std::int64_t> order_refunded(SQLite::Database& conn, std::string_view order_id);

// A tender's net payment: what was handed over less the change given back and the cash rounding.
constexpr std::int64_t tender_net(std::int64_t amount, std::int64_t change, std::int64_t rounding) {
  return amount - change - rounding;
}
// The same of the `tenders` row aliased `alias`, as SQL.
std::string tender_net_sql(std::string_view alias);

// A payment's fee is an order charge keyed by its tender: "surcharge:<tender id>".
std::string surcharge_charge_id(std::string_view tender_id);
// The tender id of the surcharge key in the SQL text `charge_id`, as SQL.
std::string surcharge_tender_id_sql(std::string_view charge_id);

}  // namespace corvanto::queries
