#pragma once
// Changes to an order that is already stored: its type, the customer on it, and selling it
// without VAT, with the per-line restamps those changes carry. Command payloads refuse keys they
// do not know; event payloads and the restamps inside them skip such keys, so an event written by
// a later version still reads. The exemption's check record refuses unknown keys everywhere, in
// events as well, and is stored on the order row as its own text in declared key order.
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
// Line restamps

// Whether a type change reprices the lines. Only read: absent or null means keep.
enum class MovePrices : std::uint8_t { keep, reprice };

constexpr auto describe(Tag<MovePrices>) { return variants<MovePrices>("keep", "reprice"); }

// One modifier row of a repriced line (`order_item_modifiers.id`) and its new delta.
struct ModifierRestamp {
  std::string id;
  std::int64_t price_delta_minor = 0;
  bool operator==(const ModifierRestamp&) const = default;
};

constexpr auto describe(Tag<ModifierRestamp>) {
  using R = ModifierRestamp;
  return record<R>("ModifierRestamp", skip_unknown, field("id", &R::id),
                   field("priceDeltaMinor", &R::price_delta_minor));
}

// One line after a type change. Both rates are always written, null included, so the array form
// needs its first four values; the prices appear only on a repriced line.
struct LineVatRestamp {
  std::string order_item_id;
  bool to_go = false;
  std::optional<std::int64_t> vat_bp;
  std::optional<std::int64_t> vat_bp_natural;  // set only while the order is exempt
  std::optional<std::int64_t> unit_price_minor;
  std::optional<std::int64_t> line_total_minor;
  std::optional<std::int64_t> vat_removed_minor;
  std::vector<ModifierRestamp> modifiers;
  bool operator==(const LineVatRestamp&) const = default;
};

constexpr auto describe(Tag<LineVatRestamp>) {
  using R = LineVatRestamp;
  return record<R>("LineVatRestamp", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("toGo", &R::to_go), field("vatBp", &R::vat_bp),
                   field("vatBpNatural", &R::vat_bp_natural),
                   field("unitPriceMinor", &R::unit_price_minor).defaulted().omit_none(),
                   field("lineTotalMinor", &R::line_total_minor).defaulted().omit_none(),
                   field("vatRemovedMinor", &R::vat_removed_minor).defaulted().omit_none(),
                   field("modifiers", &R::modifiers).defaulted().omit_default());
}

// One line's new VAT stamp in the customer and exemption events. Unlike LineVatRestamp a rate
// that is none is left out; either way it clears the column.
struct RestampedLine {
  std::string order_item_id;
  std::optional<std::int64_t> vat_bp;
  std::optional<std::int64_t> vat_bp_natural;
  std::optional<std::int64_t> line_total_minor;   // none: the total stays
  std::optional<std::int64_t> vat_removed_minor;  // none: the removed VAT stays
  bool operator==(const RestampedLine&) const = default;
};

constexpr auto describe(Tag<RestampedLine>) {
  using R = RestampedLine;
  return record<R>("RestampedLine", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("vatBp", &R::vat_bp).defaulted().omit_none(),
                   field("vatBpNatural", &R::vat_bp_natural).defaulted().omit_none(),
                   field("lineTotalMinor", &R::line_total_minor).defaulted().omit_none(),
                   field("vatRemovedMinor", &R::vat_removed_minor).defaulted().omit_none());
}

// ---------------------------------------------------------------------------------------------
// Order type

// "order.change_type".
struct OrderChangeTypePayload {
  std::string order_id;
  OrderKind order_type = OrderKind::dine_in;
  std::optional<std::string> table_id;     // dine-in only; blank counts as none
  std::optional<std::int64_t> guest_count;  // dine-in only; below 1 is ignored
  std::optional<Approval> approval;         // for dropping a charge that needs one
  std::optional<MovePrices> prices;         // none: keep
  bool operator==(const OrderChangeTypePayload&) const = default;
};

constexpr auto describe(Tag<OrderChangeTypePayload>) {
  using P = OrderChangeTypePayload;
  return record<P>("OrderChangeTypePayload", refuse_unknown, field("orderId", &P::order_id),
                   field("orderType", &P::order_type), field("tableId", &P::table_id),
                   field("guestCount", &P::guest_count), field("approval", &P::approval),
                   field("prices", &P::prices));
}

// "order.correct_type": a paid order refunded and rung again as the new type.
struct OrderCorrectTypePayload {
  std::string order_id;
  OrderKind order_type = OrderKind::dine_in;
  std::optional<Approval> approval;  // handed on to the refund
  bool operator==(const OrderCorrectTypePayload&) const = default;
};

