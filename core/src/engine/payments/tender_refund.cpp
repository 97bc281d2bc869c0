// Money back from one tender: the shared rule, and the refund command that uses it alone.
#include "engine/payments/tender_refund.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/payload.hpp"
#include "config/money.hpp"
#include "db/statement_cache.hpp"
#include "engine/approvals.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/payments/payment_reads.hpp"
#include "engine/payments/register.hpp"
#include "engine/payments/tender_apply.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::payments {

namespace {

using records::TenderMethod;

// Where the money goes back to, before the amount is looked at.
struct Destination {
  // Cash is only the starting value; both successful returns of destination_of set the method
  // explicitly.
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
};

// Picks the way back from the tender's own method and the one the command may name. The two cases
// are opposites: a deposit must have a named method and any other tender must not. Nothing here
// looks at amounts, because money_back needs the method first to know whether to round.
Result<Destination> destination_of(SQLite::Database& conn, TenderMethod tendered,
                                   const std::optional<std::string>& tendered_id,
                                   const std::optional<OwnMethod>& own) {
  // A tender that is no deposit goes back the way it came, with the same payment option, so a
  // named method is refused even when it equals the tender's own.
  if (tendered != TenderMethod::deposit) {
    if (own) return std::unexpected(invariant("only a deposit's refund names its own method"));
    return Destination{tendered, tendered_id};
  }
  if (!own)
    return std::unexpected(
        invariant("a refund of a deposit paid earlier names the method the money goes back by"));
  // These two are refused by method alone, before a payment option is looked up.
  if (own->method == TenderMethod::platform || own->method == TenderMethod::deposit)
    return std::unexpected(invariant(
        fmt::format("a deposit paid earlier cannot go back by {}", records::wire(own->method))));
  // The option is optional, but when given its configured kind must equal the named method: an
  // option of kind cash named together with another method is refused, so the stored pair cannot
  // contradict itself.
  if (own->method_id) {
    const auto kind = TRY(config::payment_option_kind(conn, *own->method_id));
    if (kind != records::wire(own->method))
      return std::unexpected(invariant(
          fmt::format("payment option {} is not {}", *own->method_id, records::wire(own->method))));
  }
  return Destination{own->method, own->method_id};
}

}  // namespace

// Shared by the refund and tip commands, so a missing tender is rejected with the same code and
// text everywhere.
EngineError tender_not_found(std::string_view tender_id) {
  return reject(records::RejectionCode::NotFound, fmt::format("tender {} not found", tender_id));
}

// An empty optional means no such tender, which callers turn into tender_not_found; a database
// failure travels separately as the error of the db::Result.
db::Result<std::optional<StoredTender>> stored_tender(SQLite::Database& conn,
                                                      std::string_view tender_id) {
  return db::guard([&]() -> std::optional<StoredTender> {
    SQLite::Statement q(
        conn,
        "SELECT order_id, business_date, method, method_id, amount_minor, change_minor, "
        "rounding_minor, tip_minor, fiscal_receipt_ref IS NOT NULL, "
        "terminal_receipt_ref IS NOT NULL, (SELECT COALESCE(SUM(r.amount_minor), 0) FROM refunds r "
        "WHERE r.original_tender_id = t.id) FROM tenders t WHERE id = ?1");
    q.bind(1, std::string(tender_id));
    if (!q.executeStep()) return std::nullopt;
    StoredTender t;
    // Columns are read by position, so a change to the SELECT list must be carried through all the
    // indexes 0 to 10 below.
    t.order_id = q.getColumn(0).getString();
    t.business_date = q.getColumn(1).getString();
    t.method = q.getColumn(2).getString();
    if (!q.getColumn(3).isNull()) t.method_id = q.getColumn(3).getString();
    t.amount_minor = q.getColumn(4).getInt64();
    t.change_minor = q.getColumn(5).getInt64();
    t.rounding_minor = q.getColumn(6).getInt64();
    t.tip_minor = q.getColumn(7).getInt64();
    // Only the presence of the fiscal and terminal references is read, as 0 or 1 from IS NOT NULL;
    // their text is not available to callers.
    t.fiscalized = q.getColumn(8).getInt64() != 0;
    t.has_terminal_ref = q.getColumn(9).getInt64() != 0;
    // Summed from the refunds table at the time of reading, and 0 when there are none, so a refund
    // stored earlier already lowers what money_back allows.
    t.refunded_minor = q.getColumn(10).getInt64();
    return t;
  });
}

db::Result<std::string> taken_on(SQLite::Database& conn, std::string_view tender_id,
                                 const StoredTender& tender) {
  return db::guard([&] {
    db::KeptStatement q_kept(conn,
                             "SELECT business_date, payload FROM order_events "
                             "WHERE order_id = ?1 AND type = 'tender.applied' ORDER BY epoch, seq");
    auto& q = *q_kept;
    q.bind(1, tender.order_id);
    // Goes through the order's payment events in order until one names this tender, since a split
    // payment leaves several on one order. An event whose payload does not parse is passed over
    // rather than failing the read.
    while (q.executeStep()) {
      const auto applied =
          records::read_text<records::TenderAppliedPayload>(q.getColumn(1).getString());
      if (applied && applied->tender_id == tender_id) return q.getColumn(0).getString();
    }
    return tender.business_date;
  });
}

