/*
 * Decides the drafts that end a platform order and settle its local order: the venue's request to
 * cancel, the failure of that request, the cancellation itself, and an order nobody collected. A
 * request without an error counts as open; it blocks a second one, and a cancellation that arrives
 * meanwhile takes its reason and staff from it. Both endings ask `held_payments` what money is
 * left, because a local order is voided only when none would remain on it.
 */
#include "engine/external/cancel.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/approvals.hpp"
#include "engine/external/notice.hpp"
#include "engine/payments/payments.hpp"
#include "permissions/authorize.hpp"
#include "queries/platform_orders.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::external::cancel {

namespace {

using records::RejectionCode;

struct EndingTarget {
  std::string status;
  std::optional<std::string> local_order_id;
  std::string payment_type;
  std::optional<std::string> last_synced_state;
};

Result<EndingTarget> ending_target(SQLite::Database& conn, const std::string& id) {
  auto row = TRY(db::guard([&]() -> std::optional<EndingTarget> {
    SQLite::Statement q(conn,
                        "SELECT status, local_order_id, payment_type, last_synced_state "
                        "FROM external_orders WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    // Keeps a null column apart from empty text. A null `local_order_id` means there is no local
    // order to settle, and a null `last_synced_state` equals no state it is compared with.
    auto opt = [&](int column) -> std::optional<std::string> {
      if (q.getColumn(column).isNull()) return std::nullopt;
      return q.getColumn(column).getString();
    };
    return EndingTarget{q.getColumn(0).getString(), opt(1), q.getColumn(2).getString(), opt(3)};
  }));
  if (!row)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("external order {} not found", id)));
  return std::move(*row);
}

// A missing local order counts as not open.
Result<bool> local_order_open(SQLite::Database& conn, const std::optional<std::string>& id) {
  if (!id) return false;
  return TRY(db::guard([&] {
    SQLite::Statement q(conn, "SELECT status FROM orders WHERE id = ?1");
    q.bind(1, *id);
    // The step is tested first because without a row there is no column to read.
    return q.executeStep() && q.getColumn(0).getString() == "open";
  }));
}

// What a cancel does with the payments on the local order: the platform's own go back with it
// (the platform returns them to its guest); the first of any other method, which only staff can
// give back, keeps the order from being voided.
struct HeldPayments {
  // Filled even when `blocking_method` is set, so the platform's share can go back while staff
  // still owe the rest.
  Drafts refunds;
  std::optional<std::string> blocking_method;
};

Result<HeldPayments> held_payments(Context& ctx, const std::string& order_id) {
  // The ids are gathered first, so this statement is finished before the loop runs queries of its
  // own. The fixed order also decides which method is named as the blocking one.
  const auto tender_ids = TRY(db::guard([&] {
    SQLite::Statement q(ctx.conn, "SELECT id FROM tenders WHERE order_id = ?1 ORDER BY created_at, id");
    q.bind(1, order_id);
    std::vector<std::string> ids;
    while (q.executeStep()) ids.push_back(q.getColumn(0).getString());
    return ids;
  }));
  HeldPayments held;
  for (const auto& id : tender_ids) {
    const auto tender = TRY(payments::stored_tender(ctx.conn, id));
    if (!tender) continue;
    // What is still held on the tender. Cash of 2000 with 300 change and nothing refunded leaves
    // 1700, whatever its rounding; for other methods the rounding comes off as well.
    std::int64_t left = tender->amount_minor - tender->change_minor - tender->refunded_minor;
    if (tender->method != "cash") left -= tender->rounding_minor;
    // A tender already given back in full neither blocks the void nor gets another refund.
    if (left <= 0) continue;
    if (tender->method != "platform") {
      // Only the first method is kept for the message, but the loop goes on, so platform tenders
      // after it are still refunded.
      if (!held.blocking_method) held.blocking_method = tender->method;
      continue;
    }
    const auto back = TRY(payments::money_back(ctx.conn, id, left, 0, std::nullopt));
    // Order, method, amount and rounding are taken from the answer of `money_back`, not from
    // `left`, so the event records what that calculation settled on.
    held.refunds.push_back(draft(back.order_id, records::RefundAppliedPayload{
                                                    util::uuid_v7(), id, back.method,
                                                    back.method_id, back.amount, back.rounding,
                                                    "platform_cancelled", ctx.actor(),
                                                    std::nullopt}));
  }
  return held;
}

