#pragma once
// LOCAL STAND-IN until the shared order totals land on main; not committed.
#include <cstdint>
#include <string>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include "db/error.hpp"

namespace corvanto::queries {

inline const std::string ITEMS_NET_SQL =
    "(COALESCE((SELECT SUM(oi.line_total_minor) FROM order_items oi WHERE oi.order_id = o.id AND "
    "oi.status NOT IN ('voided','comped')), 0) - COALESCE((SELECT SUM(d.amount_minor) FROM "
    "discounts d WHERE d.order_id = o.id AND d.removed = 0 AND (d.order_item_id IS NULL OR "
    "EXISTS (SELECT 1 FROM order_items oi2 WHERE oi2.id = d.order_item_id AND oi2.status NOT IN "
    "('voided','comped')))), 0))";
inline const std::string CHARGE_DISCOUNTS_SQL =
    "COALESCE((SELECT SUM(CASE WHEN ad.basis = 'percent' THEN (MAX(" + ITEMS_NET_SQL +
    ", 0) * COALESCE(ad.percent_bp, 0) + 5000) / 10000 WHEN ad.basis = 'fixed_per_guest' THEN "
    "COALESCE(ad.amount_config_minor, 0) * MAX(COALESCE(o.guest_count, 1), 1) ELSE "
    "COALESCE(ad.amount_config_minor, 0) END) FROM order_charges ad WHERE ad.order_id = o.id AND "
    "ad.kind = 'discount' AND ad.removed = 0), 0)";
inline const std::string FIXED_CHARGES_SQL =
    "COALESCE((SELECT SUM(CASE WHEN fc.basis = 'fixed_per_guest' THEN "
    "COALESCE(fc.amount_config_minor, 0) * MAX(COALESCE(o.guest_count, 1), 1) ELSE "
    "COALESCE(fc.amount_config_minor, 0) END) FROM order_charges fc WHERE fc.order_id = o.id AND "
    "fc.kind = 'charge' AND fc.removed = 0 AND fc.basis NOT IN ('percent', 'payment_surcharge')), 0)";
inline std::string charge_amount_expr() {
  return "(CASE WHEN c.basis = 'percent' AND c.kind = 'discount' THEN (MAX(" + ITEMS_NET_SQL +
         ", 0) * COALESCE(c.percent_bp, 0) + 5000) / 10000 WHEN c.basis = 'percent' THEN ((MAX(" +
         ITEMS_NET_SQL + " - " + CHARGE_DISCOUNTS_SQL + ", 0) + CASE WHEN c.applies_to_fixed = 1 THEN " +
         FIXED_CHARGES_SQL + " ELSE 0 END) * COALESCE(c.percent_bp, 0) + 5000) / 10000 WHEN "
         "c.basis = 'fixed_per_guest' THEN COALESCE(c.amount_config_minor, 0) * "
         "MAX(COALESCE(o.guest_count, 1), 1) ELSE COALESCE(c.amount_config_minor, 0) END)";
}
inline std::string order_total_expr() {
  return "(MAX(" + ITEMS_NET_SQL + " - " + CHARGE_DISCOUNTS_SQL +
         ", 0) + COALESCE((SELECT SUM(" + charge_amount_expr() +
         ") FROM order_charges c WHERE c.order_id = o.id AND c.kind = 'charge' AND c.removed = 0), 0))";
}
inline db::Result<std::int64_t> order_total(SQLite::Database& conn, const std::string& order_id) {
  return db::guard([&]() -> db::Result<std::int64_t> {
    SQLite::Statement q(conn, "SELECT " + order_total_expr() + " FROM orders o WHERE o.id = ?1");
    q.bind(1, order_id);
    if (!q.executeStep()) return std::unexpected(db::Error{101, 101, "no rows"});
    return q.getColumn(0).getInt64();
  });
}

}  // namespace corvanto::queries
