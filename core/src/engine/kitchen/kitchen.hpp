#pragma once
// The kitchen's commands: sending an order's pending lines to the stations, marking a rush, and
// what the kitchen screens do with tickets (bumps, calls, missed prints, recall, revert,
// re-weigh). Each handler reads only and returns its drafts; the projection keeps kds_tickets,
// kds_ticket_items and ticket_flags from the events.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/kitchen.hpp"
#include "records/order.hpp"

namespace corvanto::engine {

using KitchenDrafts = std::vector<records::EventDraft>;

namespace orders {

// One "ticket.fired" draft per station and course, in the order of each group's first line;
// none when nothing is pending and no courses were named.
Result<KitchenDrafts> order_send(Context& ctx, const records::OrderSendPayload& payload);

}  // namespace orders

namespace rush {

// Run before the payload is read: the actor must hold "order.write".
Result<void> require_order_write(Context& ctx);
// Exactly one "order.rush_set" draft, or a refusal.
Result<KitchenDrafts> order_set_rush(Context& ctx, const records::OrderSetRushPayload& payload);

}  // namespace rush

namespace tickets {

using records::TicketState;

// A ticket or one line of it as a ticket command finds it.
struct TicketCtx {
  std::string order_id;  // every ticket event is recorded for this order
  std::string state;     // the stored status or kitchen state, not yet parsed
  // When the current state began: the ticket's fired_at for "new" (for a line too), else the
  // column of the state; none when that is empty or the state is no known name.
  std::optional<std::string> state_since;
  bool operator==(const TicketCtx&) const = default;
};

// "ticket <id> not found".
Result<TicketCtx> require_ticket(SQLite::Database& conn, std::string_view ticket_id);
// "item <line> is not on ticket <id>", also when the ticket does not exist.
Result<TicketCtx> require_ticket_item(SQLite::Database& conn, std::string_view ticket_id,
                                      std::string_view order_item_id);

// Each returns exactly one draft, or a refusal.
Result<KitchenDrafts> ticket_bump(Context& ctx, const records::TicketBumpPayload& payload);
Result<KitchenDrafts> ticket_bump_item(Context& ctx, const records::TicketBumpItemPayload& payload);
Result<KitchenDrafts> ticket_recall(Context& ctx, const records::TicketRecallPayload& payload);
Result<KitchenDrafts> ticket_revert(Context& ctx, const records::TicketRevertPayload& payload);
Result<KitchenDrafts> ticket_reweigh(Context& ctx, const records::TicketReweighPayload& payload);
Result<KitchenDrafts> ticket_flag(Context& ctx, const records::TicketFlagPayload& payload);
Result<KitchenDrafts> ticket_flag_clear(Context& ctx,
                                        const records::TicketFlagClearPayload& payload);
Result<KitchenDrafts> ticket_report_print(Context& ctx,
                                          const records::TicketReportPrintPayload& payload);

}  // namespace tickets

}  // namespace corvanto::engine
