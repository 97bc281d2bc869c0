/*
 * Pairs plain value structs with constexpr describe overloads that tell the shared codec which
 * written key belongs to which member. Customer details and lines arrive in a command through the
 * input types; the matching event carries the same header struct, with lines in their priced form
 * and the total, ids and staff member added. Deposits, keeping and collecting follow the same
 * pairing of command and event, tied to their pre-order by its id. The structs check no amounts,
 * times or ids themselves, so those rules rest with the code that turns a command into an event.
 */
#pragma once
// Pre-orders: the header fields, a line as a client sends it and as it is priced, and the command
// and event payloads of creating, changing, cancelling, deposits, keeping and collecting one.
// Command payloads and the records a client sends refuse unknown keys; event payloads and priced
// lines ignore them. Optional keys are left out when they hold nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/approval.hpp"
#include "records/codec.hpp"
#include "records/payments.hpp"
#include "records/stamped.hpp"

namespace corvanto::records {

// Shared by the create and update commands and by the created and updated events, so a member
// changed here changes all four. Comparison goes member by member, and an empty note is not equal
// to no note at all.
struct PreOrderFields {
  std::optional<std::string> customer_id;
  std::string customer_name;
  std::optional<std::string> customer_phone;
  // A plain string, so the type does not enforce the accepted form. Comparison is by text: 10:00
  // with Z and 12:00 with +02:00 name one instant but make two unequal headers.
  std::string pickup_at;  // once accepted: UTC, whole seconds, "Z"
  std::optional<std::string> note;
  // Travels with the header and has no ledger id, unlike money handled through the deposit
  // payloads below. No value and 0 stay distinct: the first leaves the key out, the second writes
  // 0.
  std::optional<std::int64_t> deposit_note_minor;  // a deposit only written down (fiscal path)
  std::optional<std::string> deposit_note;
  bool operator==(const PreOrderFields&) const = default;
};

// Holds what the client knows of a line, including its own unit price and line total, but no name,
// measure or price basis; those three appear only on the priced line.
struct PreOrderLineInput {
  std::string brand;
  std::string catalog_item_id;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;
  std::int64_t unit_price_minor = 0;
  std::vector<ItemModifier> modifiers;
  std::int64_t line_total_minor = 0;
  std::optional<std::string> note;
  bool operator==(const PreOrderLineInput&) const = default;
};

// Repeats the members of the input line and adds the item's name, its measure and the price basis,
// so an event can be read back without looking the item up again.
struct PreOrderLine {
  std::string brand;
  std::string catalog_item_id;
  std::string name;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;  // only on a measured line
  std::optional<std::string> measure;
  // A basis of 1 is not stored, while a basis of 100 is written as priceBasis 100. A reader that
  // finds no value must take the line as having no special basis, not as a basis of 0.
  std::optional<std::int64_t> price_basis;  // only for a basis of 2 or more
  std::int64_t unit_price_minor = 0;
  // Order counts when lines are compared: the same modifiers in another order make an unequal
  // line.
  std::vector<ItemModifier> modifiers;  // each with its kind written out
  std::int64_t line_total_minor = 0;
  std::optional<std::string> note;
  bool operator==(const PreOrderLine&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Command payloads.

struct PreOrderCreatePayload {
  // No id and no number here: a pre-order gets both on the way to its created event, which is
  // where they first appear.
  PreOrderFields fields;
  std::vector<PreOrderLineInput> lines;
  bool operator==(const PreOrderCreatePayload&) const = default;
};

// Carries the complete header, not a set of changes. A phone number left out decodes to no phone,
// and cannot be told apart from a wish to leave the old one alone, so a client has to send every
// value it wants kept.
struct PreOrderUpdatePayload {
  std::string pre_order_id;
  PreOrderFields fields;
  // Lines have no id of their own, so there is nothing to match old and new ones by. For a
  // pre-order of three lines, sending only the edited one describes a pre-order of one line.
  std::vector<PreOrderLineInput> lines;  // the whole new list
  bool operator==(const PreOrderUpdatePayload&) const = default;
};

struct PreOrderCancelPayload {
  std::string pre_order_id;
  std::optional<std::string> reason;
  bool operator==(const PreOrderCancelPayload&) const = default;
};

struct PreOrderDepositTakePayload {
  std::string pre_order_id;
  // Cash is merely the starting value of a struct built in code. The description does not mark the
  // key as defaulted, so it is no fallback for a command that omits the method.
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;
  bool operator==(const PreOrderDepositTakePayload&) const = default;
};

struct PreOrderDepositReturnPayload {
  std::string pre_order_id;
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;
  std::optional<std::string> reason;
  // The approval itself stays in the command; the returned event keeps only the approver's staff
  // id.
  std::optional<Approval> approval;
  bool operator==(const PreOrderDepositReturnPayload&) const = default;
};

// Has no amount, because keeping covers everything held; the sum is settled during handling and
// first stated in the kept event. The reason is a required key here, while for a return it may be
// missing.
struct PreOrderKeepPayload {
  std::string pre_order_id;
  std::string reason;
  std::optional<Approval> approval;
  bool operator==(const PreOrderKeepPayload&) const = default;
};

// Names the pre-order and nothing else. The order, the amount applied and the tender are results,
// found in the collected event.
struct PreOrderCollectPayload {
  std::string pre_order_id;
  bool operator==(const PreOrderCollectPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Event payloads.

struct PreOrderCreatedPayload {
  std::string pre_order_id;
  // Stated only in this event. An update does not repeat it, so a reader has to carry it over from
  // creation.
  std::int64_t number = 0;
  PreOrderFields fields;
  std::vector<PreOrderLine> lines;
  // Stored beside the lines, and nothing in the type ties the two together, so whoever builds the
  // event must set both from the same pricing.
  std::int64_t total_minor = 0;
  std::optional<std::string> price_list_id;
  std::string created_by_staff_id;
  bool operator==(const PreOrderCreatedPayload&) const = default;
};

// A full picture of header, lines, total and price list after the change, so a reader can replace
// what it had instead of merging.
struct PreOrderUpdatedPayload {
  std::string pre_order_id;
  PreOrderFields fields;
  std::vector<PreOrderLine> lines;
  std::int64_t total_minor = 0;
  std::optional<std::string> price_list_id;
  std::string updated_by_staff_id;
  bool operator==(const PreOrderUpdatedPayload&) const = default;
};

// Says nothing about money: a deposit given back or kept is told by its own event.
struct PreOrderCancelledPayload {
  std::string pre_order_id;
  std::optional<std::string> reason;
  std::string cancelled_by_staff_id;
  bool operator==(const PreOrderCancelledPayload&) const = default;
};

struct PreOrderDepositTakenPayload {
  std::string pre_order_id;
  std::string deposit_id;
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;
  std::string taken_by_staff_id;
  std::optional<std::string> currency;
  // Tells how to read the minor amount: 1250 is 12.50 with 2 digits and 1250 with 0. Both currency
  // members may be missing, so a reader must cope without them.
  std::optional<std::int64_t> currency_digits;
  bool operator==(const PreOrderDepositTakenPayload&) const = default;
};

struct PreOrderDepositReturnedPayload {
  std::string pre_order_id;
  std::string deposit_id;  // this return's own ledger row
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;
  std::optional<std::string> reason;
  std::string returned_by_staff_id;
  // Separate from the staff member who made the return; empty when the event records no approver.
  std::optional<std::string> approved_by_staff_id;
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  bool operator==(const PreOrderDepositReturnedPayload&) const = default;
};

struct PreOrderKeptPayload {
  std::string pre_order_id;
  std::string deposit_id;
  // One event and one deposit id cover the whole balance. After takings of 1000 and 500 and a
  // return of 300, the amount held is 1200.
  std::int64_t amount_minor = 0;  // everything held
  std::string reason;
  std::string kept_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  bool operator==(const PreOrderKeptPayload&) const = default;
};

struct PreOrderCollectedPayload {
  std::string pre_order_id;
  std::string order_id;
  // A plain number whose key is always written, also when no deposit was held and both ids below
  // are empty.
  std::int64_t applied_minor = 0;
  std::optional<std::string> deposit_id;  // with a tender, exactly when something was held
  std::optional<std::string> tender_id;
  std::string collected_by_staff_id;
  bool operator==(const PreOrderCollectedPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------

constexpr auto describe(Tag<PreOrderFields>) {
  using R = PreOrderFields;
  // pickupAt is the only key a client must send. A missing customerName reads as an empty string,
  // and having no omit_none it is written even when empty.
  return record<R>("PreOrderFields", refuse_unknown,
                   field("customerId", &R::customer_id).defaulted().omit_none(),
                   field("customerName", &R::customer_name).defaulted(),
                   field("customerPhone", &R::customer_phone).defaulted().omit_none(),
                   field("pickupAt", &R::pickup_at),
                   field("note", &R::note).defaulted().omit_none(),
                   field("depositNoteMinor", &R::deposit_note_minor).defaulted().omit_none(),
                   field("depositNote", &R::deposit_note).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderLineInput>) {
  using R = PreOrderLineInput;
  // Identity, quantity, unit price and line total are required; a missing modifiers key reads as
  // an empty list.
  return record<R>("PreOrderLineInput", refuse_unknown, field("brand", &R::brand),
                   field("catalogItemId", &R::catalog_item_id), field("qty", &R::qty),
                   field("qtyMilli", &R::qty_milli).defaulted().omit_none(),
                   field("unitPriceMinor", &R::unit_price_minor),
                   field("modifiers", &R::modifiers).defaulted(),
                   field("lineTotalMinor", &R::line_total_minor),
                   field("note", &R::note).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderLine>) {
  using R = PreOrderLine;
  return record<R>("PreOrderLine", skip_unknown, field("brand", &R::brand),
                   field("catalogItemId", &R::catalog_item_id), field("name", &R::name),
                   field("qty", &R::qty), field("qtyMilli", &R::qty_milli).defaulted().omit_none(),
                   field("measure", &R::measure).defaulted().omit_none(),
                   field("priceBasis", &R::price_basis).defaulted().omit_none(),
                   field("unitPriceMinor", &R::unit_price_minor),
                   field("modifiers", &R::modifiers).defaulted(),
                   field("lineTotalMinor", &R::line_total_minor),
                   field("note", &R::note).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderCreatePayload>) {
  using R = PreOrderCreatePayload;
  // Both keys are required, but a list with no lines still fits this description, so a minimum
  // number of lines has to be checked elsewhere.
  return record<R>("PreOrderCreatePayload", refuse_unknown, field("fields", &R::fields),
                   field("lines", &R::lines));
}
constexpr auto describe(Tag<PreOrderUpdatePayload>) {
  using R = PreOrderUpdatePayload;
  return record<R>("PreOrderUpdatePayload", refuse_unknown, field("preOrderId", &R::pre_order_id),
                   field("fields", &R::fields), field("lines", &R::lines));
}
constexpr auto describe(Tag<PreOrderCancelPayload>) {
  using R = PreOrderCancelPayload;
  // The only optional key among these records without omit_none: a command with no reason still
  // writes the key, unlike the cancelled event.
  return record<R>("PreOrderCancelPayload", refuse_unknown, field("preOrderId", &R::pre_order_id),
                   field("reason", &R::reason).defaulted());
}
constexpr auto describe(Tag<PreOrderDepositTakePayload>) {
  using R = PreOrderDepositTakePayload;
  return record<R>("PreOrderDepositTakePayload", refuse_unknown,
                   field("preOrderId", &R::pre_order_id), field("method", &R::method),
                   field("methodId", &R::method_id).defaulted().omit_none(),
                   field("amountMinor", &R::amount_minor));
}
constexpr auto describe(Tag<PreOrderDepositReturnPayload>) {
  using R = PreOrderDepositReturnPayload;
  return record<R>("PreOrderDepositReturnPayload", refuse_unknown,
                   field("preOrderId", &R::pre_order_id), field("method", &R::method),
                   field("methodId", &R::method_id).defaulted().omit_none(),
                   field("amountMinor", &R::amount_minor),
                   field("reason", &R::reason).defaulted().omit_none(),
                   field("approval", &R::approval).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderKeepPayload>) {
  using R = PreOrderKeepPayload;
  return record<R>("PreOrderKeepPayload", refuse_unknown, field("preOrderId", &R::pre_order_id),
                   field("reason", &R::reason),
                   field("approval", &R::approval).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderCollectPayload>) {
  using R = PreOrderCollectPayload;
  return record<R>("PreOrderCollectPayload", refuse_unknown,
                   field("preOrderId", &R::pre_order_id));
}
constexpr auto describe(Tag<PreOrderCreatedPayload>) {
  using R = PreOrderCreatedPayload;
  // Skipping unknown keys is chosen per record. It covers this level and the priced lines, while
  // the nested header brings its own refusing description, so a new header key matters to readers
  // of events too.
  return record<R>("PreOrderCreatedPayload", skip_unknown, field("preOrderId", &R::pre_order_id),
                   field("number", &R::number), field("fields", &R::fields),
                   field("lines", &R::lines), field("totalMinor", &R::total_minor),
                   field("priceListId", &R::price_list_id).omit_none(),
                   field("createdByStaffId", &R::created_by_staff_id));
}
constexpr auto describe(Tag<PreOrderUpdatedPayload>) {
  using R = PreOrderUpdatedPayload;
  return record<R>("PreOrderUpdatedPayload", skip_unknown, field("preOrderId", &R::pre_order_id),
                   field("fields", &R::fields), field("lines", &R::lines),
                   field("totalMinor", &R::total_minor),
                   field("priceListId", &R::price_list_id).omit_none(),
                   field("updatedByStaffId", &R::updated_by_staff_id));
}
constexpr auto describe(Tag<PreOrderCancelledPayload>) {
  using R = PreOrderCancelledPayload;
  return record<R>("PreOrderCancelledPayload", skip_unknown,
                   field("preOrderId", &R::pre_order_id),
                   field("reason", &R::reason).omit_none(),
                   field("cancelledByStaffId", &R::cancelled_by_staff_id));
}
constexpr auto describe(Tag<PreOrderDepositTakenPayload>) {
  using R = PreOrderDepositTakenPayload;
  // The currency keys and methodId are defaulted, so an event without them still reads.
  return record<R>("PreOrderDepositTakenPayload", skip_unknown,
                   field("preOrderId", &R::pre_order_id), field("depositId", &R::deposit_id),
                   field("method", &R::method),
                   field("methodId", &R::method_id).defaulted().omit_none(),
                   field("amountMinor", &R::amount_minor),
                   field("takenByStaffId", &R::taken_by_staff_id),
                   field("currency", &R::currency).defaulted().omit_none(),
                   field("currencyDigits", &R::currency_digits).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderDepositReturnedPayload>) {
  using R = PreOrderDepositReturnedPayload;
  return record<R>("PreOrderDepositReturnedPayload", skip_unknown,
                   field("preOrderId", &R::pre_order_id), field("depositId", &R::deposit_id),
                   field("method", &R::method),
                   field("methodId", &R::method_id).defaulted().omit_none(),
                   field("amountMinor", &R::amount_minor),
                   field("reason", &R::reason).defaulted().omit_none(),
                   field("returnedByStaffId", &R::returned_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none(),
                   field("currency", &R::currency).defaulted().omit_none(),
                   field("currencyDigits", &R::currency_digits).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderKeptPayload>) {
  using R = PreOrderKeptPayload;
  return record<R>("PreOrderKeptPayload", skip_unknown, field("preOrderId", &R::pre_order_id),
                   field("depositId", &R::deposit_id), field("amountMinor", &R::amount_minor),
                   field("reason", &R::reason), field("keptByStaffId", &R::kept_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none(),
                   field("currency", &R::currency).defaulted().omit_none(),
                   field("currencyDigits", &R::currency_digits).defaulted().omit_none());
}
constexpr auto describe(Tag<PreOrderCollectedPayload>) {
  using R = PreOrderCollectedPayload;
  // Both ids disappear from the text together when nothing was held; appliedMinor and the staff id
  // are required.
  return record<R>("PreOrderCollectedPayload", skip_unknown,
                   field("preOrderId", &R::pre_order_id), field("orderId", &R::order_id),
                   field("appliedMinor", &R::applied_minor),
                   field("depositId", &R::deposit_id).omit_none(),
                   field("tenderId", &R::tender_id).omit_none(),
                   field("collectedByStaffId", &R::collected_by_staff_id));
}

}  // namespace corvanto::records