Result<MoneyBack> money_back(SQLite::Database& conn, std::string_view tender_id, std::int64_t asked,
                             std::int64_t claimed, const std::optional<OwnMethod>& own) {
  // Checked here as well as in refund_apply, because this is the shared rule and other callers
  // pass their own figure.
  if (asked <= 0) return std::unexpected(invariant("a refund is more than nothing"));
  const auto tender = TRY(stored_tender(conn, tender_id));
  if (!tender) return std::unexpected(tender_not_found(tender_id));
  const auto tendered = records::from_wire<TenderMethod>(tender->method);
  if (!tendered)
    return std::unexpected(invariant(fmt::format("tender has unknown method {}", tender->method)));
  // The destination, not the tendered method, decides the rounding below: a deposit sent back as
  // cash is rounded like any cash.
  const auto to = TRY(destination_of(conn, *tendered, tender->method_id, own));

  std::int64_t amount = asked;
  if (to.method == TenderMethod::cash) {
    // With a step of 5, 13 becomes 15 and 12 becomes 10, while 2 becomes 0 and is refused below.
    // Without a step the amount stays as asked.
    amount = TRY(cash_rounded(asked, TRY(config::cash_rounding_step(conn))));
    if (amount <= 0)
      return std::unexpected(
          invariant(fmt::format("a cash refund of {} rounds to nothing", asked)));
  }
  // Cash goes back as the drawer took it; any other way the rounding was never paid.
  std::int64_t refundable =
      tender->amount_minor - tender->change_minor - tender->refunded_minor - claimed;
  // A tender of 1000 with 2 of rounding can give back 1000 in cash but 998 by another method.
  if (to.method != TenderMethod::cash) refundable -= tender->rounding_minor;
  // Rounding never lifts a refund above what the tender still holds: all of it can go back.
  if (amount > refundable && asked <= refundable) amount = refundable;
  if (amount > refundable)
    return std::unexpected(
        invariant(fmt::format("refund {} exceeds refundable {}", amount, refundable)));
  // The amount already claimed by the same command is added, so several refunds in one command are
  // measured together and not one by one.
  TRY(require_grand_room(conn, 0, claimed + amount));
  // The rounding is signed: 12 asked and 10 given is -2, 13 asked and 15 given is 2. Amount less
  // rounding therefore gives back what was asked.
  return MoneyBack{tender->order_id, to.method, to.method_id, amount, amount - asked};
}

Result<Drafts> refund_apply(Context& ctx, const records::RefundApplyPayload& payload) {
  if (!TRY(open_session(ctx.conn))) return std::unexpected(invariant("no open register session"));
  if (payload.amount_minor <= 0) return std::unexpected(invariant("amount must be positive"));
  // The tender is read here for its day only; money_back reads it again for the amounts.
  const auto tender = TRY(stored_tender(ctx.conn, payload.original_tender_id));
  if (!tender) return std::unexpected(tender_not_found(payload.original_tender_id));
  if (TRY(taken_on(ctx.conn, payload.original_tender_id, *tender)) != ctx.business_date)
    return std::unexpected(
        reject(records::RejectionCode::IllegalState, "refunds are same-business-date only in v1"));
  // Stays empty when the command names no method, which is what money_back expects for any tender
  // but a deposit.
  std::optional<OwnMethod> own;
  if (payload.method) own = OwnMethod{*payload.method, payload.method_id};
  const auto back =
      TRY(money_back(ctx.conn, payload.original_tender_id, payload.amount_minor, 0, own));
  // Asked for after the amount and destination have passed, so a refund that cannot be made is
  // refused without an approval being considered.
  auto approver = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"refunding a tender", Permission::OrderRefund}));
  // Loyalty is reversed on the asked amount, without cash rounding: 1000 handed out for 998 asked
  // reverses on 998.
  auto reversed = TRY(
      loyalty::reverse_for_refund(ctx, back.order_id, back.amount - back.rounding, "refund"));

  // The fields are filled by position and amount and rounding are both integers, so swapping them
  // would still compile; keep the order of the record.
  const records::RefundAppliedPayload refunded{util::uuid_v7(),    payload.original_tender_id,
                                               back.method,        back.method_id,
                                               back.amount,        back.rounding,
                                               payload.reason,     ctx.actor(),
                                               std::move(approver)};
  Drafts drafts;
  // The refund comes first in the drafts and the loyalty entries it causes follow it.
  drafts.push_back(draft(back.order_id, refunded));
  std::ranges::move(reversed, std::back_inserter(drafts));
  return drafts;
}

}  // namespace corvanto::engine::payments
