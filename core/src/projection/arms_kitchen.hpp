#pragma once
// The kitchen tickets: the arms that keep kds_tickets, kds_ticket_items and ticket_flags, and the
// one rule by which a ticket's status follows the kitchen states of its lines.
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "projection/replay.hpp"
#include "records/kitchen.hpp"

namespace corvanto::projection {

// Sets the ticket's status from its lines that are not voided: the lowest of their states, except
// "in_progress" while some are still "new" and others are not. The column of the status reached
// is stamped with `at` only when still empty, so a ticket keeps the first time it got there. A
// ticket without such lines keeps its status.
db::Result<void> derive_ticket_status(Replay& replay, const std::string& ticket_id,
                                      const std::string& at);
db::Result<void> derive_ticket_status(SQLite::Database& conn, const std::string& ticket_id,
                                      const std::string& at);

namespace arms {

Applied ticket_fired(Replay&, const records::Event&, const records::TicketFiredPayload&);
Applied ticket_bumped(Replay&, const records::Event&, const records::TicketBumpedPayload&);
Applied ticket_item_bumped(Replay&, const records::Event&, const records::TicketItemBumpedPayload&);
Applied ticket_recalled(Replay&, const records::Event&, const records::TicketRecalledPayload&);
Applied ticket_reverted(Replay&, const records::Event&, const records::TicketRevertedPayload&);
Applied ticket_flagged(Replay&, const records::Event&, const records::TicketFlaggedPayload&);
Applied ticket_flag_cleared(Replay&, const records::Event&,
                            const records::TicketFlagClearedPayload&);
Applied ticket_print_failed(Replay&, const records::Event&,
                            const records::TicketPrintFailedPayload&);
Applied ticket_print_recovered(Replay&, const records::Event&,
                               const records::TicketPrintRecoveredPayload&);

}  // namespace arms
}  // namespace corvanto::projection
