// The platform-order rows. Each arm's statements are the whole effect of its event; state
// stamps come before an arm's own update, the receipt's after its insert.
#include "projection/arms_platform.hpp"

namespace corvanto::projection {

namespace {

// One UPDATE keyed by the platform order id (?1), with further texts bound from ?2 on.
template <class... Texts>
Applied platform_update(Replay& replay, const char* sql, const std::string& id,
                        const Texts&... texts) {
  // A placeholder's number decides which text it receives, so the arguments must follow the order
  // ?2, ?3 and on. external_rejected passes the time and then the reason, which become ?2 and ?3
  // although its SQL names ?3 first.
  auto& s = replay.statement(sql);
  bind_text(s, 1, id);
  // The comma fold runs left to right, so the first extra text gets index 2, the second 3.
  int index = 2;
  (bind_text(s, index++, texts), ...);
  s.exec();
  return {};
}

}  // namespace

// Appends one entry to the row's history and leaves the status column alone. An UPDATE that finds
// no row is no error in SQL, so a stamp made before the receipt's insert would be lost silently.
db::Result<void> stamp_external_state(Replay& replay, const std::string& external_order_id,
                                      const std::string& state, const std::string& at) {
  return db::guard([&] {
    // '$[#]' is the place just past the last element. COALESCE supplies an empty array for the
    // first stamp, since json_insert on NULL gives NULL: a NULL history stamped pending holds one
    // object, and an in_preparation stamp makes it two.
    static constexpr const char* sql =
        "UPDATE external_orders SET state_history = json_insert(COALESCE(state_history, '[]'), "
        "'$[#]', json_object('state', ?2, 'at', ?3)) WHERE id = ?1";
    auto& s = replay.statement(sql);
    bind_text(s, 1, external_order_id);
    bind_text(s, 2, state);
    bind_text(s, 3, at);
    s.exec();
  });
}

namespace arms {

Applied external_received(Replay& replay, const Event& event,
                          const records::ExternalOrderReceivePayload& p) {
  static constexpr const char* sql =
      "INSERT INTO external_orders (id, platform, display_code, brand, status, accept_deadline, "
      "scheduled_for, payment_type, customer_name, customer_phone, customer_note, total_minor, "
      "payload, bridge_venue_id, received_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 'pending', ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?14, ?13, ?13)";
  // The text held by the replay wins when there is one; otherwise the event's payload is
  // serialised again. external_redacted strips guest fields from this column by JSON path, so it
  // has to hold JSON.
  const std::string document = replay.stored_payload() ? std::string(*replay.stored_payload())
                                                       : event.payload.dump();
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.external_order_id);
  bind_text(s, 2, p.platform);
  bind_text(s, 3, p.display_code);
  bind_text(s, 4, p.brand);
  bind_text(s, 5, p.accept_deadline);
  bind_text(s, 6, p.scheduled_for);
  bind_text(s, 7, p.payment_type);
  bind_text(s, 8, p.customer_name);
  bind_text(s, 9, p.customer_phone);
  bind_text(s, 10, p.customer_note);
  s.bind(11, static_cast<std::int64_t>(p.total_minor));
  bind_text(s, 12, document);
  // One time fills both received_at and updated_at; ?14 stands before it in VALUES because
  // bridge_venue_id comes first among the columns.
  bind_text(s, 13, event.created_at);
  bind_text(s, 14, p.bridge_venue_id);
  s.exec();
  TRY(stamp_external_state(replay, p.external_order_id, "pending", event.created_at));
  return {};
}

Applied external_accepted(Replay& replay, const Event& event,
                          const records::ExternalOrderAcceptedPayload& p) {
  TRY(stamp_external_state(replay, p.external_order_id, "in_preparation", event.created_at));
  static constexpr const char* sql =
      "UPDATE external_orders SET status = 'accepted', local_order_id = ?2, updated_at = ?3, "
      "prep_time_minutes = ?4, accepted_at = ?3 WHERE id = ?1";
  // Bound by hand because prep_time_minutes is a number. The status becomes accepted while the
  // history entry says in_preparation, so the two cannot be compared word for word.
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.external_order_id);
  bind_text(s, 2, p.local_order_id);
  bind_text(s, 3, event.created_at);
  bind_number(s, 4, p.prep_time_minutes);
  s.exec();
  return {};
}

Applied external_rejected(Replay& replay, const Event& event,
                          const records::ExternalOrderRejectedPayload& p) {
  TRY(stamp_external_state(replay, p.external_order_id, "rejected", event.created_at));
  return platform_update(
      replay,
      "UPDATE external_orders SET status = 'rejected', end_reason = ?3, updated_at = ?2 "
      "WHERE id = ?1",
      p.external_order_id, event.created_at, p.reason);
}

