/*
 * Checks each order command against the stored order and turns it into drafts, which are returned
 * to the caller to be stored. A failed check returns at once, so a refused command yields no
 * drafts, even when some were already built for earlier orders in its list. Opening copies the
 * charges, price list and currency into its event, while the later commands work from the order's
 * stored rows.
 */
#include "engine/orders/order_header.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/pricing.hpp"
#include "config/tax.hpp"
#include "engine/approvals.hpp"
#include "engine/orders/charges.hpp"
#include "engine/orders/discount_room.hpp"
#include "engine/orders/guests.hpp"
#include "engine/orders/master_device.hpp"
#include "engine/orders/order_reads.hpp"
#include "queries/allocation.hpp"
#include "queries/order_parts.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::orders {

// Charges are chosen by channel alone; the price list depends on the order type, the channel and
// the part of the day.
Result<OpenStamp> open_stamp(SQLite::Database& conn, records::OrderKind order_type,
                             records::Channel channel, util::Instant now) {
  OpenStamp stamp;
  stamp.charges = TRY(stamp_charges(conn, channel));
  // The clock passed in answers the caller's `now`, so the day part belongs to the command's
  // instant and not to a second, later reading.
  auto daypart = TRY(config::daypart_now(conn, [now] { return now; }));
  config::PricingContext situation{records::wire(order_type), records::wire(channel),
                                   std::nullopt, std::nullopt, std::nullopt};
  if (daypart) situation.daypart = *daypart;
  stamp.price_list_id = TRY(config::price_list_for(conn, situation));
  return stamp;
}

namespace {

using records::RejectionCode;

// Text of nothing but whitespace counts as not given: a reason of "  " is recorded as none.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = util::utf8::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// --- Hand-over ----------------------------------------------------------------------------------

Result<void> require_active_receiver(SQLite::Database& conn, const std::string& staff_id) {
  // Keeps three outcomes apart: a failed read is an error, no row is none, and a row gives its
  // flag. A missing and an inactive staff member can then be refused with different rejections.
  auto active = TRY(db::guard([&]() -> std::optional<bool> {
    SQLite::Statement q(conn, "SELECT active FROM staff WHERE id = ?1");
    q.bind(1, staff_id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getInt64() != 0;
  }));
  if (!active)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("staff {} not found", staff_id)));
  if (!*active) return std::unexpected(invariant(fmt::format("staff {} is not active", staff_id)));
  return {};
}

// The serving staff member, or the opener while nobody has been stored as serving.
Result<std::string> present_holder(SQLite::Database& conn, const std::string& order_id) {
  return TRY(require_order(conn, order_id)).holder_staff_id;
}

// A till forwards the instant an order was taken; one replayed after the master's return is
// dated by it, so a closed day that receives it is settled again. Only the word of a device that
// sent it over the network counts, and never an instant after now: the master's own windows date
// by the master's clock, whatever device id their command names.
void date_by_taking(Context& ctx, const records::OrderOpenPayload& payload) {
  // A missing instant, one that does not parse or one not before now is passed over without an
  // error, and the business date stays as the context brought it.
  if (!payload.taken_at || !ctx.from_device || closed_on_master(ctx.conn, ctx.command)) return;
  auto taken = util::parse_rfc3339(*payload.taken_at);
  if (taken && *taken < ctx.now) ctx.business_date = ctx.business_date_of(*taken);
}

}  // namespace

