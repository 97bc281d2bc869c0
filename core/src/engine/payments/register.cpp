/*
 * Checks the commands of the cash drawer against the stored session and sums, and answers with one
 * drafted event instead of changing the session itself. The open session ties the handlers
 * together: opening refuses when there is one, closing and cash moves need one, and a drawer
 * opening merely notes it. The money checks keep the sums that a close later reads within bounds,
 * trying a cheap estimate first and the exact sums only when that fails. Closing compares the
 * counted cash with the expected cash built from the same sums.
 */
#include "engine/payments/register.hpp"

#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "config/tax.hpp"
#include "engine/payments/payment_reads.hpp"
#include "permissions/authorize.hpp"
#include "queries/order_lists.hpp"
#include "queries/register_views.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::payments {

namespace {

using records::EventDraft;
using records::RejectionCode;

Drafts one_register_draft(std::string type, records::Json payload) {
  Drafts drafts;
  drafts.push_back(EventDraft{std::move(type), std::nullopt, std::move(payload)});
  return drafts;
}

// Turns a missing session into a refusal, so callers can use the result without testing it. A
// failed read is passed on as its own error, not as "no session".
Result<OpenSession> require_session(SQLite::Database& conn) {
  auto session = TRY(open_session(conn));
  if (!session) return std::unexpected(invariant("no open register session"));
  return std::move(*session);
}

constexpr std::array<std::string_view, 5> kDrawerTriggers{"test", "no_sale", "cash_tender",
                                                          "register_open", "register_close"};

// Shared by the plain reading of expected cash and by the check of what a command would add, so
// both refuse an unrepresentable sum with the same words.
Result<std::int64_t> expected_or_refused(const queries::SessionCash& cash,
                                         std::int64_t opening_float) {
  const auto sum = queries::drawer_expected(cash, opening_float);
  if (!sum)
    return std::unexpected(invariant("the drawer's expected cash is too large to be money"));
  return *sum;
}

}  // namespace

Result<std::int64_t> expected_cash(SQLite::Database& conn, const OpenSession& session) {
  const auto cash = TRY(queries::session_cash(conn, session.id, session.business_date));
  return expected_or_refused(cash, session.opening_float_minor);
}

namespace {

// Whether the session's float, every amount the money rows hold (tips counted twice) and what the
// command adds stay within money's bound together. Each sum of the session, each step of its
// expected cash and each grand total adds some of those amounts with a sign, the float at most once
// and the command's at most once, so none of them can reach the bound either.
bool far_from_the_limit(const std::optional<queries::KeptTotals>& kept,
                        const OpenSession& session, const MoneyAdded& added) {
  // Without a kept row or its moved sum, or with a negative float, the estimate proves nothing.
  // False is not a refusal; it only sends the caller to the exact sums.
  if (!kept || !kept->moved || session.opening_float_minor < 0) return false;
  std::optional<std::int64_t> bound =
      util::money::bounded_add(*kept->moved, session.opening_float_minor);
  const auto more = [&bound](std::int64_t amount) {
    // The lowest 64-bit value has no positive counterpart, so negating it would overflow; it
    // counts as past the bound. Once the bound is empty it stays empty, whatever is added later.
    if (bound && amount == std::numeric_limits<std::int64_t>::min()) bound.reset();
    if (bound) bound = util::money::bounded_add(*bound, amount < 0 ? -amount : amount);
  };
  const auto& c = added.cash;
  // Magnitudes are added even where the real sum subtracts, which makes this an upper limit. With
  // 50000 moved, a float of 10000, and 2000 tendered, 500 change, a tip of 100 and payments of
  // 1500 added, the figure tested is 64100.
  for (const std::int64_t amount : {c.tendered, c.change, c.tips, c.refunds, c.pay_ins, c.drops,
                                    c.deposits_taken, c.deposits_returned, added.payments,
                                    added.refunds})
    more(amount);
  return bound.has_value();
}

}  // namespace

