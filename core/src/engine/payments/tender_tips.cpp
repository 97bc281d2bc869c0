// Completing a tender afterwards: its tip, and the fiscal and card-terminal references of it.
#include "engine/payments/tender_tips.hpp"

#include <fmt/format.h>

#include "engine/approvals.hpp"
#include "engine/payments/payment_reads.hpp"
#include "engine/payments/register.hpp"
#include "engine/payments/tender_apply.hpp"
#include "engine/payments/tender_refund.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::payments {

namespace {

using records::RejectionCode;

// Counted in characters, not bytes.
constexpr std::size_t kTerminalRefLimit = 40;

// The type name and the JSON are passed separately and nothing here ties them together, so each
// caller must pair the name with its own payload type.
Drafts one_tender_draft(const char* type, const std::string& order_id, records::Json payload) {
  Drafts drafts;
  drafts.push_back({type, order_id, std::move(payload)});
  return drafts;
}

// What both tip commands check, in their order: a session, then (after the amount) the tender,
// that it is no deposit, and its business date.
Result<void> require_session_for_tip(SQLite::Database& conn) {
  // Asked for whatever the tender's method, since the tender has not been read yet.
  if (!TRY(open_session(conn))) return std::unexpected(invariant("no open register session"));
  return {};
}

// The caller supplies the wrong-day text because adding and setting a tip word it differently.
Result<StoredTender> tip_tender(Context& ctx, const std::string& tender_id, const char* wrong_day) {
  auto tender = TRY(stored_tender(ctx.conn, tender_id));
  // Must come before the deposit check, which lets a missing tender pass and leaves reporting it
  // to this line.
  if (!tender) return std::unexpected(tender_not_found(tender_id));
  TRY(refuse_deposit_tender(ctx.conn, tender_id));
  // Compares the day the money was taken with the command's day, not the tender's stored
  // business_date, which follows the order.
  if (TRY(taken_on(ctx.conn, tender_id, *tender)) != ctx.business_date)
    return std::unexpected(reject(RejectionCode::IllegalState, wrong_day));
  return std::move(*tender);
}

// A cash tip is drawer cash of the session open now.
Result<void> require_room_for_tip(SQLite::Database& conn, const StoredTender& tender,
                                  std::int64_t raised_by) {
  // Only more cash needs room. A lowered tip arrives as a negative figure and returns here, as
  // does a tip on any other method.
  if (tender.method != "cash" || raised_by <= 0) return {};
  const auto session = TRY(open_session(conn));
  // Both callers have already required a session, so this only keeps the dereference below valid.
  if (!session) return {};
  MoneyAdded added;
  // Only the raise is added, not the whole tip.
  added.cash.tips = raised_by;
  return require_money_room(conn, *session, added);
}

// Checks existence and nothing else: unlike tips, a reference can be recorded without an open
// session and on a later business date.
Result<StoredTender> require_tender(SQLite::Database& conn, const std::string& tender_id) {
  auto tender = TRY(stored_tender(conn, tender_id));
  if (!tender) return std::unexpected(tender_not_found(tender_id));
  return std::move(*tender);
}

}  // namespace

Result<Drafts> tender_add_tip(Context& ctx, const records::TenderAddTipPayload& payload) {
  TRY(require_session_for_tip(ctx.conn));
  // Zero is refused here because adding nothing changes nothing; setting a tip does accept zero.
  if (payload.amount_minor <= 0) return std::unexpected(invariant("amount must be positive"));
  const auto tender =
      TRY(tip_tender(ctx, payload.tender_id, "tips can only be added same business date"));
  // Used only as a limit test. The sum is thrown away because the event carries the added amount,
  // not the new tip.
  if (!util::money::bounded_add(tender.tip_minor, payload.amount_minor))
    return std::unexpected(invariant("the tender's tip is too large to be money"));
  TRY(require_room_for_tip(ctx.conn, tender, payload.amount_minor));
  const records::TenderTipAddedPayload added{payload.tender_id, payload.amount_minor, ctx.actor()};
  return one_tender_draft("tender.tip_added", tender.order_id, records::to_json(added));
}

