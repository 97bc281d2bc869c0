// Taking a payment on an order or on one check of a split bill.
#include "engine/payments/tender_apply.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/money.hpp"
#include "engine/device_rights.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payment_reads.hpp"
#include "engine/payments/register.hpp"
#include "engine/payments/tender_close.hpp"
#include "queries/order_totals.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::payments {

namespace {

using records::RejectionCode;
using records::TenderMethod;

// A device without a rights entry is not limited. One with an entry must name a payment option
// from its list, so a payment without an option id is refused there.
Result<void> require_payment_right(Context& ctx, const records::TenderApplyPayload& payload) {
  const auto rights = TRY(device_payments(ctx.conn, ctx.device()));
  if (!rights) return {};
  bool allowed = false;
  if (payload.method_id &&
      std::ranges::find(rights->options, *payload.method_id) != rights->options.end()) {
    // Being on the list is not enough: the option's configured kind must match the method of the
    // payment, or a listed id could be used to book a different method.
    const auto kind = TRY(config::payment_option_kind(ctx.conn, *payload.method_id));
    allowed = kind && *kind == records::wire(payload.method);
  }
  if (allowed) return {};
  auto refusal =
      records::Rejection::make(RejectionCode::Forbidden, "this device does not take this payment");
  // The reason is set besides the text, so a caller can tell this refusal from other forbidden
  // ones without reading the message.
  refusal.reason = records::RefusalReason::DevicePaymentOff;
  return std::unexpected(EngineError(std::move(refusal)));
}

// What the tender pays towards, and what has been paid on it so far.
struct Owed {
  // The order's total or the check's amount, without the fee of the tender being taken;
  // tender_apply adds that itself.
  std::int64_t due = 0;
  std::int64_t paid = 0;
};

Result<Owed> owed_by(SQLite::Database& conn, const records::TenderApplyPayload& payload,
                     std::int64_t order_total) {
  // The header the handler has already read says whether the order has checks.
  const auto header = TRY(orders::shared_order_header(conn, payload.order_id));
  // No header counts as not split.
  const bool split = *header && (*header)->split_into_checks;
  if (!payload.check_id) {
    // On a split order a tender without a check could not be credited to any of the checks, so it
    // is refused before any amounts are compared.
    if (split)
      return std::unexpected(
          invariant("this order is split \u2014 a tender has to say which check it settles"));
    const Owed owed{order_total, TRY(orders::order_paid(conn, payload.order_id))};
    if (owed.due - owed.paid <= 0)
      return std::unexpected(
          reject(RejectionCode::IllegalState, "order is already fully tendered"));
    return owed;
  }
  // Tested before the check is looked up, so a check id on an unsplit order is refused for the
  // order's state and not as an unknown check.
  if (!split)
    return std::unexpected(reject(RejectionCode::IllegalState, "this order is not split"));
  struct CheckRow {
    std::string order_id;
    std::int64_t amount = 0;
  };
  const auto check = TRY(db::guard([&]() -> std::optional<CheckRow> {
    SQLite::Statement q(conn, "SELECT order_id, amount_minor FROM checks WHERE id = ?1");
    q.bind(1, *payload.check_id);
    if (!q.executeStep()) return std::nullopt;
    return CheckRow{q.getColumn(0).getString(), q.getColumn(1).getInt64()};
  }));
  if (!check) return std::unexpected(invariant("no such check"));
  // The check is found by its id alone, so its order has to be compared; otherwise the payment
  // would settle one order's check under another order's id.
  if (check->order_id != payload.order_id)
    return std::unexpected(invariant("that check belongs to another order"));
  // Only payments on this check count here. What the whole order has been paid is read later, if
  // this tender may close it.
  const Owed owed{check->amount, TRY(check_paid(conn, *payload.check_id))};
  if (owed.due - owed.paid <= 0)
    return std::unexpected(
        reject(RejectionCode::IllegalState, "this check is already fully tendered"));
  return owed;
}

std::string trimmed_text(std::string_view text) { return std::string(util::utf8::trim(text)); }

// The label of the fee, once its amount is known to be the expected one.
Result<std::string> checked_surcharge(SQLite::Database& conn,
                                      const records::TenderApplyPayload& payload,
                                      std::int64_t order_total) {
  // The refusals run from the payment itself to its configuration: cash carries no fee, an option
  // has to be named, it has to exist, and it has to charge a fee.
  if (payload.method == TenderMethod::cash)
    return std::unexpected(invariant("a cash tender cannot carry a surcharge"));
  if (!payload.method_id)
    return std::unexpected(invariant("a surcharge needs the payment option it came from"));
  const auto options = TRY(config::payment_methods(conn));
  const auto option = std::ranges::find(options, *payload.method_id, &config::PaymentMethodDef::id);
  if (option == options.end())
    return std::unexpected(invariant(fmt::format(
        "payment option \"{}\" is not configured \u2014 it cannot add a fee", *payload.method_id)));
  if (!option->surcharge)
    return std::unexpected(
        invariant(fmt::format("payment option \"{}\" charges no fee", *payload.method_id)));
  // The tender amount includes the fee, so the fee is taken out first. For 1030 with a fee of 30,
  // the option is asked for its fee on 1000 and has to answer exactly 30; any difference refuses
  // the payment.
  const std::int64_t base = payload.amount_minor - payload.surcharge_minor;
  const std::int64_t expected = option->surcharge->amount(base, order_total);
  if (expected != payload.surcharge_minor)
    return std::unexpected(
        invariant(fmt::format("fee is {} on {}, not {}", expected, base, payload.surcharge_minor)));
  // A label that is blank after trimming falls through to the option's own label, and that to its
  // id. An option labelled "Card" without a fee label gives "Card fee".
  if (option->surcharge->label) {
    auto label = trimmed_text(*option->surcharge->label);
    if (!label.empty()) return label;
  }
  const auto name = trimmed_text(option->label);
  return (name.empty() ? option->id : name) + " fee";
}

// Both stay 0 for a part payment. Rounding has a sign: positive when cash rounding raised what is
// due, negative when it lowered it.
struct Settlement {
  std::int64_t change = 0;
  std::int64_t rounding = 0;
};

// Works out change and rounding for a payment against what remains. With 1003 remaining and a cash
// step of 5 the target is 1005, so 2000 in cash gives a rounding of 2 and 995 change.
Result<Settlement> settle(SQLite::Database& conn, const records::TenderApplyPayload& payload,
                          std::int64_t remaining) {
  std::int64_t target = remaining;
  if (payload.method == TenderMethod::cash)
    target = TRY(cash_rounded(remaining, TRY(config::cash_rounding_step(conn))));
  Settlement settled;
  // Rounding belongs to the payment that finishes the amount. A cash payment of 500 against that
  // 1005 records none, so several part payments do not round several times. With 1002 remaining
  // the target is 1000, and exactly 1000 in cash settles it with a rounding of -2.
  if (payload.amount_minor >= target) {
    settled.rounding = target - remaining;
    settled.change = payload.amount_minor - target;
  }
  // Only cash gives change. For the other methods the target is the remaining amount itself, so
  // anything above it is refused and the change set above never leaves this function.
  if (payload.method != TenderMethod::cash && payload.amount_minor > remaining)
    return std::unexpected(
        invariant(fmt::format("{} overpayment: {} against remaining {}",
                              records::wire(payload.method), payload.amount_minor, remaining)));
  return settled;
}

Result<std::optional<std::string>> fiscal_path_for(SQLite::Database& conn,
                                                   const records::TenderApplyPayload& payload) {
  // Only a platform's own direct orders go through the venue's fiscal device.
  if (payload.method == TenderMethod::platform && payload.platform != "direct") return std::nullopt;
  return TRY(config::fiscal_path(conn));
}

}  // namespace