Applied external_cancelled(Replay& replay, const Event& event,
                           const records::ExternalOrderCancelledPayload& p) {
  TRY(stamp_external_state(replay, p.external_order_id, "cancelled", event.created_at));
  // A new notice replaces the earlier one; an absent one has to arrive as NULL, so that COALESCE
  // keeps what staff were told before.
  return platform_update(
      replay,
      "UPDATE external_orders SET status = 'cancelled', end_reason = ?3, updated_at = ?2, "
      "staff_notice = COALESCE(?4, staff_notice) WHERE id = ?1",
      p.external_order_id, event.created_at, p.reason, p.notice);
}

Applied external_not_collected(Replay& replay, const Event& event,
                               const records::ExternalOrderNotCollectedPayload& p) {
  // Uncollected cash on delivery ends as cancelled. With another payment type the status stays as
  // it was and end_reason alone tells what happened. Neither branch adds a history entry.
  if (p.payment_type == "cash_on_delivery")
    return platform_update(replay,
                           "UPDATE external_orders SET status = 'cancelled', end_reason = "
                           "'not_collected', updated_at = ?2 WHERE id = ?1",
                           p.external_order_id, event.created_at);
  return platform_update(
      replay,
      "UPDATE external_orders SET end_reason = 'not_collected', updated_at = ?2 WHERE id = ?1",
      p.external_order_id, event.created_at);
}

// The reported state goes to the history and to last_synced_state, while the order's status column
// is left as it was.
Applied external_status_synced(Replay& replay, const Event& event,
                               const records::ExternalOrderStatusSyncedPayload& p) {
  TRY(stamp_external_state(replay, p.external_order_id, p.state, event.created_at));
  TRY(platform_update(
      replay, "UPDATE external_orders SET last_synced_state = ?2, updated_at = ?3 WHERE id = ?1",
      p.external_order_id, p.state, event.created_at));
  // Handed over: nothing of the order is left for the kitchen.
  if ((p.state == "picked_up" || p.state == "completed") && event.order_id) {
    // Tickets belong to the local order, hence event.order_id as the key. Items already served
    // keep their time: if picked_up comes at 12:10 and completed at 12:40, those items still say
    // 12:10. Items whose order line is voided are passed over.
    TRY(platform_update(replay,
                        "UPDATE kds_ticket_items SET kitchen_state = 'served', served_at = ?2 "
                        "WHERE kitchen_state != 'served' AND ticket_id IN (SELECT id FROM "
                        "kds_tickets WHERE order_id = ?1) AND order_item_id IN (SELECT id FROM "
                        "order_items WHERE status != 'voided')",
                        *event.order_id, event.created_at));
    // The ticket has a status of its own, set even when voided items were passed over. The last
    // condition protects an earlier served_at here too.
    TRY(platform_update(replay,
                        "UPDATE kds_tickets SET status = 'served', served_at = ?2 "
                        "WHERE order_id = ?1 AND status != 'served'",
                        *event.order_id, event.created_at));
  }
  return {};
}

