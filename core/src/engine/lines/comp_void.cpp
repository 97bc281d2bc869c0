// Comping and voiding a line. Both record the line's stored total (not net of its discounts) and
// are guarded by the venue's money thresholds; voiding a line the kitchen has seen is guarded
// further, since the dish may already be made.
#include "engine/lines/comp_void.hpp"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/payload.hpp"
#include "config/roles.hpp"
#include "config/rows.hpp"
#include "engine/approvals.hpp"
#include "engine/lines/discounts.hpp"
#include "engine/lines/line_context.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::lines {
namespace {

using records::RejectionCode;

constexpr std::string_view kCompThreshold = config::row::approvals_comp_threshold.key;
constexpr std::string_view kVoidThreshold = config::row::approvals_void_threshold.key;

constexpr approvals::Guard kCompGuard{"comping this item", Permission::OrderComp};
constexpr approvals::Guard kVoidGuard{"voiding this item", Permission::OrderVoid};
constexpr approvals::Guard kVoidFiredGuard{"voiding a fired item", Permission::OrderVoid};

bool still_billable(const std::string& status) {
  return status == "pending" || status == "fired" || status == "no_kitchen";
}

EngineError line_status_refusal(const ItemCtx& line) {
  return reject(RejectionCode::IllegalState, fmt::format("item is {}", line.status));
}

// The line leaves the order's total, so the order-level discounts must still fit what is left.
Result<ItemCtx> billable_line_leaving(SQLite::Database& conn, const std::string& order_item_id) {
  auto line = TRY(require_item_on_open_order(conn, order_item_id));
  if (!still_billable(line.status)) return std::unexpected(line_status_refusal(line));
  TRY(refuse_discounts_above_lines(conn, line.order_id,
                                   {order_item_id, line.line_total_minor, std::nullopt}));
  return line;
}

}  // namespace

Result<Drafts> item_comp(Context& ctx, const records::ItemCompPayload& payload) {
  const auto line = TRY(billable_line_leaving(ctx.conn, payload.order_item_id));
  auto approver = TRY(approvals::threshold_approval(ctx, kCompThreshold, line.line_total_minor,
                                                    payload.approval, kCompGuard));
  const records::ItemCompedPayload comped{util::uuid_v7(),        payload.order_item_id,
                                          line.line_total_minor,  payload.reason,
                                          ctx.actor(),            std::move(approver)};
  Drafts drafts;
  drafts.push_back(draft(line.order_id, comped));
  // A comped line is no longer charged, so a reward on it spends nothing.
  for (auto& released : TRY(rewards_leaving_with(ctx.conn, line.order_id, payload.order_item_id)))
    drafts.push_back(std::move(released));
  return drafts;
}

Result<Drafts> item_void(Context& ctx, const records::ItemVoidPayload& payload) {
  const auto line = TRY(billable_line_leaving(ctx.conn, payload.order_item_id));
  const bool was_fired = line.status == "fired";

  std::optional<std::string> approver;
  if (was_fired && TRY(config::void_fired_always(ctx.conn))) {
    // Whatever the amount and whatever the actor holds, a second person signs.
    TRY(approvals::verify_approval(ctx, payload.approval, kVoidFiredGuard));
    approver = payload.approval->staff_id;
  } else if (was_fired) {
    TRY(approvals::authorize_or_approve(ctx, payload.approval, kVoidFiredGuard));
    approver = TRY(approvals::threshold_approval(ctx, kVoidThreshold, line.line_total_minor,
                                                 payload.approval, kVoidFiredGuard));
  } else {
    approver = TRY(approvals::threshold_approval(ctx, kVoidThreshold, line.line_total_minor,
                                                 payload.approval, kVoidGuard));
  }

  const records::ItemVoidedPayload voided{util::uuid_v7(),
                                          payload.order_item_id,
                                          line.line_total_minor,
                                          payload.reason,
                                          was_fired,
                                          ctx.actor(),
                                          std::move(approver),
                                          was_fired && payload.made.value_or(false)};
  Drafts drafts;
  drafts.push_back(draft(line.order_id, voided));
  for (auto& released : TRY(rewards_leaving_with(ctx.conn, line.order_id, payload.order_item_id)))
    drafts.push_back(std::move(released));
  return drafts;
}

}  // namespace corvanto::engine::lines
