#pragma once
// The venue's own deliveries: where an order goes and to whom, how it left (the venue's driver, a
// named carrier, or nobody named), when it arrived, a carrier's tracking number, and a courier
// booked through the intake service with the reports it brings back. A platform's order brings
// its address with it and is not handled here.
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/delivery.hpp"
#include "records/external.hpp"

namespace corvanto::engine::delivery {

inline constexpr std::size_t kTrackingLimit = 64;

// The order's status, once it is known to be a delivery order that no platform sent.
Result<std::string> require_own_delivery_order(SQLite::Database& conn, const std::string& order_id);
// Trimmed of white space at both ends; blank is none.
std::optional<std::string> trimmed(const std::optional<std::string>& text);
// Every text trimmed, unusable coordinates and a false noContact dropped; none when neither a
// street, a written address nor a pin is left.
std::optional<records::ExternalDeliveryAddress> clean_address(records::ExternalDeliveryAddress address);

struct Tracking {
  std::optional<std::string> carrier_name;
  std::optional<std::string> tracking_number;
};
// Both trimmed, each at most 64 characters.
Result<Tracking> clean_tracking(const std::optional<std::string>& carrier_name,
                                const std::optional<std::string>& tracking_number);

// The courier statuses only move forward, and a final one sticks.
std::string advance_courier(std::string_view current, std::string_view reported);

// Before the payload is read: the kitchen screen is turned away, then "order.write".
Result<void> require_delivery_writer(Context& ctx);
// Before the payload is read: only the intake service reports a courier.
Result<void> require_intake(Context& ctx);

Result<Drafts> order_set_delivery(Context& ctx, const records::OrderSetDeliveryPayload& payload);
Result<Drafts> order_dispatch(Context& ctx, const records::OrderDispatchPayload& payload);
Result<Drafts> order_mark_delivered(Context& ctx,
                                    const records::OrderMarkDeliveredPayload& payload);
Result<Drafts> order_set_tracking(Context& ctx, const records::OrderSetTrackingPayload& payload);
Result<Drafts> order_courier_book(Context& ctx, const records::OrderCourierBookPayload& payload);
// No events for a report of an earlier booking or one that changes nothing.
Result<Drafts> order_courier_update(Context& ctx, const records::OrderCourierUpdatePayload& payload);

}  // namespace corvanto::engine::delivery
