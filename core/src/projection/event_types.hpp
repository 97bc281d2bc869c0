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

// What a walk of the list reads. The projection's dispatch needs each type's arm, and naming an
// arm that reads a payload compiles the payload's decoder; a walk that reads only the types, their
// facts and their payload records (an event's type by its record, the front end's types) takes
// those rows without an arm and compiles none.
enum class Walk { arms, names };

template <Walk walk, class P, Applied (*write)(Replay&, const records::Event&, const P&)>
constexpr EventType<P> projected(std::string_view type, bool needs_order_id = false) {
  if constexpr (walk == Walk::arms) return {type, decoded<P, write>, needs_order_id};
  else return {type, nullptr, needs_order_id};
}

template <class P = Unrecorded>
constexpr EventType<P> quiet(std::string_view type) {
  return {type, nullptr, false};
}

// A kind whose older payloads the stock ledger (projection/stock_ledger.hpp) brings to the current
// form before reading.
template <Walk walk, class P, Applied (*write)(Replay&, const records::Event&, const P&)>
constexpr EventType<P> stock_upcast(std::string_view type) {
  if constexpr (walk == Walk::arms) return {type, upcast_decoded<P, stock::upcast_payload, write>, false};
  else return {type, nullptr, false};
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

// Hands `visit` every row; with Walk::names, a row whose arm reads its payload has no arm.
template <Walk walk = Walk::arms, class Visit>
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
  visit(projected<walk, records::OrderOpenedPayload, order_opened>("order.opened", kOrder));
  visit(projected<walk, records::OrderUpdatedPayload, order_updated>("order.updated", kOrder));
  visit(projected<walk, records::OrderClosedPayload, order_closed>("order.closed", kOrder));
  visit(projected<walk, records::OrderVoidedPayload, order_voided>("order.voided", kOrder));
  visit(projected<walk, records::OrderReopenedPayload, order_reopened>("order.reopened", kOrder));
  visit(projected<walk, records::OrderWrittenOffPayload, order_written_off>("order.written_off", kOrder));
  visit(projected<walk, records::OrderTransferredPayload, order_transferred>("order.transferred", kOrder));
  visit(projected<walk, records::OrderAgeVerifiedPayload, order_age_verified>("order.age_verified", kOrder));
  visit(projected<walk, records::OrderRushSetPayload, order_rush_set>("order.rush_set", kOrder));
  visit(projected<walk, records::OrderChargeRemovedPayload, order_charge_removed>("order.charge_removed", kOrder));
  visit(projected<walk, records::OrderTierDiscountSetPayload, order_tier_discount_set>("order.tier_discount_set", kOrder));
  // Bill split, order type, customer on the order, VAT exemption.
  visit(projected<walk, records::OrderSplitEventPayload, order_split>("order.split", kOrder));
  visit(projected<walk, records::OrderUnsplitEventPayload, order_unsplit>("order.unsplit", kOrder));
  visit(projected<walk, records::OrderSplitUndonePayload, order_split_undone>("order.split_undone", kOrder));
  visit(projected<walk, records::OrderSplitIntoOrdersPayload, order_split_into_orders>("order.split_into_orders", kOrder));
  visit(projected<walk, records::OrderTypeChangedPayload, order_type_changed>("order.type_changed", kOrder));
  visit(projected<walk, records::OrderCustomerAssignedPayload, order_customer_assigned>("order.customer_assigned", kOrder));
  visit(projected<walk, records::OrderCustomerClearedPayload, order_customer_cleared>("order.customer_cleared", kOrder));
  visit(projected<walk, records::OrderVatExemptionAppliedPayload, order_vat_exemption_applied>("order.vat_exemption_applied", kOrder));
  visit(projected<walk, records::OrderVatExemptionRemovedPayload, order_vat_exemption_removed>("order.vat_exemption_removed", kOrder));
  // Order lines and discounts.
  visit(projected<walk, records::ItemAddedPayload, item_added>("item.added", kOrder));
  visit(projected<walk, records::ItemVoidedPayload, item_voided>("item.voided"));
  visit(projected<walk, records::ItemCompedPayload, item_comped>("item.comped"));
  visit(projected<walk, records::ItemRemovedPayload, item_removed>("item.removed", kOrder));
  visit(projected<walk, records::ItemCourseSetPayload, item_course_set>("item.course_set"));
  visit(projected<walk, records::ItemQtyChangedPayload, item_qty_changed>("item.qty_changed"));
  visit(projected<walk, records::ItemTransferredPayload, item_transferred>("item.transferred"));
  visit(projected<walk, records::ItemShareAddedPayload, item_share_added>("item.share_added", kOrder));
  visit(projected<walk, records::ItemNoteChangedPayload, item_note_changed>("item.note_changed"));
  visit(projected<walk, records::ItemModifiersChangedPayload, item_modifiers_changed>("item.modifiers_changed"));
  visit(projected<walk, records::DiscountAppliedPayload, discount_applied>("discount.applied", kOrder));
  visit(projected<walk, records::DiscountRemovedPayload, discount_removed>("discount.removed"));
  // Payments and the register.
  visit(projected<walk, records::TenderAppliedPayload, tender_applied>("tender.applied", kOrder));
  visit(projected<walk, records::TenderTipSetPayload, tender_tip_set>("tender.tip_set"));
  visit(projected<walk, records::TenderTipAddedPayload, tender_tip_added>("tender.tip_added"));
  visit(projected<walk, records::TenderFiscalizedPayload, tender_fiscalized>("tender.fiscalized"));
  visit(projected<walk, records::TenderTerminalRefRecordedPayload, tender_terminal_ref_recorded>("tender.terminal_ref_recorded"));
  visit(projected<walk, records::RefundAppliedPayload, refund_applied>("refund.applied"));
  visit(projected<walk, records::ReturnAppliedPayload, return_applied>("return.applied", kOrder));
  visit(projected<walk, records::RegisterOpenedPayload, register_opened>("register.opened"));
  visit(projected<walk, records::RegisterClosedPayload, register_closed>("register.closed"));
  visit(projected<walk, records::CashMovedPayload, cash_moved>("cash.moved"));
  // Kitchen tickets.
  visit(projected<walk, records::TicketFiredPayload, ticket_fired>("ticket.fired", kOrder));
  visit(projected<walk, records::TicketBumpedPayload, ticket_bumped>("ticket.bumped"));
  visit(projected<walk, records::TicketItemBumpedPayload, ticket_item_bumped>("ticket.item_bumped"));
  visit(projected<walk, records::TicketRecalledPayload, ticket_recalled>("ticket.recalled"));
  visit(projected<walk, records::TicketRevertedPayload, ticket_reverted>("ticket.reverted"));
  visit(projected<walk, records::TicketFlaggedPayload, ticket_flagged>("ticket.flagged"));
  visit(projected<walk, records::TicketFlagClearedPayload, ticket_flag_cleared>("ticket.flag_cleared"));
  visit(projected<walk, records::TicketPrintFailedPayload, ticket_print_failed>("ticket.print_failed"));
  visit(projected<walk, records::TicketPrintRecoveredPayload, ticket_print_recovered>("ticket.print_recovered"));
  // Customers and loyalty.
  visit(projected<walk, records::CustomerCreatedPayload, customer_created>("customer.created"));
  visit(projected<walk, records::CustomerUpdatedPayload, customer_updated>("customer.updated"));
  visit(projected<walk, records::CustomerSyncedPayload, customer_synced>("customer.synced"));
  visit(projected<walk, records::CustomerMergedPayload, customer_merged>("customer.merged"));
  visit(projected<walk, records::CustomerArchivedPayload, customer_archived>("customer.archived"));
  visit(projected<walk, records::CustomerErasedPayload, customer_erased>("customer.erased"));
  visit(projected<walk, records::LoyaltyMemberEnrolledPayload, loyalty_member_enrolled>("loyalty.member_enrolled"));
  visit(projected<walk, records::LoyaltyMemberSyncedPayload, loyalty_member_synced>("loyalty.member_synced"));
  visit(projected<walk, records::LoyaltyMemberCodeSetPayload, loyalty_member_code_set>("loyalty.member_code_set"));
  visit(projected<walk, records::LoyaltyMemberLeftPayload, loyalty_member_left>("loyalty.member_left"));
  visit(projected<walk, records::LoyaltyEarnedPayload, loyalty_earned>("loyalty.earned", kOrder));
  visit(projected<walk, records::LoyaltyReservedPayload, loyalty_reserved>("loyalty.reserved", kOrder));
  visit(projected<walk, records::LoyaltyReversedPayload, loyalty_reversed>("loyalty.reversed", kOrder));
  visit(projected<walk, records::LoyaltyAdjustedPayload, loyalty_adjusted>("loyalty.adjusted"));
  visit(projected<walk, records::LoyaltyExpiredPayload, loyalty_expired>("loyalty.expired"));
  visit(projected<walk, records::LoyaltyEntrySyncedPayload, loyalty_entry_synced>("loyalty.entry_synced"));
  visit(projected<walk, records::LoyaltyTierChangedPayload, loyalty_tier_changed>("loyalty.tier_changed"));
  // Pre-orders, reservations, own delivery.
  visit(projected<walk, records::PreOrderCreatedPayload, pre_order_created>("pre_order.created"));
  visit(projected<walk, records::PreOrderUpdatedPayload, pre_order_updated>("pre_order.updated"));
  visit(projected<walk, records::PreOrderKeptPayload, pre_order_kept>("pre_order.kept"));
  visit(projected<walk, records::PreOrderCancelledPayload, pre_order_cancelled>("pre_order.cancelled"));
  visit(projected<walk, records::PreOrderCollectedPayload, pre_order_collected>("pre_order.collected"));
  visit(projected<walk, records::PreOrderDepositTakenPayload, pre_order_deposit_taken>("pre_order.deposit_taken"));
  visit(projected<walk, records::PreOrderDepositReturnedPayload, pre_order_deposit_returned>("pre_order.deposit_returned"));
  visit(projected<walk, records::ReservationCreatedPayload, reservation_created>("reservation.created"));
  visit(projected<walk, records::ReservationUpdatedPayload, reservation_updated>("reservation.updated"));
  visit(projected<walk, records::ReservationSeatedPayload, reservation_seated>("reservation.seated"));
  visit(projected<walk, records::ReservationCancelledPayload, reservation_cancelled>("reservation.cancelled"));
  visit(projected<walk, records::ReservationCompletedPayload, reservation_completed>("reservation.completed"));
  visit(projected<walk, records::ReservationNoShowRecordedPayload, reservation_no_show_recorded>("reservation.no_show_recorded"));
  visit(projected<walk, records::OrderDeliverySetPayload, order_delivery_set>("order.delivery_set", kOrder));
  visit(projected<walk, records::OrderDispatchedPayload, order_dispatched>("order.dispatched", kOrder));
  visit(projected<walk, records::OrderDeliveredPayload, order_delivered>("order.delivered", kOrder));
  visit(projected<walk, records::OrderTrackingSetPayload, order_tracking_set>("order.tracking_set", kOrder));
  visit(projected<walk, records::OrderCourierRequestedPayload, order_courier_requested>("order.courier_requested", kOrder));
  visit(projected<walk, records::OrderCourierUpdatedPayload, order_courier_updated>("order.courier_updated", kOrder));
  // Delivery-platform orders.
  visit(projected<walk, records::ExternalOrderReceivePayload, external_received>("external_order.received"));
  visit(projected<walk, records::ExternalOrderAcceptedPayload, external_accepted>("external_order.accepted"));
  visit(projected<walk, records::ExternalOrderRejectedPayload, external_rejected>("external_order.rejected"));
  visit(projected<walk, records::ExternalOrderCancelledPayload, external_cancelled>("external_order.cancelled"));
  visit(projected<walk, records::ExternalOrderRedactedPayload, external_redacted>("external_order.redacted"));
  visit(projected<walk, records::ExternalDecisionRequestedPayload, external_decision_requested>("external_order.decision_requested"));
  visit(projected<walk, records::ExternalDecisionFailedPayload, external_decision_failed>("external_order.decision_failed"));
  visit(projected<walk, records::ExternalCancelRequestedPayload, external_cancel_requested>("external_order.cancel_requested"));
  visit(projected<walk, records::ExternalCancelFailedPayload, external_cancel_failed>("external_order.cancel_failed"));
  visit(projected<walk, records::ExternalOrderNotCollectedPayload, external_not_collected>("external_order.not_collected"));
  visit(projected<walk, records::ExternalOrderStatusSyncedPayload, external_status_synced>("external_order.status_synced"));
  visit(projected<walk, records::ExternalOrderPrepLeadSetPayload, external_prep_lead_set>("external_order.prep_lead_set"));
  visit(projected<walk, records::ExternalOrderBasketAdjustedPayload, external_basket_adjusted>("external_order.basket_adjusted"));
  visit(projected<walk, records::ExternalOrderCourierAssignedPayload, external_courier_assigned>("external_order.courier_assigned"));
  visit(projected<walk, records::ExternalOrderPickClaimedPayload, external_pick_claimed>("external_order.pick_claimed"));
  visit(projected<walk, records::ExternalOrderPickUpdatedPayload, external_pick_updated>("external_order.pick_updated"));
  visit(projected<walk, records::ExternalOrderPickReleasedPayload, external_pick_released>("external_order.pick_released"));
  visit(projected<walk, records::ExternalReadySoonRequestedPayload, external_ready_soon_requested>("external_order.ready_soon_requested"));
  visit(projected<walk, records::ExternalReadySoonSentPayload, external_ready_soon_sent>("external_order.ready_soon_sent"));
  visit(projected<walk, records::ExternalReadySoonFailedPayload, external_ready_soon_failed>("external_order.ready_soon_failed"));
  // Time clock.
  visit(projected<walk, records::ShiftClockedInPayload, clocked_in>("timeclock.clocked_in"));
  visit(projected<walk, records::ShiftClockedOutPayload, clocked_out>("timeclock.clocked_out"));
  visit(projected<walk, records::ShiftCorrectedPayload, corrected>("timeclock.corrected"));
  visit(projected<walk, records::ShiftAddedPayload, shift_added>("timeclock.shift_added"));
  visit(projected<walk, records::ShiftVoidedPayload, shift_voided>("timeclock.shift_voided"));
  // Stock and costing (the stock ledger, projection/stock_ledger.cpp).
  visit(projected<walk, records::InventoryTrackedPayload, stock::apply_tracked>("inventory.tracked"));
  visit(projected<walk, records::InventoryUntrackedPayload, stock::apply_untracked>("inventory.untracked"));
  visit(projected<walk, records::InventoryRetrackedPayload, stock::apply_retracked>("inventory.retracked"));
  visit(projected<walk, records::InventoryUnitUpdatedPayload, stock::apply_unit_updated>("inventory.unit_updated"));
  visit(stock_upcast<walk, records::InventoryCountedPayload, stock::apply_counted>("inventory.counted"));
  visit(stock_upcast<walk, records::InventoryAdjustedPayload, stock::apply_adjusted>("inventory.adjusted"));
  visit(stock_upcast<walk, records::InventoryReceivedPayload, stock::apply_received>("inventory.received"));
  visit(projected<walk, records::InventoryReceiveReversedPayload, stock::apply_receive_reversed>("inventory.receive_reversed"));
  visit(projected<walk, records::InventoryMadePayload, stock::apply_made>("inventory.made"));
  visit(projected<walk, records::InventoryMakeReversedPayload, stock::apply_make_reversed>("inventory.make_reversed"));
  visit(projected<walk, records::CostingUnitCostSetPayload, stock::apply_unit_cost_set>("costing.unit_cost_set"));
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
  visit(projected<walk, records::ShelfLabelBoundPayload, shelf_label_bound>("shelf_label.bound"));
  visit(projected<walk, records::ShelfLabelUnboundPayload, shelf_label_unbound>("shelf_label.unbound"));
  visit(projected<walk, records::PriceLabelPrintedPayload, price_label_printed>("price_label.printed"));
  visit(projected<walk, records::KioskPauseChangedPayload, kiosk_pause_changed>("kiosk.paused"));
  visit(projected<walk, records::KioskPauseChangedPayload, kiosk_pause_changed>("kiosk.resumed"));
  visit(projected<walk, records::KioskMaintenanceRecordedPayload, kiosk_maintenance_recorded>("kiosk.maintenance"));
}

// The type of the one event whose payload is P; a payload that two types share, or none, does
// not compile here and is drafted with its type named (see `draft`). Both checks walk by name:
// every unit that drafts an event asks them, and the arms would compile each payload's decoder.
template <class P>
consteval std::string_view event_type_of() {
  std::string_view found;
  int rows = 0;
  each_event_type<Walk::names>([&]<class Row>(const Row& row) {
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
    each_event_type<Walk::names>([&]<class Row>(const Row& row) {
      if (row.type == type) carries = std::is_same_v<typename Row::Payload, P>;
    });
    if (!carries) throw "this event type does not carry this payload record";
  }
};

}  // namespace corvanto::projection
