// The codecs of the records and enumerations that more than one unit reads or writes, compiled
// here once (their headers declare them after each description); in three units of their own,
// each about a third of the memory one would take.
#include "records/approval.hpp"
#include "records/bill_split.hpp"
#include "records/email.hpp"
#include "records/inventory.hpp"
#include "records/labels.hpp"
#include "records/order.hpp"
#include "records/order_kind.hpp"
#include "records/payments.hpp"
#include "records/purchasing.hpp"
#include "records/timeclock.hpp"

namespace corvanto::records {

CORVANTO_CODEC_MEMBERS(, IntegerCodec<std::int64_t>, std::int64_t);
CORVANTO_CODEC_MEMBERS(, IntegerCodec<std::int32_t>, std::int32_t);
CORVANTO_CODEC_MEMBERS(, IntegerCodec<std::uint32_t>, std::uint32_t);
CORVANTO_CODEC_MEMBERS(, IntegerCodec<std::uint16_t>, std::uint16_t);
template Status Codec<std::string>::from_value<Json>(Json&, std::string&);
template Status Codec<std::string>::from_value<const Json>(const Json&, std::string&);
template Status Codec<bool>::from_value<Json>(Json&, bool&);
template Status Codec<bool>::from_value<const Json>(const Json&, bool&);
template Status Codec<double>::from_value<Json>(Json&, double&);
template Status Codec<double>::from_value<const Json>(const Json&, double&);
CORVANTO_CODEC_MEMBERS(, Codec<std::vector<std::string>>, std::vector<std::string>);
CORVANTO_CODEC_MEMBERS(, Codec<std::optional<std::string>>, std::optional<std::string>);
CORVANTO_CODEC_MEMBERS(, Codec<std::optional<std::int64_t>>, std::optional<std::int64_t>);
CORVANTO_CODEC_MEMBERS(, Codec<std::optional<bool>>, std::optional<bool>);

// approval.hpp
CORVANTO_RECORD_CODEC(, Approval);

// bill_split.hpp
CORVANTO_RECORD_CODEC(, StampedCheckLine);
CORVANTO_RECORD_CODEC(, StampedCheck);
CORVANTO_RECORD_CODEC(, OrderSplitEventPayload);
CORVANTO_RECORD_CODEC(, OrderUnsplitEventPayload);
CORVANTO_RECORD_CODEC(, OrderSplitIntoOrdersPayload);
CORVANTO_RECORD_CODEC(, OrderSplitUndonePayload);

// email.hpp
CORVANTO_RECORD_CODEC(, EmailEnqueueRequest);
CORVANTO_RECORD_CODEC(, EmailOutboxFilter);
CORVANTO_RECORD_CODEC(, EmailOutboxRow);
CORVANTO_RECORD_CODEC(, EmailOutboxJob);

// inventory.hpp
CORVANTO_ENUM_CODEC(, AdjustReason);
CORVANTO_RECORD_CODEC(, InventoryTrackPayload);
CORVANTO_RECORD_CODEC(, InventoryTrackedPayload);
CORVANTO_RECORD_CODEC(, InventoryUntrackPayload);
CORVANTO_RECORD_CODEC(, InventoryUntrackedPayload);
CORVANTO_RECORD_CODEC(, InventoryRetrackedPayload);
CORVANTO_RECORD_CODEC(, InventoryUpdateUnitPayload);
CORVANTO_RECORD_CODEC(, InventoryUnitUpdatedPayload);
CORVANTO_RECORD_CODEC(, CostingSetUnitCostPayload);
CORVANTO_RECORD_CODEC(, CostingUnitCostSetPayload);
CORVANTO_RECORD_CODEC(, InventoryReceiveLine);
CORVANTO_RECORD_CODEC(, InventoryReceivedLine);
CORVANTO_RECORD_CODEC(, InventoryReceivedPayload);
CORVANTO_RECORD_CODEC(, InventoryUnreceivePayload);
CORVANTO_RECORD_CODEC(, InventoryReceiveReversedLine);
CORVANTO_RECORD_CODEC(, InventoryReceiveReversedPayload);
CORVANTO_RECORD_CODEC(, InventoryMakePayload);
CORVANTO_RECORD_CODEC(, InventoryMadePayload);
CORVANTO_RECORD_CODEC(, InventoryMakeReversedPayload);
CORVANTO_RECORD_CODEC(, InventoryCountLine);
CORVANTO_RECORD_CODEC(, InventoryCountedLine);
CORVANTO_RECORD_CODEC(, InventoryCountedPayload);
CORVANTO_RECORD_CODEC(, InventoryAdjustPayload);
CORVANTO_RECORD_CODEC(, InventoryAdjustedPayload);

// labels.hpp
CORVANTO_ENUM_CODEC(, ShelfLabelSplit);
CORVANTO_RECORD_CODEC(, ShelfLabelItemRef);
CORVANTO_RECORD_CODEC(, ShelfLabelBoundPayload);
CORVANTO_RECORD_CODEC(, ShelfLabelUnboundPayload);
CORVANTO_ENUM_CODEC(, PriceLabelHow);
CORVANTO_RECORD_CODEC(, PriceLabelPrint);
CORVANTO_RECORD_CODEC(, PriceLabelPrintedPayload);

// order.hpp
CORVANTO_RECORD_CODEC(, OrderOpenPayload);
CORVANTO_RECORD_CODEC(, OrderClosePayload);
CORVANTO_RECORD_CODEC(, OrderSendPayload);
CORVANTO_RECORD_CODEC(, OrderSetRushPayload);
CORVANTO_RECORD_CODEC(, OrderVoidPayload);
CORVANTO_RECORD_CODEC(, OrderOpenedPayload);
CORVANTO_RECORD_CODEC(, OrderUpdatedPayload);
CORVANTO_RECORD_CODEC(, OrderTransferredPayload);
CORVANTO_RECORD_CODEC(, OrderAgeVerifiedPayload);
CORVANTO_RECORD_CODEC(, OrderVoidedPayload);
CORVANTO_RECORD_CODEC(, OrderWrittenOffPayload);
CORVANTO_RECORD_CODEC(, OrderReopenedPayload);
CORVANTO_RECORD_CODEC(, OrderChargeRemovedPayload);
CORVANTO_RECORD_CODEC(, OrderTierDiscountSetPayload);
CORVANTO_RECORD_CODEC(, OrderClosedPayload);
CORVANTO_RECORD_CODEC(, OrderRushSetPayload);

// order_kind.hpp
CORVANTO_ENUM_CODEC(, OrderKind);
CORVANTO_ENUM_CODEC(, Channel);

// payments.hpp
CORVANTO_ENUM_CODEC(, TenderMethod);
CORVANTO_RECORD_CODEC(, TenderApplyPayload);
CORVANTO_RECORD_CODEC(, TenderAppliedPayload);
CORVANTO_RECORD_CODEC(, TenderAddTipPayload);
CORVANTO_RECORD_CODEC(, TenderTipAddedPayload);
CORVANTO_RECORD_CODEC(, TenderSetTipPayload);
CORVANTO_RECORD_CODEC(, TenderTipSetPayload);
CORVANTO_RECORD_CODEC(, TenderFiscalizedPayload);
CORVANTO_RECORD_CODEC(, TenderTerminalRefRecordedPayload);
CORVANTO_RECORD_CODEC(, RefundApplyPayload);
CORVANTO_RECORD_CODEC(, RefundAppliedPayload);
CORVANTO_RECORD_CODEC(, InventoryMadeLine);
CORVANTO_RECORD_CODEC(, ReturnedLine);
CORVANTO_RECORD_CODEC(, ReturnRefund);
CORVANTO_RECORD_CODEC(, ReturnAppliedPayload);
CORVANTO_RECORD_CODEC(, ReceiptRecordPrintPayload);
CORVANTO_RECORD_CODEC(, ReceiptPrintedPayload);

// purchasing.hpp
CORVANTO_RECORD_CODEC(, SupplierIdentifier);
CORVANTO_RECORD_CODEC(, Supplier);
CORVANTO_RECORD_CODEC(, PurchaseLine);
CORVANTO_ENUM_CODEC(, PurchaseStatus);
CORVANTO_RECORD_CODEC(, RequestOutcome);
CORVANTO_RECORD_CODEC(, PurchaseOrder);
CORVANTO_RECORD_CODEC(, PurchaseTransition);
CORVANTO_RECORD_CODEC(, PurchaseReceiveLine);
CORVANTO_RECORD_CODEC(, ReceiptAck);
CORVANTO_RECORD_CODEC(, PurchaseReceipt);
CORVANTO_RECORD_CODEC(, PurchaseReceiptView);
CORVANTO_RECORD_CODEC(, PurchasingView);
CORVANTO_RECORD_CODEC(, PurchasingSupplierChange);
CORVANTO_RECORD_CODEC(, PurchasingOrderChange);
CORVANTO_RECORD_CODEC(, PurchasingRequestChange);
CORVANTO_RECORD_CODEC(, PurchasingRequestAck);
CORVANTO_RECORD_CODEC(, PurchasingReceiptAck);
CORVANTO_RECORD_CODEC(, PurchasingOutboxItem);
CORVANTO_RECORD_CODEC(, RequestSyncedPayload);
CORVANTO_RECORD_CODEC(, ReceiptSyncedPayload);

// timeclock.hpp
CORVANTO_RECORD_CODEC(, ShiftClockedInPayload);
CORVANTO_RECORD_CODEC(, ShiftClockedOutPayload);
CORVANTO_RECORD_CODEC(, ShiftSpan);
CORVANTO_RECORD_CODEC(, ShiftCorrectedPayload);
CORVANTO_RECORD_CODEC(, ShiftAddedPayload);
CORVANTO_RECORD_CODEC(, ShiftVoidedPayload);

}  // namespace corvanto::records