Result<Drafts> order_open(Context& ctx, const records::OrderOpenPayload& payload) {
  TRY(require_guest_count(payload.guest_count));
  // Moves only the business date. The day part and price list below still follow ctx.now, even for
  // an order taken earlier.
  date_by_taking(ctx, payload);
  if (payload.reservation_id) {
    // Only a booking still in status "booked" can be opened into an order; any other status is
    // named in the refusal.
    auto booking = TRY(require_reservation(ctx.conn, *payload.reservation_id));
    if (booking.status != "booked")
      return std::unexpected(reject(RejectionCode::IllegalState,
                                    fmt::format("that reservation is already {}", booking.status)));
  }
  auto stamp = TRY(open_stamp(ctx.conn, payload.order_type, payload.channel, ctx.now));
  // The order has no stored charges yet, so the check runs on those just stamped. Without a guest
  // count there is nothing to multiply.
  if (payload.guest_count) TRY(require_covers_are_money(stamp.charges, *payload.guest_count));
  auto money = TRY(config::money_stamp(ctx.conn));

  records::OrderOpenedPayload opened;
  opened.order_type = payload.order_type;
  opened.channel = payload.channel;
  opened.brand = payload.brand;
  opened.table_id = payload.table_id;
  opened.tab_name = payload.tab_name;
  opened.guest_count = payload.guest_count;
  opened.note = payload.note;
  opened.reservation_id = payload.reservation_id;
  opened.price_list_id = std::move(stamp.price_list_id);
  opened.charges = std::move(stamp.charges);
  opened.currency = money.currency;
  if (money.digits) opened.currency_digits = *money.digits;
  opened.opened_by_staff_id = ctx.actor();

  // A kiosk's dine-in order is called by its number, so the number is its tab.
  const bool number_as_tab =
      ctx.actor() == "kiosk" && payload.order_type == records::OrderKind::dine_in;
  auto opened_draft = draft(util::uuid_v7(), std::move(opened));
  opened_draft.minted =
      number_as_tab ? records::Minted::order_number_as_tab : records::Minted::order_number;
  Drafts drafts;
  drafts.push_back(std::move(opened_draft));
  return drafts;
}

Result<Drafts> order_update(Context& ctx, const records::OrderUpdatePayload& payload) {
  TRY(require_open_order(ctx.conn, payload.order_id));
  TRY(require_guest_count(payload.guest_count));
  // Runs over the charges already stored on the order, so a new count that is within bounds can
  // still be refused when it would push them out of the money range.
  if (payload.guest_count)
    TRY(require_covers_are_money(ctx.conn, payload.order_id, *payload.guest_count));
  if (!payload.table_id && !payload.tab_name && !payload.guest_count && !payload.note &&
      !payload.brand)
    return std::unexpected(invariant("empty patch"));
  // The guests are what per-guest charges are counted by.
  if (payload.guest_count) TRY(refuse_while_split_into_checks(ctx.conn, payload.order_id));
  const records::OrderUpdatedPayload updated{payload.table_id, payload.tab_name,
                                             payload.guest_count, payload.note, payload.brand,
                                             ctx.actor()};
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, updated));
  return drafts;
}

Result<Drafts> order_request_bill(Context& ctx, const records::OrderRequestBillPayload& payload) {
  TRY(require_open_order(ctx.conn, payload.order_id));
  // Whether the request came from the master is settled now and stored in the event, so a later
  // change of master device does not alter it.
  const records::OrderBillRequestedPayload requested{
      ctx.actor(), ctx.device(), closed_on_master(ctx.conn, ctx.command)};
  Drafts drafts;
  drafts.push_back(
      draft(payload.order_id, requested));
  return drafts;
}

// All or nothing: one order that is listed twice or fails its open check refuses the whole
// hand-over, including orders already drafted.
Result<Drafts> order_transfer(Context& ctx, const records::OrderTransferPayload& payload) {
  if (payload.order_ids.empty()) return std::unexpected(invariant("no orders to hand over"));
  const std::string receiver{util::utf8::trim(payload.to_staff_id)};
  if (receiver.empty()) return std::unexpected(invariant("a receiving operator is required"));
  TRY(require_active_receiver(ctx.conn, receiver));
  const auto reason = trimmed_or_none(payload.reason);

  Drafts drafts;
  // Holds views into the payload's own strings, which outlive the loop.
  std::set<std::string_view> seen;
  for (const std::string& order_id : payload.order_ids) {
    if (!seen.insert(order_id).second)
      return std::unexpected(invariant(fmt::format("order {} listed twice", order_id)));
    TRY(require_open_order(ctx.conn, order_id));
    auto holder = TRY(present_holder(ctx.conn, order_id));
    // An order the receiver already serves is skipped, not refused. With A held by the receiver
    // and B by someone else, only B gets a draft; if both were the receiver's, the empty list is
    // refused below.
    if (holder == receiver) continue;
    const records::OrderTransferredPayload transferred{std::move(holder), receiver, ctx.actor(),
                                                       reason};
    drafts.push_back(draft(order_id, transferred));
  }
  if (drafts.empty())
    return std::unexpected(invariant("those orders are already served by that operator"));
  return drafts;
}