// "not_collected" with the reason "no show" gives "not_collected: no show"; without a reason the
// head stands alone.
std::string with_reason(std::string_view head, const std::optional<std::string>& reason) {
  return reason ? fmt::format("{}: {}", head, *reason) : std::string(head);
}

}  // namespace

Result<Drafts> external_order_cancel(Context& ctx,
                                     const records::ExternalOrderCancelPayload& payload) {
  const auto target = TRY(ending_target(ctx.conn, payload.external_order_id));
  // An order that was never accepted can be cancelled too; with no open local order it leaves by
  // the short way below.
  if (target.status == "rejected" || target.status == "cancelled")
    return std::unexpected(illegal_state(fmt::format("external order is already {}", target.status)));
  const bool open = TRY(local_order_open(ctx.conn, target.local_order_id));

  records::ExternalOrderCancelledPayload cancelled{payload.external_order_id, payload.reason,
                                                   target.local_order_id};
  // The void as it stands for a cancel that came from the platform; an open request of the venue
  // replaces it below.
  records::OrderVoidedPayload voided{with_reason("platform_cancelled", payload.reason),
                                     ctx.actor(), std::nullopt};
  if (target.status == "accepted") {
    const auto order = TRY(queries::external_order(ctx.conn, payload.external_order_id));
    // An open request means this cancel is the venue's own coming back, so the reason names the
    // venue and the void names who asked and who approved. A request with an error has failed; the
    // cancel then counts as the platform's and keeps the payload's reason.
    if (order && order->cancel_request && !order->cancel_request->error) {
      const auto& request = *order->cancel_request;
      cancelled.reason = fmt::format("venue_cancelled: {}", request.reason);
      voided = {*cancelled.reason, request.requested_by, request.approved_by};
    }
  }
  // Without an open local order only the cancellation is recorded, and payments on a closed one
  // are not looked at.
  if (!open) return Drafts{draft(target.local_order_id, cancelled)};
  // A voided order holds no money: refunds first, and no void while staff still owe one.
  auto held = TRY(held_payments(ctx, *target.local_order_id));
  if (held.blocking_method) {
    const auto names = TRY(notice_names(ctx.conn, payload.external_order_id));
    cancelled.notice = fmt::format(
        "{} cancelled order {}, which holds a {} payment \u2014 refund it, then void",
        names.platform, names.number, *held.blocking_method);
  }
  // With 1500 paid by the platform and 500 in cash, the drafts are the cancellation with its
  // notice and a refund of 1500, but no void. With the 1500 alone there is no notice, and the void
  // comes last, after the refund.
  Drafts drafts{draft(target.local_order_id, cancelled)};
  std::ranges::move(held.refunds, std::back_inserter(drafts));
  if (!held.blocking_method) drafts.push_back(draft(*target.local_order_id, voided));
  return drafts;
}

// Records only the wish to cancel: the platform order stays accepted and the local order open
// until `external_order_cancel` handles the outcome.
Result<Drafts> external_order_request_cancel(Context& ctx,
                                             const records::ExternalCancelRequestPayload& payload) {
  const std::string reason(util::utf8::trim(payload.reason));
  if (reason.empty()) return std::unexpected(invariant("a cancel needs a reason"));
  // These two actors are refused before the approval is looked at, so an approval in the payload
  // cannot let them through.
  if (ctx.actor() == "kds" || ctx.actor() == "intake-bridge")
    return std::unexpected(
        reject(RejectionCode::Forbidden, "cancelling a platform order is a manager's act"));
  const auto order = TRY(queries::external_order(ctx.conn, payload.external_order_id));
  if (!order) return std::unexpected(reject(RejectionCode::NotFound, "external order not found"));
  if (order->status != "accepted")
    return std::unexpected(
        illegal_state("only an accepted order can be cancelled \u2014 a new one is rejected"));
  // An order with no synced state yet passes, since an empty optional equals neither text.
  if (order->last_synced_state == "picked_up" || order->last_synced_state == "completed")
    return std::unexpected(
        illegal_state("this order has been handed over and can no longer be cancelled"));
  // A failed request keeps its error and does not block, so staff can ask again.
  if (order->cancel_request && !order->cancel_request->error)
    return std::unexpected(illegal_state("a cancel is already on its way to the platform"));
  const auto approver = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"cancelling a platform order", Permission::OrderVoid}));
  // The command's id becomes the request's id, which a later failure must quote. Requester and
  // approver are stored separately because the void takes both from here.
  records::ExternalCancelRequest request{.request_id = ctx.command.command_id,
                                         .reason = reason,
                                         .requested_by = ctx.actor(),
                                         .approved_by = approver,
                                         .device_id = ctx.device(),
                                         .error = std::nullopt};
  return Drafts{draft(order->local_order_id, records::ExternalCancelRequestedPayload{
                                                 payload.external_order_id, std::move(request)})};
}