// Rounds to the nearest multiple of the step, with ties going away from zero: at a step of 10,
// 1005 becomes 1010 and -1005 becomes -1010. Without a step the amount is returned as it is.
Result<std::int64_t> cash_rounded(std::int64_t amount, std::optional<std::int64_t> step) {
  if (!step) return amount;
  const auto multiples = util::money::div_half_away(amount, *step);
  // Rounding up can carry an amount near the 64-bit limit past it, so the multiplication is
  // checked and refused instead of wrapping.
  const auto rounded = multiples ? util::money::checked_mul(*multiples, *step) : std::nullopt;
  if (!rounded) return std::unexpected(invariant("cash rounding is too large to be money"));
  return *rounded;
}

Result<void> refuse_deposit_tender(SQLite::Database& conn, std::string_view tender_id) {
  const auto method = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT method FROM tenders WHERE id = ?1");
    q.bind(1, std::string(tender_id));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  // An unknown tender passes, since an empty method does not equal "deposit"; this function says
  // nothing about whether the tender exists.
  if (method == "deposit") return std::unexpected(invariant("a deposit carries no tip"));
  return {};
}

// Checks a payment, drafts its event and, when it pays off the order, appends the closing drafts.
// The checks come before any draft is made, so a refused payment leaves nothing half done.
Result<Drafts> tender_apply(Context& ctx, const records::TenderApplyPayload& payload) {
  if (payload.method == TenderMethod::deposit)
    return std::unexpected(
        invariant("a deposit is applied by collecting its pre-order, not tendered"));
  TRY(require_payment_right(ctx, payload));
  const auto session = TRY(open_session(ctx.conn));
  if (!session) return std::unexpected(invariant("no open register session"));
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  if (payload.amount_minor <= 0 || payload.tip_minor < 0)
    return std::unexpected(invariant("amount must be positive, tip non-negative"));
  // Refuses both mistakes at once: a platform payment that names no platform, and another method
  // that names one.
  if (payload.platform.has_value() != (payload.method == TenderMethod::platform))
    return std::unexpected(invariant("platform is set exactly when method is platform"));

  // Read once and used throughout: as the amount due on an unsplit order, as an input to the fee
  // rule, and as the total before the fee when closing.
  const std::int64_t order_total = TRY(queries::order_total(ctx.conn, payload.order_id));
  const Owed owed = TRY(owed_by(ctx.conn, payload, order_total));
  if (payload.surcharge_minor < 0)
    return std::unexpected(invariant("surcharge cannot be negative"));
  // Leaves a positive amount for the fee to be charged on, which checked_surcharge relies on when
  // it subtracts the fee.
  if (payload.amount_minor - payload.surcharge_minor <= 0)
    return std::unexpected(invariant("the surcharge cannot be the whole tender"));
  std::optional<std::string> label;
  if (payload.surcharge_minor != 0) label = TRY(checked_surcharge(ctx.conn, payload, order_total));

  // The fee goes onto the order's total, which every page shows.
  if (!util::money::bounded_add(order_total, payload.surcharge_minor))
    return std::unexpected(invariant("order total is too large to be money"));
  // The fee raises what is owed by the same amount the tender carries for it. With 5000 due, 2000
  // paid and a fee of 30, the remainder is 3030, and a tender of 3030 settles it.
  const std::int64_t remaining = owed.due - owed.paid + payload.surcharge_minor;
  const Settlement settled = TRY(settle(ctx.conn, payload, remaining));
  // Every payment goes into the grand totals, only cash into the drawer's sums.
  MoneyAdded added;
  // What the venue keeps, not what was handed over: 2000 in cash with 995 change adds 1005 to the
  // payments.
  added.payments = payload.amount_minor - settled.change;
  if (payload.method == TenderMethod::cash)
    added.cash = {.tendered = payload.amount_minor, .change = settled.change,
                  .tips = payload.tip_minor};
  // Has to follow settle, because the change is part of what is tested, and comes before the event
  // is drafted.
  TRY(require_money_room(ctx.conn, *session, added));

  records::TenderAppliedPayload applied;
  applied.tender_id = util::uuid_v7();
  applied.check_id = payload.check_id;
  applied.method = payload.method;
  applied.method_id = payload.method_id;
  applied.fiscal_path = TRY(fiscal_path_for(ctx.conn, payload));
  applied.platform = payload.platform;
  applied.amount_minor = payload.amount_minor;
  applied.tip_minor = payload.tip_minor;
  applied.change_minor = settled.change;
  applied.rounding_minor = settled.rounding;
  applied.surcharge_minor = payload.surcharge_minor;
  applied.surcharge_label = std::move(label);
  applied.applied_by_staff_id = ctx.actor();

  Drafts drafts;
  drafts.push_back(draft(payload.order_id, std::move(applied)));
  // The comparison is with the unrounded remainder, so change and rounding are accounted for
  // first. A smaller net is a part payment: its event goes out alone and the order stays open.
  const std::int64_t net = queries::tender_net(payload.amount_minor, settled.change, settled.rounding);
  if (net < remaining) return drafts;
  // This check's own tender is not stored yet, so the check would still look unpaid; it is left
  // out of the count. The order closes only when no other check still owes anything.
  if (payload.check_id &&
      TRY(checks_unsettled_besides(ctx.conn, payload.order_id, *payload.check_id)) > 0)
    return drafts;

  // The fee of this tender is not yet in the order total read above. Without a check, what the
  // order had been paid was read above, and nothing has written since.
  const std::int64_t paid =
      (payload.check_id ? TRY(orders::order_paid(ctx.conn, payload.order_id)) : owed.paid) + net;
  // Closing is given the total both with and without this tender's fee, since the stored total
  // does not contain the fee yet.
  auto closing =
      TRY(close_step(ctx, payload.order_id, order_total + payload.surcharge_minor, paid,
                     payload.method == TenderMethod::cash, order_total));
  // The closing drafts go after the tender's, so the payment that settles the order comes before
  // its closing.
  std::ranges::move(closing, std::back_inserter(drafts));
  return drafts;
}

}  // namespace corvanto::engine::payments