Result<void> require_money_room(SQLite::Database& conn, const OpenSession& session,
                                const MoneyAdded& added) {
  if (far_from_the_limit(TRY(queries::kept_grand_totals(conn)), session, added)) return {};
  // The grand totals come first, so when both they and the drawer would be too large, the refusal
  // names the grand total.
  TRY(require_grand_room(conn, added.payments, added.refunds));
  auto cash = TRY(queries::session_cash(conn, session.id, session.business_date));
  // Every sum on its own as well: the close reads each one from storage before combining them,
  // and the register's page shows each.
  bool fits = true;
  // A sum that does not fit keeps its old value and clears the flag, and a later sum that does fit
  // cannot set it again.
  const auto add = [&fits](std::int64_t& sum, std::int64_t more) {
    const auto next = util::money::bounded_add(sum, more);
    if (next) sum = *next;
    fits = fits && next.has_value();
  };
  add(cash.tendered, added.cash.tendered);
  add(cash.change, added.cash.change);
  add(cash.tips, added.cash.tips);
  add(cash.refunds, added.cash.refunds);
  add(cash.pay_ins, added.cash.pay_ins);
  add(cash.drops, added.cash.drops);
  // The order matters: expected cash is worked out only once the single sums fit. The helper
  // refuses a result outside 64 bits, and the bound test then refuses the smaller range between
  // money's bound and 64 bits.
  if (!fits || !util::money::within_bound(TRY(expected_or_refused(cash, session.opening_float_minor))))
    return std::unexpected(invariant("the drawer's expected cash is too large to be money"));
  return {};
}

Result<void> require_grand_room(SQLite::Database& conn, std::int64_t payments,
                                std::int64_t refunds) {
  // The additions are only tests and their results are dropped. Payments and refunds are tested
  // apart because they are two separate totals; a refund does not make room for a payment.
  const auto grand = TRY(queries::grand_totals(conn));
  if (!util::money::bounded_add(grand.payments, payments))
    return std::unexpected(invariant("the grand total of payments is too large to be money"));
  if (!util::money::bounded_add(grand.refunds, refunds))
    return std::unexpected(invariant("the grand total of refunds is too large to be money"));
  return {};
}

Result<Drafts> register_open(Context& ctx, const records::RegisterOpenPayload& payload) {
  if (payload.opening_float_minor < 0)
    return std::unexpected(invariant("opening float must be non-negative"));
  // Two things are decided here: a failed read returns its own error, and a session that is found
  // refuses the command. Going on in either case could leave the venue with two open sessions.
  if (TRY(open_session(ctx.conn)))
    return std::unexpected(
        reject(RejectionCode::IllegalState, "a register session is already open"));
  // The currency in force at opening is written into the event. The number of digits is added only
  // when the configuration gives one, and is otherwise left empty.
  const auto stamp = TRY(config::money_stamp(ctx.conn));
  records::RegisterOpenedPayload opened{util::uuid_v7(), payload.opening_float_minor,
                                        ctx.actor(),     ctx.device(),
                                        stamp.currency,  std::nullopt};
  if (stamp.digits) opened.currency_digits = *stamp.digits;
  return one_register_draft("register.opened", records::to_json(opened));
}

// Kept apart from the close itself, which makes no permission check, so this has to have passed
// before register_close is called.
Result<void> may_close_register(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::RegisterClose));
  return {};
}

