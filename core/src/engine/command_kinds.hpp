/*
 * Turns each command kind into a compile-time row: a DispatchEntry of plain facts inside a type
 * that carries the payload record. The maker functions build the rows, and each_command_kind hands
 * them one by one to a visitor, which must be generic because rows with different payloads have
 * different types. The handler and an optional first check are template arguments that are joined
 * into one handler, while job, basket guard, senders and the other facts are set by designated
 * initializers. A fact that a row leaves out keeps the default of DispatchEntry.
 */
#pragma once
// The list of command kinds, each with the record its payload is read into: the dispatch table is
// built from it, and the front end's payload types are written from it, so a kind cannot be
// dispatched under one record and described under another.
#include <string_view>

#include "engine/customers/customers.hpp"
#include "engine/delivery/delivery.hpp"
#include "engine/dispatch.hpp"
#include "engine/external/external.hpp"
#include "engine/inventory/inventory.hpp"
#include "engine/kiosk/kiosk.hpp"
#include "engine/kitchen/kitchen.hpp"
#include "engine/labels/labels.hpp"
#include "engine/lines/lines.hpp"
#include "engine/loyalty/loyalty.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payments.hpp"
#include "engine/preorders/preorders.hpp"
#include "engine/purchasing/purchasing.hpp"
#include "engine/reservations/reservations.hpp"
#include "engine/split/split.hpp"
#include "engine/timeclock/timeclock.hpp"

