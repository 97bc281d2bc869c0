// Money paid ahead on a pre-order: taking it, giving it back, keeping it when the guest did not
// come, and calling off a pre-order that holds nothing. Taking is bounded by the total and
// returning by what is held, so the held amount never leaves 0 ..= total.
#include <algorithm>

#include <fmt/format.h>

#include "config/money.hpp"
#include "config/tax.hpp"
#include "engine/approvals.hpp"
#include "engine/device_rights.hpp"
#include "engine/payments/payments.hpp"
#include "engine/preorders/preorders.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::preorders {

using records::RejectionCode;
using records::TenderMethod;

namespace {

std::optional<std::string> trimmed_reason(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t(util::utf8::trim(*text));
  if (t.empty()) return std::nullopt;
  return t;
}

Result<void> require_open_session(SQLite::Database& conn) {
  if (!TRY(payments::open_session(conn)))
    return std::unexpected(invariant("no open register session"));
  return {};
}

// A device with a payment setting takes only the options it lists, and each as its own kind.
Result<void> require_device_takes(Context& ctx, TenderMethod method,
                                  const std::optional<std::string>& method_id) {
  const auto rights = TRY(device_payments(ctx.conn, ctx.device()));
  if (!rights) return {};
  bool allowed = false;
  if (method_id && std::ranges::find(rights->options, *method_id) != rights->options.end()) {
    const auto kind = TRY(config::payment_option_kind(ctx.conn, *method_id));
    allowed = kind && *kind == records::wire(method);
  }
  if (allowed) return {};
  auto refusal =
      records::Rejection::make(RejectionCode::Forbidden, "this device does not take this payment");
  refusal.reason = records::RefusalReason::DevicePaymentOff;
  return std::unexpected(EngineError(std::move(refusal)));
}

template <class P>
Result<void> stamp_money(SQLite::Database& conn, P& payload) {
  const auto money = TRY(config::money_stamp(conn));
  payload.currency = money.currency;
  if (money.digits) payload.currency_digits = *money.digits;
  return {};
}

}  // namespace

Result<void> require_deposit_method(TenderMethod method) {
  if (method == TenderMethod::cash || method == TenderMethod::card || method == TenderMethod::other)
    return {};
  return std::unexpected(
      invariant(fmt::format("a deposit cannot move by {}", records::wire(method))));
}

Result<Drafts> pre_order_cancel(Context& ctx, const records::PreOrderCancelPayload& payload) {
  const auto row = TRY(require_open_pre_order(ctx.conn, payload.pre_order_id));
  if (row.held != 0)
    return std::unexpected(illegal_state(fmt::format(
        "{} is still held for this customer; return the deposit first", row.held)));
  return Drafts{draft(std::nullopt, records::PreOrderCancelledPayload{
                                        payload.pre_order_id, trimmed_reason(payload.reason),
                                        ctx.actor()})};
}

Result<Drafts> pre_order_deposit_take(Context& ctx,
                                      const records::PreOrderDepositTakePayload& payload) {
  if (!TRY(config::preorder_deposits_are_money(ctx.conn)))
    return std::unexpected(reject(
        RejectionCode::Forbidden,
        "under this venue's fiscal path a deposit is recorded on the pre-order, not taken as money"));
  TRY(require_deposit_method(payload.method));
  TRY(require_device_takes(ctx, payload.method, payload.method_id));
  TRY(require_open_session(ctx.conn));
  const auto row = TRY(require_open_pre_order(ctx.conn, payload.pre_order_id));
  if (payload.amount_minor <= 0)
    return std::unexpected(invariant("a deposit must be more than nothing"));
  std::int64_t after = 0;
  if (__builtin_add_overflow(row.held, payload.amount_minor, &after) || after > row.total)
    return std::unexpected(invariant(fmt::format("a deposit of {} would hold more than the total {}",
                                                 payload.amount_minor, row.total)));
  records::PreOrderDepositTakenPayload taken;
  taken.pre_order_id = payload.pre_order_id;
  taken.deposit_id = util::uuid_v7();
  taken.method = payload.method;
  taken.method_id = payload.method_id;
  taken.amount_minor = payload.amount_minor;
  taken.taken_by_staff_id = ctx.actor();
  TRY(stamp_money(ctx.conn, taken));
  return Drafts{draft(std::nullopt, taken)};
}

Result<Drafts> pre_order_deposit_return(Context& ctx,
                                        const records::PreOrderDepositReturnPayload& payload) {
  TRY(require_deposit_method(payload.method));
  TRY(require_open_session(ctx.conn));
  const auto row = TRY(require_open_pre_order(ctx.conn, payload.pre_order_id));
  if (payload.amount_minor <= 0)
    return std::unexpected(invariant("a return must be more than nothing"));
  if (payload.amount_minor > row.held)
    return std::unexpected(invariant(
        fmt::format("return {} exceeds the deposit held {}", payload.amount_minor, row.held)));
  const auto approver = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"returning a deposit", Permission::OrderRefund}));
  records::PreOrderDepositReturnedPayload returned;
  returned.pre_order_id = payload.pre_order_id;
  returned.deposit_id = util::uuid_v7();
  returned.method = payload.method;
  returned.method_id = payload.method_id;
  returned.amount_minor = payload.amount_minor;
  returned.reason = trimmed_reason(payload.reason);
  returned.returned_by_staff_id = ctx.actor();
  returned.approved_by_staff_id = approver;
  TRY(stamp_money(ctx.conn, returned));
  return Drafts{draft(std::nullopt, returned)};
}

Result<Drafts> pre_order_keep(Context& ctx, const records::PreOrderKeepPayload& payload) {
  const auto row = TRY(require_open_pre_order(ctx.conn, payload.pre_order_id));
  const auto reason = trimmed_reason(payload.reason);
  if (!reason) return std::unexpected(invariant("keeping a deposit needs a reason"));
  if (row.held <= 0)
    return std::unexpected(illegal_state("nothing is held on this pre-order; cancel it instead"));
  const auto pickup = util::parse_rfc3339(row.pickup_at);
  if (!pickup) return std::unexpected(invariant("the stored pickup time does not parse"));
  if (ctx.now < *pickup)
    return std::unexpected(
        illegal_state("a deposit can be kept only after the pickup time has passed"));
  const auto approver = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"keeping a deposit", Permission::PreordersKeep}));
  records::PreOrderKeptPayload kept;
  kept.pre_order_id = payload.pre_order_id;
  kept.deposit_id = util::uuid_v7();
  kept.amount_minor = row.held;
  kept.reason = *reason;
  kept.kept_by_staff_id = ctx.actor();
  kept.approved_by_staff_id = approver;
  TRY(stamp_money(ctx.conn, kept));
  return Drafts{draft(std::nullopt, kept)};
}

}  // namespace corvanto::engine::preorders
