// The codecs of the records and enumerations that more than one unit reads or writes, compiled
// here once (their headers declare them after each description); in three units of their own,
// each about a third of the memory one would take.
#include "records/config.hpp"
#include "records/device.hpp"
#include "records/external.hpp"
#include "records/kitchen.hpp"
#include "records/order_change.hpp"
#include "records/platform.hpp"
#include "records/reference.hpp"
#include "records/reservations.hpp"
#include "records/stamped.hpp"

namespace corvanto::records {

// config.hpp
CORVANTO_RECORD_CODEC(, ConfigValueChange);
CORVANTO_RECORD_CODEC(, ConfigUpdatedPayload);

// device.hpp
CORVANTO_ENUM_CODEC(, DeviceLeave);
CORVANTO_RECORD_CODEC(, DevicePolicy);
CORVANTO_RECORD_CODEC(, DevicePayments);
CORVANTO_RECORD_CODEC(, DeviceRegistryRow);
CORVANTO_RECORD_CODEC(, DevicePayload);
CORVANTO_RECORD_CODEC(, DevicePolicySetPayload);
CORVANTO_RECORD_CODEC(, DevicePaymentsSetPayload);

// external.hpp
CORVANTO_RECORD_CODEC(, Coordinates);
CORVANTO_RECORD_CODEC(, ExternalDeliveryAddress);
CORVANTO_RECORD_CODEC(, ExternalReadySoon);

// kitchen.hpp
CORVANTO_ENUM_CODEC(, TicketState);
CORVANTO_RECORD_CODEC(, TicketFiredPayload);
CORVANTO_RECORD_CODEC(, TicketBumpedPayload);
CORVANTO_RECORD_CODEC(, TicketItemBumpedPayload);
CORVANTO_RECORD_CODEC(, TicketRecalledPayload);
CORVANTO_RECORD_CODEC(, TicketRevertedPayload);
CORVANTO_RECORD_CODEC(, TicketFlaggedPayload);
CORVANTO_RECORD_CODEC(, TicketFlagClearedPayload);
CORVANTO_RECORD_CODEC(, TicketPrintFailedPayload);
CORVANTO_RECORD_CODEC(, TicketPrintRecoveredPayload);
CORVANTO_RECORD_CODEC(, TicketBumpPayload);
CORVANTO_RECORD_CODEC(, TicketBumpItemPayload);
CORVANTO_RECORD_CODEC(, TicketRecallPayload);
CORVANTO_RECORD_CODEC(, TicketRevertPayload);
CORVANTO_RECORD_CODEC(, TicketReweighPayload);
CORVANTO_RECORD_CODEC(, TicketFlagPayload);
CORVANTO_RECORD_CODEC(, TicketFlagClearPayload);
CORVANTO_RECORD_CODEC(, TicketReportPrintPayload);

// order_change.hpp
CORVANTO_ENUM_CODEC(, MovePrices);
CORVANTO_RECORD_CODEC(, ModifierRestamp);
CORVANTO_RECORD_CODEC(, LineVatRestamp);
CORVANTO_RECORD_CODEC(, RestampedLine);
CORVANTO_RECORD_CODEC(, OrderChangeTypePayload);
CORVANTO_RECORD_CODEC(, OrderCorrectTypePayload);
CORVANTO_RECORD_CODEC(, OrderTypeChangedPayload);
CORVANTO_RECORD_CODEC(, OrderAssignCustomerPayload);
CORVANTO_RECORD_CODEC(, OrderClearCustomerPayload);
CORVANTO_RECORD_CODEC(, OrderCustomerAssignedPayload);
CORVANTO_RECORD_CODEC(, OrderCustomerClearedPayload);
CORVANTO_RECORD_CODEC(, VatExemptionVerification);
CORVANTO_RECORD_CODEC(, OrderApplyVatExemptionPayload);
CORVANTO_RECORD_CODEC(, OrderRemoveVatExemptionPayload);
CORVANTO_RECORD_CODEC(, OrderVatExemptionAppliedPayload);
CORVANTO_RECORD_CODEC(, OrderVatExemptionRemovedPayload);

// platform.hpp
CORVANTO_RECORD_CODEC(, ExternalItemModifier);
CORVANTO_RECORD_CODEC(, ExternalItemMeasure);
CORVANTO_RECORD_CODEC(, ExternalItem);
CORVANTO_RECORD_CODEC(, ExternalPlatformBrand);
CORVANTO_RECORD_CODEC(, ExternalRemake);
CORVANTO_RECORD_CODEC(, ExternalOrderPromotion);
CORVANTO_RECORD_CODEC(, ExternalOrderReceivePayload);
CORVANTO_RECORD_CODEC(, ExternalOrderPromotionState);
CORVANTO_RECORD_CODEC(, PlatformMarkdownLine);
CORVANTO_RECORD_CODEC(, PlatformVatBand);
CORVANTO_RECORD_CODEC(, ExternalDecisionRequest);
CORVANTO_RECORD_CODEC(, ExternalDecisionRequestedPayload);
CORVANTO_RECORD_CODEC(, ExternalDecisionFailedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderAcceptedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderRejectPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderRejectedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderCancelledPayload);
CORVANTO_RECORD_CODEC(, ExternalCancelRequestPayload);
CORVANTO_RECORD_CODEC(, ExternalCancelRequest);
CORVANTO_RECORD_CODEC(, ExternalCancelRequestedPayload);
CORVANTO_RECORD_CODEC(, ExternalCancelFailedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderNotCollectedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderStatusSyncedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderStateStamp);
CORVANTO_RECORD_CODEC(, ExternalOrderCourierAssignedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderPrepLeadSetPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderRedactPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderRedactedPayload);
CORVANTO_RECORD_CODEC(, ExternalReadySoonRequestedPayload);
CORVANTO_RECORD_CODEC(, ExternalReadySoonSentPayload);
CORVANTO_RECORD_CODEC(, ExternalReadySoonFailedPayload);
CORVANTO_RECORD_CODEC(, ExternalPickCount);
CORVANTO_RECORD_CODEC(, ExternalPickReplacement);
CORVANTO_RECORD_CODEC(, ExternalOrderPickClaimedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderPickReleasedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderPickUpdatePayload);
CORVANTO_RECORD_CODEC(, ExternalOrderPickUpdatedPayload);
CORVANTO_RECORD_CODEC(, ExternalOrderBasketAdjustedPayload);

// reference.hpp
CORVANTO_RECORD_CODEC(, Snapshot);
CORVANTO_RECORD_CODEC(, MenuCacheRow);
CORVANTO_RECORD_CODEC(, StaffRow);
CORVANTO_RECORD_CODEC(, ImageCacheRow);
CORVANTO_RECORD_CODEC(, ReferenceData);

// reservations.hpp
CORVANTO_RECORD_CODEC(, ReservationResource);
CORVANTO_RECORD_CODEC(, ReservationFields);
CORVANTO_RECORD_CODEC(, ReservationCreatedPayload);
CORVANTO_RECORD_CODEC(, ReservationUpdatedPayload);
CORVANTO_RECORD_CODEC(, ReservationCancelledPayload);
CORVANTO_RECORD_CODEC(, ReservationNoShowRecordedPayload);
CORVANTO_RECORD_CODEC(, ReservationSeatedPayload);
CORVANTO_RECORD_CODEC(, ReservationCompletedPayload);

// stamped.hpp
CORVANTO_RECORD_CODEC(, ItemModifier);
CORVANTO_RECORD_CODEC(, StampedStockComponentWire);
CORVANTO_RECORD_CODEC(, StampedModifier);
CORVANTO_RECORD_CODEC(, StampedCharge);
CORVANTO_RECORD_CODEC(, LineCost);
CORVANTO_RECORD_CODEC(, ItemHold);

}  // namespace corvanto::records
