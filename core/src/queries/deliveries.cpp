#include "queries/deliveries.hpp"

#include <string>

#include "queries/row.hpp"

namespace corvanto::queries {
namespace {

std::vector<OrderDeliveryView> delivery_rows(SQLite::Statement& q) {
  std::vector<OrderDeliveryView> out;
  while (q.executeStep()) out.push_back(order_delivery_row(q));
  return out;
}

}  // namespace

const char* const DELIVERY_COLUMNS =
    "d.order_id, d.address_json, d.contact_name, d.contact_phone, d.customer_id, "
    "d.dispatched_at, d.driver_staff_id, s.name, d.delivered_at, d.courier_provider, "
    "d.courier_status, d.courier_provider_ref, d.courier_tracking_url, d.courier_fee_minor, "
    "d.courier_fee_currency, d.courier_reason, d.courier_requested_at, d.courier_updated_at, "
    "d.carrier_name, d.tracking_number";

OrderDeliveryView order_delivery_row(const SQLite::Statement& q) {
  OrderDeliveryView v;
  v.order_id = row::text(q, 0);
  v.address = row::stored<records::ExternalDeliveryAddress>(row::opt_text(q, 1));
  v.contact_name = row::opt_text(q, 2);
  v.contact_phone = row::opt_text(q, 3);
  v.customer_id = row::opt_text(q, 4);
  v.dispatched_at = row::opt_text(q, 5);
  v.driver_staff_id = row::opt_text(q, 6);
  v.driver_name = row::opt_text(q, 7);
  v.delivered_at = row::opt_text(q, 8);
  v.carrier_name = row::opt_text(q, 18);
  v.tracking_number = row::opt_text(q, 19);
  auto provider = row::opt_text(q, 9);
  auto status = row::opt_text(q, 10);
  if (provider && status)
    v.courier = OrderCourierView{.provider = std::move(*provider),
                                 .report = {.status = std::move(*status),
                                            .provider_ref = row::opt_text(q, 11),
                                            .tracking_url = row::opt_text(q, 12),
                                            .fee_minor = row::opt_int64(q, 13),
                                            .fee_currency = row::opt_text(q, 14),
                                            .reason = row::opt_text(q, 15)},
                                 .requested_at = row::opt_text(q, 16).value_or(""),
                                 .updated_at = row::opt_text(q, 17).value_or("")};
  return v;
}

db::Result<std::optional<OrderDeliveryView>> order_delivery(SQLite::Database& conn,
                                                            const std::string& order_id) {
  return db::guard([&]() -> std::optional<OrderDeliveryView> {
    SQLite::Statement q(conn, std::string("SELECT ") + DELIVERY_COLUMNS +
                                  " FROM order_deliveries d LEFT JOIN staff s "
                                  "ON s.id = d.driver_staff_id WHERE d.order_id = ?1");
    q.bind(1, order_id);
    if (!q.executeStep()) return std::nullopt;
    return order_delivery_row(q);
  });
}

db::Result<std::vector<OrderDeliveryView>> orders_to_send(SQLite::Database& conn) {
  return db::guard([&] {
    SQLite::Statement q(
        conn, std::string("SELECT ") + DELIVERY_COLUMNS +
                  " FROM order_deliveries d JOIN orders o ON o.id = d.order_id "
                  "LEFT JOIN staff s ON s.id = d.driver_staff_id "
                  "WHERE d.address_json IS NOT NULL AND d.dispatched_at IS NULL "
                  "AND d.delivered_at IS NULL AND o.order_type = 'delivery' "
                  "AND o.status NOT IN ('voided', 'split') AND (d.courier_status IS NULL "
                  "OR d.courier_status IN ('not_delivered', 'cancelled', 'refused')) "
                  "ORDER BY o.opened_at");
    return delivery_rows(q);
  });
}

db::Result<std::vector<OrderDeliveryView>> orders_on_the_road(SQLite::Database& conn) {
  return db::guard([&] {
    SQLite::Statement q(conn, std::string("SELECT ") + DELIVERY_COLUMNS +
                                  " FROM order_deliveries d LEFT JOIN staff s "
                                  "ON s.id = d.driver_staff_id WHERE d.dispatched_at IS NOT NULL "
                                  "AND d.delivered_at IS NULL ORDER BY d.dispatched_at");
    return delivery_rows(q);
  });
}

db::Result<std::optional<records::ExternalDeliveryAddress>> last_delivery_address(
    SQLite::Database& conn, const std::string& customer_id) {
  return db::guard([&]() -> std::optional<records::ExternalDeliveryAddress> {
    SQLite::Statement q(conn,
                        "SELECT d.address_json FROM order_deliveries d "
                        "JOIN orders o ON o.id = d.order_id "
                        "WHERE (d.customer_id = ?1 OR o.customer_id = ?1) "
                        "AND d.address_json IS NOT NULL ORDER BY d.updated_at DESC LIMIT 1");
    q.bind(1, customer_id);
    if (!q.executeStep()) return std::nullopt;
    return row::stored<records::ExternalDeliveryAddress>(row::opt_text(q, 0));
  });
}

}  // namespace corvanto::queries
