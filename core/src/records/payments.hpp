#pragma once
// Payments on an order (tenders), what is later added to them, money given back (refunds and the
// refunds of a return of goods), and the receipt-print record. Command payloads refuse keys they
// do not declare; event payloads ignore them, so stored events stay readable when a newer writer
// adds some. Optional texts are left out when none, never written as null; amounts are always
// written. Every optional field may also be left off the end of the array form.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/approval.hpp"
#include "records/codec.hpp"

namespace corvanto::records {

// Declared order is the order of decoding messages: "other" comes before "deposit".
enum class TenderMethod : std::uint8_t { cash, card, platform, other, deposit };

constexpr auto describe(Tag<TenderMethod>) {
  return variants<TenderMethod>("cash", "card", "platform", "other", "deposit");
}

// ---------------------------------------------------------------------------------------------
// Tenders

// "tender.apply". `amount_minor` includes the surcharge and excludes the tip.
struct TenderApplyPayload {
  std::string order_id;
  std::optional<std::string> check_id;
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;  // the configured payment option
  std::optional<std::string> platform;
  std::int64_t amount_minor = 0;
  std::int64_t tip_minor = 0;        // absent: 0; null refused
  std::int64_t surcharge_minor = 0;  // as the client worked it out; checked again by the handler
  bool operator==(const TenderApplyPayload&) const = default;
};

// "tender.applied". What it pays towards the order is amount − change − rounding; stored events
// from before rounding and surcharges existed read both as 0.
struct TenderAppliedPayload {
  std::string tender_id;
  std::optional<std::string> check_id;
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
  std::optional<std::string> fiscal_path;  // "daisy", "manual" or "bank_terminal"
  std::optional<std::string> platform;
  std::int64_t amount_minor = 0;
  std::int64_t tip_minor = 0;
  std::int64_t change_minor = 0;
  std::int64_t rounding_minor = 0;  // may be negative
  std::int64_t surcharge_minor = 0;
  std::optional<std::string> surcharge_label;  // present exactly when there is a surcharge
  std::string applied_by_staff_id;
  bool operator==(const TenderAppliedPayload&) const = default;
};

struct TenderAddTipPayload {
  std::string tender_id;
  std::int64_t amount_minor = 0;  // added to the tip so far
  bool operator==(const TenderAddTipPayload&) const = default;
};

struct TenderTipAddedPayload {
  std::string tender_id;
  std::int64_t amount_minor = 0;
  std::string added_by_staff_id;
  bool operator==(const TenderTipAddedPayload&) const = default;
};

struct TenderSetTipPayload {
  std::string tender_id;
  std::int64_t amount_minor = 0;  // the whole new tip
  std::optional<std::string> reason;
  std::optional<Approval> approval;  // needed to lower a tip
  bool operator==(const TenderSetTipPayload&) const = default;
};

struct TenderTipSetPayload {
  std::string tender_id;
  std::int64_t amount_minor = 0;
  std::int64_t previous_minor = 0;
  std::optional<std::string> reason;  // trimmed; none when blank
  std::string set_by_staff_id;
  std::optional<std::string> approved_by_staff_id;  // only when the tip was lowered
  bool operator==(const TenderTipSetPayload&) const = default;
};

struct TenderFiscalizePayload {
  std::string tender_id;
  std::string fiscal_receipt_ref;
  bool operator==(const TenderFiscalizePayload&) const = default;
};

struct TenderFiscalizedPayload {
  std::string tender_id;
  std::string fiscal_receipt_ref;  // trimmed
  std::string fiscalized_by_staff_id;
  bool operator==(const TenderFiscalizedPayload&) const = default;
};

struct TenderRecordTerminalRefPayload {
  std::string tender_id;
  std::string terminal_receipt_ref;
  bool operator==(const TenderRecordTerminalRefPayload&) const = default;
};

struct TenderTerminalRefRecordedPayload {
  std::string tender_id;
  std::string terminal_receipt_ref;  // trimmed
  std::string recorded_by_staff_id;
  bool operator==(const TenderTerminalRefRecordedPayload&) const = default;
};

constexpr auto describe(Tag<TenderApplyPayload>) {
  using P = TenderApplyPayload;
  return record<P>("TenderApplyPayload", refuse_unknown, field("orderId", &P::order_id),
                   field("checkId", &P::check_id).defaulted().omit_none(),
                   field("method", &P::method),
                   field("methodId", &P::method_id).defaulted().omit_none(),
                   field("platform", &P::platform).defaulted().omit_none(),
                   field("amountMinor", &P::amount_minor),
                   field("tipMinor", &P::tip_minor).defaulted(),
                   field("surchargeMinor", &P::surcharge_minor).defaulted());
}
constexpr auto describe(Tag<TenderAppliedPayload>) {
  using P = TenderAppliedPayload;
  return record<P>("TenderAppliedPayload", skip_unknown, field("tenderId", &P::tender_id),
                   field("checkId", &P::check_id).defaulted().omit_none(),
                   field("method", &P::method),
                   field("methodId", &P::method_id).defaulted().omit_none(),
                   field("fiscalPath", &P::fiscal_path).defaulted().omit_none(),
                   field("platform", &P::platform).defaulted().omit_none(),
                   field("amountMinor", &P::amount_minor), field("tipMinor", &P::tip_minor),
                   field("changeMinor", &P::change_minor),
                   field("roundingMinor", &P::rounding_minor).defaulted(),
                   field("surchargeMinor", &P::surcharge_minor).defaulted(),
                   field("surchargeLabel", &P::surcharge_label).defaulted().omit_none(),
                   field("appliedByStaffId", &P::applied_by_staff_id));
}
constexpr auto describe(Tag<TenderAddTipPayload>) {
  using P = TenderAddTipPayload;
  return record<P>("TenderAddTipPayload", refuse_unknown, field("tenderId", &P::tender_id),
                   field("amountMinor", &P::amount_minor));
}
constexpr auto describe(Tag<TenderTipAddedPayload>) {
  using P = TenderTipAddedPayload;
  return record<P>("TenderTipAddedPayload", skip_unknown, field("tenderId", &P::tender_id),
                   field("amountMinor", &P::amount_minor),
                   field("addedByStaffId", &P::added_by_staff_id));
}
constexpr auto describe(Tag<TenderSetTipPayload>) {
  using P = TenderSetTipPayload;
  return record<P>("TenderSetTipPayload", refuse_unknown, field("tenderId", &P::tender_id),
                   field("amountMinor", &P::amount_minor),
                   field("reason", &P::reason).defaulted().omit_none(),
                   field("approval", &P::approval).defaulted().omit_none());
}
constexpr auto describe(Tag<TenderTipSetPayload>) {
  using P = TenderTipSetPayload;
  return record<P>("TenderTipSetPayload", skip_unknown, field("tenderId", &P::tender_id),
                   field("amountMinor", &P::amount_minor),
                   field("previousMinor", &P::previous_minor),
                   field("reason", &P::reason).defaulted().omit_none(),
                   field("setByStaffId", &P::set_by_staff_id),
                   field("approvedByStaffId", &P::approved_by_staff_id).defaulted().omit_none());
}
constexpr auto describe(Tag<TenderFiscalizePayload>) {
  using P = TenderFiscalizePayload;
  return record<P>("TenderFiscalizePayload", refuse_unknown, field("tenderId", &P::tender_id),
                   field("fiscalReceiptRef", &P::fiscal_receipt_ref));
}
constexpr auto describe(Tag<TenderFiscalizedPayload>) {
  using P = TenderFiscalizedPayload;
  return record<P>("TenderFiscalizedPayload", skip_unknown, field("tenderId", &P::tender_id),
                   field("fiscalReceiptRef", &P::fiscal_receipt_ref),
                   field("fiscalizedByStaffId", &P::fiscalized_by_staff_id));
}
constexpr auto describe(Tag<TenderRecordTerminalRefPayload>) {
  using P = TenderRecordTerminalRefPayload;
  return record<P>("TenderRecordTerminalRefPayload", refuse_unknown,
                   field("tenderId", &P::tender_id),
                   field("terminalReceiptRef", &P::terminal_receipt_ref));
}
constexpr auto describe(Tag<TenderTerminalRefRecordedPayload>) {
  using P = TenderTerminalRefRecordedPayload;
  return record<P>("TenderTerminalRefRecordedPayload", skip_unknown,
                   field("tenderId", &P::tender_id),
                   field("terminalReceiptRef", &P::terminal_receipt_ref),
                   field("recordedByStaffId", &P::recorded_by_staff_id));
}

// ---------------------------------------------------------------------------------------------
// Refunds: money back on one tender, without goods.

struct RefundApplyPayload {
  std::string original_tender_id;
  std::int64_t amount_minor = 0;  // asked for, before cash rounding
  std::string reason;             // passed on as sent, the empty text included
  std::optional<Approval> approval;
  std::optional<TenderMethod> method;    // only a deposit's refund names one
  std::optional<std::string> method_id;  // ignored without `method`
  bool operator==(const RefundApplyPayload&) const = default;
};

// What it takes off the order's paid total is amount − rounding, the amount asked for.
struct RefundAppliedPayload {
  std::string refund_id;
  std::string original_tender_id;
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;    // after cash rounding
  std::int64_t rounding_minor = 0;  // absent in older events: 0
  std::string reason;
  std::string refunded_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const RefundAppliedPayload&) const = default;
};