Result<Drafts> tender_set_tip(Context& ctx, const records::TenderSetTipPayload& payload) {
  TRY(require_session_for_tip(ctx.conn));
  // Zero is allowed and takes the tip off, which counts as lowering it when there was one.
  if (payload.amount_minor < 0) return std::unexpected(invariant("tip must be non-negative"));
  const auto tender =
      TRY(tip_tender(ctx, payload.tender_id, "tips can only be changed same business date"));
  // After this the new tip is strictly above or below the old one, so the command never records a
  // change that changes nothing.
  if (payload.amount_minor == tender.tip_minor)
    return std::unexpected(invariant("tip is already that amount"));
  std::optional<std::string> reason;
  if (payload.reason) {
    // A reason of blanks only becomes no reason, so it cannot satisfy the rule for lowering. A
    // reason sent with a raise is still recorded.
    const auto trimmed = util::utf8::trim(*payload.reason);
    if (!trimmed.empty()) reason = std::string(trimmed);
  }
  // Stays empty for a raise.
  std::optional<std::string> approver;
  // Any lowering, by one minor unit too, needs a reason and the right or a second person; a
  // raise needs neither, and an approval sent with it is not looked at.
  if (payload.amount_minor < tender.tip_minor) {
    // Checked before the approval, so a missing reason is reported first.
    if (!reason) return std::unexpected(invariant("lowering a tip needs a reason"));
    approver = TRY(approvals::authorize_or_approve(ctx, payload.approval,
                                                   {"lowering a tip", Permission::OrderRefund}));
  }
  // The difference is signed: from 300 to 500 asks room for 200, from 500 to 300 passes -200 and
  // needs none.
  TRY(require_room_for_tip(ctx.conn, tender, payload.amount_minor - tender.tip_minor));
  // Holds both the new and the previous tip, in that order. Both are integers filled by position,
  // so a swap would compile and record the change backwards.
  const records::TenderTipSetPayload set{payload.tender_id, payload.amount_minor,
                                         tender.tip_minor,  std::move(reason),
                                         ctx.actor(),       std::move(approver)};
  return one_tender_draft("tender.tip_set", tender.order_id, records::to_json(set));
}

Result<Drafts> tender_fiscalize(Context& ctx, const records::TenderFiscalizePayload& payload) {
  // The trimmed text is both what is tested and what is recorded.
  const std::string reference{util::utf8::trim(payload.fiscal_receipt_ref)};
  if (reference.empty()) return std::unexpected(invariant("fiscalReceiptRef must be non-empty"));
  const auto tender = TRY(require_tender(ctx.conn, payload.tender_id));
  // The reference is written once; a second one is refused, even the same one sent again.
  if (tender.fiscalized)
    return std::unexpected(reject(RejectionCode::IllegalState, "tender is already fiscalized"));
  const records::TenderFiscalizedPayload fiscalized{payload.tender_id, reference, ctx.actor()};
  return one_tender_draft("tender.fiscalized", tender.order_id, records::to_json(fiscalized));
}

Result<Drafts> tender_record_terminal_ref(Context& ctx,
                                          const records::TenderRecordTerminalRefPayload& payload) {
  const std::string reference{util::utf8::trim(payload.terminal_receipt_ref)};
  if (reference.empty()) return std::unexpected(invariant("terminalReceiptRef must be non-empty"));
  // Forty two-byte letters take 80 bytes and still fit. The length is measured after trimming, so
  // blanks around the reference do not count.
  if (util::utf8::char_count(reference) > kTerminalRefLimit)
    return std::unexpected(invariant(
        fmt::format("terminalReceiptRef is longer than {} characters", kTerminalRefLimit)));
  const auto tender = TRY(require_tender(ctx.conn, payload.tender_id));
  // The stored method is text, so it is compared with its stored name and not with the enum.
  if (tender.method != "card")
    return std::unexpected(invariant("only a card tender has a terminal receipt"));
  if (tender.has_terminal_ref)
    return std::unexpected(
        reject(RejectionCode::IllegalState, "tender already has a terminal receipt number"));
  const records::TenderTerminalRefRecordedPayload recorded{payload.tender_id, reference,
                                                           ctx.actor()};
  return one_tender_draft("tender.terminal_ref_recorded", tender.order_id,
                          records::to_json(recorded));
}

}  // namespace corvanto::engine::payments
