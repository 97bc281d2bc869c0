/*
 * Declares the arms for delivery-platform orders and a helper that extends an order's state
 * history. The event type list binds each arm to one external_order event type, and the dispatch
 * hands it the decoded payload. None of these types is listed as having to name an order, so an
 * arm must not dereference event.order_id unchecked.
 */
#pragma once
// Delivery-platform orders: the arms that keep external_orders and external_order_picking, and
// the redaction that also clears the guest's details from the stored events.
#include <string>

#include "projection/replay.hpp"
#include "records/platform.hpp"

namespace corvanto::projection {

// Appends {state, at} to the order's state history (creating it); no row, no change.
db::Result<void> stamp_external_state(Replay& replay, const std::string& external_order_id,
                                      const std::string& state, const std::string& at);

namespace arms {

using records::Event;

// The payload type in each signature has to match the one in the event type list, since the arm is
// a template argument there and a mismatch does not compile. Each record here belongs to a single
// event type, which lets event_type_of find the type from the record; giving one of them to a
// second type would break that.
Applied external_received(Replay&, const Event&, const records::ExternalOrderReceivePayload&);
Applied external_accepted(Replay&, const Event&, const records::ExternalOrderAcceptedPayload&);
Applied external_rejected(Replay&, const Event&, const records::ExternalOrderRejectedPayload&);
Applied external_cancelled(Replay&, const Event&, const records::ExternalOrderCancelledPayload&);
Applied external_not_collected(Replay&, const Event&,
                               const records::ExternalOrderNotCollectedPayload&);
Applied external_status_synced(Replay&, const Event&,
                               const records::ExternalOrderStatusSyncedPayload&);
Applied external_prep_lead_set(Replay&, const Event&,
                               const records::ExternalOrderPrepLeadSetPayload&);
Applied external_courier_assigned(Replay&, const Event&,
                                  const records::ExternalOrderCourierAssignedPayload&);
Applied external_basket_adjusted(Replay&, const Event&,
                                 const records::ExternalOrderBasketAdjustedPayload&);
// A request and its failure are separate event types with separate records, here and for the
// cancel and ready-soon requests, so both remain in the log as events of their own.
Applied external_decision_requested(Replay&, const Event&,
                                    const records::ExternalDecisionRequestedPayload&);
Applied external_cancel_requested(Replay&, const Event&,
                                  const records::ExternalCancelRequestedPayload&);
Applied external_ready_soon_requested(Replay&, const Event&,
                                      const records::ExternalReadySoonRequestedPayload&);
Applied external_decision_failed(Replay&, const Event&,
                                 const records::ExternalDecisionFailedPayload&);
Applied external_cancel_failed(Replay&, const Event&, const records::ExternalCancelFailedPayload&);
Applied external_ready_soon_failed(Replay&, const Event&,
                                   const records::ExternalReadySoonFailedPayload&);
Applied external_ready_soon_sent(Replay&, const Event&,
                                 const records::ExternalReadySoonSentPayload&);
Applied external_pick_claimed(Replay&, const Event&,
                              const records::ExternalOrderPickClaimedPayload&);
Applied external_pick_updated(Replay&, const Event&,
                              const records::ExternalOrderPickUpdatedPayload&);
Applied external_pick_released(Replay&, const Event&,
                               const records::ExternalOrderPickReleasedPayload&);
Applied external_redacted(Replay&, const Event&, const records::ExternalOrderRedactedPayload&);

}  // namespace arms
}  // namespace corvanto::projection
