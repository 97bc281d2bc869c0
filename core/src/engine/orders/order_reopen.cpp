/*
 * Decides whether a closed order may be opened again and returns the events that reopen it. The
 * order must exist, be closed, belong to the current business date and have no returned goods.
 * Approval is asked for only after these checks pass, so a command they refuse costs no PIN
 * attempt. The first failure ends the command without drafts.
 */
#include "engine/orders/order_reopen.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/approvals.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/orders/order_reads.hpp"
#include "util/try.hpp"

namespace corvanto::engine::orders {

namespace {

using records::RejectionCode;

struct ReopenedOrderRow {
  std::string status;
  std::string business_date;
};

// An unknown order comes back as an empty optional, which the caller turns into NOT_FOUND; a
// failed read travels on as an error.
Result<std::optional<ReopenedOrderRow>> reopen_order_row(SQLite::Database& conn,
                                                         const std::string& order_id) {
  const auto order = TRY(order_header(conn, order_id));
  if (!order) return std::nullopt;
  return ReopenedOrderRow{order->status, order->business_date};
}

// One row in returns is enough, whatever it took back. EXISTS yields one row holding 0 or 1, so
// the column can be read without testing the step.
Result<bool> goods_returned(SQLite::Database& conn, const std::string& order_id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn, "SELECT EXISTS(SELECT 1 FROM returns WHERE order_id = ?1)");
    q.bind(1, order_id);
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
}

}  // namespace

Result<Drafts> order_reopen(Context& ctx, const records::OrderReopenPayload& payload) {
  auto order = TRY(reopen_order_row(ctx.conn, payload.order_id));
  if (!order)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order {} not found", payload.order_id)));
  if (order->status != "closed")
    return std::unexpected(reject(RejectionCode::IllegalState,
                                  fmt::format("order is {}, only closed orders reopen", order->status)));
  // The engine dated the command by the venue's business clock at the moment it is handled.
  if (order->business_date != ctx.business_date)
    return std::unexpected(
        reject(RejectionCode::IllegalState, "order belongs to a previous business date"));
  if (TRY(goods_returned(ctx.conn, payload.order_id)))
    return std::unexpected(reject(RejectionCode::IllegalState,
                                  "goods were returned from this order \u2014 it cannot be reopened"));
  auto approver = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"reopening a closed order", Permission::OrderWriteOff}));

  const records::OrderReopenedPayload reopened{payload.reason, ctx.actor(), std::move(approver)};
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, reopened));
  // The reversals follow the reopening in the list. If working them out fails, the error replaces
  // the whole list, so the reopening is not returned without them.
  for (auto& reversal : TRY(loyalty::reverse_for_reopen(ctx, payload.order_id)))
    drafts.push_back(std::move(reversal));
  return drafts;
}

}  // namespace corvanto::engine::orders