namespace corvanto::engine {

// The payload of a kind whose handler reads none.
struct NoPayload {};
// The payload of a kind this build has no handler for: every such command is refused.
struct NotBuilt {};

// One row of the list: the dispatch facts, and the payload record as a type.
template <class P>
struct CommandKind {
  using Payload = P;
  // This has the same type in every row, so a visitor can copy it into an ordinary table; the
  // payload record survives only in the row's type.
  DispatchEntry entry;
};

// What a walk of the list reads. The dispatch table needs each kind's handler, and naming it
// compiles the payload's decoder; a walk that reads only the kinds, their facts and their payload
// records (the front end's types, their test) takes the rows without handlers and compiles none.
enum class Walk { handlers, names };

// Pairs a payload record with a handler that accepts exactly that record; a handler written for
// another record does not compile. The first check sees only the context, not the payload, so a
// rule that depends on payload values belongs in the handler.
template <Walk walk, records::Codable P, Result<Drafts> (*handle)(Context&, const P&),
          Result<void> (*first)(Context&) = no_first_check>
constexpr CommandKind<P> takes(DispatchEntry entry) {
  // In a names walk this branch is discarded at compile time, so the decoder is never
  // instantiated. A plain if would still compile it. The entry is a by-value copy, so setting the
  // handler changes nothing outside the row being built.
  if constexpr (walk == Walk::handlers) entry.handler = decoded<P, handle, first>;
  return {entry};
}

// Takes a ready Handler, with no decoder to wrap around it. That is why the handler is set in both
// kinds of walk, and why there is no place here for a first check.
template <Handler handle>
constexpr CommandKind<NoPayload> takes_nothing(DispatchEntry entry) {
  entry.handler = handle;
  return {entry};
}

// Leaves the handler at its default. A names walk does the same for kinds that do have one, so the
// NotBuilt payload type, not the handler, is what marks such a row.
constexpr CommandKind<NotBuilt> not_built(DispatchEntry entry) { return {entry}; }

// The rows' short names live apart, beside the domains' namespaces of the same names (orders,
// kitchen, labels), which the rows still reach as orders::order_open: a name followed by :: is
// looked up as a namespace only.
namespace command_rows {

// These four strings are values for a row's job. Two kinds can share one: order.open and
// order.correct_type both carry orders, and purchasing.receive and inventory.receive both carry
// receive. Rows without a job keep the default.
constexpr std::string_view orders = "orders";
constexpr std::string_view receive = "receive";
constexpr std::string_view count = "count";
constexpr std::string_view labels = "labels";
// The usual guard for rows that change an order's contents, shortened to keep them readable.
// order.update needs the conditional guard instead and spells it out.
constexpr auto basket = BasketGuard::always;

// Each constant is a complete Senders value, not something to be combined with another. A kind
// that needs two senders therefore needs a constant with both flags set, as kitchen_platform has.
// A row without senders keeps the default value.
constexpr Senders kitchen{.kitchen = true};
constexpr Senders platform{.intake = true};
constexpr Senders kitchen_platform{.kitchen = true, .intake = true};
// Intake kinds come in three forms: plain platform, and two that also set intake_only, to decision
// or to record. Choosing the wrong one still compiles, so check the neighbouring rows when adding
// a kind.
constexpr Senders platform_decision{.intake = true, .intake_only = IntakeOnly::decision};
constexpr Senders platform_record{.intake = true, .intake_only = IntakeOnly::record};
// Combines intake with a kiosk use, because tender.apply accepts both; it is the only row that
// uses this value.
constexpr Senders platform_payment{.intake = true, .kiosk = KioskUse::pays};
// Each kiosk use belongs to the step it names: opens is for order.open, adds for item.add, sends
// for order.send. Only edits_line covers two kinds, item.remove and item.set_qty.
constexpr Senders kiosk_opens{.kiosk = KioskUse::opens};
constexpr Senders kiosk_adds{.kiosk = KioskUse::adds};
constexpr Senders kiosk_edits_line{.kiosk = KioskUse::edits_line};
constexpr Senders kiosk_sends{.kiosk = KioskUse::sends};
constexpr Senders kiosk_voids{.kiosk = KioskUse::voids};
constexpr Senders kiosk_maintenance{.kiosk = KioskUse::maintenance};

// A hold taken in the back office is redeemed at the main computer only.
Result<void> no_backoffice_hold(const records::Command& command);

// Must equal the number of visit calls below, one per kind. Adding or removing a row means
// changing this number in the same edit.
inline constexpr std::size_t kCommandKindCount = 131;

// Hands `visit` every row, in the order of the accepted kinds the main terminal announces; with
// Walk::names, a row of a kind that reads a payload has no handler.
template <Walk walk = Walk::handlers, class Visit>
constexpr void each_command_kind(Visit&& visit) {
  // The template arguments are the walk, the payload record, the handler and, where there is one,
  // the first check; with none given, no_first_check is used. The designated initializers must
  // follow the order in which DispatchEntry declares its fields, so job comes before basket, and
  // basket before senders.
  visit(takes<walk, records::OrderOpenPayload, orders::order_open>({.kind = "order.open", .job = orders, .senders = kiosk_opens}));
  // A kitchen sender is allowed here although the handler lives with the orders: senders follow
  // from who reports the print, not from the handler's namespace.
  visit(takes<walk, records::ReceiptRecordPrintPayload, orders::receipt_record_print>({.kind = "receipt.record_print", .senders = kitchen}));
  visit(takes<walk, records::OrderRequestBillPayload, orders::order_request_bill>({.kind = "order.request_bill"}));
  // Two separate conditions apply: the kiosk use in senders and the first check on the actor. The
  // pause row below has only a first check, and a different one.
  visit(takes<walk, records::KioskMaintenancePayload, kiosk::maintenance, kiosk::require_kiosk_actor>({.kind = "kiosk.maintenance", .senders = kiosk_maintenance}));
  visit(takes<walk, records::KioskPausePayload, kiosk::pause, kiosk::require_pauser>({.kind = "kiosk.pause"}));
  // With no payload and no first check in the row, control goes straight to kiosk::resume, so a
  // rule specific to resuming has to be kept inside that handler.
  visit(takes_nothing<kiosk::resume>({.kind = "kiosk.resume"}));
  // Of the item rows, only add, remove and set_qty carry a kiosk use. Void, split, set_modifiers,
  // note, set_course and comp leave senders at the default, so giving a kiosk one of them means
  // adding a senders value.
  visit(takes<walk, records::ItemAddPayload, lines::item_add>({.kind = "item.add", .basket = basket, .senders = kiosk_adds}));
  visit(takes<walk, records::ItemVoidPayload, lines::item_void>({.kind = "item.void", .basket = basket}));
  visit(takes<walk, records::ItemRemovePayload, lines::item_remove>({.kind = "item.remove", .basket = basket, .senders = kiosk_edits_line}));
  visit(takes<walk, records::ItemSetQtyPayload, lines::item_set_qty>({.kind = "item.set_qty", .basket = basket, .senders = kiosk_edits_line}));
  visit(takes<walk, records::ItemSplitPayload, lines::item_split>({.kind = "item.split", .basket = basket}));
  visit(takes<walk, records::ItemSetModifiersPayload, lines::item_set_modifiers>({.kind = "item.set_modifiers", .basket = basket}));
  visit(takes<walk, records::ItemNotePayload, lines::item_note>({.kind = "item.note", .basket = basket}));
  visit(takes<walk, records::ItemSetCoursePayload, lines::item_set_course>({.kind = "item.set_course", .basket = basket}));
  // The only row with a conditional basket guard. Using the shared basket constant here would
  // apply the guard to every update, not just the case this value names.
  visit(takes<walk, records::OrderUpdatePayload, orders::order_update>({.kind = "order.update", .basket = BasketGuard::when_seating}));
  visit(takes<walk, records::OrderTransferPayload, orders::order_transfer>({.kind = "order.transfer"}));
  visit(takes<walk, records::OrderVerifyAgePayload, orders::order_verify_age>({.kind = "order.verify_age"}));
  // Delivery writes made by staff share require_delivery_writer, order.courier_book further down
  // included. order.courier_update differs in both respects: it takes intake senders and checks
  // require_intake.
  visit(takes<walk, records::OrderSetDeliveryPayload, delivery::order_set_delivery, delivery::require_delivery_writer>({.kind = "order.set_delivery"}));
  visit(takes<walk, records::OrderDispatchPayload, delivery::order_dispatch, delivery::require_delivery_writer>({.kind = "order.dispatch"}));
  visit(takes<walk, records::OrderMarkDeliveredPayload, delivery::order_mark_delivered, delivery::require_delivery_writer>({.kind = "order.mark_delivered"}));
  visit(takes<walk, records::OrderSetTrackingPayload, delivery::order_set_tracking, delivery::require_delivery_writer>({.kind = "order.set_tracking"}));
  // Changing and correcting the type share one first check, but only order.correct_type also
  // carries the orders job.
  visit(takes<walk, records::OrderChangeTypePayload, split::order_change_type, split::require_type_changer>({.kind = "order.change_type"}));
  visit(takes<walk, records::OrderSetRushPayload, kitchen::order_set_rush, kitchen::require_order_write>({.kind = "order.set_rush", .senders = kitchen}));
  visit(takes<walk, records::OrderCorrectTypePayload, split::order_correct_type, split::require_type_changer>({.kind = "order.correct_type", .job = orders}));
  visit(takes<walk, records::OrderCourierBookPayload, delivery::order_courier_book, delivery::require_delivery_writer>({.kind = "order.courier_book"}));
  visit(takes<walk, records::OrderCourierUpdatePayload, delivery::order_courier_update, delivery::require_intake>({.kind = "order.courier_update", .senders = platform}));
  visit(takes<walk, records::OrderAddExternalItemsPayload, lines::order_add_external_items>({.kind = "order.add_external_items"}));
  // Voiding has a kiosk use while order.write_off just below has none, although both are guarded
  // by the basket.
  visit(takes<walk, records::OrderVoidPayload, orders::order_void>({.kind = "order.void", .basket = basket, .senders = kiosk_voids}));
  visit(takes<walk, records::OrderWriteOffPayload, orders::order_write_off>({.kind = "order.write_off", .basket = basket}));
  visit(takes<walk, records::OrderReopenPayload, orders::order_reopen>({.kind = "order.reopen"}));
  visit(takes<walk, records::DiscountApplyPayload, lines::discount_apply>({.kind = "discount.apply", .basket = basket}));
  visit(takes<walk, records::DiscountRemovePayload, lines::discount_remove>({.kind = "discount.remove", .basket = basket}));
  visit(takes<walk, records::ItemCompPayload, lines::item_comp>({.kind = "item.comp", .basket = basket}));
  visit(takes<walk, records::OrderSendPayload, kitchen::order_send>({.kind = "order.send", .basket = basket, .senders = kiosk_sends}));
  // The eight ticket rows all accept kitchen senders and none has a first check, so a decoded
  // payload goes directly to its handler. Any condition on a single ticket action has to be tested
  // there.
  visit(takes<walk, records::TicketBumpPayload, kitchen::ticket_bump>({.kind = "ticket.bump", .senders = kitchen}));
  visit(takes<walk, records::TicketBumpItemPayload, kitchen::ticket_bump_item>({.kind = "ticket.bump_item", .senders = kitchen}));
  visit(takes<walk, records::TicketReweighPayload, kitchen::ticket_reweigh>({.kind = "ticket.reweigh", .senders = kitchen}));
  visit(takes<walk, records::TicketFlagPayload, kitchen::ticket_flag>({.kind = "ticket.flag", .senders = kitchen}));
  visit(takes<walk, records::TicketFlagClearPayload, kitchen::ticket_flag_clear>({.kind = "ticket.flag_clear", .senders = kitchen}));
  visit(takes<walk, records::TicketRevertPayload, kitchen::ticket_revert>({.kind = "ticket.revert", .senders = kitchen}));
  visit(takes<walk, records::TicketRecallPayload, kitchen::ticket_recall>({.kind = "ticket.recall", .senders = kitchen}));
  visit(takes<walk, records::TicketReportPrintPayload, kitchen::ticket_report_print>({.kind = "ticket.report_print", .senders = kitchen}));
  // The external_order rows mix four senders values. Requests that the kitchen may also make, such
  // as request_decision and set_prep_lead, use kitchen_platform; the picking rows use plain
  // platform; the rest are split between the record and decision forms.
  visit(takes<walk, records::ExternalOrderReceivePayload, external::receive::external_order_receive>({.kind = "external_order.receive", .senders = platform_record}));
  visit(takes<walk, records::ExternalDecisionPayload, external::decision::external_order_request_decision>({.kind = "external_order.request_decision", .senders = kitchen_platform}));
  visit(takes<walk, records::ExternalReadySoonPayload, external::status::external_order_request_ready_soon>({.kind = "external_order.request_ready_soon", .senders = kitchen_platform}));
  // The four rows that report how a request went (ready_soon_sent, ready_soon_failed,
  // decision_failed and cancel_failed) also run require_intake_service first. Accept, reject and
  // cancel do not have that check in their rows.
  visit(takes<walk, records::ExternalReadySoonSentPayload, external::status::external_order_ready_soon_sent, external::decision::require_intake_service>({.kind = "external_order.ready_soon_sent", .senders = platform_record}));
  visit(takes<walk, records::ExternalReadySoonFailedPayload, external::status::external_order_ready_soon_failed, external::decision::require_intake_service>({.kind = "external_order.ready_soon_failed", .senders = platform_record}));
  visit(takes<walk, records::ExternalDecisionFailedPayload, external::decision::external_order_decision_failed, external::decision::require_intake_service>({.kind = "external_order.decision_failed", .senders = platform_decision}));
  visit(takes<walk, records::ExternalOrderAcceptPayload, external::accept::external_order_accept>({.kind = "external_order.accept", .senders = platform_decision}));
  visit(takes<walk, records::ExternalOrderRejectPayload, external::decision::external_order_reject>({.kind = "external_order.reject", .senders = platform_decision}));
  visit(takes<walk, records::ExternalOrderCancelPayload, external::cancel::external_order_cancel>({.kind = "external_order.cancel", .senders = platform_record}));
  visit(takes<walk, records::ExternalCancelRequestPayload, external::cancel::external_order_request_cancel>({.kind = "external_order.request_cancel", .senders = platform}));
  // A failed cancel is marked as a decision, whereas external_order.cancel itself is marked as a
  // record. The two values are not interchangeable, so do not align them for symmetry.
  visit(takes<walk, records::ExternalCancelFailedPayload, external::cancel::external_order_cancel_failed, external::decision::require_intake_service>({.kind = "external_order.cancel_failed", .senders = platform_decision}));
  visit(takes<walk, records::ExternalOrderNotCollectPayload, external::cancel::external_order_not_collect>({.kind = "external_order.not_collect", .senders = platform}));
  visit(takes<walk, records::ExternalOrderRedactPayload, external::status::external_order_redact>({.kind = "external_order.redact", .senders = platform_record}));
  visit(takes<walk, records::ExternalOrderCourierAssignPayload, external::status::external_order_courier_assign>({.kind = "external_order.courier_assign", .senders = platform_record}));
  visit(takes<walk, records::ExternalOrderSetPrepLeadPayload, external::status::external_order_set_prep_lead>({.kind = "external_order.set_prep_lead", .senders = kitchen_platform}));
  visit(takes<walk, records::ExternalOrderStatusSyncPayload, external::status::external_order_status_sync>({.kind = "external_order.status_sync", .senders = platform_record}));
  visit(takes<walk, records::ExternalOrderPickClaimPayload, external::picking::external_order_pick_claim>({.kind = "external_order.pick_claim", .senders = platform}));
  visit(takes<walk, records::ExternalOrderPickReleasePayload, external::picking::external_order_pick_release>({.kind = "external_order.pick_release", .senders = platform}));
  visit(takes<walk, records::ExternalOrderPickUpdatePayload, external::picking::external_order_pick_update>({.kind = "external_order.pick_update", .senders = platform}));
  visit(takes<walk, records::RegisterOpenPayload, payments::register_open>({.kind = "register.open"}));
  // Moving cash has its own first check, may_move_cash, while register.open has none.
  // register.close stands much further down with may_close_register, because the list keeps the
  // announced order and is not grouped by domain.
  visit(takes<walk, records::CashMovePayload, payments::cash_move, payments::may_move_cash>({.kind = "cash.move"}));
  visit(takes<walk, records::DrawerRecordOpenPayload, payments::drawer_record_open>({.kind = "drawer.record_open", .senders = kitchen}));
  visit(takes_nothing<payments::training_start>({.kind = "training.start"}));
  visit(takes<walk, records::TrainingEndPayload, payments::training_end>({.kind = "training.end"}));
  visit(takes<walk, records::SupplierSave, purchasing::supplier_save, purchasing::require_supplier_writer>({.kind = "purchasing.supplier_save"}));
  visit(takes<walk, records::PurchaseSave, purchasing::order_save, purchasing::require_writer>({.kind = "purchasing.order_save"}));
  visit(takes<walk, records::PurchaseTransition, purchasing::order_transition, purchasing::require_writer>({.kind = "purchasing.order_transition"}));
  // Receiving runs require_reader where saving and transitions run require_writer, so copying the
  // check from the rows above would change who can receive. The job is shared with
  // inventory.receive, which does require a writer.
  visit(takes<walk, records::PurchaseReceive, purchasing::receive, purchasing::require_reader>({.kind = "purchasing.receive", .job = receive}));
  visit(takes<walk, records::InventoryTrackPayload, inventory::inventory_track, inventory::require_writer>({.kind = "inventory.track"}));
  visit(takes<walk, records::InventoryUpdateUnitPayload, inventory::inventory_update_unit, inventory::require_writer>({.kind = "inventory.update_unit"}));
  visit(takes<walk, records::InventoryUntrackPayload, inventory::inventory_untrack, inventory::require_writer>({.kind = "inventory.untrack"}));
  visit(takes<walk, records::InventoryRetrackPayload, inventory::inventory_retrack, inventory::require_writer>({.kind = "inventory.retrack"}));
  visit(takes<walk, records::InventoryReceivePayload, inventory::inventory_receive, inventory::require_writer>({.kind = "inventory.receive", .job = receive}));
  visit(takes<walk, records::InventoryUnreceivePayload, inventory::inventory_unreceive, inventory::require_writer>({.kind = "inventory.unreceive"}));
  // Making stock checks require_maker, but undoing it with inventory.unmake checks require_writer,
  // so a change to one check does not carry over to the other.
  visit(takes<walk, records::InventoryMakePayload, inventory::inventory_make, inventory::require_maker>({.kind = "inventory.make"}));
  // A payments handler between inventory rows: its position is part of the announced order, so it
  // should not be moved next to the other payments.
  visit(takes<walk, records::ReturnApplyPayload, payments::return_apply>({.kind = "return.apply"}));
  visit(takes<walk, records::InventoryUnmakePayload, inventory::inventory_unmake, inventory::require_writer>({.kind = "inventory.unmake"}));
  visit(takes<walk, records::InventoryCountPayload, inventory::inventory_count, inventory::require_writer>({.kind = "inventory.count", .job = count}));
  visit(takes<walk, records::InventoryAdjustPayload, inventory::inventory_adjust, inventory::require_writer>({.kind = "inventory.adjust"}));
  // Unit costs have a check of their own, apart from the require_writer used by the stock rows.
  visit(takes<walk, records::CostingSetUnitCostPayload, inventory::costing_set_unit_cost, inventory::require_cost_writer>({.kind = "costing.set_unit_cost"}));
  visit(takes<walk, records::CustomerCreatePayload, customers::customer_create, customers::require_customer_writer>({.kind = "customer.create"}));
  visit(takes<walk, records::CustomerUpdatePayload, customers::customer_update, customers::require_customer_writer>({.kind = "customer.update"}));
  visit(takes<walk, records::CustomerArchivePayload, customers::customer_archive, customers::require_customer_writer>({.kind = "customer.archive"}));
  // Unlike create, update and archive, erasing has no first check in its row, so the handler
  // receives the payload without require_customer_writer having run.
  visit(takes<walk, records::CustomerErasePayload, customers::customer_erase>({.kind = "customer.erase"}));
  // Assigning and clearing a customer use different first checks, require_assigner and
  // require_order_writer, so the two rows are not mirror images.
  visit(takes<walk, records::OrderAssignCustomerPayload, customers::order_assign_customer, customers::require_assigner>({.kind = "order.assign_customer"}));
  visit(takes<walk, records::OrderClearCustomerPayload, customers::order_clear_customer, customers::require_order_writer>({.kind = "order.clear_customer"}));
  // The kind begins with order but the handler is in lines. The prefix of a kind does not tell
  // where its handler is, so follow the template argument.
  visit(takes<walk, records::OrderApplyVatExemptionPayload, lines::order_apply_vat_exemption>({.kind = "order.apply_vat_exemption"}));
  visit(takes<walk, records::OrderRemoveVatExemptionPayload, lines::order_remove_vat_exemption>({.kind = "order.remove_vat_exemption"}));
  visit(takes<walk, records::ReservationCreatePayload, reservations::reservation_create, reservations::require_writer>({.kind = "reservation.create"}));
  visit(takes<walk, records::ReservationUpdatePayload, reservations::reservation_update, reservations::require_writer>({.kind = "reservation.update"}));
  visit(takes<walk, records::ReservationCancelPayload, reservations::reservation_cancel, reservations::require_writer>({.kind = "reservation.cancel"}));
  visit(takes<walk, records::ReservationNoShowPayload, reservations::reservation_no_show, reservations::require_writer>({.kind = "reservation.no_show"}));
  visit(takes<walk, records::ReservationSeatPayload, reservations::reservation_seat, reservations::require_writer>({.kind = "reservation.seat"}));
  visit(takes<walk, records::ReservationCompletePayload, reservations::reservation_complete, reservations::require_writer>({.kind = "reservation.complete"}));
  visit(takes<walk, records::PreOrderCreatePayload, preorders::pre_order_create, preorders::require_writer>({.kind = "pre_order.create"}));
  visit(takes<walk, records::PreOrderUpdatePayload, preorders::pre_order_update, preorders::require_writer>({.kind = "pre_order.update"}));
  visit(takes<walk, records::PreOrderDepositTakePayload, preorders::pre_order_deposit_take, preorders::require_writer>({.kind = "pre_order.deposit_take"}));
  visit(takes<walk, records::PreOrderDepositReturnPayload, preorders::pre_order_deposit_return, preorders::require_writer>({.kind = "pre_order.deposit_return"}));
  visit(takes<walk, records::PreOrderCancelPayload, preorders::pre_order_cancel, preorders::require_writer>({.kind = "pre_order.cancel"}));
  // Keeping checks require_on, while the other pre-order rows check require_writer.
  visit(takes<walk, records::PreOrderKeepPayload, preorders::pre_order_keep, preorders::require_on>({.kind = "pre_order.keep"}));
  // The only row with a follow_up. Without it the kind would dispatch like any other pre-order
  // command, with the default in that field.
  visit(takes<walk, records::PreOrderCollectPayload, preorders::pre_order_collect, preorders::require_writer>({.kind = "pre_order.collect", .follow_up = FollowUp::pre_order_collect}));
  // Clocking in and out read the same payload record, so only the kind and the handler tell the
  // rows apart, and a walk that collects payload types meets this one twice. Both set
  // checks_own_pin, which no other row does; keep the pair in step.
  visit(takes<walk, records::TimeclockClockPayload, timeclock::clock_in, timeclock::require_on>({.kind = "timeclock.clock_in", .checks_own_pin = true}));
  visit(takes<walk, records::TimeclockClockPayload, timeclock::clock_out, timeclock::require_on>({.kind = "timeclock.clock_out", .checks_own_pin = true}));
  visit(takes<walk, records::TimeclockCorrectPayload, timeclock::correct, timeclock::require_writer>({.kind = "timeclock.correct"}));
  visit(takes<walk, records::TimeclockAddShiftPayload, timeclock::add_shift, timeclock::require_writer>({.kind = "timeclock.add_shift"}));
  visit(takes<walk, records::TimeclockVoidShiftPayload, timeclock::void_shift, timeclock::require_writer>({.kind = "timeclock.void_shift"}));
  // Binding carries the labels job and unbinding does not, although both run may_change first.
  visit(takes<walk, records::ShelfLabelBindPayload, labels::shelf_labels::bind, labels::shelf_labels::may_change>({.kind = "shelf_label.bind", .job = labels}));
  visit(takes<walk, records::ShelfLabelUnbindPayload, labels::shelf_labels::unbind, labels::shelf_labels::may_change>({.kind = "shelf_label.unbind"}));
  visit(takes<walk, records::PriceLabelRecordPayload, labels::price_labels::record, labels::price_labels::may_record>({.kind = "price_label.record"}));
  // Enrolling, leaving and setting a code share may_enrol, so a change to that check affects all
  // three. Redeeming, adjusting and claiming each have their own.
  visit(takes<walk, records::LoyaltyEnrolPayload, loyalty::enrol, loyalty::may_enrol>({.kind = "loyalty.enrol"}));
  visit(takes<walk, records::LoyaltyLeavePayload, loyalty::leave, loyalty::may_enrol>({.kind = "loyalty.leave"}));
  visit(takes<walk, records::LoyaltySetCodePayload, loyalty::set_code, loyalty::may_enrol>({.kind = "loyalty.set_code"}));
  // The only row with a from_device check. That function receives the whole command, where a first
  // check gets only the context, so it can judge facts about the command itself. The basket guard
  // applies as well.
  visit(takes<walk, records::LoyaltyApplyRewardPayload, loyalty::apply_reward, loyalty::may_redeem>({.kind = "loyalty.apply_reward", .basket = basket, .from_device = no_backoffice_hold}));
  visit(takes<walk, records::LoyaltyAdjustPayload, loyalty::adjust, loyalty::may_adjust>({.kind = "loyalty.adjust"}));
  visit(takes<walk, records::LoyaltyClaimPayload, loyalty::claim, loyalty::may_claim>({.kind = "loyalty.claim"}));
  visit(takes_nothing<loyalty::sweep>({.kind = "loyalty.sweep"}));
  visit(takes<walk, records::RegisterClosePayload, payments::register_close, payments::may_close_register>({.kind = "register.close"}));
  // Splits and their reversals all carry the basket guard; a new split kind should do the same,
  // since the guard is set per row and not by namespace.
  visit(takes<walk, records::OrderSplitPayload, split::order_split>({.kind = "order.split", .basket = basket}));
  visit(takes<walk, records::OrderSplitOrdersPayload, split::order_split_orders>({.kind = "order.split_orders", .basket = basket}));
  visit(takes<walk, records::OrderUnsplitOrdersPayload, split::order_unsplit_orders>({.kind = "order.unsplit_orders", .basket = basket}));
  visit(takes<walk, records::OrderUnsplitPayload, split::order_unsplit>({.kind = "order.unsplit", .basket = basket}));
  // Only this row and order.close set settles. The other tender rows add to or amend a payment and
  // leave it at the default.
  visit(takes<walk, records::TenderApplyPayload, payments::tender_apply>({.kind = "tender.apply", .senders = platform_payment, .settles = true}));
  visit(takes<walk, records::TenderFiscalizePayload, payments::tender_fiscalize>({.kind = "tender.fiscalize"}));
  visit(takes<walk, records::TenderRecordTerminalRefPayload, payments::tender_record_terminal_ref>({.kind = "tender.record_terminal_ref"}));
  visit(takes<walk, records::TenderAddTipPayload, payments::tender_add_tip>({.kind = "tender.add_tip"}));
  visit(takes<walk, records::TenderSetTipPayload, payments::tender_set_tip>({.kind = "tender.set_tip"}));
  visit(takes<walk, records::RefundApplyPayload, payments::refund_apply>({.kind = "refund.apply"}));
  visit(takes<walk, records::OrderRemoveChargePayload, orders::order_remove_charge>({.kind = "order.remove_charge", .basket = basket}));
  // Accepts intake senders but no kiosk use, unlike tender.apply: a kiosk may pay through that
  // row, and nothing in this one lets it close the order directly.
  visit(takes<walk, records::OrderClosePayload, payments::order_close>({.kind = "order.close", .senders = platform, .settles = true}));
}

}  // namespace command_rows

using command_rows::each_command_kind;
using command_rows::kCommandKindCount;

}  // namespace corvanto::engine
