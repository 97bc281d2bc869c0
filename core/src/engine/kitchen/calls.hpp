#pragma once
// The kitchen's calls and flags on a ticket, and reports of missed prints. Each handler reads only
// and returns exactly one draft, or a refusal.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/kitchen.hpp"

namespace corvanto::engine::kitchen {

Result<Drafts> ticket_flag(Context& ctx, const records::TicketFlagPayload& payload);
Result<Drafts> ticket_flag_clear(Context& ctx,
                                 const records::TicketFlagClearPayload& payload);
Result<Drafts> ticket_report_print(Context& ctx,
                                   const records::TicketReportPrintPayload& payload);

}  // namespace corvanto::engine::kitchen