// The age and method are recorded as the command states them; nothing here compares the age with
// what is on the order.
Result<Drafts> order_verify_age(Context& ctx, const records::OrderVerifyAgePayload& payload) {
  TRY(require_open_order(ctx.conn, payload.order_id));
  if (payload.minimum_age <= 0) return std::unexpected(invariant("minimumAge must be positive"));
  const std::string method{util::utf8::trim(payload.method)};
  if (method.empty()) return std::unexpected(invariant("a verification method is required"));
  const records::OrderAgeVerifiedPayload verified{payload.minimum_age, method, ctx.actor()};
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, verified));
  return drafts;
}

// The checks run from the cheapest facts about the charge to the approval, which comes last, so a
// removal refused for another reason never asks for one.
Result<Drafts> order_remove_charge(Context& ctx, const records::OrderRemoveChargePayload& payload) {
  TRY(require_open_order(ctx.conn, payload.order_id));
  TRY(refuse_while_split_into_checks(ctx.conn, payload.order_id));
  const auto charges = TRY(queries::order_charges(ctx.conn, payload.order_id));
  const auto charge =
      std::ranges::find(charges, payload.charge_id, &queries::OrderChargeView::charge_id);
  if (charge == charges.end())
    return std::unexpected(reject(RejectionCode::NotFound,
                                  fmt::format("no charge {} on this order", payload.charge_id)));
  // The charge list includes removed ones, which lets a second removal be told apart from an
  // unknown charge.
  if (charge->removed)
    return std::unexpected(reject(RejectionCode::IllegalState, "charge already removed"));
  if (charge->basis == "payment_surcharge")
    return std::unexpected(
        reject(RejectionCode::IllegalState,
               "a payment fee cannot be struck \u2014 refund the payment it was taken with"));
  // A discount-kind charge never counts in the discount room, so the test below passes it by; it
  // is refused here instead when the order's split depends on it.
  if (charge->kind == "discount")
    TRY(refuse_split(ctx.conn, queries::owes_a_share_sql().c_str(), payload.order_id,
                     kCarriedWithTheShare));
  // No line changes, so only the charge's amount is taken away. With lines of 1000, a fixed charge
  // of 300 and an order discount of 1200, the room falls from 1300 to 1000 and the removal is
  // refused.
  if (counts_in_discount_room(charge->kind, charge->basis))
    TRY(refuse_discounts_above_lines(ctx.conn, payload.order_id, {},
                                     {.fixed_charges = -charge->amount_minor}));
  std::optional<std::string> approver;
  // An approval sent for a charge that needs none is neither checked nor recorded.
  if (charge->removal_requires_approval)
    approver = TRY(approvals::authorize_or_approve(
        ctx, payload.approval, {"removing this charge", Permission::OrderRemoveCharge}));

  // Label and amount are copied from the stored charge, so the event tells what was struck without
  // a lookup.
  const records::OrderChargeRemovedPayload removed{
      payload.charge_id, charge->label, charge->amount_minor,
      payload.reason,    ctx.actor(),   std::move(approver)};
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, removed));
  return drafts;
}

// Asks only that the order exists, not that it is open, so a receipt can also be recorded after
// the order has closed.
Result<Drafts> receipt_record_print(Context& ctx,
                                    const records::ReceiptRecordPrintPayload& payload) {
  TRY(require_order(ctx.conn, payload.order_id));
  if (payload.kind != "original" && payload.kind != "copy")
    return std::unexpected(invariant("kind must be original or copy"));
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, records::ReceiptPrintedPayload{payload.kind}));
  return drafts;
}

}  // namespace corvanto::engine::orders
