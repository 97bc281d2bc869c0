// The ticket context and the kitchen's moves of tickets and lines: bumps forward, recall of a
// served ticket, revert of the last step within the grace window, and re-weighing a measured line.
#include "engine/kitchen/tickets.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "config/roles.hpp"
#include "config/routing.hpp"
#include "db/statement_cache.hpp"
#include "engine/approvals.hpp"
#include "engine/lines/lines.hpp"
#include "engine/orders/orders.hpp"
#include "records/json_text.hpp"
#include "records/lines.hpp"
#include "util/time.hpp"
#include "util/try.hpp"

namespace corvanto::engine::kitchen {
namespace {

using records::RejectionCode;
using records::TicketState;

// The one row a context query found; a ticket without its order or state is a damaged table, not
// a refusal.
db::Result<std::optional<TicketCtx>> ticket_ctx_row(SQLite::Statement& q) {
  return db::guard([&]() -> db::Result<std::optional<TicketCtx>> {
    std::optional<TicketCtx> found;
    if (q.executeStep()) {
      if (q.getColumn(0).isNull() || q.getColumn(1).isNull())
        return std::unexpected(db::Error::other("a kitchen ticket row has no order or state"));
      found = TicketCtx{q.getColumn(0).getString(), q.getColumn(1).getString(), std::nullopt};
      if (!q.getColumn(2).isNull()) found->state_since = q.getColumn(2).getString();
    }
    q.reset();
    return found;
  });
}

Result<TicketState> parse_ctx_state(const TicketCtx& ctx, std::string_view subject) {
  auto state = records::parse_ticket_state(ctx.state);
  if (!state) return std::unexpected(illegal_state(fmt::format("{} is {}", subject, ctx.state)));
  return *state;
}

Result<void> require_forward(TicketState from, TicketState to) {
  if (to > from) return {};
  return std::unexpected(illegal_state(
      fmt::format("cannot bump {} \u2192 {} (forward transitions only)",
                  records::wire(from), records::wire(to))));
}

// A ticket line must be known, in a known state, and behind `to`.
Result<void> require_line_bumpable(SQLite::Database& conn, std::string_view ticket_id,
                                   std::string_view order_item_id, TicketState to) {
  const auto line = TRY(require_ticket_item(conn, ticket_id, order_item_id));
  TRY(require_forward(TRY(parse_ctx_state(line, "item")), to));
  return {};
}

// Whether more than the window has passed since `since`. Instants count milliseconds and any two
// recordable ones lie within 2^53 ms of each other, so a window too large to count in
// milliseconds never passes and one too far below zero always has.
bool beyond_grace(util::Instant since, util::Instant now, std::int64_t grace_seconds) {
  constexpr std::int64_t whole = std::numeric_limits<std::int64_t>::max() / 1000;
  if (grace_seconds > whole) return false;
  if (grace_seconds < -whole) return true;
  return (now - since).count() > grace_seconds * 1000;
}

TicketState ticket_state_before(TicketState state) {
  return static_cast<TicketState>(static_cast<int>(state) - 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The ticket context

Result<TicketCtx> require_ticket(SQLite::Database& conn, std::string_view ticket_id) {
  auto found = TRY(db::guard([&] {
    db::KeptStatement q_kept(
        conn,
        "SELECT order_id, status, CASE status WHEN 'new' THEN fired_at "
        "WHEN 'in_progress' THEN started_at WHEN 'ready' THEN ready_at "
        "WHEN 'served' THEN served_at END FROM kds_tickets WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(ticket_id));
    return ticket_ctx_row(q);
  }));
  if (!found)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("ticket {} not found", ticket_id)));
  return std::move(*found);
}

Result<TicketCtx> require_ticket_item(SQLite::Database& conn, std::string_view ticket_id,
                                               std::string_view order_item_id) {
  auto found = TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT t.order_id, ti.kitchen_state, CASE ti.kitchen_state "
                        "WHEN 'new' THEN t.fired_at WHEN 'in_progress' THEN ti.started_at "
                        "WHEN 'ready' THEN ti.ready_at WHEN 'served' THEN ti.served_at END "
                        "FROM kds_ticket_items ti JOIN kds_tickets t ON t.id = ti.ticket_id "
                        "WHERE ti.ticket_id = ?1 AND ti.order_item_id = ?2");
    q.bind(1, std::string(ticket_id));
    q.bind(2, std::string(order_item_id));
    return ticket_ctx_row(q);
  }));
  if (!found)
    return std::unexpected(reject(RejectionCode::NotFound,
                                  fmt::format("item {} is not on ticket {}", order_item_id,
                                              ticket_id)));
  return std::move(*found);
}

// ---------------------------------------------------------------------------------------------
// Bumps

Result<Drafts> ticket_bump(Context& ctx,
                           const records::TicketBumpPayload& payload) {
  const auto ticket = TRY(require_ticket(ctx.conn, payload.ticket_id));
  if (!payload.order_item_ids) {
    TRY(require_forward(TRY(parse_ctx_state(ticket, "ticket")), payload.to));
  } else {
    if (payload.order_item_ids->empty())
      return std::unexpected(invariant("no dishes to bump"));
    // The ticket's own status plays no part; a voided line may still be moved along.
    for (const auto& id : *payload.order_item_ids)
      TRY(require_line_bumpable(ctx.conn, payload.ticket_id, id, payload.to));
  }
  records::TicketBumpedPayload bumped{payload.ticket_id, payload.to, ctx.actor(),
                                      payload.order_item_ids};
  return one_draft(draft(ticket.order_id, std::move(bumped)));
}

