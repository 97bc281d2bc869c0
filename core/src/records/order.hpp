/*
 * Pairs plain structs with constexpr descriptions that tie their members to the keys of the
 * written form, so one list per type serves the codec. A command comes in through its description,
 * and the matching event records the outcome together with the staff ids behind it. Commands on a
 * stored order name it in the payload, whereas events here do not carry their own order's id, so
 * that has to travel beside the payload. Commands may hold an Approval; events keep at most an
 * approver's staff id. Nothing here holds state or checks business rules.
 */
#pragma once
// The order-level command and event payloads: opening, header changes, hand-over, age checks,
// voiding, writing off, reopening, striking a charge, the tier discount, closing, sending to the
// kitchen and rush marks. Command payloads refuse keys they do not know; event payloads skip them,
// so an event written by a later version still reads. Event writers leave out a field that is
// none, and a list or flag that holds its default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/approval.hpp"
#include "records/codec.hpp"
#include "records/order_kind.hpp"
#include "records/stamped.hpp"

namespace corvanto::records {

// ---------------------------------------------------------------------------------------------
// Command payloads.

// "order.open".
struct OrderOpenPayload {
  OrderKind order_type = OrderKind::dine_in;
  Channel channel = Channel::dine_in;
  // Required, since it is a plain string with no default: an "order.open" without "brand" does not
  // read. The opened event is looser and may lack one.
  std::string brand;
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::optional<std::int64_t> guest_count;
  std::optional<std::string> note;
  std::optional<std::string> reservation_id;
  // When a till took the order, as it forwards it: an order taken while the master was away keeps
  // the business date it was taken on, however late it is replayed.
  std::optional<std::string> taken_at;
  // Compares member by member, so a member added later is covered without touching this line. An
  // optional that is none differs from one holding an empty string: a note of none and a note of
  // "" make two payloads unequal.
  bool operator==(const OrderOpenPayload&) const = default;
};

// The unnamed Tag parameter only selects the overload for this type. An unqualified call finds it
// through the namespace of the tagged type, so the function belongs in the same namespace as the
// struct. A member added to the struct but not listed here still counts in == but has no key.
constexpr auto describe(Tag<OrderOpenPayload>) {
  using R = OrderOpenPayload;
  // The strings are the contract with whoever sends the command; the C++ member names can change
  // freely, the keys cannot. Fields that appear only in the opened event are refused here: an
  // "order.open" with "priceListId" fails instead of setting a price list.
  return record<R>("OrderOpenPayload", refuse_unknown, field("orderType", &R::order_type),
                   field("channel", &R::channel), field("brand", &R::brand),
                   field("tableId", &R::table_id), field("tabName", &R::tab_name),
                   field("guestCount", &R::guest_count), field("note", &R::note),
                   field("reservationId", &R::reservation_id), field("takenAt", &R::taken_at));
}

// "order.close".
struct OrderClosePayload {
  std::string order_id;
  bool operator==(const OrderClosePayload&) const = default;
};

constexpr auto describe(Tag<OrderClosePayload>) {
  using R = OrderClosePayload;
  // The id is the only key accepted. A sender cannot supply the total, the receipt number or the
  // line costs; those appear only in OrderClosedPayload, and a "totalMinor" key here makes the
  // command fail.
  return record<R>("OrderClosePayload", refuse_unknown, field("orderId", &R::order_id));
}

// "order.send". An empty course list is not the same as none: it sends only uncoursed lines, and
// those only with `with_uncoursed`.
struct OrderSendPayload {
  std::string order_id;
  // Three states that must stay apart: none, an empty list, and a list of courses. Turning an
  // empty list into none, or the reverse, changes what is sent: an empty list with
  // `with_uncoursed` false selects no line at all, and with it true selects just the uncoursed
  // ones.
  std::optional<std::vector<std::int64_t>> courses;
  bool with_uncoursed = false;
  bool operator==(const OrderSendPayload&) const = default;
};

constexpr auto describe(Tag<OrderSendPayload>) {
  using R = OrderSendPayload;
  // Both selectors may be left out, so a payload with just "orderId" reads as no course list and
  // `with_uncoursed` false.
  return record<R>("OrderSendPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("courses", &R::courses).defaulted(),
                   field("withUncoursed", &R::with_uncoursed).defaulted());
}

// "order.set_rush".
struct OrderSetRushPayload {
  std::string order_id;
  // The wanted state, not a toggle, so repeating the same command asks for the same mark again.
  // The initial false is only the C++ starting value.
  bool rush = false;
  bool operator==(const OrderSetRushPayload&) const = default;
};

constexpr auto describe(Tag<OrderSetRushPayload>) {
  using R = OrderSetRushPayload;
  // "rush" has no default: a command without it is refused rather than read as taking the mark
  // off.
  return record<R>("OrderSetRushPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("rush", &R::rush));
}

// "order.update": a field left none keeps what the order holds.
struct OrderUpdatePayload {
  std::string order_id;
  // None means "leave alone" for this and the four optionals below, so it cannot be used to clear
  // a value. A payload with only "orderId" and "guestCount" 4 changes the guest count and nothing
  // else.
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::optional<std::int64_t> guest_count;
  std::optional<std::string> note;
  std::optional<std::string> brand;
  bool operator==(const OrderUpdatePayload&) const = default;
};

constexpr auto describe(Tag<OrderUpdatePayload>) {
  using R = OrderUpdatePayload;
  return record<R>("OrderUpdatePayload", refuse_unknown, field("orderId", &R::order_id),
                   field("tableId", &R::table_id), field("tabName", &R::tab_name),
                   field("guestCount", &R::guest_count), field("note", &R::note),
                   field("brand", &R::brand));
}

// "order.request_bill".
struct OrderRequestBillPayload {
  std::string order_id;
  bool operator==(const OrderRequestBillPayload&) const = default;
};

constexpr auto describe(Tag<OrderRequestBillPayload>) {
  using R = OrderRequestBillPayload;
  // Who asked, and on which device, is not accepted from the sender; those values appear only in
  // the event.
  return record<R>("OrderRequestBillPayload", refuse_unknown, field("orderId", &R::order_id));
}

// "order.transfer": the orders in the order their events are written.
struct OrderTransferPayload {
  // The sequence matters, also to ==: a list of "a" then "b" is not equal to "b" then "a". Sorting
  // it would change the order in which the events are written.
  std::vector<std::string> order_ids;
  std::string to_staff_id;
  // One reason and one receiver cover the whole list. Two orders in the list give two transfer
  // events, each with its own copy of these values.
  std::optional<std::string> reason;
  bool operator==(const OrderTransferPayload&) const = default;
};

constexpr auto describe(Tag<OrderTransferPayload>) {
  using R = OrderTransferPayload;
  return record<R>("OrderTransferPayload", refuse_unknown, field("orderIds", &R::order_ids),
                   field("toStaffId", &R::to_staff_id), field("reason", &R::reason));
}

// "order.verify_age". Keys it does not know are skipped.
struct OrderVerifyAgePayload {
  std::string order_id;
  // The 0 is a starting value for code that builds the struct, not a fallback for reading: the key
  // has to be present.
  std::int64_t minimum_age = 0;
  std::string method;
  bool operator==(const OrderVerifyAgePayload&) const = default;
};

constexpr auto describe(Tag<OrderVerifyAgePayload>) {
  using R = OrderVerifyAgePayload;
  // Unlike the other commands in this header, this one passes over extra keys. The three listed
  // keys are still required, so being lenient about additions does not make any of them optional.
  return record<R>("OrderVerifyAgePayload", skip_unknown, field("orderId", &R::order_id),
                   field("minimumAge", &R::minimum_age), field("method", &R::method));
}

// "order.remove_charge".
struct OrderRemoveChargePayload {
  std::string order_id;
  // The charge is named by id alone. Its label and amount are not accepted here, and the event
  // records them instead.
  std::string charge_id;
  std::string reason;
  std::optional<Approval> approval;
  bool operator==(const OrderRemoveChargePayload&) const = default;
};

constexpr auto describe(Tag<OrderRemoveChargePayload>) {
  using R = OrderRemoveChargePayload;
  return record<R>("OrderRemoveChargePayload", refuse_unknown, field("orderId", &R::order_id),
                   field("chargeId", &R::charge_id), field("reason", &R::reason),
                   field("approval", &R::approval));
}

// "order.void". `made` counts only for the order's fired lines.
struct OrderVoidPayload {
  std::string order_id;
  std::string reason;  // may be empty; copied unchanged into every event of the void
  std::optional<Approval> approval;
  // Three states: none says nothing was stated about the lines being made, which is not the same
  // as false. Reducing it to a plain bool would lose that difference.
  std::optional<bool> made;
  bool operator==(const OrderVoidPayload&) const = default;
};

constexpr auto describe(Tag<OrderVoidPayload>) {
  using R = OrderVoidPayload;
  // "reason" may be empty but not absent: "" reads, a payload without the key does not. "approval"
  // and "made" may both be left out and then read as none.
  return record<R>("OrderVoidPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("reason", &R::reason), field("approval", &R::approval).defaulted(),
                   field("made", &R::made).defaulted());
}

// "order.write_off".
struct OrderWriteOffPayload {
  std::string order_id;
  std::string reason;  // must hold more than white space
  std::optional<Approval> approval;
  bool operator==(const OrderWriteOffPayload&) const = default;
};

constexpr auto describe(Tag<OrderWriteOffPayload>) {
  using R = OrderWriteOffPayload;
  // The description fixes only the shape. The rule that the reason must hold more than white space
  // is not part of it, so code that builds or handles this payload has to keep that rule itself.
  return record<R>("OrderWriteOffPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("reason", &R::reason), field("approval", &R::approval).defaulted());
}

// "order.reopen".
struct OrderReopenPayload {
  std::string order_id;
  std::string reason;  // may be empty
  std::optional<Approval> approval;
  bool operator==(const OrderReopenPayload&) const = default;
};

constexpr auto describe(Tag<OrderReopenPayload>) {
  using R = OrderReopenPayload;
  // As with a void, an empty reason must still be sent as "". Leaving out "approval" reads as
  // none, so the handling code has to tell a missing approval from a given one.
  return record<R>("OrderReopenPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("reason", &R::reason), field("approval", &R::approval).defaulted());
}

// ---------------------------------------------------------------------------------------------
// Event payloads.

// "order.opened": every field is a column of the order for its whole life.
struct OrderOpenedPayload {
  // Both dine_in values are only C++ starting points. The two keys are required and always
  // written, so a stored event states its type and channel even for a dine-in order.
  OrderKind order_type = OrderKind::dine_in;
  Channel channel = Channel::dine_in;
  // Optional here although the command requires it, so an event without a brand still reads.
  std::optional<std::string> brand;
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::optional<std::int64_t> guest_count;
  std::optional<std::string> note;
  std::optional<std::string> price_list_id;
  std::optional<std::string> customer_note;
  std::optional<std::string> reservation_id;
  std::optional<std::string> source;  // none: rung on a terminal, stored as "pos"
  std::optional<std::string> external_ref;
  // Optional rather than 0 for "no number", so a missing number cannot be mistaken for a real
  // value. The suffix below works the same way.
  std::optional<std::int64_t> order_number;
  std::optional<std::string> parent_order_id;
  std::optional<std::int64_t> order_number_suffix;
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  std::string opened_by_staff_id;
  // An empty list is left out when writing, and a missing key reads back as an empty list, so the
  // two forms mean the same.
  std::vector<StampedCharge> charges;
  bool operator==(const OrderOpenedPayload&) const = default;
};

constexpr auto describe(Tag<OrderOpenedPayload>) {
  using R = OrderOpenedPayload;
  // The smallest event holds three keys: "orderType", "channel" and "openedByStaffId". A field
  // added later needs defaulted(), as the optional ones here have, or events already stored
  // without its key would stop reading. For the same reason an existing key must not be renamed:
  // skip_unknown would pass over the old name and the value would be lost silently.
  return record<R>(
      "OrderOpenedPayload", skip_unknown, field("orderType", &R::order_type),
      field("channel", &R::channel), field("brand", &R::brand).defaulted().omit_none(),
      field("tableId", &R::table_id).defaulted().omit_none(),
      field("tabName", &R::tab_name).defaulted().omit_none(),
      field("guestCount", &R::guest_count).defaulted().omit_none(),
      field("note", &R::note).defaulted().omit_none(),
      field("priceListId", &R::price_list_id).defaulted().omit_none(),
      field("customerNote", &R::customer_note).defaulted().omit_none(),
      field("reservationId", &R::reservation_id).defaulted().omit_none(),
      field("source", &R::source).defaulted().omit_none(),
      field("externalRef", &R::external_ref).defaulted().omit_none(),
      field("orderNumber", &R::order_number).defaulted().omit_none(),
      field("parentOrderId", &R::parent_order_id).defaulted().omit_none(),
      field("orderNumberSuffix", &R::order_number_suffix).defaulted().omit_none(),
      field("currency", &R::currency).defaulted().omit_none(),
      field("currencyDigits", &R::currency_digits).defaulted().omit_none(),
      field("openedByStaffId", &R::opened_by_staff_id),
      field("charges", &R::charges).defaulted().omit_default());
}

// "order.updated": exactly the header fields the command gave; a field left out keeps the stored
// value.
struct OrderUpdatedPayload {
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::optional<std::int64_t> guest_count;
  std::optional<std::string> note;
  std::optional<std::string> brand;
  // Always written, so the event names who made the change however few header fields it holds.
  std::string updated_by_staff_id;
  bool operator==(const OrderUpdatedPayload&) const = default;
};

constexpr auto describe(Tag<OrderUpdatedPayload>) {
  using R = OrderUpdatedPayload;
  // A command that set only the guest count to 4 gives an event with "guestCount" 4 and
  // "updatedByStaffId". Leaving out the other fields is what protects them, because the reader
  // takes a missing key as "keep".
  return record<R>("OrderUpdatedPayload", skip_unknown,
                   field("tableId", &R::table_id).defaulted().omit_none(),
                   field("tabName", &R::tab_name).defaulted().omit_none(),
                   field("guestCount", &R::guest_count).defaulted().omit_none(),
                   field("note", &R::note).defaulted().omit_none(),
                   field("brand", &R::brand).defaulted().omit_none(),
                   field("updatedByStaffId", &R::updated_by_staff_id));
}

// "order.bill_requested": written for the broadcast's listeners, never read back.
struct OrderBillRequestedPayload {
  std::string requested_by_staff_id;
  std::string requested_on_device_id;
  // Written even when false, unlike `closed_on_master` in the closing event, so a listener finds
  // all three keys every time.
  bool requested_on_master = false;
  bool operator==(const OrderBillRequestedPayload&) const = default;
};

constexpr auto describe(Tag<OrderBillRequestedPayload>) {
  using R = OrderBillRequestedPayload;
  return record<R>("OrderBillRequestedPayload", skip_unknown,
                   field("requestedByStaffId", &R::requested_by_staff_id),
                   field("requestedOnDeviceId", &R::requested_on_device_id),
                   field("requestedOnMaster", &R::requested_on_master));
}

// "order.transferred", one per order handed over.
struct OrderTransferredPayload {
  // The previous holder, the new one and the person who made the change are separate fields
  // because they may be three different people. All three are required.
  std::string from_staff_id;
  std::string to_staff_id;
  std::string transferred_by_staff_id;
  std::optional<std::string> reason;
  bool operator==(const OrderTransferredPayload&) const = default;
};

constexpr auto describe(Tag<OrderTransferredPayload>) {
  using R = OrderTransferredPayload;
  return record<R>("OrderTransferredPayload", skip_unknown,
                   field("fromStaffId", &R::from_staff_id), field("toStaffId", &R::to_staff_id),
                   field("transferredByStaffId", &R::transferred_by_staff_id),
                   field("reason", &R::reason).defaulted().omit_none());
}

// "order.age_verified".
struct OrderAgeVerifiedPayload {
  // Repeats the age and method from the command, so the event shows what was checked without
  // looking the command up.
  std::int64_t minimum_age = 0;
  std::string method;
  std::string verified_by_staff_id;
  bool operator==(const OrderAgeVerifiedPayload&) const = default;
};

constexpr auto describe(Tag<OrderAgeVerifiedPayload>) {
  using R = OrderAgeVerifiedPayload;
  return record<R>("OrderAgeVerifiedPayload", skip_unknown, field("minimumAge", &R::minimum_age),
                   field("method", &R::method),
                   field("verifiedByStaffId", &R::verified_by_staff_id));
}

// "order.voided".
struct OrderVoidedPayload {
  std::string reason;
  std::string voided_by_staff_id;
  // None when the event names no approver. The key is then left out, and readers must not take
  // `voided_by_staff_id` as the approver in its place.
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const OrderVoidedPayload&) const = default;
};

constexpr auto describe(Tag<OrderVoidedPayload>) {
  using R = OrderVoidedPayload;
  return record<R>("OrderVoidedPayload", skip_unknown, field("reason", &R::reason),
                   field("voidedByStaffId", &R::voided_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none());
}

// "order.written_off".
struct OrderWrittenOffPayload {
  std::string write_off_id;
  // Required and written even when it is 0, so a missing amount cannot pass for a write-off of
  // nothing.
  std::int64_t amount_minor = 0;
  std::string reason;
  std::string written_off_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  std::vector<LineCost> line_costs;  // empty unless costing is on
  bool operator==(const OrderWrittenOffPayload&) const = default;
};

constexpr auto describe(Tag<OrderWrittenOffPayload>) {
  using R = OrderWrittenOffPayload;
  // "lineCosts" is left out when empty, so an event written with costing off looks the same as one
  // written with costing on but no costs to record.
  return record<R>("OrderWrittenOffPayload", skip_unknown, field("writeOffId", &R::write_off_id),
                   field("amountMinor", &R::amount_minor), field("reason", &R::reason),
                   field("writtenOffByStaffId", &R::written_off_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none(),
                   field("lineCosts", &R::line_costs).defaulted().omit_default());
}

// "order.reopened".
struct OrderReopenedPayload {
  std::string reason;
  std::string reopened_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const OrderReopenedPayload&) const = default;
};

constexpr auto describe(Tag<OrderReopenedPayload>) {
  using R = OrderReopenedPayload;
  // The reason is written even when empty, matching the command, where "" is allowed. Only the
  // approver may be missing.
  return record<R>("OrderReopenedPayload", skip_unknown, field("reason", &R::reason),
                   field("reopenedByStaffId", &R::reopened_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none());
}

// "order.charge_removed": the charge's row is marked removed, never deleted.
struct OrderChargeRemovedPayload {
  std::string charge_id;
  // Label and amount are copies held in the event, so it can be shown and added up without going
  // back to the charge's row.
  std::string label;
  std::int64_t amount_minor = 0;  // what the charge came to when it was struck
  std::string reason;
  std::string removed_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const OrderChargeRemovedPayload&) const = default;
};

constexpr auto describe(Tag<OrderChargeRemovedPayload>) {
  using R = OrderChargeRemovedPayload;
  return record<R>("OrderChargeRemovedPayload", skip_unknown, field("chargeId", &R::charge_id),
                   field("label", &R::label), field("amountMinor", &R::amount_minor),
                   field("reason", &R::reason), field("removedByStaffId", &R::removed_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none());
}

// "order.tier_discount_set": a rate of 0 or less takes the order's tier discount off.
struct OrderTierDiscountSetPayload {
  // Program and tier are optional while label and rate are not, so an event that takes the
  // discount off can leave both ids out.
  std::optional<std::string> program_id;
  std::optional<std::string> tier_id;
  std::string label;
  // Signed and always written, because 0 is an instruction and not an empty value: "percentBp" 0
  // removes the discount, whereas a payload without the key does not read.
  std::int64_t percent_bp = 0;
  bool operator==(const OrderTierDiscountSetPayload&) const = default;
};

constexpr auto describe(Tag<OrderTierDiscountSetPayload>) {
  using R = OrderTierDiscountSetPayload;
  return record<R>("OrderTierDiscountSetPayload", skip_unknown,
                   field("programId", &R::program_id).defaulted().omit_none(),
                   field("tierId", &R::tier_id).defaulted().omit_none(),
                   field("label", &R::label), field("percentBp", &R::percent_bp));
}

// "order.closed". An absent receipt number or series keeps what the order already holds.
struct OrderClosedPayload {
  std::int64_t total_minor = 0;
  std::string closed_by_staff_id;
  // None is not a request to clear. If an order holding receipt number 12 is closed by an event
  // without "receiptNumber", it keeps 12; writing 0 instead of leaving it out would be a value of
  // its own.
  std::optional<std::int64_t> receipt_number;
  std::optional<std::string> receipt_series;
  std::vector<LineCost> line_costs;
  std::optional<std::string> closed_on_device_id;
  // False is left out when writing, so a missing key has to go on reading as false. Changing this
  // default would change the meaning of events already stored.
  bool closed_on_master = false;
  bool operator==(const OrderClosedPayload&) const = default;
};

constexpr auto describe(Tag<OrderClosedPayload>) {
  using R = OrderClosedPayload;
  // Only "totalMinor" and "closedByStaffId" are required, and a total of 0 is still written. The
  // other five keys may be missing, so a closing event without a receipt, costs or a device reads
  // normally.
  return record<R>("OrderClosedPayload", skip_unknown, field("totalMinor", &R::total_minor),
                   field("closedByStaffId", &R::closed_by_staff_id),
                   field("receiptNumber", &R::receipt_number).defaulted().omit_none(),
                   field("receiptSeries", &R::receipt_series).defaulted().omit_none(),
                   field("lineCosts", &R::line_costs).defaulted().omit_default(),
                   field("closedOnDeviceId", &R::closed_on_device_id).defaulted().omit_none(),
                   field("closedOnMaster", &R::closed_on_master).defaulted().omit_default());
}

// "order.rush_set": the order's rush mark after the event.
struct OrderRushSetPayload {
  // Holds the resulting state and not a change to it, so applying the same event twice leaves the
  // same mark.
  bool rush = false;
  std::string set_by_staff_id;
  bool operator==(const OrderRushSetPayload&) const = default;
};

constexpr auto describe(Tag<OrderRushSetPayload>) {
  using R = OrderRushSetPayload;
  // False is written out, since taking the mark off is as much an outcome as setting it. With an
  // omitted false, the required key would be missing and the event could not be read back.
  return record<R>("OrderRushSetPayload", skip_unknown, field("rush", &R::rush),
                   field("setByStaffId", &R::set_by_staff_id));
}

}  // namespace corvanto::records
