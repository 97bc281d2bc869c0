/*
 * Reads platform orders out of SQLite, one by id or the board's list. Both lookups start from one
 * shared SELECT, append their own WHERE or ORDER BY and hand the row to external_order_row, which
 * builds the view and calls picking_of for the joined picking columns. Columns are read by number,
 * so the SELECT list and the numbers in the two row readers must change together; a column added
 * at the end shifts none of the others.
 */
#include "queries/platform_orders.hpp"

#include <utility>

#include <SQLiteCpp/Statement.h>

#include "queries/row.hpp"

namespace corvanto::queries {
namespace {

// The 39 columns every read of a platform order takes, by position.
constexpr const char* kPlatformOrderColumns =
    "SELECT e.id, e.platform, e.display_code, e.brand, e.status, e.accept_deadline, "
    "e.scheduled_for, e.payment_type, e.customer_name, e.customer_phone, e.customer_note, "
    "e.total_minor, e.local_order_id, e.received_at, e.last_synced_state, e.payload, "
    "e.courier_name, e.courier_phone, e.courier_eta_at, o.order_number, e.end_reason, "
    "e.updated_at, pk.picker_staff_id, pk.picker_device_id, pk.claimed_at, pk.packed, "
    "pk.unavailable, pk.updated_at, pk.replacements, e.accepted_at, e.prep_time_minutes, "
    "e.bridge_venue_id, e.picked_delta_minor, e.state_history, e.decision_request, "
    "e.prep_lead_minutes, e.ready_soon, e.cancel_request, e.staff_notice "
    "FROM external_orders e LEFT JOIN orders o ON o.id = e.local_order_id "
    "LEFT JOIN external_order_picking pk ON pk.external_order_id = e.id ";

// Turns the optional that row::stored gives into a plain value, so a list column that holds no
// readable text becomes an empty list. The view has no separate state for an unreadable list.
template <class T>
T stored_or_empty(const std::optional<std::string>& text) {
  auto read = row::stored<T>(text);
  return read ? std::move(*read) : T{};
}

std::optional<ExternalOrderPickingView> picking_of(const SQLite::Statement& q) {
  // The picking table is left-joined, so this column is NULL when the order has no picking row.
  // Testing it first tells that case apart from a picking row whose claim fields are empty.
  auto updated_at = row::opt_text(q, 27);
  if (!updated_at) return std::nullopt;
  ExternalOrderPickingView v;
  v.picker_staff_id = row::opt_text(q, 22);
  v.picker_device_id = row::opt_text(q, 23);
  v.claimed_at = row::opt_text(q, 24);
  v.packed = stored_or_empty<std::vector<records::ExternalPickCount>>(row::text(q, 25));
  v.unavailable = stored_or_empty<std::vector<std::string>>(row::text(q, 26));
  v.replacements =
      stored_or_empty<std::vector<records::ExternalPickReplacement>>(row::text(q, 28));
  v.updated_at = std::move(*updated_at);
  return v;
}

ExternalOrderView external_order_row(const SQLite::Statement& q) {
  ExternalOrderView v;
  // The payload supplies fields that have no column in the shared SELECT. When it does not read,
  // the view keeps the struct's defaults: no items, no items total, not a test, delivery,
  // promotions "notReported".
  auto document = row::stored<records::ExternalOrderReceivePayload>(row::text(q, 15));
  v.picked_delta_minor = row::opt_int64(q, 32);
  if (document) {
    v.ready_by = std::move(document->ready_by);
    v.delivered_by = std::move(document->delivered_by);
    v.delivery_address = std::move(document->delivery_address);
    v.platform_brand = std::move(document->platform_brand);
    v.remake = std::move(document->remake);
    v.is_test = document->is_test.value_or(false);
    v.order_type = document->order_type;
    v.items = std::move(document->items);
    v.fees_minor = document->fees_minor;
    // The picked delta is added to the payload's total: 2500 with a delta of -300 gives 2200, and
    // a missing delta counts as 0. Without a payload total the field stays none, even when there
    // is a delta.
    if (document->items_total_minor)
      v.items_total_minor = *document->items_total_minor + v.picked_delta_minor.value_or(0);
    v.promotions = records::promotion_state(document->promotions);
  }
  v.decision_request = row::stored<records::ExternalDecisionRequest>(row::opt_text(q, 34));
  v.ready_soon = row::stored<records::ExternalReadySoon>(row::opt_text(q, 36));
  v.cancel_request = row::stored<records::ExternalCancelRequest>(row::opt_text(q, 37));
  v.id = row::text(q, 0);
  v.platform = row::text(q, 1);
  v.display_code = row::opt_text(q, 2);
  v.brand = row::opt_text(q, 3);
  v.status = row::text(q, 4);
  v.accept_deadline = row::opt_text(q, 5);
  v.scheduled_for = row::opt_text(q, 6);
  v.payment_type = row::text(q, 7);
  v.customer_name = row::opt_text(q, 8);
  v.customer_phone = row::opt_text(q, 9);
  v.customer_note = row::opt_text(q, 10);
  v.total_minor = row::int64(q, 11);
  v.local_order_id = row::opt_text(q, 12);
  v.received_at = row::text(q, 13);
  v.last_synced_state = row::opt_text(q, 14);
  v.courier_name = row::opt_text(q, 16);
  v.courier_phone = row::opt_text(q, 17);
  v.courier_eta_at = row::opt_text(q, 18);
  // The number comes from the linked local order, so it stays none while no such order is joined.
  if (auto number = row::opt_int64(q, 19)) v.local_order_number = std::to_string(*number);
  v.end_reason = row::opt_text(q, 20);
  v.updated_at = row::text(q, 21);
  v.accepted_at = row::opt_text(q, 29);
  v.prep_time_minutes = row::opt_int64(q, 30);
  v.bridge_venue_id = row::opt_text(q, 31);
  v.prep_lead_minutes = row::opt_int64(q, 35);
  v.state_history =
      stored_or_empty<std::vector<records::ExternalOrderStateStamp>>(row::opt_text(q, 33));
  v.picking = picking_of(q);
  v.staff_notice = row::opt_text(q, 38);
  return v;
}

}  // namespace

db::Result<std::optional<ExternalOrderView>> external_order(SQLite::Database& conn,
                                                            const std::string& external_order_id) {
  return db::guard([&]() -> std::optional<ExternalOrderView> {
    // The shared SELECT ends in a space, so a clause can be joined straight on.
    SQLite::Statement q(conn, std::string(kPlatformOrderColumns) + "WHERE e.id = ?1");
    q.bind(1, external_order_id);
    if (!q.executeStep()) return std::nullopt;
    return external_order_row(q);
  });
}

db::Result<std::vector<ExternalOrderView>> external_orders(SQLite::Database& conn,
                                                           bool include_handled) {
  // The first key puts pending orders ahead. The second sorts them by deadline, so one due at
  // 12:05 precedes one without a deadline that arrived at 12:07. Handled orders run oldest first.
  // The last key settles pending orders with equal second keys, newest arrival first.
  static constexpr const char* kOrder =
      "ORDER BY CASE e.status WHEN 'pending' THEN 0 ELSE 1 END, "
      "CASE e.status WHEN 'pending' THEN COALESCE(e.accept_deadline, e.received_at) "
      "ELSE e.received_at END, e.received_at DESC";
  return row::all(
      conn,
      std::string(kPlatformOrderColumns) + (include_handled ? "" : "WHERE e.status = 'pending' ") + kOrder,
      [](const SQLite::Statement& q) { return external_order_row(q); });
}

}  // namespace corvanto::queries
