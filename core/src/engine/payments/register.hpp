#pragma once
// The venue's one cash drawer: opening and closing register sessions, cash moved in and out,
// drawer openings, and the record of training periods. There is one open session for the whole
// venue, whichever device opened it; payments, refunds and tip changes need it.
#include <cstdint>
#include <vector>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "engine/payments/payment_reads.hpp"
#include "queries/register_views.hpp"
#include "records/command.hpp"
#include "records/register.hpp"

namespace corvanto::engine::payments {

Result<Drafts> register_open(Context& ctx, const records::RegisterOpenPayload& payload);
// The actor's `register.close` is checked before the payload is read.
Result<void> may_close_register(Context& ctx);
Result<Drafts> register_close(Context& ctx, const records::RegisterClosePayload& payload);
Result<void> may_move_cash(Context& ctx);
Result<Drafts> cash_move(Context& ctx, const records::CashMovePayload& payload);
Result<Drafts> drawer_record_open(Context& ctx, const records::DrawerRecordOpenPayload& payload);
// Reads no payload.
Result<Drafts> training_start(Context& ctx);
Result<Drafts> training_end(Context& ctx, const records::TrainingEndPayload& payload);

// The cash the open session's drawer should hold: float, cash taken (tips included, rounding
// not), less cash refunded, plus cash deposits taken less returned, plus pay-ins, less drops and
// payouts. Refused when a step leaves 64 bits.
Result<std::int64_t> expected_cash(SQLite::Database& conn, const OpenSession& session);

// What a command is about to add to the open session's cash sums and to the all-time grand
// totals of payments and refunds.
struct MoneyAdded {
  queries::SessionCash cash;
  std::int64_t payments = 0;
  std::int64_t refunds = 0;
};
// Refuses what would take one of the sums a register close adds up to money's bound (2^53 in
// magnitude), the drawer's (with the close's own words) or the grand totals, so that every figure
// the close stores and the pages show is exact. While everything ever moved is far from the bound
// it reads one kept row; only near it are the session's rows summed.
Result<void> require_money_room(SQLite::Database& conn, const OpenSession& session,
                                const MoneyAdded& added);

// Refuses a payment or refund that would take the venue's all-time grand totals, which every
// register close stores, to money's bound. One kept row is read, not every tender.
Result<void> require_grand_room(SQLite::Database& conn, std::int64_t payments,
                                std::int64_t refunds);

}  // namespace corvanto::engine::payments