Applied external_prep_lead_set(Replay& replay, const Event& event,
                               const records::ExternalOrderPrepLeadSetPayload& p) {
  // This column is separate from prep_time_minutes, so the time given on acceptance survives.
  static constexpr const char* sql =
      "UPDATE external_orders SET prep_lead_minutes = ?2, updated_at = ?3 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.external_order_id);
  s.bind(2, static_cast<std::int64_t>(p.prep_lead_minutes));
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

Applied external_courier_assigned(Replay& replay, const Event& event,
                                  const records::ExternalOrderCourierAssignedPayload& p) {
  // Courier details may come piecemeal: an event with a name and a later one with just an arrival
  // time leave both in the row. For the same reason an absent field cannot blank an old value
  // here.
  return platform_update(replay,
                         "UPDATE external_orders SET courier_name = COALESCE(?2, courier_name), "
                         "courier_phone = COALESCE(?3, courier_phone), "
                         "courier_eta_at = COALESCE(?4, courier_eta_at), updated_at = ?5 "
                         "WHERE id = ?1",
                         p.external_order_id, p.courier_name, p.courier_phone, p.courier_eta_at,
                         event.created_at);
}

Applied external_basket_adjusted(Replay& replay, const Event& event,
                                 const records::ExternalOrderBasketAdjustedPayload& p) {
  // A notice takes the whole event: delta_minor is not read and the totals stay.
  if (p.notice)
    return platform_update(
        replay, "UPDATE external_orders SET staff_notice = ?2, updated_at = ?3 WHERE id = ?1",
        p.external_order_id, p.notice, event.created_at);
  // The change is signed and relative, so it relies on each event being applied once. From a total
  // of 2500, a delta of -300 gives 2200 and a picked delta of -300; a further -200 gives 2000 and
  // -500. Total minus picked delta is still 2500. COALESCE is needed because NULL plus a number
  // stays NULL.
  static constexpr const char* sql =
      "UPDATE external_orders SET total_minor = total_minor + ?2, "
      "picked_delta_minor = COALESCE(picked_delta_minor, 0) + ?2, updated_at = ?3 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.external_order_id);
  s.bind(2, static_cast<std::int64_t>(p.delta_minor));
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

Applied external_decision_requested(Replay& replay, const Event& event,
                                    const records::ExternalDecisionRequestedPayload& p) {
  // The new request overwrites an earlier one together with its error. external_decision_failed
  // looks for '$.requestId' in this text, so it must be JSON with that key; the cancel and
  // ready-soon requests work the same way.
  return platform_update(
      replay, "UPDATE external_orders SET decision_request = ?2, updated_at = ?3 WHERE id = ?1",
      p.external_order_id, records::to_text(p.request), event.created_at);
}

Applied external_cancel_requested(Replay& replay, const Event& event,
                                  const records::ExternalCancelRequestedPayload& p) {
  return platform_update(
      replay, "UPDATE external_orders SET cancel_request = ?2, updated_at = ?3 WHERE id = ?1",
      p.external_order_id, records::to_text(p.request), event.created_at);
}

Applied external_ready_soon_requested(Replay& replay, const Event& event,
                                      const records::ExternalReadySoonRequestedPayload& p) {
  return platform_update(
      replay, "UPDATE external_orders SET ready_soon = ?2, updated_at = ?3 WHERE id = ?1",
      p.external_order_id, records::to_text(p.request), event.created_at);
}

// The outcomes edit the stored request in place, and only the one they name.
Applied external_decision_failed(Replay& replay, const Event& event,
                                 const records::ExternalDecisionFailedPayload& p) {
  // If request A was replaced by B, a late failure of A does not match B's requestId and changes
  // neither the text nor updated_at. With no stored request json_extract gives NULL, which equals
  // nothing, so the row is left alone as well.
  return platform_update(replay,
                         "UPDATE external_orders SET decision_request = json_set("
                         "decision_request, '$.error', ?2), updated_at = ?3 WHERE id = ?1 AND "
                         "json_extract(decision_request, '$.requestId') = ?4",
                         p.external_order_id, p.error, event.created_at, p.request_id);
}

Applied external_cancel_failed(Replay& replay, const Event& event,
                               const records::ExternalCancelFailedPayload& p) {
  return platform_update(replay,
                         "UPDATE external_orders SET cancel_request = json_set(cancel_request, "
                         "'$.error', ?2), updated_at = ?3 WHERE id = ?1 AND "
                         "json_extract(cancel_request, '$.requestId') = ?4",
                         p.external_order_id, p.error, event.created_at, p.request_id);
}

Applied external_ready_soon_failed(Replay& replay, const Event& event,
                                   const records::ExternalReadySoonFailedPayload& p) {
  return platform_update(replay,
                         "UPDATE external_orders SET ready_soon = json_set(ready_soon, "
                         "'$.error', ?2), updated_at = ?3 WHERE id = ?1 AND "
                         "json_extract(ready_soon, '$.requestId') = ?4",
                         p.external_order_id, p.error, event.created_at, p.request_id);
}

Applied external_ready_soon_sent(Replay& replay, const Event& event,
                                 const records::ExternalReadySoonSentPayload& p) {
  // The inner json_set records sentAt and the outer json_remove then clears the error of an
  // earlier failed try. Removing a path that is not there changes nothing, so a first success
  // passes through too.
  return platform_update(replay,
                         "UPDATE external_orders SET ready_soon = json_remove(json_set("
                         "ready_soon, '$.sentAt', ?2), '$.error'), updated_at = ?3 "
                         "WHERE id = ?1 AND json_extract(ready_soon, '$.requestId') = ?4",
                         p.external_order_id, p.sent_at, event.created_at, p.request_id);
}

Applied external_pick_claimed(Replay& replay, const Event& event,
                              const records::ExternalOrderPickClaimedPayload& p) {
  // The first claim creates the row with empty JSON arrays. A later claim meets the conflict and
  // takes over picker, device and claim time, so the progress of the former picker stays. The last
  // claim applied wins.
  return platform_update(
      replay,
      "INSERT INTO external_order_picking (external_order_id, picker_staff_id, "
      "picker_device_id, claimed_at, packed, unavailable, replacements, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, '[]', '[]', '[]', ?4) ON CONFLICT(external_order_id) DO UPDATE "
      "SET picker_staff_id = excluded.picker_staff_id, "
      "picker_device_id = excluded.picker_device_id, claimed_at = excluded.claimed_at, "
      "updated_at = excluded.updated_at",
      p.external_order_id, p.staff_id, p.device_id, event.created_at);
}

Applied external_pick_updated(Replay& replay, const Event& event,
                              const records::ExternalOrderPickUpdatedPayload& p) {
  // The reverse of a claim: the three lists are replaced whole, not merged, and the picker columns
  // are left alone. Progress that arrives before a claim creates a row without a picker, which the
  // claim then fills in.
  return platform_update(
      replay,
      "INSERT INTO external_order_picking (external_order_id, picker_staff_id, "
      "picker_device_id, claimed_at, packed, unavailable, replacements, updated_at) "
      "VALUES (?1, NULL, NULL, NULL, ?2, ?3, ?4, ?5) ON CONFLICT(external_order_id) DO UPDATE "
      "SET packed = excluded.packed, unavailable = excluded.unavailable, "
      "replacements = excluded.replacements, updated_at = excluded.updated_at",
      p.external_order_id, records::to_text(p.packed), records::to_text(p.unavailable),
      records::to_text(p.replacements), event.created_at);
}

Applied external_pick_released(Replay& replay, const Event& event,
                               const records::ExternalOrderPickReleasedPayload& p) {
  // The row and its lists remain, so the next claim continues from the progress made.
  return platform_update(replay,
                         "UPDATE external_order_picking SET picker_staff_id = NULL, "
                         "picker_device_id = NULL, claimed_at = NULL, updated_at = ?2 "
                         "WHERE external_order_id = ?1",
                         p.external_order_id, event.created_at);
}

// Rewrites the stored events of `sql` (?1 the id) that came before the redaction at ?2/?3 in the
// log: what a courier reported after it is a new fact, which live keeps and a rebuild must too.
static Applied redact_earlier(Replay& replay, const Event& event, const char* sql, const std::string& id) {
  auto& s = replay.statement(sql);
  bind_text(s, 1, id);
  // SQLite compares the pair from the left, so seq counts just between equal epochs. For a
  // redaction at (4, 10), events at (3, 50) and (4, 9) are rewritten, while (4, 10) and (5, 1) are
  // not.
  s.bind(2, static_cast<std::int64_t>(event.epoch));
  s.bind(3, static_cast<std::int64_t>(event.seq));
  s.exec();
  return {};
}

// The guest's details leave the row, the stored receipt and courier events, and the local order
// with its opening event; a second pass finds nothing left. It covers what was known when it ran:
// a courier named afterwards stays named.
Applied external_redacted(Replay& replay, const Event& event,
                          const records::ExternalOrderRedactedPayload& p) {
  // The columns and the payload document hold copies of the same details, so one statement clears
  // both. json_remove skips paths that are not there, which lets it run again on a cleared row.
  TRY(platform_update(replay,
                      "UPDATE external_orders SET customer_name = NULL, customer_phone = NULL, "
                      "customer_note = NULL, courier_name = NULL, courier_phone = NULL, "
                      "payload = json_remove(payload, '$.customerName', '$.customerPhone', "
                      "'$.customerNote', '$.deliveryAddress'), updated_at = ?2 WHERE id = ?1",
                      p.external_order_id, event.created_at));
  // external_received fills the row from its event, so with the row alone cleared a rebuild would
  // bring the details back.
  TRY(redact_earlier(replay, event,
                     "UPDATE order_events SET payload = json_remove(payload, '$.customerName', "
                     "'$.customerPhone', '$.customerNote', '$.deliveryAddress') "
                     "WHERE type = 'external_order.received' "
                     "AND json_extract(payload, '$.externalOrderId') = ?1 AND (epoch, seq) < (?2, ?3)",
                     p.external_order_id));
  // The courier's name and phone would return the same way through external_courier_assigned. The
  // arrival time stays, here and in the row.
  TRY(redact_earlier(replay, event,
                     "UPDATE order_events SET payload = json_remove(payload, '$.courierName', "
                     "'$.courierPhone') WHERE type = 'external_order.courier_assigned' "
                     "AND json_extract(payload, '$.externalOrderId') = ?1 AND (epoch, seq) < (?2, ?3)",
                     p.external_order_id));
  if (p.local_order_id) {
    TRY(platform_update(
        replay, "UPDATE orders SET note = NULL, customer_note = NULL, updated_at = ?2 WHERE id = ?1",
        *p.local_order_id, event.created_at));
    // The opening event is matched by its order_id column, not by a path in its payload like the
    // platform events.
    TRY(redact_earlier(replay, event,
                       "UPDATE order_events SET payload = json_remove(payload, '$.note', "
                       "'$.customerNote') WHERE type = 'order.opened' AND order_id = ?1 "
                       "AND (epoch, seq) < (?2, ?3)",
                       *p.local_order_id));
  }
  return {};
}

}  // namespace arms
}  // namespace corvanto::projection
