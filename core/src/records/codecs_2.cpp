// The codecs of the records and enumerations that more than one unit reads or writes, compiled
// here once (their headers declare them after each description); in three units of their own,
// each about a third of the memory one would take.
#include "records/b2b.hpp"
#include "records/command.hpp"
#include "records/customers.hpp"
#include "records/delivery.hpp"
#include "records/kiosk.hpp"
#include "records/lines.hpp"
#include "records/loyalty.hpp"
#include "records/preorders.hpp"
#include "records/register.hpp"
#include "records/rejection.hpp"

namespace corvanto::records {

// b2b.hpp
CORVANTO_RECORD_CODEC(, B2bEnqueueRequest);
CORVANTO_RECORD_CODEC(, B2bDocumentRow);
CORVANTO_RECORD_CODEC(, B2bHistoryEntry);
CORVANTO_RECORD_CODEC(, B2bDocumentFilter);
CORVANTO_RECORD_CODEC(, B2bSellerCount);
CORVANTO_RECORD_CODEC(, B2bAnswerRequest);
CORVANTO_RECORD_CODEC(, B2bAnswerRow);

// command.hpp
CORVANTO_RECORD_CODEC(, Command);
CORVANTO_RECORD_CODEC(, Event);

// customers.hpp
CORVANTO_RECORD_CODEC(, CustomerFields);
CORVANTO_RECORD_CODEC(, CustomerCreatedPayload);
CORVANTO_RECORD_CODEC(, CustomerUpdatedPayload);
CORVANTO_RECORD_CODEC(, CustomerArchivedPayload);
CORVANTO_RECORD_CODEC(, CustomerSyncedPayload);
CORVANTO_RECORD_CODEC(, CustomerMergedPayload);
CORVANTO_RECORD_CODEC(, CustomerSyncRecord);
CORVANTO_RECORD_CODEC(, CustomerSyncMerged);
CORVANTO_RECORD_CODEC(, CustomerSyncErased);
CORVANTO_RECORD_CODEC(, CustomerOrderDue);
CORVANTO_RECORD_CODEC(, CustomerOrderLine);
CORVANTO_RECORD_CODEC(, CustomerOrderSummary);
CORVANTO_RECORD_CODEC(, CustomerView);
CORVANTO_RECORD_CODEC(, CustomerListView);
CORVANTO_RECORD_CODEC(, CustomerActivityView);
CORVANTO_ENUM_CODEC(, ErasureOrigin);
CORVANTO_RECORD_CODEC(, CustomerErasedPayload);
CORVANTO_RECORD_CODEC(, KeptDocument);
CORVANTO_RECORD_CODEC(, ErasureLoyalty);
CORVANTO_RECORD_CODEC(, CustomerErasurePreview);

// delivery.hpp
CORVANTO_RECORD_CODEC(, OrderDeliverySetPayload);
CORVANTO_RECORD_CODEC(, OrderDispatchedPayload);
CORVANTO_RECORD_CODEC(, OrderDeliveredPayload);
CORVANTO_RECORD_CODEC(, OrderTrackingSetPayload);
CORVANTO_RECORD_CODEC(, OrderCourierRequestedPayload);
CORVANTO_RECORD_CODEC(, OrderCourierUpdatedPayload);

// kiosk.hpp
CORVANTO_RECORD_CODEC(, KioskPauseChangedPayload);
CORVANTO_RECORD_CODEC(, KioskMaintenanceRecordedPayload);
CORVANTO_RECORD_CODEC(, KioskPauseView);
CORVANTO_RECORD_CODEC(, KioskMaintenanceLatest);

// lines.hpp
CORVANTO_RECORD_CODEC(, ItemAddPayload);
CORVANTO_RECORD_CODEC(, ItemAddedPayload);
CORVANTO_RECORD_CODEC(, ItemVoidPayload);
CORVANTO_RECORD_CODEC(, ItemVoidedPayload);
CORVANTO_RECORD_CODEC(, ItemCompPayload);
CORVANTO_RECORD_CODEC(, ItemCompedPayload);
CORVANTO_RECORD_CODEC(, ItemSetQtyPayload);
CORVANTO_RECORD_CODEC(, ItemQtyChangedPayload);
CORVANTO_RECORD_CODEC(, ItemSetModifiersPayload);
CORVANTO_RECORD_CODEC(, ItemModifiersChangedPayload);
CORVANTO_RECORD_CODEC(, ItemSetCoursePayload);
CORVANTO_RECORD_CODEC(, ItemCourseSetPayload);
CORVANTO_RECORD_CODEC(, ItemNotePayload);
CORVANTO_RECORD_CODEC(, ItemNoteChangedPayload);
CORVANTO_RECORD_CODEC(, ItemRemovePayload);
CORVANTO_RECORD_CODEC(, ItemRemovedPayload);
CORVANTO_RECORD_CODEC(, ItemSplitPayload);
CORVANTO_ENUM_CODEC(, DiscountKind);
CORVANTO_RECORD_CODEC(, DiscountOrigin);
CORVANTO_RECORD_CODEC(, DiscountApplyPayload);
CORVANTO_RECORD_CODEC(, DiscountAppliedPayload);
CORVANTO_RECORD_CODEC(, DiscountRemovePayload);
CORVANTO_RECORD_CODEC(, DiscountRemovedPayload);
CORVANTO_RECORD_CODEC(, ItemTransferredPayload);
CORVANTO_RECORD_CODEC(, ItemShareAddedPayload);

// loyalty.hpp
CORVANTO_RECORD_CODEC(, LoyaltyMemberEnrolledPayload);
CORVANTO_RECORD_CODEC(, LoyaltyMemberLeftPayload);
CORVANTO_RECORD_CODEC(, LoyaltyMemberCodeSetPayload);
CORVANTO_RECORD_CODEC(, LoyaltyEarnStamp);
CORVANTO_RECORD_CODEC(, LoyaltyEarnedPayload);
CORVANTO_RECORD_CODEC(, LoyaltyReversedPayload);
CORVANTO_RECORD_CODEC(, LoyaltyReservedPayload);
CORVANTO_RECORD_CODEC(, LoyaltyTierChangedPayload);
CORVANTO_RECORD_CODEC(, LoyaltyAdjustedPayload);
CORVANTO_RECORD_CODEC(, LoyaltyExpiredPayload);
CORVANTO_RECORD_CODEC(, LoyaltyMemberView);
CORVANTO_RECORD_CODEC(, LoyaltyLedgerRow);
CORVANTO_RECORD_CODEC(, LoyaltyExpiryNotice);
CORVANTO_RECORD_CODEC(, LoyaltyMemberChange);
CORVANTO_RECORD_CODEC(, LoyaltyEntryChange);
CORVANTO_RECORD_CODEC(, LoyaltyEntrySyncedPayload);
CORVANTO_RECORD_CODEC(, LoyaltySettledHold);

// preorders.hpp
CORVANTO_RECORD_CODEC(, PreOrderFields);
CORVANTO_RECORD_CODEC(, PreOrderLine);
CORVANTO_RECORD_CODEC(, PreOrderCreatedPayload);
CORVANTO_RECORD_CODEC(, PreOrderUpdatedPayload);
CORVANTO_RECORD_CODEC(, PreOrderCancelledPayload);
CORVANTO_RECORD_CODEC(, PreOrderDepositTakenPayload);
CORVANTO_RECORD_CODEC(, PreOrderDepositReturnedPayload);
CORVANTO_RECORD_CODEC(, PreOrderKeptPayload);
CORVANTO_RECORD_CODEC(, PreOrderCollectedPayload);

// register.hpp
CORVANTO_ENUM_CODEC(, CashMoveKind);
CORVANTO_RECORD_CODEC(, RegisterOpenPayload);
CORVANTO_RECORD_CODEC(, RegisterOpenedPayload);
CORVANTO_RECORD_CODEC(, RegisterClosePayload);
CORVANTO_RECORD_CODEC(, RegisterClosedPayload);
CORVANTO_RECORD_CODEC(, CashMovePayload);
CORVANTO_RECORD_CODEC(, CashMovedPayload);
CORVANTO_RECORD_CODEC(, DrawerRecordOpenPayload);
CORVANTO_RECORD_CODEC(, DrawerOpenedPayload);
CORVANTO_RECORD_CODEC(, TrainingEndPayload);

// rejection.hpp
CORVANTO_ENUM_CODEC(, RejectionCode);
CORVANTO_ENUM_CODEC(, RefusalReason);
CORVANTO_RECORD_CODEC(, Rejection);

}  // namespace corvanto::records
