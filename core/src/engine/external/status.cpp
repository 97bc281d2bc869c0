/*
 * Decides what each report or request about a platform order may do, and answers with event
 * drafts. Each handler first loads the order, refuses it when its state does not allow the step,
 * and then builds drafts tied to the local order, if there is one. The code here only reads the
 * database, so a refusal leaves nothing behind. The almost-ready handlers form a chain: a request
 * takes its command's id as its own, and a later sent or failed report must name that id to be
 * accepted.
 */
#include "engine/external/status.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/external/picking.hpp"
#include "permissions/authorize.hpp"
#include "queries/platform_orders.hpp"

namespace corvanto::engine::external::status {

namespace {

using records::RejectionCode;

// The few columns that the status, prep lead, courier and redact handlers decide on. The
// almost-ready handlers read the order through queries::external_order instead, because they also
// need its ready_soon request.
struct FollowedOrder {
  std::string status;
  std::optional<std::string> scheduled_for;
  // None while no local order is linked; drafts are then made without an order id.
  std::optional<std::string> local_order_id;
};

// Keeps two failures apart: a database error leaves through TRY, while a missing row comes out of
// the guard as nullopt and becomes NotFound below.
Result<FollowedOrder> followed_order(SQLite::Database& conn, const std::string& id) {
  auto row = TRY(db::guard([&]() -> std::optional<FollowedOrder> {
    SQLite::Statement q(conn,
                        "SELECT status, scheduled_for, local_order_id FROM external_orders "
                        "WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    // getString would give an empty text for a NULL column, and an empty id would then count as a
    // linked local order. The column numbers follow the SELECT: 1 is scheduled_for, 2 is
    // local_order_id.
    auto opt = [&](int column) -> std::optional<std::string> {
      if (q.getColumn(column).isNull()) return std::nullopt;
      return q.getColumn(column).getString();
    };
    return FollowedOrder{q.getColumn(0).getString(), opt(1), opt(2)};
  }));
  if (!row)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("external order {} not found", id)));
  return std::move(*row);
}

EngineError ready_soon_closed() {
  return illegal_state("that almost ready request is no longer open");
}

// The report (from the intake service: see its kinds' rows) is taken while the named request has not been sent, failed or not.
Result<std::optional<std::string>> open_ready_soon(Context& ctx, const std::string& external_order_id,
                                                   const std::string& request_id) {
  const auto order = TRY(queries::external_order(ctx.conn, external_order_id));
  if (!order) return std::unexpected(reject(RejectionCode::NotFound, "external order not found"));
  // The order of the tests matters, since ready_soon may be read only once it is known to be
  // there. A request that carries an error but no sent_at still passes. If the stored request is
  // B, a report naming A is refused.
  if (!order->ready_soon || order->ready_soon->request_id != request_id || order->ready_soon->sent_at)
    return std::unexpected(ready_soon_closed());
  return order->local_order_id;
}

}  // namespace

// The platform's state text is recorded as given; only "ready" has an effect of its own here.
Result<Drafts> external_order_status_sync(Context& ctx,
                                          const records::ExternalOrderStatusSyncPayload& payload) {
  const auto order = TRY(followed_order(ctx.conn, payload.external_order_id));
  if (order.status != "accepted")
    return std::unexpected(illegal_state(fmt::format("external order is {}", order.status)));
  Drafts drafts;
  // Without a local order there are no lines to change. If the basket cannot be turned into
  // drafts, TRY ends the command and the "ready" is not recorded either.
  if (payload.state == "ready" && order.local_order_id)
    drafts = TRY(picking::picked_bag_drafts(ctx, payload.external_order_id, *order.local_order_id));
  // Added last, so the line changes precede the state in the batch. A repeated "ready" yields this
  // draft alone.
  drafts.push_back(draft(order.local_order_id, records::ExternalOrderStatusSyncedPayload{
                                                   payload.external_order_id, payload.state}));
  return drafts;
}

Result<Drafts> external_order_set_prep_lead(
    Context& ctx, const records::ExternalOrderSetPrepLeadPayload& payload) {
  // Both ends are allowed: 1 and 1440 (24 hours) pass, 0 and 1441 do not. This is tested before
  // the order is looked up.
  if (payload.prep_lead_minutes < 1 || payload.prep_lead_minutes > 1440)
    return std::unexpected(invariant("prep lead must be 1 to 1440 minutes"));
  const auto order = TRY(followed_order(ctx.conn, payload.external_order_id));
  if (!order.scheduled_for)
    return std::unexpected(illegal_state("only a scheduled order has a prep lead"));
  if (order.status != "accepted")
    return std::unexpected(
        illegal_state(fmt::format("external order is {}, not accepted", order.status)));
  return Drafts{draft(order.local_order_id, records::ExternalOrderPrepLeadSetPayload{
                                                payload.external_order_id,
                                                payload.prep_lead_minutes})};
}