constexpr auto describe(Tag<OrderCorrectTypePayload>) {
  using P = OrderCorrectTypePayload;
  return record<P>("OrderCorrectTypePayload", refuse_unknown, field("orderId", &P::order_id),
                   field("orderType", &P::order_type), field("approval", &P::approval));
}

// "order.type_changed"; the event's order is the changed one. The three lists are always written,
// empty ones included.
struct OrderTypeChangedPayload {
  OrderKind from = OrderKind::dine_in;
  OrderKind to = OrderKind::dine_in;
  Channel channel = Channel::dine_in;
  std::vector<StampedCharge> charges_added;
  std::vector<std::string> charges_dropped;
  std::vector<LineVatRestamp> lines;
  std::optional<std::string> price_list_id;  // read only when repriced
  bool repriced = false;
  std::optional<std::string> table_id;  // none clears the order's table
  std::optional<std::int64_t> guest_count;
  std::string changed_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const OrderTypeChangedPayload&) const = default;
};

constexpr auto describe(Tag<OrderTypeChangedPayload>) {
  using P = OrderTypeChangedPayload;
  return record<P>("OrderTypeChangedPayload", skip_unknown, field("from", &P::from),
                   field("to", &P::to), field("channel", &P::channel),
                   field("chargesAdded", &P::charges_added),
                   field("chargesDropped", &P::charges_dropped), field("lines", &P::lines),
                   field("priceListId", &P::price_list_id).omit_none(),
                   field("repriced", &P::repriced).defaulted(),
                   field("tableId", &P::table_id).omit_none(),
                   field("guestCount", &P::guest_count).omit_none(),
                   field("changedByStaffId", &P::changed_by_staff_id),
                   field("approvedByStaffId", &P::approved_by_staff_id).omit_none());
}

// ---------------------------------------------------------------------------------------------
// Customer on the order

// "order.assign_customer".
struct OrderAssignCustomerPayload {
  std::string order_id;
  std::string customer_id;
  bool operator==(const OrderAssignCustomerPayload&) const = default;
};

constexpr auto describe(Tag<OrderAssignCustomerPayload>) {
  using P = OrderAssignCustomerPayload;
  return record<P>("OrderAssignCustomerPayload", refuse_unknown, field("orderId", &P::order_id),
                   field("customerId", &P::customer_id));
}

// "order.clear_customer".
struct OrderClearCustomerPayload {
  std::string order_id;
  bool operator==(const OrderClearCustomerPayload&) const = default;
};

constexpr auto describe(Tag<OrderClearCustomerPayload>) {
  using P = OrderClearCustomerPayload;
  return record<P>("OrderClearCustomerPayload", refuse_unknown, field("orderId", &P::order_id));
}

// "order.customer_assigned". Erasure rewrites stored ones ("displayName" "∅", the legal names and
// the id number removed), which must still read.
struct OrderCustomerAssignedPayload {
  std::string customer_id;
  std::string kind;  // "individual" or "company"
  std::optional<std::string> group_id;
  std::string display_name;
  std::optional<std::string> legal_name;
  std::optional<std::string> legal_name_intl;
  std::optional<std::string> id_number;
  bool vat_exempt = false;  // the order becomes exempt through its customer
  bool offers_vat_exemption = false;
  bool price_list_reselected = false;
  std::optional<std::string> price_list_id;  // read only when reselected; none: no list
  std::vector<RestampedLine> restamped_lines;
  std::string assigned_by_staff_id;
  bool operator==(const OrderCustomerAssignedPayload&) const = default;
};

constexpr auto describe(Tag<OrderCustomerAssignedPayload>) {
  using P = OrderCustomerAssignedPayload;
  return record<P>("OrderCustomerAssignedPayload", skip_unknown,
                   field("customerId", &P::customer_id), field("kind", &P::kind),
                   field("groupId", &P::group_id).defaulted().omit_none(),
                   field("displayName", &P::display_name),
                   field("legalName", &P::legal_name).defaulted().omit_none(),
                   field("legalNameIntl", &P::legal_name_intl).defaulted().omit_none(),
                   field("idNumber", &P::id_number).defaulted().omit_none(),
                   field("vatExempt", &P::vat_exempt).defaulted(),
                   field("offersVatExemption", &P::offers_vat_exemption).defaulted().omit_default(),
                   field("priceListReselected", &P::price_list_reselected).defaulted(),
                   field("priceListId", &P::price_list_id).defaulted().omit_none(),
                   field("restampedLines", &P::restamped_lines).defaulted().omit_default(),
                   field("assignedByStaffId", &P::assigned_by_staff_id));
}

