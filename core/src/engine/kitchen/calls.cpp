// Calls raised on tickets and the misses of their kitchen prints.
#include "engine/kitchen/calls.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "engine/kitchen/kitchen.hpp"
#include "engine/kitchen/tickets.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::kitchen {
namespace {

using records::RejectionCode;

constexpr std::size_t kPrinterNameChars = 100;

// A call standing on a ticket; no lines means the whole ticket.
struct StandingCall {
  std::string id;
  std::optional<std::vector<std::string>> order_item_ids;
};

db::Result<std::vector<StandingCall>> standing_calls(SQLite::Database& conn,
                                                     const std::string& ticket_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT id, order_item_ids FROM ticket_flags WHERE ticket_id = ?1 "
                        "ORDER BY raised_at, id");
    q.bind(1, ticket_id);
    std::vector<StandingCall> calls;
    while (q.executeStep()) {
      StandingCall call{q.getColumn(0).getString(), std::nullopt};
      // A list that does not read is taken as a call about the whole ticket.
      if (!q.getColumn(1).isNull())
        if (auto ids = records::read_text<std::vector<std::string>>(q.getColumn(1).getString()))
          call.order_item_ids = std::move(*ids);
      calls.push_back(std::move(call));
    }
    return calls;
  });
}

// Whole-ticket calls overlap everything; two line calls overlap when they share a line.
bool calls_overlap(const std::optional<std::vector<std::string>>& a,
                   const std::optional<std::vector<std::string>>& b) {
  if (!a || !b) return true;
  return std::ranges::any_of(*a, [&](const std::string& id) {
    return std::ranges::find(*b, id) != b->end();
  });
}

// Trimmed and cut to its first 100 characters (a malformed unit counts as one); none when empty.
std::optional<std::string> printer_name(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  const std::string_view text = util::utf8::trim(*given);
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < kPrinterNameChars; ++chars)
    end += util::utf8::decode(text, end).length;
  if (end == 0) return std::nullopt;
  return std::string(text.substr(0, end));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Calls

Result<Drafts> ticket_flag(Context& ctx,
                           const records::TicketFlagPayload& payload) {
  // A call may be raised on a ticket in any state, a served one included.
  const auto ticket = TRY(require_ticket(ctx.conn, payload.ticket_id));
  const std::string reason(util::utf8::trim(payload.reason));
  if (reason.empty()) return std::unexpected(invariant("a reason is required"));
  if (payload.order_item_ids) {
    if (payload.order_item_ids->empty())
      return std::unexpected(invariant("no dishes to call about"));
    for (const auto& id : *payload.order_item_ids)
      TRY(require_ticket_item(ctx.conn, payload.ticket_id, id));
  }

  // Each line keeps at most one standing call, and a whole-ticket call stands alone.
  std::vector<std::string> supersedes;
  for (auto& call : TRY(standing_calls(ctx.conn, payload.ticket_id)))
    if (calls_overlap(payload.order_item_ids, call.order_item_ids))
      supersedes.push_back(std::move(call.id));

  records::TicketFlaggedPayload flagged{util::uuid_v7(), payload.ticket_id,
                                        payload.order_item_ids, reason, ctx.actor(),
                                        std::move(supersedes)};
  return Drafts{draft(ticket.order_id, flagged)};
}

Result<Drafts> ticket_flag_clear(Context& ctx,
                                 const records::TicketFlagClearPayload& payload) {
  // A call cleared before or superseded since is gone from the table, as is an unknown one.
  const auto ticket_id = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(ctx.conn, "SELECT ticket_id FROM ticket_flags WHERE id = ?1");
    q.bind(1, payload.flag_id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!ticket_id)
    return std::unexpected(reject(RejectionCode::IllegalState, "that call is no longer raised"));
  const auto ticket = TRY(require_ticket(ctx.conn, *ticket_id));
  records::TicketFlagClearedPayload cleared{payload.flag_id, *ticket_id, ctx.actor()};
  return Drafts{draft(ticket.order_id, cleared)};
}

// ---------------------------------------------------------------------------------------------
// Missed prints: a failure only while no miss stands, a recovery only while one does, so that
// repeated reports from one or several devices record each change once.

Result<Drafts> ticket_report_print(
                                   Context& ctx, const records::TicketReportPrintPayload& payload) {
  const auto ticket = TRY(require_ticket(ctx.conn, payload.ticket_id));
  const bool miss_stands = TRY(db::guard([&] {
    SQLite::Statement q(ctx.conn,
                        "SELECT print_failed_at IS NOT NULL FROM kds_tickets WHERE id = ?1");
    q.bind(1, payload.ticket_id);
    return q.executeStep() && q.getColumn(0).getInt() != 0;
  }));

  if (payload.printed || payload.handled) {
    if (!miss_stands)
      return std::unexpected(
          reject(RejectionCode::IllegalState, "no missed print stands for this ticket"));
    records::TicketPrintRecoveredPayload recovered{payload.ticket_id,
                                                   payload.handled && !payload.printed};
    return Drafts{draft(ticket.order_id, recovered)};
  }
  if (miss_stands)
    return std::unexpected(
        reject(RejectionCode::IllegalState, "this ticket's missed print is already recorded"));
  records::TicketPrintFailedPayload failed{payload.ticket_id, printer_name(payload.printer)};
  return Drafts{draft(ticket.order_id, failed)};
}

}  // namespace corvanto::engine::kitchen
