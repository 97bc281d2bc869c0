/*
 * Takes one decoded booking or delivery payload per call and brings the read tables in line with
 * it. Replay::apply picks the arm by event type; an arm that returns an error ends the event
 * before the kiosk recount, and rows it has already written stay until the caller rolls back.
 * Results must follow from the log alone, never from the local clock or device.
 */
#pragma once
// Bookings and orders for later: pre-orders with their lines and deposit ledger, table
// reservations with the resources they claim, and the venue's own deliveries.
#include "projection/replay.hpp"
#include "records/delivery.hpp"
#include "records/preorders.hpp"
#include "records/reservations.hpp"

namespace corvanto::projection::arms {

// Replay::statement may hand back the same prepared statement for the same SQL, with its bindings
// cleared, so bind and run it for one line before asking again for the next.
Applied pre_order_created(Replay&, const records::Event&, const records::PreOrderCreatedPayload&);
Applied pre_order_updated(Replay&, const records::Event&, const records::PreOrderUpdatedPayload&);
Applied pre_order_cancelled(Replay&, const records::Event&,
                            const records::PreOrderCancelledPayload&);
Applied pre_order_deposit_taken(Replay&, const records::Event&,
                                const records::PreOrderDepositTakenPayload&);
Applied pre_order_deposit_returned(Replay&, const records::Event&,
                                   const records::PreOrderDepositReturnedPayload&);
Applied pre_order_kept(Replay&, const records::Event&, const records::PreOrderKeptPayload&);
Applied pre_order_collected(Replay&, const records::Event&,
                            const records::PreOrderCollectedPayload&);

// Reset a read before writing: left mid-step, its cursors are saved and restored on later writes
// to that table.
Applied reservation_created(Replay&, const records::Event&,
                            const records::ReservationCreatedPayload&);
Applied reservation_updated(Replay&, const records::Event&,
                            const records::ReservationUpdatedPayload&);
Applied reservation_cancelled(Replay&, const records::Event&,
                              const records::ReservationCancelledPayload&);
Applied reservation_no_show_recorded(Replay&, const records::Event&,
                                     const records::ReservationNoShowRecordedPayload&);
Applied reservation_seated(Replay&, const records::Event&, const records::ReservationSeatedPayload&);
Applied reservation_completed(Replay&, const records::Event&,
                              const records::ReservationCompletedPayload&);

// With an order id on the event, Replay::apply itself rechecks the order's kiosk count once the
// arm succeeds, where counts are kept.
Applied order_delivery_set(Replay&, const records::Event&, const records::OrderDeliverySetPayload&);
Applied order_dispatched(Replay&, const records::Event&, const records::OrderDispatchedPayload&);
Applied order_delivered(Replay&, const records::Event&, const records::OrderDeliveredPayload&);
Applied order_tracking_set(Replay&, const records::Event&, const records::OrderTrackingSetPayload&);
Applied order_courier_requested(Replay&, const records::Event&,
                                const records::OrderCourierRequestedPayload&);
Applied order_courier_updated(Replay&, const records::Event&,
                              const records::OrderCourierUpdatedPayload&);

}  // namespace corvanto::projection::arms
