/*
 * Drafts one event for the part of an open order's total that its tenders do not cover. The order
 * must be open and the reason given before approval is asked for, and the amount is worked out
 * only after that.
 */
#include "engine/orders/order_write_off.hpp"

#include "engine/approvals.hpp"
#include "engine/orders/order_reads.hpp"
#include "queries/order_totals.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::orders {

Result<Drafts> order_write_off(Context& ctx, const records::OrderWriteOffPayload& payload) {
  TRY(require_open_order(ctx.conn, payload.order_id));
  const std::string reason(util::utf8::trim(payload.reason));
  // The reason is trimmed first, so one of blanks alone is refused, and the trimmed text is what
  // the event carries.
  if (reason.empty()) return std::unexpected(invariant("a write-off needs a reason"));
  auto approver = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"writing off an order", Permission::OrderWriteOff}));

  const std::int64_t total = TRY(queries::order_total(ctx.conn, payload.order_id));
  const std::int64_t paid = TRY(order_paid(ctx.conn, payload.order_id));
  auto outstanding = util::money::checked_sub(total, paid);
  if (!outstanding) return std::unexpected(invariant("order total is too large to be money"));
  // With a total of 5000 and 3000 paid, 2000 is written off; with 5000 or more paid, the command
  // is refused.
  if (*outstanding <= 0)
    return std::unexpected(
        reject(records::RejectionCode::IllegalState, "nothing is outstanding on this order"));

  const records::OrderWrittenOffPayload written_off{
      util::uuid_v7(), *outstanding, reason, ctx.actor(), std::move(approver),
      TRY(costs_at_close(ctx.conn, payload.order_id))};
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, written_off));
  return drafts;
}

}  // namespace corvanto::engine::orders
