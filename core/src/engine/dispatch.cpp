#include "engine/dispatch.hpp"

#include "engine/kitchen/kitchen.hpp"
#include "engine/labels/labels.hpp"
#include "engine/lines/lines.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payments.hpp"
#include "engine/split/split.hpp"
#include "engine/timeclock/timeclock.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/device_rights.hpp"
#include "util/try.hpp"
#include "db/statement_cache.hpp"

namespace corvanto::engine {

using records::Command;
using records::Json;
using records::RefusalReason;
using records::RejectionCode;

EngineError not_available(const Command& command) {
  return reject(RejectionCode::IllegalState,
                fmt::format("command type {} is not available in this build", command.type));
}

Result<Drafts> unavailable(Context& ctx) { return std::unexpected(not_available(ctx.command)); }

namespace {

constexpr std::string_view orders = "orders";
constexpr std::string_view receive = "receive";
constexpr std::string_view count = "count";
constexpr std::string_view labels = "labels";
constexpr auto basket = BasketGuard::always;

constexpr Senders kitchen{.kitchen = true};
constexpr Senders platform{.intake = true};
constexpr Senders kitchen_platform{.kitchen = true, .intake = true};
constexpr Senders platform_decision{.intake = true, .intake_only = IntakeOnly::decision};
constexpr Senders platform_record{.intake = true, .intake_only = IntakeOnly::record};
constexpr Senders platform_payment{.intake = true, .kiosk = KioskUse::pays};
constexpr Senders kiosk{.kiosk = KioskUse::yes};

// A hold taken in the back office is redeemed at the main computer only.
Result<void> no_backoffice_hold(const Command& command) {
  if (!command.payload.is_object()) return {};
  auto hold = command.payload.find("holdId");
  if (hold == command.payload.end() || hold->is_null()) return {};
  return std::unexpected(reject(
      RejectionCode::Forbidden,
      "a backoffice hold is taken at the main computer; this device redeems under the venue's "
      "own balance and cap"));
}

// The order of this table is the order of the accepted kinds the main terminal announces.
constexpr std::array<DispatchEntry, 131> kTable{{
    {.kind = "order.open", .handler = decoded<records::OrderOpenPayload, orders::order_open>, .job = orders, .senders = kiosk},
    {.kind = "receipt.record_print", .handler = decoded<records::ReceiptRecordPrintPayload, orders::receipt_record_print>, .senders = kitchen},
    {.kind = "order.request_bill", .handler = decoded<records::OrderRequestBillPayload, orders::order_request_bill>},
    {.kind = "kiosk.maintenance", .senders = kiosk},
    {.kind = "kiosk.pause"},
    {.kind = "kiosk.resume"},
    {.kind = "item.add", .handler = decoded<records::ItemAddPayload, lines::item_add>, .basket = basket, .senders = kiosk},
    {.kind = "item.void", .handler = decoded<records::ItemVoidPayload, lines::item_void>, .basket = basket},
    {.kind = "item.remove", .handler = decoded<records::ItemRemovePayload, lines::item_remove>, .basket = basket, .senders = kiosk},
    {.kind = "item.set_qty", .handler = decoded<records::ItemSetQtyPayload, lines::item_set_qty>, .basket = basket, .senders = kiosk},
    {.kind = "item.split", .handler = decoded<records::ItemSplitPayload, lines::item_split>, .basket = basket},
    {.kind = "item.set_modifiers", .handler = decoded<records::ItemSetModifiersPayload, lines::item_set_modifiers>, .basket = basket},
    {.kind = "item.note", .handler = decoded<records::ItemNotePayload, lines::item_note>, .basket = basket},
    {.kind = "item.set_course", .handler = decoded<records::ItemSetCoursePayload, lines::item_set_course>, .basket = basket},
    {.kind = "order.update", .handler = decoded<records::OrderUpdatePayload, orders::order_update>, .basket = BasketGuard::when_seating},
    {.kind = "order.transfer", .handler = decoded<records::OrderTransferPayload, orders::order_transfer>},
    {.kind = "order.verify_age", .handler = decoded<records::OrderVerifyAgePayload, orders::order_verify_age>},
    {.kind = "order.set_delivery"},
    {.kind = "order.dispatch"},
    {.kind = "order.mark_delivered"},
    {.kind = "order.set_tracking"},
    {.kind = "order.change_type", .handler = decoded<records::OrderChangeTypePayload, split::order_change_type, split::require_type_changer>},
    {.kind = "order.set_rush", .handler = decoded<records::OrderSetRushPayload, kitchen::order_set_rush, kitchen::require_order_write>, .senders = kitchen},
    {.kind = "order.correct_type", .handler = decoded<records::OrderCorrectTypePayload, split::order_correct_type, split::require_type_changer>, .job = orders},
    {.kind = "order.courier_book"},
    {.kind = "order.courier_update", .senders = platform},
    {.kind = "order.add_external_items", .handler = decoded<records::OrderAddExternalItemsPayload, lines::order_add_external_items>},
    {.kind = "order.void", .handler = decoded<records::OrderVoidPayload, orders::order_void>, .basket = basket, .senders = kiosk},
    {.kind = "order.write_off", .handler = decoded<records::OrderWriteOffPayload, orders::order_write_off>, .basket = basket},
    {.kind = "order.reopen", .handler = decoded<records::OrderReopenPayload, orders::order_reopen>},
    {.kind = "discount.apply", .handler = decoded<records::DiscountApplyPayload, lines::discount_apply>, .basket = basket},
    {.kind = "discount.remove", .handler = decoded<records::DiscountRemovePayload, lines::discount_remove>, .basket = basket},
    {.kind = "item.comp", .handler = decoded<records::ItemCompPayload, lines::item_comp>, .basket = basket},
    {.kind = "order.send", .handler = decoded<records::OrderSendPayload, kitchen::order_send>, .basket = basket, .senders = kiosk},
    {.kind = "ticket.bump", .handler = decoded<records::TicketBumpPayload, kitchen::ticket_bump>, .senders = kitchen},
    {.kind = "ticket.bump_item", .handler = decoded<records::TicketBumpItemPayload, kitchen::ticket_bump_item>, .senders = kitchen},
    {.kind = "ticket.reweigh", .handler = decoded<records::TicketReweighPayload, kitchen::ticket_reweigh>, .senders = kitchen},
    {.kind = "ticket.flag", .handler = decoded<records::TicketFlagPayload, kitchen::ticket_flag>, .senders = kitchen},
    {.kind = "ticket.flag_clear", .handler = decoded<records::TicketFlagClearPayload, kitchen::ticket_flag_clear>, .senders = kitchen},
    {.kind = "ticket.revert", .handler = decoded<records::TicketRevertPayload, kitchen::ticket_revert>, .senders = kitchen},
    {.kind = "ticket.recall", .handler = decoded<records::TicketRecallPayload, kitchen::ticket_recall>, .senders = kitchen},
    {.kind = "ticket.report_print", .handler = decoded<records::TicketReportPrintPayload, kitchen::ticket_report_print>, .senders = kitchen},
    {.kind = "external_order.receive", .senders = platform_record},
    {.kind = "external_order.request_decision", .senders = kitchen_platform},
    {.kind = "external_order.request_ready_soon", .senders = kitchen_platform},
    {.kind = "external_order.ready_soon_sent", .senders = platform_record},
    {.kind = "external_order.ready_soon_failed", .senders = platform_record},
    {.kind = "external_order.decision_failed", .senders = platform_decision},
    {.kind = "external_order.accept", .senders = platform_decision},
    {.kind = "external_order.reject", .senders = platform_decision},
    {.kind = "external_order.cancel", .senders = platform_record},
    {.kind = "external_order.request_cancel", .senders = platform},
    {.kind = "external_order.cancel_failed", .senders = platform_decision},
    {.kind = "external_order.not_collect", .senders = platform},
    {.kind = "external_order.redact", .senders = platform_record},
    {.kind = "external_order.courier_assign", .senders = platform_record},
    {.kind = "external_order.set_prep_lead", .senders = kitchen_platform},
    {.kind = "external_order.status_sync", .senders = platform_record},
    {.kind = "external_order.pick_claim", .senders = platform},
    {.kind = "external_order.pick_release", .senders = platform},
    {.kind = "external_order.pick_update", .senders = platform},
    {.kind = "register.open", .handler = decoded<records::RegisterOpenPayload, payments::register_open>},
    {.kind = "cash.move", .handler = decoded<records::CashMovePayload, payments::cash_move, payments::may_move_cash>},
    {.kind = "drawer.record_open", .handler = decoded<records::DrawerRecordOpenPayload, payments::drawer_record_open>, .senders = kitchen},
    {.kind = "training.start", .handler = payments::training_start},
    {.kind = "training.end", .handler = decoded<records::TrainingEndPayload, payments::training_end>},
    {.kind = "purchasing.supplier_save"},
    {.kind = "purchasing.order_save"},
    {.kind = "purchasing.order_transition"},
    {.kind = "purchasing.receive", .job = receive},
    {.kind = "inventory.track"},
    {.kind = "inventory.update_unit"},
    {.kind = "inventory.untrack"},
    {.kind = "inventory.retrack"},
    {.kind = "inventory.receive", .job = receive},
    {.kind = "inventory.unreceive"},
    {.kind = "inventory.make"},
    {.kind = "return.apply", .handler = decoded<records::ReturnApplyPayload, payments::return_apply>},
    {.kind = "inventory.unmake"},
    {.kind = "inventory.count", .job = count},
    {.kind = "inventory.adjust"},
    {.kind = "costing.set_unit_cost"},
    {.kind = "customer.create"},
    {.kind = "customer.update"},
    {.kind = "customer.archive"},
    {.kind = "customer.erase"},
    {.kind = "order.assign_customer"},
    {.kind = "order.clear_customer"},
    {.kind = "order.apply_vat_exemption", .handler = decoded<records::OrderApplyVatExemptionPayload, lines::order_apply_vat_exemption>},
    {.kind = "order.remove_vat_exemption", .handler = decoded<records::OrderRemoveVatExemptionPayload, lines::order_remove_vat_exemption>},
    {.kind = "reservation.create"},
    {.kind = "reservation.update"},
    {.kind = "reservation.cancel"},
    {.kind = "reservation.no_show"},
    {.kind = "reservation.seat"},
    {.kind = "reservation.complete"},
    {.kind = "pre_order.create"},
    {.kind = "pre_order.update"},
    {.kind = "pre_order.deposit_take"},
    {.kind = "pre_order.deposit_return"},
    {.kind = "pre_order.cancel"},
    {.kind = "pre_order.keep"},
    {.kind = "pre_order.collect", .follow_up = FollowUp::pre_order_collect},
    {.kind = "timeclock.clock_in", .handler = decoded<records::TimeclockClockPayload, timeclock::clock_in, timeclock::require_on>, .checks_own_pin = true},
    {.kind = "timeclock.clock_out", .handler = decoded<records::TimeclockClockPayload, timeclock::clock_out, timeclock::require_on>, .checks_own_pin = true},
    {.kind = "timeclock.correct", .handler = decoded<records::TimeclockCorrectPayload, timeclock::correct, timeclock::require_writer>},
    {.kind = "timeclock.add_shift", .handler = decoded<records::TimeclockAddShiftPayload, timeclock::add_shift, timeclock::require_writer>},
    {.kind = "timeclock.void_shift", .handler = decoded<records::TimeclockVoidShiftPayload, timeclock::void_shift, timeclock::require_writer>},
    {.kind = "shelf_label.bind", .handler = decoded<records::ShelfLabelBindPayload, labels::shelf_labels::bind, labels::shelf_labels::may_change>, .job = labels},
    {.kind = "shelf_label.unbind", .handler = decoded<records::ShelfLabelUnbindPayload, labels::shelf_labels::unbind, labels::shelf_labels::may_change>},
    {.kind = "price_label.record", .handler = decoded<records::PriceLabelRecordPayload, labels::price_labels::record, labels::price_labels::may_record>},
    {.kind = "loyalty.enrol"},
    {.kind = "loyalty.leave"},
    {.kind = "loyalty.set_code"},
    {.kind = "loyalty.apply_reward", .from_device = no_backoffice_hold},
    {.kind = "loyalty.adjust"},
    {.kind = "loyalty.claim"},
    {.kind = "loyalty.sweep"},
    {.kind = "register.close", .handler = decoded<records::RegisterClosePayload, payments::register_close, payments::may_close_register>},
    {.kind = "order.split", .handler = decoded<records::OrderSplitPayload, split::order_split>, .basket = basket},
    {.kind = "order.split_orders", .handler = decoded<records::OrderSplitOrdersPayload, split::order_split_orders>, .basket = basket},
    {.kind = "order.unsplit_orders", .handler = decoded<records::OrderUnsplitOrdersPayload, split::order_unsplit_orders>, .basket = basket},
    {.kind = "order.unsplit", .handler = decoded<records::OrderUnsplitPayload, split::order_unsplit>, .basket = basket},
    {.kind = "tender.apply", .handler = decoded<records::TenderApplyPayload, payments::tender_apply>, .senders = platform_payment},
    {.kind = "tender.fiscalize", .handler = decoded<records::TenderFiscalizePayload, payments::tender_fiscalize>},
    {.kind = "tender.record_terminal_ref", .handler = decoded<records::TenderRecordTerminalRefPayload, payments::tender_record_terminal_ref>},
    {.kind = "tender.add_tip", .handler = decoded<records::TenderAddTipPayload, payments::tender_add_tip>},
    {.kind = "tender.set_tip", .handler = decoded<records::TenderSetTipPayload, payments::tender_set_tip>},
    {.kind = "refund.apply", .handler = decoded<records::RefundApplyPayload, payments::refund_apply>},
    {.kind = "order.remove_charge", .handler = decoded<records::OrderRemoveChargePayload, orders::order_remove_charge>, .basket = basket},
    {.kind = "order.close", .handler = decoded<records::OrderClosePayload, payments::order_close>, .senders = platform},
}};

const Json* member(const Json& payload, const char* name) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(name);
  return it == payload.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& payload, const char* name) {
  const Json* value = member(payload, name);
  return value ? value->get_ptr<const Json::string_t*>() : nullptr;
}

bool sets_seating(const Json& payload) {
  for (const char* name : {"tableId", "tabName", "guestCount", "brand"})
    if (const Json* value = member(payload, name); value && !value->is_null()) return true;
  return false;
}

db::Result<std::optional<std::string>> order_of_row(SQLite::Database& conn, const char* sql,
                                                    const std::string& id) {
  return db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement kept(conn, sql);
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

// The order a guarded command touches: its `orderId`, else the order of its `orderItemId`, else
// the order of its `discountId` (taking a discount back changes what the guest is charged too).
db::Result<std::optional<std::string>> touched_order(SQLite::Database& conn, const Json& payload) {
  if (const std::string* order_id = text_member(payload, "orderId")) return *order_id;
  if (const std::string* item_id = text_member(payload, "orderItemId"))
    return order_of_row(conn, "SELECT order_id FROM order_items WHERE id = ?1", *item_id);
  if (const std::string* discount_id = text_member(payload, "discountId"))
    return order_of_row(conn, "SELECT order_id FROM discounts WHERE id = ?1", *discount_id);
  return std::nullopt;
}

Result<Drafts> run(const DispatchEntry& entry, Context& ctx) {
  if (!entry.job.empty()) TRY(require_device_job(ctx.conn, ctx.device(), entry.job));
  TRY(require_not_platform_basket(ctx.conn, ctx.command, entry.basket));
  return entry.handler(ctx);
}

EngineError unknown_kind(const Command& command) {
  return reject(RejectionCode::NotFound, fmt::format("unknown command type: {}", command.type));
}

}  // namespace

std::span<const DispatchEntry> dispatch_table() { return kTable; }

const std::vector<std::string_view>& command_kinds() {
  static const std::vector<std::string_view> kinds = [] {
    std::vector<std::string_view> out;
    out.reserve(kTable.size());
    for (const auto& entry : kTable) out.push_back(entry.kind);
    return out;
  }();
  return kinds;
}

const DispatchEntry* find_entry(std::string_view kind) {
  static const std::unordered_map<std::string_view, const DispatchEntry*> index = [] {
    std::unordered_map<std::string_view, const DispatchEntry*> out;
    for (const auto& entry : kTable) out.emplace(entry.kind, &entry);
    return out;
  }();
  auto it = index.find(kind);
  return it == index.end() ? nullptr : it->second;
}

Result<void> require_device_job(SQLite::Database& conn, std::string_view device_id,
                                std::string_view job) {
  if (TRY(device_has_job(conn, device_id, job))) return {};
  auto refusal = records::Rejection::make(RejectionCode::Forbidden,
                                          "this device is not set up for this");
  refusal.reason = RefusalReason::DeviceJobOff;
  return std::unexpected(EngineError(std::move(refusal)));
}

Result<void> require_not_platform_basket(SQLite::Database& conn, const Command& command,
                                         BasketGuard rule) {
  if (rule == BasketGuard::none) return {};
  if (rule == BasketGuard::when_seating && !sets_seating(command.payload)) return {};
  if (command.staff_id == "intake-bridge") return {};
  auto order_id = TRY(touched_order(conn, command.payload));
  if (!order_id) return {};
  const auto order = TRY(orders::order_header(conn, *order_id));
  if (!order || !order->from_platform()) return {};
  auto refusal = records::Rejection::make(
      RejectionCode::IllegalState, "the platform priced this order; its basket is not changed here");
  refusal.reason = RefusalReason::PlatformBasket;
  return std::unexpected(EngineError(std::move(refusal)));
}

Result<Drafts> validate(Context& ctx) {
  const DispatchEntry* entry = find_entry(ctx.command.type);
  if (!entry) return std::unexpected(unknown_kind(ctx.command));
  return run(*entry, ctx);
}

Result<Drafts> validate_with(std::span<const DispatchEntry> table, Context& ctx) {
  auto entry = std::ranges::find(table, std::string_view(ctx.command.type), &DispatchEntry::kind);
  if (entry == table.end()) return std::unexpected(unknown_kind(ctx.command));
  return run(*entry, ctx);
}

}  // namespace corvanto::engine
