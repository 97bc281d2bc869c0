#include "engine/orders/order_void.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/roles.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/approvals.hpp"
#include "engine/orders/order_reads.hpp"
#include "permissions/authorize.hpp"
#include "records/lines.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::orders {

namespace {

using records::RejectionCode;

constexpr approvals::Guard kVoidingAnOrder{"voiding an order", Permission::OrderVoid};

using VoidableLine = OrderLine;

// The order's lines that a void touches or counts: pending, fired and not-for-the-kitchen ones,
// by creation time and then id.
Result<std::vector<VoidableLine>> voidable_lines(SQLite::Database& conn, const std::string& order_id) {
  auto lines = TRY(order_lines(conn, order_id));
  std::erase_if(lines, [](const OrderLine& line) {
    return line.status != "pending" && line.status != "fired" && line.status != "no_kitchen";
  });
  return lines;
}

// Who lets the void through: the kiosk by its own right, a guarded order (a fired line under
// the fired-always rule) only by an approval, any other by the permission or an approval and
// then the threshold. A carried approval is verified on every path but the kiosk's.
Result<void> authorize_void(Context& ctx, const records::OrderVoidPayload& payload,
                            const std::vector<VoidableLine>& lines) {
  if (ctx.actor() == "kiosk") {
    TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderVoid));
    return {};
  }
  const bool fired = std::ranges::any_of(lines, [](const auto& l) { return l.status == "fired"; });
  if (fired && TRY(config::void_fired_always(ctx.conn)))
    return approvals::verify_approval(ctx, payload.approval, kVoidingAnOrder);
  TRY(approvals::authorize_or_approve(ctx, payload.approval, kVoidingAnOrder));
  std::vector<std::int64_t> totals;
  for (const auto& line : lines) totals.push_back(line.line_total_minor);
  const std::int64_t at_stake = TRY(checked_sum(std::span<const std::int64_t>(totals)));
  TRY(approvals::threshold_approval(ctx, config::row::approvals_void_threshold.key, at_stake,
                                    payload.approval, kVoidingAnOrder));
  return {};
}

}  // namespace

Result<Drafts> order_void(Context& ctx, const records::OrderVoidPayload& payload) {
  TRY(require_open_order(ctx.conn, payload.order_id));
  if (TRY(part_of_split_bill(ctx.conn, payload.order_id)))
    return std::unexpected(
        reject(RejectionCode::IllegalState,
               "this is one part of a split bill \u2014 undo the split instead of voiding a part"));
  // Voiding would strand the money taken: it goes back to the guest first.
  if (TRY(order_paid(ctx.conn, payload.order_id)) > 0)
    return std::unexpected(
        reject(RejectionCode::IllegalState,
               "this order has payments on it \u2014 refund them before voiding the order"));
  auto lines = TRY(voidable_lines(ctx.conn, payload.order_id));
  TRY(authorize_void(ctx, payload, lines));
  std::optional<std::string> approver;
  if (payload.approval && ctx.actor() != "kiosk") approver = payload.approval->staff_id;

  const bool made = payload.made.value_or(false);
  Drafts drafts;
  for (const auto& line : lines) {
    if (line.status == "no_kitchen") continue;  // keeps its status
    const bool fired = line.status == "fired";
    const records::ItemVoidedPayload voided{util::uuid_v7(), line.id,    line.line_total_minor,
                                            payload.reason,  fired,      ctx.actor(),
                                            approver,        fired && made};
    drafts.push_back(draft(payload.order_id, voided));
  }
  const records::OrderVoidedPayload order_voided{payload.reason, ctx.actor(), approver};
  drafts.push_back(draft(payload.order_id, order_voided));
  return drafts;
}

}  // namespace corvanto::engine::orders
