#pragma once
// The list of event types, each with the record its payload is written from and the arm that
// projects it: the projection's dispatch is built from it, handlers take an event's type from it
// when they draft one, and the front end's event types are written from it. A handler and the
// projection therefore cannot name a payload differently.
#include <string_view>

#include "projection/arms.hpp"
#include "projection/arms_bookings.hpp"
#include "projection/arms_customers.hpp"
#include "projection/arms_platform.hpp"
#include "records/config.hpp"
#include "records/device.hpp"
#include "records/catalog.hpp"
#include "records/register.hpp"
#include "records/staff.hpp"

namespace corvanto::projection {

// The payload of an event type that has no record yet: no arm reads it.
struct Unrecorded {};

// One row of the list: the type, its payload record as a type, the arm (null: the event changes
// no read table) and whether the event must name an order.
template <class P>
struct EventType {
  using Payload = P;
  std::string_view type;
  Arm arm = nullptr;
  bool needs_order_id = false;
};

// Kinds whose arms belong to areas not built yet: the event stays in the log and a rebuild fills
// the rows in once the arm exists.
Applied not_yet_projected(Replay&, const records::Event& event, bool);

template <class P, Applied (*write)(Replay&, const records::Event&, const P&)>
constexpr EventType<P> projected(std::string_view type, bool needs_order_id = false) {
  return {type, decoded<P, write>, needs_order_id};
}

template <class P = Unrecorded>
constexpr EventType<P> quiet(std::string_view type) {
  return {type, nullptr, false};
}

// A kind whose older payloads the stock ledger (projection/stock_ledger.hpp) brings to the current
// form before reading.
template <class P, Applied (*write)(Replay&, const records::Event&, const P&)>
constexpr EventType<P> stock_upcast(std::string_view type) {
  return {type, upcast_decoded<P, stock::upcast_payload, write>, false};
}

// A purchasing kind, carrying its document P and handed whole to the purchasing projection.
template <class P>
constexpr EventType<P> purchasing_kind(std::string_view type) {
  return {type, arms::purchasing_event, false};
}

constexpr EventType<Unrecorded> pending(std::string_view type, bool needs_order_id = false) {
  return {type, not_yet_projected, needs_order_id};
}

inline constexpr std::size_t kEventTypeCount = 153;

// Hands `visit` every row.
template <class Visit>
constexpr void each_event_type(Visit&& visit) {
  using namespace arms;
  constexpr bool kOrder = true;
  // No effect on the read tables.
  visit(quiet("withheld"));
  visit(quiet<records::StaffUpdatedPayload>("staff.updated"));
  visit(quiet<records::ConfigUpdatedPayload>("config.updated"));
  visit(quiet<records::CatalogUpdatedPayload>("catalog.updated"));
  visit(quiet<records::DevicePayload>("device.paired"));
  visit(quiet<records::DeviceStartedPayload>("device.started"));
  visit(quiet<records::DeviceRenamedPayload>("device.renamed"));
  visit(quiet<records::DevicePayload>("device.revoked"));
  visit(quiet<records::DevicePayload>("device.forgotten"));
  visit(quiet<records::DevicePolicySetPayload>("device.policy_set"));
  visit(quiet<records::DevicePaymentsSetPayload>("device.payments_set"));
  visit(quiet<records::TrainingStartedPayload>("training.started"));
  visit(quiet<records::TrainingEndedPayload>("training.ended"));
  visit(quiet<records::ReceiptPrintedPayload>("receipt.printed"));
  visit(quiet<records::DrawerOpenedPayload>("drawer.opened"));
  visit(quiet<records::OrderBillRequestedPayload>("order.bill_requested"));
  // Orders.
  visit(projected<records::OrderOpenedPayload, order_opened>("order.opened", kOrder));
  visit(projected<records::OrderUpdatedPayload, order_updated>("order.updated", kOrder));
  visit(projected<records::OrderClosedPayload, order_closed>("order.closed", kOrder));
  visit(projected<records::OrderVoidedPayload, order_voided>("order.voided", kOrder));
  visit(projected<records::OrderReopenedPayload, order_reopened>("order.reopened", kOrder));
  visit(projected<records::OrderWrittenOffPayload, order_written_off>("order.written_off", kOrder));
  visit(projected<records::OrderTransferredPayload, order_transferred>("order.transferred", kOrder));
  visit(projected<records::OrderAgeVerifiedPayload, order_age_verified>("order.age_verified", kOrder));
  visit(projected<records::OrderRushSetPayload, order_rush_set>("order.rush_set", kOrder));
  visit(projected<records::OrderChargeRemovedPayload, order_charge_removed>("order.charge_removed", kOrder));
  visit(projected<records::OrderTierDiscountSetPayload, order_tier_discount_set>("order.tier_discount_set", kOrder));
  // Bill split, order type, customer on the order, VAT exemption.
  visit(projected<records::OrderSplitEventPayload, order_split>("order.split", kOrder));
  visit(projected<records::OrderUnsplitEventPayload, order_unsplit>("order.unsplit", kOrder));
  visit(projected<records::OrderSplitUndonePayload, order_split_undone>("order.split_undone", kOrder));
  visit(projected<records::OrderSplitIntoOrdersPayload, order_split_into_orders>("order.split_into_orders", kOrder));
  visit(projected<records::OrderTypeChangedPayload, order_type_changed>("order.type_changed", kOrder));
  visit(projected<records::OrderCustomerAssignedPayload, order_customer_assigned>("order.customer_assigned", kOrder));
  visit(projected<records::OrderCustomerClearedPayload, order_customer_cleared>("order.customer_cleared", kOrder));
  visit(projected<records::OrderVatExemptionAppliedPayload, order_vat_exemption_applied>("order.vat_exemption_applied", kOrder));
  visit(projected<records::OrderVatExemptionRemovedPayload, order_vat_exemption_removed>("order.vat_exemption_removed", kOrder));
  // Order lines and discounts.
  visit(projected<records::ItemAddedPayload, item_added>("item.added", kOrder));
  visit(projected<records::ItemVoidedPayload, item_voided>("item.voided"));
  visit(projected<records::ItemCompedPayload, item_comped>("item.comped"));
  visit(projected<records::ItemRemovedPayload, item_removed>("item.removed", kOrder));
  visit(projected<records::ItemCourseSetPayload, item_course_set>("item.course_set"));
  visit(projected<records::ItemQtyChangedPayload, item_qty_changed>("item.qty_changed"));
  visit(projected<records::ItemTransferredPayload, item_transferred>("item.transferred"));
  visit(projected<records::ItemShareAddedPayload, item_share_added>("item.share_added", kOrder));
  visit(projected<records::ItemNoteChangedPayload, item_note_changed>("item.note_changed"));
  visit(projected<records::ItemModifiersChangedPayload, item_modifiers_changed>("item.modifiers_changed"));
  visit(projected<records::DiscountAppliedPayload, discount_applied>("discount.applied", kOrder));
  visit(projected<records::DiscountRemovedPayload, discount_removed>("discount.removed"));
  // Payments and the register.
  visit(projected<records::TenderAppliedPayload, tender_applied>("tender.applied", kOrder));
  visit(projected<records::TenderTipSetPayload, tender_tip_set>("tender.tip_set"));
  visit(projected<records::TenderTipAddedPayload, tender_tip_added>("tender.tip_added"));
  visit(projected<records::TenderFiscalizedPayload, tender_fiscalized>("tender.fiscalized"));
  visit(projected<records::TenderTerminalRefRecordedPayload, tender_terminal_ref_recorded>("tender.terminal_ref_recorded"));
  visit(projected<records::RefundAppliedPayload, refund_applied>("refund.applied"));
  visit(projected<records::ReturnAppliedPayload, return_applied>("return.applied", kOrder));
  visit(projected<records::RegisterOpenedPayload, register_opened>("register.opened"));
  visit(projected<records::RegisterClosedPayload, register_closed>("register.closed"));
  visit(projected<records::CashMovedPayload, cash_moved>("cash.moved"));
  // Kitchen tickets.
  visit(projected<records::TicketFiredPayload, ticket_fired>("ticket.fired", kOrder));
  visit(projected<records::TicketBumpedPayload, ticket_bumped>("ticket.bumped"));
  visit(projected<records::TicketItemBumpedPayload, ticket_item_bumped>("ticket.item_bumped"));
  visit(projected<records::TicketRecalledPayload, ticket_recalled>("ticket.recalled"));
  visit(projected<records::TicketRevertedPayload, ticket_reverted>("ticket.reverted"));
  visit(projected<records::TicketFlaggedPayload, ticket_flagged>("ticket.flagged"));
  visit(projected<records::TicketFlagClearedPayload, ticket_flag_cleared>("ticket.flag_cleared"));
  visit(projected<records::TicketPrintFailedPayload, ticket_print_failed>("ticket.print_failed"));
  visit(projected<records::TicketPrintRecoveredPayload, ticket_print_recovered>("ticket.print_recovered"));
  // Customers and loyalty.
  visit(projected<records::CustomerCreatedPayload, customer_created>("customer.created"));
  visit(projected<records::CustomerUpdatedPayload, customer_updated>("customer.updated"));
  visit(projected<records::CustomerSyncedPayload, customer_synced>("customer.synced"));
  visit(projected<records::CustomerMergedPayload, customer_merged>("customer.merged"));
  visit(projected<records::CustomerArchivedPayload, customer_archived>("customer.archived"));
  visit(projected<records::CustomerErasedPayload, customer_erased>("customer.erased"));
  visit(projected<records::LoyaltyMemberEnrolledPayload, loyalty_member_enrolled>("loyalty.member_enrolled"));
  visit(projected<records::LoyaltyMemberSyncedPayload, loyalty_member_synced>("loyalty.member_synced"));
  visit(projected<records::LoyaltyMemberCodeSetPayload, loyalty_member_code_set>("loyalty.member_code_set"));
  visit(projected<records::LoyaltyMemberLeftPayload, loyalty_member_left>("loyalty.member_left"));
  visit(projected<records::LoyaltyEarnedPayload, loyalty_earned>("loyalty.earned", kOrder));
  visit(projected<records::LoyaltyReservedPayload, loyalty_reserved>("loyalty.reserved", kOrder));
  visit(projected<records::LoyaltyReversedPayload, loyalty_reversed>("loyalty.reversed", kOrder));
  visit(projected<records::LoyaltyAdjustedPayload, loyalty_adjusted>("loyalty.adjusted"));
  visit(projected<records::LoyaltyExpiredPayload, loyalty_expired>("loyalty.expired"));
  visit(projected<records::LoyaltyEntrySyncedPayload, loyalty_entry_synced>("loyalty.entry_synced"));
  visit(projected<records::LoyaltyTierChangedPayload, loyalty_tier_changed>("loyalty.tier_changed"));
  // Pre-orders, reservations, own delivery.
  visit(projected<records::PreOrderCreatedPayload, pre_order_created>("pre_order.created"));
  visit(projected<records::PreOrderUpdatedPayload, pre_order_updated>("pre_order.updated"));
  visit(projected<records::PreOrderKeptPayload, pre_order_kept>("pre_order.kept"));
  visit(projected<records::PreOrderCancelledPayload, pre_order_cancelled>("pre_order.cancelled"));
  visit(projected<records::PreOrderCollectedPayload, pre_order_collected>("pre_order.collected"));
  visit(projected<records::PreOrderDepositTakenPayload, pre_order_deposit_taken>("pre_order.deposit_taken"));
  visit(projected<records::PreOrderDepositReturnedPayload, pre_order_deposit_returned>("pre_order.deposit_returned"));
  visit(projected<records::ReservationCreatedPayload, reservation_created>("reservation.created"));
  visit(projected<records::ReservationUpdatedPayload, reservation_updated>("reservation.updated"));
  visit(projected<records::ReservationSeatedPayload, reservation_seated>("reservation.seated"));
  visit(projected<records::ReservationCancelledPayload, reservation_cancelled>("reservation.cancelled"));
  visit(projected<records::ReservationCompletedPayload, reservation_completed>("reservation.completed"));
  visit(projected<records::ReservationNoShowRecordedPayload, reservation_no_show_recorded>("reservation.no_show_recorded"));
  visit(projected<records::OrderDeliverySetPayload, order_delivery_set>("order.delivery_set", kOrder));
  visit(projected<records::OrderDispatchedPayload, order_dispatched>("order.dispatched", kOrder));
  visit(projected<records::OrderDeliveredPayload, order_delivered>("order.delivered", kOrder));
  visit(projected<records::OrderTrackingSetPayload, order_tracking_set>("order.tracking_set", kOrder));
  visit(projected<records::OrderCourierRequestedPayload, order_courier_requested>("order.courier_requested", kOrder));
  visit(projected<records::OrderCourierUpdatedPayload, order_courier_updated>("order.courier_updated", kOrder));
  // Delivery-platform orders.
  visit(projected<records::ExternalOrderReceivePayload, external_received>("external_order.received"));
  visit(projected<records::ExternalOrderAcceptedPayload, external_accepted>("external_order.accepted"));
  visit(projected<records::ExternalOrderRejectedPayload, external_rejected>("external_order.rejected"));
  visit(projected<records::ExternalOrderCancelledPayload, external_cancelled>("external_order.cancelled"));
  visit(projected<records::ExternalOrderRedactedPayload, external_redacted>("external_order.redacted"));
  visit(projected<records::ExternalDecisionRequestedPayload, external_decision_requested>("external_order.decision_requested"));
  visit(projected<records::ExternalDecisionFailedPayload, external_decision_failed>("external_order.decision_failed"));
  visit(projected<records::ExternalCancelRequestedPayload, external_cancel_requested>("external_order.cancel_requested"));
  visit(projected<records::ExternalCancelFailedPayload, external_cancel_failed>("external_order.cancel_failed"));
  visit(projected<records::ExternalOrderNotCollectedPayload, external_not_collected>("external_order.not_collected"));
  visit(projected<records::ExternalOrderStatusSyncedPayload, external_status_synced>("external_order.status_synced"));
  visit(projected<records::ExternalOrderPrepLeadSetPayload, external_prep_lead_set>("external_order.prep_lead_set"));
  visit(projected<records::ExternalOrderBasketAdjustedPayload, external_basket_adjusted>("external_order.basket_adjusted"));
  visit(projected<records::ExternalOrderCourierAssignedPayload, external_courier_assigned>("external_order.courier_assigned"));
  visit(projected<records::ExternalOrderPickClaimedPayload, external_pick_claimed>("external_order.pick_claimed"));
  visit(projected<records::ExternalOrderPickUpdatedPayload, external_pick_updated>("external_order.pick_updated"));
  visit(projected<records::ExternalOrderPickReleasedPayload, external_pick_released>("external_order.pick_released"));
  visit(projected<records::ExternalReadySoonRequestedPayload, external_ready_soon_requested>("external_order.ready_soon_requested"));
  visit(projected<records::ExternalReadySoonSentPayload, external_ready_soon_sent>("external_order.ready_soon_sent"));
  visit(projected<records::ExternalReadySoonFailedPayload, external_ready_soon_failed>("external_order.ready_soon_failed"));
  // Time clock.
  visit(projected<records::ShiftClockedInPayload, clocked_in>("timeclock.clocked_in"));
  visit(projected<records::ShiftClockedOutPayload, clocked_out>("timeclock.clocked_out"));
  visit(projected<records::ShiftCorrectedPayload, corrected>("timeclock.corrected"));
  visit(projected<records::ShiftAddedPayload, shift_added>("timeclock.shift_added"));
  visit(projected<records::ShiftVoidedPayload, shift_voided>("timeclock.shift_voided"));
  // Stock and costing (the stock ledger, projection/stock_ledger.cpp).
  visit(projected<records::InventoryTrackedPayload, stock::apply_tracked>("inventory.tracked"));
  visit(projected<records::InventoryUntrackedPayload, stock::apply_untracked>("inventory.untracked"));
  visit(projected<records::InventoryRetrackedPayload, stock::apply_retracked>("inventory.retracked"));
  visit(projected<records::InventoryUnitUpdatedPayload, stock::apply_unit_updated>("inventory.unit_updated"));
  visit(stock_upcast<records::InventoryCountedPayload, stock::apply_counted>("inventory.counted"));
  visit(stock_upcast<records::InventoryAdjustedPayload, stock::apply_adjusted>("inventory.adjusted"));
  visit(stock_upcast<records::InventoryReceivedPayload, stock::apply_received>("inventory.received"));
  visit(projected<records::InventoryReceiveReversedPayload, stock::apply_receive_reversed>("inventory.receive_reversed"));
  visit(projected<records::InventoryMadePayload, stock::apply_made>("inventory.made"));
  visit(projected<records::InventoryMakeReversedPayload, stock::apply_make_reversed>("inventory.make_reversed"));
  visit(projected<records::CostingUnitCostSetPayload, stock::apply_unit_cost_set>("costing.unit_cost_set"));
  // Purchasing (handed whole to the purchasing projection).
  visit(purchasing_kind<records::Supplier>("purchasing.supplier_saved"));
  visit(purchasing_kind<records::Supplier>("purchasing.supplier_synced"));
  visit(purchasing_kind<records::PurchaseOrder>("purchasing.order_saved"));
  visit(purchasing_kind<records::PurchaseOrder>("purchasing.order_synced"));
  visit(purchasing_kind<records::PurchaseOrder>("purchasing.order_transitioned"));
  visit(purchasing_kind<records::RequestSyncedPayload>("purchasing.request_synced"));
  visit(purchasing_kind<records::PurchaseReceipt>("purchasing.received"));
  visit(purchasing_kind<records::ReceiptSyncedPayload>("purchasing.receipt_synced"));
  // Labels, the kiosk pause and each kiosk's maintenance.
  visit(projected<records::ShelfLabelBoundPayload, shelf_label_bound>("shelf_label.bound"));
  visit(projected<records::ShelfLabelUnboundPayload, shelf_label_unbound>("shelf_label.unbound"));
  visit(projected<records::PriceLabelPrintedPayload, price_label_printed>("price_label.printed"));
  visit(projected<records::KioskPauseChangedPayload, kiosk_pause_changed>("kiosk.paused"));
  visit(projected<records::KioskPauseChangedPayload, kiosk_pause_changed>("kiosk.resumed"));
  visit(projected<records::KioskMaintenanceRecordedPayload, kiosk_maintenance_recorded>("kiosk.maintenance"));
}

// The type of the one event whose payload is P; a payload that two types share, or none, does
// not compile here and is drafted with its type named (see `draft`).
template <class P>
consteval std::string_view event_type_of() {
  std::string_view found;
  int rows = 0;
  each_event_type([&]<class Row>(const Row& row) {
    if constexpr (std::is_same_v<typename Row::Payload, P>) {
      found = row.type;
      ++rows;
    }
  });
  if (rows != 1) throw "the payload is not the record of exactly one event type";
  return found;
}

// An event type named in the program, checked when compiled to carry the payload record P.
template <class P>
struct TypeCarrying {
  std::string_view type;
  consteval TypeCarrying(const char* name) : type(name) {
    bool carries = false;
    each_event_type([&]<class Row>(const Row& row) {
      if (row.type == type) carries = std::is_same_v<typename Row::Payload, P>;
    });
    if (!carries) throw "this event type does not carry this payload record";
  }
};

}  // namespace corvanto::projection