constexpr auto describe(Tag<RefundApplyPayload>) {
  using P = RefundApplyPayload;
  return record<P>("RefundApplyPayload", refuse_unknown,
                   field("originalTenderId", &P::original_tender_id),
                   field("amountMinor", &P::amount_minor), field("reason", &P::reason),
                   field("approval", &P::approval).defaulted().omit_none(),
                   field("method", &P::method).defaulted().omit_none(),
                   field("methodId", &P::method_id).defaulted().omit_none());
}
constexpr auto describe(Tag<RefundAppliedPayload>) {
  using P = RefundAppliedPayload;
  return record<P>("RefundAppliedPayload", skip_unknown, field("refundId", &P::refund_id),
                   field("originalTenderId", &P::original_tender_id),
                   field("method", &P::method),
                   field("methodId", &P::method_id).defaulted().omit_none(),
                   field("amountMinor", &P::amount_minor),
                   field("roundingMinor", &P::rounding_minor).defaulted(),
                   field("reason", &P::reason),
                   field("refundedByStaffId", &P::refunded_by_staff_id),
                   field("approvedByStaffId", &P::approved_by_staff_id).defaulted().omit_none());
}

// ---------------------------------------------------------------------------------------------
// "return.apply": goods taken back from a closed order, with money back to its own tenders.

