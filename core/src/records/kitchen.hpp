#pragma once
// The kitchen's payloads. Events: tickets fired, bumped, recalled and reverted, calls raised and
// cleared, missed prints and their recovery; their readers ignore keys they do not know, so stored
// events stay readable when a newer writer adds some; optional values are left out when none.
// Commands: the ticket commands the kitchen screens send; their readers refuse unknown keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/approval.hpp"
#include "records/codec.hpp"
#include "records/stamped.hpp"

namespace corvanto::records {

// The kitchen states in the order of the kitchen's work; comparisons (lowest, highest, forward)
// follow the enumerator order. The same texts are stored in kds_tickets.status and
// kds_ticket_items.kitchen_state.
enum class TicketState : std::uint8_t { new_, in_progress, ready, served };

constexpr auto describe(Tag<TicketState>) {
  return variants<TicketState>("new", "in_progress", "ready", "served");
}

// Stored text to a state: the four names exactly, none for anything else.
constexpr std::optional<TicketState> parse_ticket_state(std::string_view text) {
  return from_wire<TicketState>(text);
}

// "ticket.fired". In the array form `course` keeps its place (null for none); only `holds` may
// be left off the end.
struct TicketFiredPayload {
  std::string ticket_id;
  std::string station;
  std::optional<std::int64_t> course;
  std::vector<std::string> order_item_ids;
  std::string fired_by_staff_id;
  std::vector<ItemHold> holds;  // lines that wait, in the order of order_item_ids
  bool operator==(const TicketFiredPayload&) const = default;
};

constexpr auto describe(Tag<TicketFiredPayload>) {
  using P = TicketFiredPayload;
  return record<P>("TicketFiredPayload", skip_unknown, field("ticketId", &P::ticket_id),
                   field("station", &P::station), field("course", &P::course).omit_none(),
                   field("orderItemIds", &P::order_item_ids),
                   field("firedByStaffId", &P::fired_by_staff_id),
                   field("holds", &P::holds).defaulted().omit_default());
}

// "ticket.bumped": named lines, or the whole ticket when `orderItemIds` is none (the list is
// carried as sent, repeats included).
struct TicketBumpedPayload {
  std::string ticket_id;
  TicketState to = TicketState::new_;
  std::string bumped_by_staff_id;
  std::optional<std::vector<std::string>> order_item_ids;
  bool operator==(const TicketBumpedPayload&) const = default;
};

constexpr auto describe(Tag<TicketBumpedPayload>) {
  using P = TicketBumpedPayload;
  return record<P>("TicketBumpedPayload", skip_unknown, field("ticketId", &P::ticket_id),
                   field("to", &P::to), field("bumpedByStaffId", &P::bumped_by_staff_id),
                   field("orderItemIds", &P::order_item_ids).defaulted().omit_none());
}

// "ticket.item_bumped": one line.
struct TicketItemBumpedPayload {
  std::string ticket_id;
  std::string order_item_id;
  TicketState to = TicketState::new_;
  std::string bumped_by_staff_id;
  bool operator==(const TicketItemBumpedPayload&) const = default;
};

constexpr auto describe(Tag<TicketItemBumpedPayload>) {
  using P = TicketItemBumpedPayload;
  return record<P>("TicketItemBumpedPayload", skip_unknown, field("ticketId", &P::ticket_id),
                   field("orderItemId", &P::order_item_id), field("to", &P::to),
                   field("bumpedByStaffId", &P::bumped_by_staff_id));
}

// "ticket.recalled": a served ticket taken back.
struct TicketRecalledPayload {
  std::string ticket_id;
  std::string recalled_by_staff_id;
  bool operator==(const TicketRecalledPayload&) const = default;
};

constexpr auto describe(Tag<TicketRecalledPayload>) {
  using P = TicketRecalledPayload;
  return record<P>("TicketRecalledPayload", skip_unknown, field("ticketId", &P::ticket_id),
                   field("recalledByStaffId", &P::recalled_by_staff_id));
}

// "ticket.reverted": one step back for a line, or for the whole ticket when `orderItemId` is
// none. `to` is the state gone back to. In the array form `orderItemId` keeps its place.
struct TicketRevertedPayload {
  std::string ticket_id;
  std::optional<std::string> order_item_id;
  TicketState to = TicketState::new_;
  std::string reverted_by_staff_id;
  bool operator==(const TicketRevertedPayload&) const = default;
};

constexpr auto describe(Tag<TicketRevertedPayload>) {
  using P = TicketRevertedPayload;
  return record<P>("TicketRevertedPayload", skip_unknown, field("ticketId", &P::ticket_id),
                   field("orderItemId", &P::order_item_id).omit_none(), field("to", &P::to),
                   field("revertedByStaffId", &P::reverted_by_staff_id));
}

// "ticket.flagged": a call on a ticket, about some lines or (none) the whole ticket, replacing
// the earlier calls named in `supersedes` (oldest first). In the array form `orderItemIds` keeps
// its place; only `supersedes` may be left off the end.
struct TicketFlaggedPayload {
  std::string flag_id;
  std::string ticket_id;
  std::optional<std::vector<std::string>> order_item_ids;
  std::string reason;  // trimmed by the handler
  std::string flagged_by_staff_id;
  std::vector<std::string> supersedes;
  bool operator==(const TicketFlaggedPayload&) const = default;
};

constexpr auto describe(Tag<TicketFlaggedPayload>) {
  using P = TicketFlaggedPayload;
  return record<P>("TicketFlaggedPayload", skip_unknown, field("flagId", &P::flag_id),
                   field("ticketId", &P::ticket_id),
                   field("orderItemIds", &P::order_item_ids).omit_none(),
                   field("reason", &P::reason), field("flaggedByStaffId", &P::flagged_by_staff_id),
                   field("supersedes", &P::supersedes).defaulted().omit_default());
}

// "ticket.flag_cleared".
struct TicketFlagClearedPayload {
  std::string flag_id;
  std::string ticket_id;
  std::string cleared_by_staff_id;
  bool operator==(const TicketFlagClearedPayload&) const = default;
};

constexpr auto describe(Tag<TicketFlagClearedPayload>) {
  using P = TicketFlagClearedPayload;
  return record<P>("TicketFlagClearedPayload", skip_unknown, field("flagId", &P::flag_id),
                   field("ticketId", &P::ticket_id),
                   field("clearedByStaffId", &P::cleared_by_staff_id));
}

// "ticket.print_failed": a kitchen print of the ticket was missed.
struct TicketPrintFailedPayload {
  std::string ticket_id;
  std::optional<std::string> printer;  // trimmed, at most 100 characters
  bool operator==(const TicketPrintFailedPayload&) const = default;
};

constexpr auto describe(Tag<TicketPrintFailedPayload>) {
  using P = TicketPrintFailedPayload;
  return record<P>("TicketPrintFailedPayload", skip_unknown, field("ticketId", &P::ticket_id),
                   field("printer", &P::printer).defaulted().omit_none());
}

// "ticket.print_recovered": printed after all, or (`handled`) dealt with without a print.
struct TicketPrintRecoveredPayload {
  std::string ticket_id;
  bool handled = false;
  bool operator==(const TicketPrintRecoveredPayload&) const = default;
};

constexpr auto describe(Tag<TicketPrintRecoveredPayload>) {
  using P = TicketPrintRecoveredPayload;
  return record<P>("TicketPrintRecoveredPayload", skip_unknown, field("ticketId", &P::ticket_id),
                   field("handled", &P::handled).defaulted().omit_default());
}

// ---------------------------------------------------------------------------------------------
// Command payloads.

// "ticket.bump": the named lines, or (none) the whole ticket.
struct TicketBumpPayload {
  std::string ticket_id;
  TicketState to = TicketState::new_;
  std::optional<std::vector<std::string>> order_item_ids;
  bool operator==(const TicketBumpPayload&) const = default;
};

constexpr auto describe(Tag<TicketBumpPayload>) {
  using P = TicketBumpPayload;
  return record<P>("TicketBumpPayload", refuse_unknown, field("ticketId", &P::ticket_id),
                   field("to", &P::to), field("orderItemIds", &P::order_item_ids).defaulted());
}

// "ticket.bump_item".
struct TicketBumpItemPayload {
  std::string ticket_id;
  std::string order_item_id;
  TicketState to = TicketState::new_;
  bool operator==(const TicketBumpItemPayload&) const = default;
};

constexpr auto describe(Tag<TicketBumpItemPayload>) {
  using P = TicketBumpItemPayload;
  return record<P>("TicketBumpItemPayload", refuse_unknown, field("ticketId", &P::ticket_id),
                   field("orderItemId", &P::order_item_id), field("to", &P::to));
}

// "ticket.recall".
struct TicketRecallPayload {
  std::string ticket_id;
  bool operator==(const TicketRecallPayload&) const = default;
};

constexpr auto describe(Tag<TicketRecallPayload>) {
  using P = TicketRecallPayload;
  return record<P>("TicketRecallPayload", refuse_unknown, field("ticketId", &P::ticket_id));
}

// "ticket.revert": one line, or (none) the whole ticket.
struct TicketRevertPayload {
  std::string ticket_id;
  std::optional<std::string> order_item_id;
  bool operator==(const TicketRevertPayload&) const = default;
};

constexpr auto describe(Tag<TicketRevertPayload>) {
  using P = TicketRevertPayload;
  return record<P>("TicketRevertPayload", refuse_unknown, field("ticketId", &P::ticket_id),
                   field("orderItemId", &P::order_item_id).defaulted());
}

// "ticket.reweigh": the weighed amount of a measured line, in thousandths of its measure. An
// amount that lowers the line's total needs someone who may void, or their approval.
struct TicketReweighPayload {
  std::string ticket_id;
  std::string order_item_id;
  std::int64_t qty_milli = 0;
  std::optional<Approval> approval;
  bool operator==(const TicketReweighPayload&) const = default;
};

constexpr auto describe(Tag<TicketReweighPayload>) {
  using P = TicketReweighPayload;
  return record<P>("TicketReweighPayload", refuse_unknown, field("ticketId", &P::ticket_id),
                   field("orderItemId", &P::order_item_id), field("qtyMilli", &P::qty_milli),
                   field("approval", &P::approval).defaulted());
}

// "ticket.flag": a call about some lines or (none) the whole ticket. In the array form
// `orderItemIds` keeps its place.
struct TicketFlagPayload {
  std::string ticket_id;
  std::optional<std::vector<std::string>> order_item_ids;
  std::string reason;
  bool operator==(const TicketFlagPayload&) const = default;
};

constexpr auto describe(Tag<TicketFlagPayload>) {
  using P = TicketFlagPayload;
  return record<P>("TicketFlagPayload", refuse_unknown, field("ticketId", &P::ticket_id),
                   field("orderItemIds", &P::order_item_ids), field("reason", &P::reason));
}

// "ticket.flag_clear".
struct TicketFlagClearPayload {
  std::string flag_id;
  bool operator==(const TicketFlagClearPayload&) const = default;
};

constexpr auto describe(Tag<TicketFlagClearPayload>) {
  using P = TicketFlagClearPayload;
  return record<P>("TicketFlagClearPayload", refuse_unknown, field("flagId", &P::flag_id));
}

// "ticket.report_print": a recovery when `printed` or `handled`, else a failure.
struct TicketReportPrintPayload {
  std::string ticket_id;
  bool printed = false;
  std::optional<std::string> printer;  // only read for a failure
  bool handled = false;                // dealt with without a print
  bool operator==(const TicketReportPrintPayload&) const = default;
};

constexpr auto describe(Tag<TicketReportPrintPayload>) {
  using P = TicketReportPrintPayload;
  return record<P>("TicketReportPrintPayload", refuse_unknown, field("ticketId", &P::ticket_id),
                   field("printed", &P::printed), field("printer", &P::printer).defaulted(),
                   field("handled", &P::handled).defaulted());
}

}  // namespace corvanto::records
