// The venue's own deliveries, one row per order. The details, the dispatch and the courier
// request each create the row when the order has none; a courier report only updates one.
#include <string>

#include "projection/arms_bookings.hpp"
#include "records/json_text.hpp"

namespace corvanto::projection::arms {

namespace {

// Fills ?1 and ?2, which mean the order and the event time in every statement of this file. The
// order id is dereferenced unchecked, which relies on these event types being listed as having to
// name an order.
void bind_order_and_time(SQLite::Statement& s, const records::Event& event) {
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, event.created_at);
}

}  // namespace

// Replaces all the details at once, so a payload must also carry those that did not change.
// Dispatch, tracking and courier columns of an existing row are not touched.
Applied order_delivery_set(Replay& replay, const records::Event& event,
                           const records::OrderDeliverySetPayload& p) {
  std::optional<std::string> address;
  if (p.address) address = records::write_text(records::to_json(*p.address));
  auto& s = replay.statement(
      "INSERT INTO order_deliveries (order_id, address_json, contact_name, contact_phone, "
      "customer_id, updated_at) VALUES (?1, ?3, ?4, ?5, ?6, ?2) ON CONFLICT(order_id) DO UPDATE "
      "SET address_json = ?3, contact_name = ?4, contact_phone = ?5, customer_id = ?6, "
      "updated_at = ?2");
  bind_order_and_time(s, event);
  bind_text(s, 3, address);
  bind_text(s, 4, p.contact_name);
  bind_text(s, 5, p.contact_phone);
  bind_text(s, 6, p.customer_id);
  s.exec();
  return {};
}

// A repeated dispatch overwrites the earlier one, its time included.
Applied order_dispatched(Replay& replay, const records::Event& event,
                         const records::OrderDispatchedPayload& p) {
  auto& s = replay.statement(
      "INSERT INTO order_deliveries (order_id, dispatched_at, driver_staff_id, carrier_name, "
      "tracking_number, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?2) ON CONFLICT(order_id) DO "
      "UPDATE SET dispatched_at = ?2, driver_staff_id = ?3, carrier_name = ?4, "
      "tracking_number = ?5, updated_at = ?2");
  bind_order_and_time(s, event);
  bind_text(s, 3, p.driver_staff_id);
  bind_text(s, 4, p.carrier_name);
  bind_text(s, 5, p.tracking_number);
  s.exec();
  return {};
}

// Creates the row too if the order has none, with no dispatch time. A second report moves
// delivered_at to the later event.
Applied order_delivered(Replay& replay, const records::Event& event,
                        const records::OrderDeliveredPayload&) {
  auto& s = replay.statement(
      "INSERT INTO order_deliveries (order_id, delivered_at, updated_at) VALUES (?1, ?2, ?2) "
      "ON CONFLICT(order_id) DO UPDATE SET delivered_at = ?2, updated_at = ?2");
  bind_order_and_time(s, event);
  s.exec();
  return {};
}

// Writes the same carrier and tracking columns as a dispatch, so whichever event is applied last
// wins. dispatched_at stays as it was, and setting tracking does not mark the order as dispatched.
Applied order_tracking_set(Replay& replay, const records::Event& event,
                           const records::OrderTrackingSetPayload& p) {
  auto& s = replay.statement(
      "INSERT INTO order_deliveries (order_id, carrier_name, tracking_number, updated_at) "
      "VALUES (?1, ?3, ?4, ?2) ON CONFLICT(order_id) DO UPDATE SET carrier_name = ?3, "
      "tracking_number = ?4, updated_at = ?2");
  bind_order_and_time(s, event);
  bind_text(s, 3, p.carrier_name);
  bind_text(s, 4, p.tracking_number);
  s.exec();
  return {};
}

// A new booking starts the job afresh: what the last courier reported is cleared.
Applied order_courier_requested(Replay& replay, const records::Event& event,
                                const records::OrderCourierRequestedPayload& p) {
  // Only the update branch has to clear the old report, since a new row has none. The delivery
  // details and the dispatch columns survive a new booking.
  auto& s = replay.statement(
      "INSERT INTO order_deliveries (order_id, courier_provider, courier_status, "
      "courier_requested_at, courier_updated_at, updated_at) VALUES (?1, ?3, 'requested', ?2, "
      "?2, ?2) ON CONFLICT(order_id) DO UPDATE SET courier_provider = ?3, "
      "courier_status = 'requested', courier_provider_ref = NULL, courier_tracking_url = NULL, "
      "courier_fee_minor = NULL, courier_fee_currency = NULL, courier_reason = NULL, "
      "courier_requested_at = ?2, courier_updated_at = ?2, updated_at = ?2");
  bind_order_and_time(s, event);
  bind_text(s, 3, p.provider);
  s.exec();
  return {};
}

// With no row for the order, the update matches nothing and the report is dropped without an
// error. The report columns are overwritten, not merged: a status report that leaves out an
// earlier fee does not keep that fee. The provider and the time of the request stay as booked.
Applied order_courier_updated(Replay& replay, const records::Event& event,
                              const records::OrderCourierUpdatedPayload& p) {
  auto& s = replay.statement(
      "UPDATE order_deliveries SET courier_status = ?3, courier_provider_ref = ?4, "
      "courier_tracking_url = ?5, courier_fee_minor = ?6, courier_fee_currency = ?7, "
      "courier_reason = ?8, courier_updated_at = ?2, updated_at = ?2 WHERE order_id = ?1");
  bind_order_and_time(s, event);
  bind_text(s, 3, p.status);
  bind_text(s, 4, p.provider_ref);
  bind_text(s, 5, p.tracking_url);
  bind_number(s, 6, p.fee_minor);
  bind_text(s, 7, p.fee_currency);
  bind_text(s, 8, p.reason);
  s.exec();
  return {};
}

}  // namespace corvanto::projection::arms
