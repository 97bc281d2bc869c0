#pragma once
// The venue's own delivery: one order's delivery record, the orders still to send, those on the
// road, and the address a customer's deliveries went to last.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/delivery.hpp"
#include "records/external.hpp"

namespace corvanto::queries {

// The booking's fields are the ones the last report left; every key is written here, null when
// it holds nothing.
struct OrderCourierView {
  std::string provider;
  records::OrderCourierUpdatedPayload report;
  std::string requested_at;  // empty when not recorded
  std::string updated_at;
  bool operator==(const OrderCourierView&) const = default;
};

struct OrderDeliveryView {
  std::string order_id;
  std::optional<records::ExternalDeliveryAddress> address;
  std::optional<std::string> contact_name;
  std::optional<std::string> contact_phone;
  std::optional<std::string> customer_id;
  std::optional<std::string> dispatched_at;
  std::optional<std::string> driver_staff_id;
  std::optional<std::string> driver_name;
  std::optional<std::string> delivered_at;
  std::optional<std::string> carrier_name;
  std::optional<std::string> tracking_number;
  std::optional<OrderCourierView> courier;  // only with both a provider and a status
  bool operator==(const OrderDeliveryView&) const = default;
};

// The select list over `order_deliveries d` left-joined to `staff s` that order_delivery_row
// reads.
extern const char* const DELIVERY_COLUMNS;
OrderDeliveryView order_delivery_row(const SQLite::Statement& q);

db::Result<std::optional<OrderDeliveryView>> order_delivery(SQLite::Database& conn,
                                                            const std::string& order_id);
// Delivery orders with an address, not dispatched or delivered, not voided or split, and with no
// courier booking or one that ended without delivering; oldest first.
db::Result<std::vector<OrderDeliveryView>> orders_to_send(SQLite::Database& conn);
// Dispatched and not yet delivered, the longest on the road first.
db::Result<std::vector<OrderDeliveryView>> orders_on_the_road(SQLite::Database& conn);
// The newest readable address of the customer's deliveries (by the delivery's or the order's
// customer).
db::Result<std::optional<records::ExternalDeliveryAddress>> last_delivery_address(
    SQLite::Database& conn, const std::string& customer_id);

constexpr auto describe(records::Tag<OrderCourierView>) {
  using namespace records;
  using R = OrderCourierView;
  return record<R>("OrderCourierView", skip_unknown, field("provider", &R::provider),
                   flat(&R::report).as_plain(), field("requestedAt", &R::requested_at),
                   field("updatedAt", &R::updated_at));
}
constexpr auto describe(records::Tag<OrderDeliveryView>) {
  using namespace records;
  using R = OrderDeliveryView;
  return record<R>("OrderDeliveryView", skip_unknown, field("orderId", &R::order_id),
                   field("address", &R::address), field("contactName", &R::contact_name),
                   field("contactPhone", &R::contact_phone), field("customerId", &R::customer_id),
                   field("dispatchedAt", &R::dispatched_at),
                   field("driverStaffId", &R::driver_staff_id),
                   field("driverName", &R::driver_name), field("deliveredAt", &R::delivered_at),
                   field("carrierName", &R::carrier_name),
                   field("trackingNumber", &R::tracking_number), field("courier", &R::courier));
}

}  // namespace corvanto::queries