struct ReturnLineInput {
  std::string order_item_id;
  std::int64_t qty_milli = 0;
  bool restock = false;
  bool operator==(const ReturnLineInput&) const = default;
};

struct ReturnRefundInput {
  std::string original_tender_id;
  std::int64_t amount_minor = 0;  // asked for, before cash rounding
  std::optional<TenderMethod> method;    // only a deposit's refund names one
  std::optional<std::string> method_id;  // ignored without `method`
  bool operator==(const ReturnRefundInput&) const = default;
};

struct ReturnApplyPayload {
  std::string order_id;
  std::vector<ReturnLineInput> lines;
  std::vector<ReturnRefundInput> refunds;  // may be empty: goods back without money
  std::string reason;
  std::optional<Approval> approval;
  bool operator==(const ReturnApplyPayload&) const = default;
};

constexpr auto describe(Tag<ReturnLineInput>) {
  using P = ReturnLineInput;
  return record<P>("ReturnLineInput", refuse_unknown, field("orderItemId", &P::order_item_id),
                   field("qtyMilli", &P::qty_milli), field("restock", &P::restock));
}
constexpr auto describe(Tag<ReturnRefundInput>) {
  using P = ReturnRefundInput;
  return record<P>("ReturnRefundInput", refuse_unknown,
                   field("originalTenderId", &P::original_tender_id),
                   field("amountMinor", &P::amount_minor),
                   field("method", &P::method).defaulted().omit_none(),
                   field("methodId", &P::method_id).defaulted().omit_none());
}
constexpr auto describe(Tag<ReturnApplyPayload>) {
  using P = ReturnApplyPayload;
  return record<P>("ReturnApplyPayload", refuse_unknown, field("orderId", &P::order_id),
                   field("lines", &P::lines), field("refunds", &P::refunds),
                   field("reason", &P::reason),
                   field("approval", &P::approval).defaulted().omit_none());
}