// The order only has to exist: its status is not tested, and the courier's details are passed on
// as sent.
Result<Drafts> external_order_courier_assign(
    Context& ctx, const records::ExternalOrderCourierAssignPayload& payload) {
  const auto order = TRY(followed_order(ctx.conn, payload.external_order_id));
  return Drafts{draft(order.local_order_id,
                      records::ExternalOrderCourierAssignedPayload{
                          payload.external_order_id, payload.courier_name, payload.courier_phone,
                          payload.courier_eta_at})};
}

Result<Drafts> external_order_redact(Context& ctx,
                                     const records::ExternalOrderRedactPayload& payload) {
  const auto order = TRY(followed_order(ctx.conn, payload.external_order_id));
  // A rejected or cancelled order is over by its own status; an accepted one is over only when its
  // local order is.
  bool finished = order.status == "rejected" || order.status == "cancelled";
  if (order.status == "accepted" && order.local_order_id) {
    const auto local = TRY(db::guard([&]() -> std::optional<std::string> {
      SQLite::Statement q(ctx.conn, "SELECT status FROM orders WHERE id = ?1");
      q.bind(1, *order.local_order_id);
      if (!q.executeStep()) return std::nullopt;
      return q.getColumn(0).getString();
    }));
    // A missing local row leaves `local` empty, which equals neither text, so the order counts as
    // unfinished.
    finished = local == "closed" || local == "voided";
  }
  if (!finished)
    return std::unexpected(illegal_state("external order has not reached a terminal state"));
  return Drafts{draft(order.local_order_id, records::ExternalOrderRedactedPayload{
                                                payload.external_order_id,
                                                order.local_order_id})};
}

Result<Drafts> external_order_request_ready_soon(Context& ctx,
                                                 const records::ExternalReadySoonPayload& payload) {
  // The actor "kds" passes without a permission lookup; for anyone else, the staff member's
  // permissions must include OrderWrite.
  if (ctx.actor() != "kds") {
    const auto held = TRY(permissions::of_staff(ctx.conn, ctx.actor()));
    if (!held.contains(Permission::OrderWrite))
      return std::unexpected(reject(RejectionCode::Forbidden,
                                    "almost ready needs the kitchen or order-write permission"));
  }
  const auto order = TRY(queries::external_order(ctx.conn, payload.external_order_id));
  if (!order) return std::unexpected(reject(RejectionCode::NotFound, "external order not found"));
  if (order->status != "accepted")
    return std::unexpected(illegal_state("only an accepted order can be almost ready"));
  // An earlier request blocks a new one when it was sent, or when it has neither sent_at nor an
  // error and so is still under way. Only one that failed without being sent may be followed by
  // another.
  if (order->ready_soon) {
    if (order->ready_soon->sent_at)
      return std::unexpected(illegal_state("the platform has already been told"));
    if (!order->ready_soon->error)
      return std::unexpected(illegal_state("almost ready is already on its way"));
  }
  // The command's id doubles as the request's id, which open_ready_soon compares with the one a
  // report names. Both outcomes start empty, which marks the request as under way.
  records::ExternalReadySoon request{.request_id = ctx.command.command_id,
                                     .requested_by = ctx.actor(),
                                     .device_id = ctx.device(),
                                     .sent_at = std::nullopt,
                                     .error = std::nullopt};
  return Drafts{draft(order->local_order_id, records::ExternalReadySoonRequestedPayload{
                                                 payload.external_order_id, std::move(request)})};
}

// The incoming payload is itself the event, stored unchanged under the local order that
// open_ready_soon returns.
Result<Drafts> external_order_ready_soon_sent(Context& ctx,
                                              const records::ExternalReadySoonSentPayload& payload) {
  const auto local = TRY(open_ready_soon(ctx, payload.external_order_id, payload.request_id));
  return Drafts{draft(local, payload)};
}

// Held to the same test as a sent report, so a failure named after the request was sent is
// refused.
Result<Drafts> external_order_ready_soon_failed(
    Context& ctx, const records::ExternalReadySoonFailedPayload& payload) {
  const auto local = TRY(open_ready_soon(ctx, payload.external_order_id, payload.request_id));
  return Drafts{draft(local, payload)};
}

}  // namespace corvanto::engine::external::status