// "order.customer_cleared".
struct OrderCustomerClearedPayload {
  std::string customer_id;
  bool price_list_reselected = false;
  std::optional<std::string> price_list_id;
  std::vector<RestampedLine> restamped_lines;  // back to the natural rates
  std::string cleared_by_staff_id;
  bool operator==(const OrderCustomerClearedPayload&) const = default;
};

constexpr auto describe(Tag<OrderCustomerClearedPayload>) {
  using P = OrderCustomerClearedPayload;
  return record<P>("OrderCustomerClearedPayload", skip_unknown,
                   field("customerId", &P::customer_id),
                   field("priceListReselected", &P::price_list_reselected).defaulted(),
                   field("priceListId", &P::price_list_id).defaulted().omit_none(),
                   field("restampedLines", &P::restamped_lines).defaulted().omit_default(),
                   field("clearedByStaffId", &P::cleared_by_staff_id));
}

// ---------------------------------------------------------------------------------------------
// VAT exemption

// How the buyer's entitlement was checked. The back end reads only "outcome"; the rest is kept as
// sent.
struct VatExemptionVerification {
  std::string outcome;  // "verified", "by_hand" or "unverified"
  std::optional<std::string> source;
  std::optional<std::string> checked_at;
  std::optional<std::string> detail;  // the registry's entry, as JSON text
  bool operator==(const VatExemptionVerification&) const = default;
};

constexpr auto describe(Tag<VatExemptionVerification>) {
  using R = VatExemptionVerification;
  return record<R>("VatExemptionVerification", refuse_unknown, field("outcome", &R::outcome),
                   field("source", &R::source).defaulted().omit_none(),
                   field("checkedAt", &R::checked_at).defaulted().omit_none(),
                   field("detail", &R::detail).defaulted().omit_none());
}

// "order.apply_vat_exemption".
struct OrderApplyVatExemptionPayload {
  std::string order_id;
  std::string basis;
  std::string reference;
  bool removes_vat = false;  // required: absence is not false
  std::optional<VatExemptionVerification> verification;
  std::optional<Approval> approval;
  bool operator==(const OrderApplyVatExemptionPayload&) const = default;
};

constexpr auto describe(Tag<OrderApplyVatExemptionPayload>) {
  using P = OrderApplyVatExemptionPayload;
  return record<P>("OrderApplyVatExemptionPayload", refuse_unknown,
                   field("orderId", &P::order_id), field("basis", &P::basis),
                   field("reference", &P::reference), field("removesVat", &P::removes_vat),
                   field("verification", &P::verification).defaulted(),
                   field("approval", &P::approval).defaulted());
}

// "order.remove_vat_exemption".
struct OrderRemoveVatExemptionPayload {
  std::string order_id;
  std::optional<Approval> approval;
  bool operator==(const OrderRemoveVatExemptionPayload&) const = default;
};

constexpr auto describe(Tag<OrderRemoveVatExemptionPayload>) {
  using P = OrderRemoveVatExemptionPayload;
  return record<P>("OrderRemoveVatExemptionPayload", refuse_unknown,
                   field("orderId", &P::order_id), field("approval", &P::approval).defaulted());
}

// "order.vat_exemption_applied".
struct OrderVatExemptionAppliedPayload {
  std::string basis;
  std::string reference;
  bool removes_vat = false;
  std::optional<VatExemptionVerification> verification;
  std::vector<RestampedLine> restamped_lines;
  std::string applied_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const OrderVatExemptionAppliedPayload&) const = default;
};

constexpr auto describe(Tag<OrderVatExemptionAppliedPayload>) {
  using P = OrderVatExemptionAppliedPayload;
  return record<P>("OrderVatExemptionAppliedPayload", skip_unknown, field("basis", &P::basis),
                   field("reference", &P::reference), field("removesVat", &P::removes_vat),
                   field("verification", &P::verification).defaulted().omit_none(),
                   field("restampedLines", &P::restamped_lines).defaulted().omit_default(),
                   field("appliedByStaffId", &P::applied_by_staff_id),
                   field("approvedByStaffId", &P::approved_by_staff_id).defaulted().omit_none());
}

// "order.vat_exemption_removed".
struct OrderVatExemptionRemovedPayload {
  std::vector<RestampedLine> restamped_lines;
  std::string removed_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const OrderVatExemptionRemovedPayload&) const = default;
};

constexpr auto describe(Tag<OrderVatExemptionRemovedPayload>) {
  using P = OrderVatExemptionRemovedPayload;
  return record<P>("OrderVatExemptionRemovedPayload", skip_unknown,
                   field("restampedLines", &P::restamped_lines).defaulted().omit_default(),
                   field("removedByStaffId", &P::removed_by_staff_id),
                   field("approvedByStaffId", &P::approved_by_staff_id).defaulted().omit_none());
}

}  // namespace corvanto::records