Result<Drafts> ticket_bump_item(Context& ctx,
                                const records::TicketBumpItemPayload& payload) {
  const auto line = TRY(require_ticket_item(ctx.conn, payload.ticket_id, payload.order_item_id));
  TRY(require_forward(TRY(parse_ctx_state(line, "item")), payload.to));
  // After the state checks: a voided line that cannot move is refused for its state first.
  const auto stored = TRY(orders::order_line(ctx.conn, payload.order_item_id));
  if (!stored)
    return std::unexpected(EngineError(db::Error::other(
        fmt::format("order line {} of a kitchen ticket not found", payload.order_item_id))));
  const std::string& status = stored->status;
  if (status == "voided") return std::unexpected(illegal_state("that line was voided"));
  records::TicketItemBumpedPayload bumped{payload.ticket_id, payload.order_item_id, payload.to,
                                          ctx.actor()};
  return Drafts{draft(line.order_id, bumped)};
}

// ---------------------------------------------------------------------------------------------
// Recall and revert

Result<Drafts> ticket_recall(Context& ctx,
                             const records::TicketRecallPayload& payload) {
  const auto ticket = TRY(require_ticket(ctx.conn, payload.ticket_id));
  // No time limit, and the lines' own states play no part.
  if (ticket.state != "served")
    return std::unexpected(illegal_state(fmt::format("ticket is {}, not served", ticket.state)));
  records::TicketRecalledPayload recalled{payload.ticket_id, ctx.actor()};
  return Drafts{draft(ticket.order_id, recalled)};
}

Result<Drafts> ticket_revert(Context& ctx,
                             const records::TicketRevertPayload& payload) {
  const auto target =
      payload.order_item_id
          ? TRY(require_ticket_item(ctx.conn, payload.ticket_id, *payload.order_item_id))
          : TRY(require_ticket(ctx.conn, payload.ticket_id));
  const TicketState state = TRY(parse_ctx_state(target, "ticket"));
  if (state == TicketState::new_)
    return std::unexpected(illegal_state("ticket has not been bumped"));
  const TicketState to = ticket_state_before(state);

  const std::int64_t grace = TRY(config::bump_grace_seconds(ctx.conn));
  std::optional<util::Instant> since;
  if (target.state_since) since = util::parse_rfc3339(*target.state_since);
  if (!since) return std::unexpected(illegal_state("ticket has no transition timestamp"));
  // A ticket's columns keep the first time it reached a state, a line's its latest bump: the
  // window runs from whichever the context gives.
  if (beyond_grace(*since, ctx.now, grace))
    return std::unexpected(illegal_state(fmt::format("grace window of {}s has passed", grace)));

  records::TicketRevertedPayload reverted{payload.ticket_id, payload.order_item_id, to,
                                          ctx.actor()};
  return Drafts{draft(target.order_id, reverted)};
}

// ---------------------------------------------------------------------------------------------
// Re-weigh

namespace {

constexpr approvals::Guard kLowerWeightGuard{"lowering a weighed amount", Permission::OrderVoid};

// A lighter weight takes money off a line the kitchen already has, which the till may do only by
// voiding: so it needs what voiding a fired line needs. A heavier one needs nothing, but an
// approval sent with it is still checked. Gives the approver's staff id.
Result<std::optional<std::string>> reweigh_approval(Context& ctx,
                                                    const records::TicketReweighPayload& payload,
                                                    const lines::ItemCtx& line,
                                                    std::int64_t new_total) {
  if (new_total >= line.line_total_minor) {
    if (!payload.approval) return std::optional<std::string>{};
    return approvals::authorize_or_approve(ctx, payload.approval, kLowerWeightGuard);
  }
  if (line.status == "fired" && TRY(config::void_fired_always(ctx.conn))) {
    TRY(approvals::verify_approval(ctx, payload.approval, kLowerWeightGuard));
    return payload.approval->staff_id;
  }
  return approvals::authorize_or_approve(ctx, payload.approval, kLowerWeightGuard);
}

}  // namespace

Result<Drafts> ticket_reweigh(Context& ctx,
                              const records::TicketReweighPayload& payload) {
  // The line's kitchen state plays no part: a served dish can be weighed again.
  TRY(require_ticket_item(ctx.conn, payload.ticket_id, payload.order_item_id));
  const auto line = TRY(lines::require_item_on_open_order(ctx.conn, payload.order_item_id));
  if (!line.measure)
    return std::unexpected(invariant(
        "only a dish sold by weight or measure can be re-weighed; a count is corrected at the "
        "till"));
  if (line.status != "pending" && line.status != "fired" && line.status != "no_kitchen")
    return std::unexpected(illegal_state(fmt::format("item is {}", line.status)));

  const std::int64_t qty_milli = TRY(lines::resolve_line_qty(true, 1, payload.qty_milli));
  const auto vat_bp = TRY(lines::line_natural_vat_bp(ctx.conn, payload.order_item_id));
  const auto unit = util::money::checked_add(line.unit_price_minor, line.modifier_delta_minor);
  if (!unit) return std::unexpected(invariant("line total is too large to be money"));
  const auto priced =
      TRY(lines::priced_line(ctx.conn, line.order_id, vat_bp, *unit, qty_milli, line.price_basis,
                             std::nullopt));
  TRY(lines::refuse_discounts_above_lines(
      ctx.conn, line.order_id, {payload.order_item_id, line.line_total_minor, priced.total}));
  const auto approver = TRY(reweigh_approval(ctx, payload, line, priced.total));

  records::ItemQtyChangedPayload changed{payload.order_item_id, 1, qty_milli, priced.total,
                                         priced.vat_removed, approver};
  return Drafts{draft(line.order_id, changed)};
}

}  // namespace corvanto::engine::kitchen