Result<Drafts> external_order_cancel_failed(Context& ctx,
                                            const records::ExternalCancelFailedPayload& payload) {
  const auto order = TRY(queries::external_order(ctx.conn, payload.external_order_id));
  if (!order) return std::unexpected(reject(RejectionCode::NotFound, "external order not found"));
  const auto& request = order->cancel_request;
  // The id must match the request now stored, so a late failure of an earlier request cannot close
  // a newer one. A request that already has an error is refused too, so its first explanation
  // stays.
  if (order->status != "accepted" || !request || request->request_id != payload.request_id ||
      request->error)
    return std::unexpected(illegal_state("that cancel request is no longer open"));
  // The limit counts bytes, not characters: 4000 bytes pass and 4001 do not, so text in two-byte
  // letters reaches it after 2000 of them.
  if (util::utf8::trim(payload.error).empty() || payload.error.size() > 4000)
    return std::unexpected(invariant("a cancel failure needs a bounded explanation"));
  // The command's payload becomes the event's payload as it came, without being rebuilt from the
  // parsed fields; only the type name is derived from the payload's type.
  return Drafts{records::EventDraft{
      std::string(projection::event_type_of<records::ExternalCancelFailedPayload>()),
      order->local_order_id, ctx.command.payload}};
}

Result<Drafts> external_order_not_collect(Context& ctx,
                                          const records::ExternalOrderNotCollectPayload& payload) {
  // Comes before the order is read, so an actor without the permission gets that refusal whether
  // or not the order exists.
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  const auto target = TRY(ending_target(ctx.conn, payload.external_order_id));
  if (target.status != "accepted")
    return std::unexpected(illegal_state(fmt::format("external order is {}", target.status)));
  if (target.last_synced_state != "ready")
    return std::unexpected(illegal_state("only a READY order can be marked not collected"));
  const bool open = TRY(local_order_open(ctx.conn, target.local_order_id));
  // Only an open cash-on-delivery order is voided. For another payment type the order is marked
  // not collected and the local order is left as it is.
  const bool voids = target.payment_type == "cash_on_delivery" && open;
  // A voided order holds no money: what was taken for it is given back before it is voided.
  if (voids) {
    const auto held = TRY(held_payments(ctx, *target.local_order_id));
    // Stricter than a cancel: no refund is made here, and money left from any method refuses the
    // command. When nothing blocks but refunds are due, the money is the platform's, hence the
    // fallback name.
    if (held.blocking_method || !held.refunds.empty()) {
      const auto names = TRY(notice_names(ctx.conn, payload.external_order_id));
      return std::unexpected(illegal_state(fmt::format(
          "{} order {} holds a {} payment \u2014 refund it, then mark it not collected",
          names.platform, names.number, held.blocking_method.value_or("platform"))));
    }
  }
  Drafts drafts{draft(target.local_order_id,
                      records::ExternalOrderNotCollectedPayload{
                          payload.external_order_id, target.local_order_id, target.payment_type,
                          ctx.actor(), payload.reason})};
  // The void follows the event that explains it and carries no approver, as the actor's own
  // permission was enough.
  if (voids)
    drafts.push_back(draft(*target.local_order_id,
                           records::OrderVoidedPayload{with_reason("not_collected", payload.reason),
                                                       ctx.actor(), std::nullopt}));
  return drafts;
}

}  // namespace corvanto::engine::external::cancel