// ---------------------------------------------------------------------------------------------
// The event of a return of goods: its lines, the stock they put back and the money going back.

// One stock unit's quantity in thousandths, under the id of the stock movement that books it.
struct InventoryMadeLine {
  std::string movement_id;
  std::string stock_unit_id;
  std::int64_t qty_milli = 0;
  bool operator==(const InventoryMadeLine&) const = default;
};

struct ReturnedLine {
  std::string order_item_id;
  std::int64_t qty_milli = 0;
  bool restock = false;                     // as asked, also when stock is not kept
  std::vector<InventoryMadeLine> restocked;  // one entry per stock unit put back on hand
  bool operator==(const ReturnedLine&) const = default;
};

struct ReturnRefund {
  std::string refund_id;
  std::string original_tender_id;
  TenderMethod method = TenderMethod::cash;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;    // after cash rounding
  std::int64_t rounding_minor = 0;  // absent: 0
  bool operator==(const ReturnRefund&) const = default;
};

struct ReturnAppliedPayload {
  std::string return_id;
  std::vector<ReturnedLine> lines;
  std::vector<ReturnRefund> refunds;
  std::string reason;  // trimmed
  std::string sale_business_date;
  std::int64_t window_days = 0;
  bool beyond_window = false;  // marked, never refused
  std::string returned_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const ReturnAppliedPayload&) const = default;
};

constexpr auto describe(Tag<InventoryMadeLine>) {
  using P = InventoryMadeLine;
  return record<P>("InventoryMadeLine", skip_unknown, field("movementId", &P::movement_id),
                   field("stockUnitId", &P::stock_unit_id), field("qtyMilli", &P::qty_milli));
}
constexpr auto describe(Tag<ReturnedLine>) {
  using P = ReturnedLine;
  return record<P>("ReturnedLine", skip_unknown, field("orderItemId", &P::order_item_id),
                   field("qtyMilli", &P::qty_milli), field("restock", &P::restock),
                   field("restocked", &P::restocked));
}
constexpr auto describe(Tag<ReturnRefund>) {
  using P = ReturnRefund;
  return record<P>("ReturnRefund", skip_unknown, field("refundId", &P::refund_id),
                   field("originalTenderId", &P::original_tender_id),
                   field("method", &P::method),
                   field("methodId", &P::method_id).defaulted().omit_none(),
                   field("amountMinor", &P::amount_minor),
                   field("roundingMinor", &P::rounding_minor).defaulted());
}
constexpr auto describe(Tag<ReturnAppliedPayload>) {
  using P = ReturnAppliedPayload;
  return record<P>("ReturnAppliedPayload", skip_unknown, field("returnId", &P::return_id),
                   field("lines", &P::lines), field("refunds", &P::refunds),
                   field("reason", &P::reason),
                   field("saleBusinessDate", &P::sale_business_date),
                   field("windowDays", &P::window_days),
                   field("beyondWindow", &P::beyond_window),
                   field("returnedByStaffId", &P::returned_by_staff_id),
                   field("approvedByStaffId", &P::approved_by_staff_id).defaulted().omit_none());
}

// ---------------------------------------------------------------------------------------------
// Receipt prints. The command ignores unknown keys (a printing service may send more) and is also
// read from [orderId, kind]; its kind is checked by the handler, not here, so "Original" decodes.
// The event carries only the kind; its order is the event's order id.

struct ReceiptRecordPrintPayload {
  std::string order_id;
  std::string kind;  // "original" or "copy"
  bool operator==(const ReceiptRecordPrintPayload&) const = default;
};

struct ReceiptPrintedPayload {
  std::string kind;
  bool operator==(const ReceiptPrintedPayload&) const = default;
};

constexpr auto describe(Tag<ReceiptRecordPrintPayload>) {
  using P = ReceiptRecordPrintPayload;
  return record<P>("ReceiptRecordPrintPayload", skip_unknown, field("orderId", &P::order_id),
                   field("kind", &P::kind));
}
constexpr auto describe(Tag<ReceiptPrintedPayload>) {
  return record<ReceiptPrintedPayload>("ReceiptPrintedPayload", skip_unknown,
                                       field("kind", &ReceiptPrintedPayload::kind));
}

}  // namespace corvanto::records
