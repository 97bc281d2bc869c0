/*
 * Writes rows straight into the orders, order_items, tenders and refunds tables through
 * Till::exec, so a test can start from a given state without sending the commands that lead to it.
 * Rows are linked by the ids the caller passes: lines and tenders name an order, refunds name a
 * tender. Nothing here adds up or checks the amounts, so the caller has to keep them consistent.
 */
#pragma once
// Rows laid down directly for the order-life tests: orders with a chosen status and business
// date, lines with a chosen status, total and creation time, tenders and refunds. The payment
// and line handlers that would write them are not what these tests are about.
#include <string>

#include "orders/till.hpp"

namespace corvanto::orderlife_rows {

using support::lit;

// Fills the closing columns whatever the status, so even an "open" row has closed_at 't-closed'
// and closer 'ana'. Tests can therefore see a handler clear or replace them. An empty parent is
// written as NULL.
inline void order_row(orders_till::Till& till, const std::string& id, const std::string& status,
                      const std::string& business_date, const std::string& parent = {}) {
  till.exec("INSERT INTO orders (id, business_date, order_type, channel, brand, status, "
            "opened_by_staff_id, parent_order_id, opened_at, created_at, updated_at, closed_at, "
            "closed_by_staff_id) VALUES (" +
            lit(id) + ", " + lit(business_date) + ", 'dine_in', 'dine_in', 'main', " + lit(status) +
            ", 'ana', " + (parent.empty() ? "NULL" : lit(parent)) +
            ", 't', 't', 't', 't-closed', 'ana')");
}

// Quantity is fixed at 1, so total serves as both unit price and line total. Pass created_at where
// line order matters; the default gives lines the same time.
inline void line_row(orders_till::Till& till, const std::string& id, const std::string& order_id,
                     const std::string& status, long long total,
                     const std::string& created_at = "2026-03-14T11:00:00.000Z") {
  till.exec("INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, "
            "unit_price_minor, line_total_minor, status, created_at, updated_at) VALUES (" +
            lit(id) + ", " + lit(order_id) + ", 'c1', 'main', 'Soup', 1, " + std::to_string(total) +
            ", " + std::to_string(total) + ", " + lit(status) + ", " + lit(created_at) + ", 't')");
}

// Pays amount less change less rounding: 1000, 10 and -4 pay 994.
inline void tender_row(orders_till::Till& till, const std::string& id, const std::string& order_id,
                       const std::string& method, long long amount, long long change = 0,
                       long long rounding = 0) {
  till.exec("INSERT INTO tenders (id, order_id, business_date, method, amount_minor, change_minor, "
            "rounding_minor, staff_id, created_at) VALUES (" +
            lit(id) + ", " + lit(order_id) + ", '2026-03-14', " + lit(method) + ", " +
            std::to_string(amount) + ", " + std::to_string(change) + ", " +
            std::to_string(rounding) + ", 'ana', 't')");
}

// Has no order id; the refund reaches its order through tender_id. Amount less rounding is what it
// takes back, so 990 with -4 takes 994.
inline void refund_row(orders_till::Till& till, const std::string& id, const std::string& tender_id,
                       long long amount, long long rounding = 0) {
  till.exec("INSERT INTO refunds (id, original_tender_id, business_date, method, amount_minor, "
            "reason, staff_id, rounding_minor, created_at) VALUES (" +
            lit(id) + ", " + lit(tender_id) + ", '2026-03-14', 'cash', " + std::to_string(amount) +
            ", 'back', 'mia', " + std::to_string(rounding) + ", 't')");
}

}  // namespace corvanto::orderlife_rows