Result<Drafts> register_close(Context& ctx, const records::RegisterClosePayload& payload) {
  const auto session = TRY(require_session(ctx.conn));
  if (payload.counted_minor < 0)
    return std::unexpected(invariant("counted amount must be non-negative"));
  const std::int64_t expected = TRY(expected_cash(ctx.conn, session));
  const auto open_orders = TRY(queries::open_orders_summary(ctx.conn));
  const auto grand = TRY(queries::grand_totals(ctx.conn));

  // A note of nothing but spaces becomes no note, so it cannot satisfy the rule for open orders
  // below. With no open orders a note is optional, and is still stored when given.
  std::optional<std::string> note;
  if (payload.open_orders_note) {
    const auto trimmed = util::utf8::trim(*payload.open_orders_note);
    if (!trimmed.empty()) note = std::string(trimmed);
  }
  if (open_orders.count > 0 && !note)
    return std::unexpected(invariant(fmt::format(
        "{} orders are still open \u2014 the close needs a note saying why", open_orders.count)));
  // Counted less expected, so a shortage is negative: 14800 counted against 15000 expected gives
  // -200, and 15100 gives 100.
  const auto over_short = util::money::checked_sub(payload.counted_minor, expected);
  if (!over_short) return std::unexpected(invariant("over/short is too large to be money"));

  records::RegisterClosedPayload closed;
  closed.session_id = session.id;
  closed.counted_minor = payload.counted_minor;
  closed.expected_minor = expected;
  closed.over_short_minor = *over_short;
  closed.z_report_ref = payload.z_report_ref;
  closed.closed_by_staff_id = ctx.actor();
  closed.open_orders_note = std::move(note);
  // The count and the unsettled amount are filled in only when orders are open; otherwise the
  // event leaves both at their defaults.
  if (open_orders.count > 0) {
    closed.open_orders_count = open_orders.count;
    closed.open_orders_minor = open_orders.unsettled_minor;
  }
  closed.grand_payments_minor = grand.payments;
  closed.grand_refunds_minor = grand.refunds;
  return one_register_draft("register.closed", records::to_json(closed));
}

// The permission half of a cash move. cash_move does not repeat the check, so the caller has to
// run this first.
Result<void> may_move_cash(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::CashMove));
  return {};
}

Result<Drafts> cash_move(Context& ctx, const records::CashMovePayload& payload) {
  const auto session = TRY(require_session(ctx.conn));
  // The kind gives the direction, never the sign: a no-sale must carry exactly 0 and the other
  // kinds a positive amount.
  if (payload.kind == records::CashMoveKind::no_sale) {
    if (payload.amount_minor != 0) return std::unexpected(invariant("a no-sale moves no money"));
  } else if (payload.amount_minor <= 0) {
    return std::unexpected(invariant("amount must be positive"));
  }
  MoneyAdded added;
  // Whatever is not a pay-in is counted on the side of money leaving the drawer. A no-sale lands
  // there too, but its amount is 0 by now and changes nothing.
  if (payload.kind == records::CashMoveKind::pay_in)
    added.cash.pay_ins = payload.amount_minor;
  else
    added.cash.drops = payload.amount_minor;
  TRY(require_money_room(ctx.conn, session, added));
  const records::CashMovedPayload moved{util::uuid_v7(),      session.id,     payload.kind,
                                        payload.amount_minor, payload.reason, ctx.actor()};
  return one_register_draft("cash.moved", records::to_json(moved));
}

Result<Drafts> drawer_record_open(Context& ctx, const records::DrawerRecordOpenPayload& payload) {
  // Case and spaces count: the trigger is a fixed word, not a label.
  if (std::find(kDrawerTriggers.begin(), kDrawerTriggers.end(), payload.trigger) ==
      kDrawerTriggers.end())
    return std::unexpected(invariant(fmt::format("unknown drawer trigger {}", payload.trigger)));
  // A missing session is no refusal here, unlike for cash moves: the drawer may be opened outside
  // a session, and the event then carries no session id.
  const auto session = TRY(open_session(ctx.conn));
  records::DrawerOpenedPayload opened{payload.trigger, std::nullopt};
  if (session) opened.session_id = session->id;
  return one_register_draft("drawer.opened", records::to_json(opened));
}

Result<Drafts> training_start(Context& ctx) {
  // The permission is checked inside the handler, as there is no separate gate function like those
  // for closing and cash moves.
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::TrainingStart));
  const records::TrainingStartedPayload started{ctx.device(), ctx.actor()};
  return one_register_draft("training.started", records::to_json(started));
}

Result<Drafts> training_end(Context& ctx, const records::TrainingEndPayload& payload) {
  const records::TrainingEndedPayload ended{ctx.device(), payload.started_at, payload.ended_at};
  return one_register_draft("training.ended", records::to_json(ended));
}

}  // namespace corvanto::engine::payments
