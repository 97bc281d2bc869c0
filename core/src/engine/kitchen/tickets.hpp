#pragma once
// What the kitchen screens do with a ticket or one line of it: bumps, recall, revert, re-weigh.
// Each handler reads only and returns exactly one draft, or a refusal.
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/kitchen.hpp"

namespace corvanto::engine::kitchen {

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
Result<Drafts> ticket_bump(Context& ctx, const records::TicketBumpPayload& payload);
Result<Drafts> ticket_bump_item(Context& ctx, const records::TicketBumpItemPayload& payload);
Result<Drafts> ticket_recall(Context& ctx, const records::TicketRecallPayload& payload);
Result<Drafts> ticket_revert(Context& ctx, const records::TicketRevertPayload& payload);
Result<Drafts> ticket_reweigh(Context& ctx, const records::TicketReweighPayload& payload);

}  // namespace corvanto::engine::kitchen
