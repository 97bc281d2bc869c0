// The dispatch by event kind: which kinds exist, which of them change nothing, which need an
// order id and which arm writes each one's rows.
#include "projection/apply.hpp"

#include <array>
#include <string_view>
#include <unordered_map>

#include "projection/arms.hpp"
#include "util/log.hpp"

namespace corvanto::projection {
namespace {

auto log() { return util::logger("corvanto_pos_core::projection"); }

// Kinds whose arms belong to areas not built yet pass through here: the event stays in the log and
// a rebuild fills the rows in once the arm exists.
Applied not_yet_projected(Replay&, const records::Event& event, bool) {
  log()->warn("no read-table arm yet for {} (epoch {}, seq {}); event left unprojected",
              event.type, event.epoch, event.seq);
  return {};
}

struct Kind {
  std::string_view type;
  Arm arm;  // null: no effect, success at once without decoding
  bool needs_order_id = false;
};

constexpr Arm kNone = nullptr;
constexpr Arm kPending = not_yet_projected;
constexpr bool kOrder = true;

using namespace arms;

constexpr Kind kKinds[] = {
    // No effect on the read tables.
    {"withheld", kNone},
    {"staff.updated", kNone},
    {"config.updated", kNone},
    {"catalog.updated", kNone},
    {"device.paired", kNone},
    {"device.started", kNone},
    {"device.renamed", kNone},
    {"device.revoked", kNone},
    {"device.forgotten", kNone},
    {"device.policy_set", kNone},
    {"device.payments_set", kNone},
    {"training.started", kNone},
    {"training.ended", kNone},
    {"receipt.printed", kNone},
    {"kiosk.maintenance", kNone},
    {"drawer.opened", kNone},
    {"order.bill_requested", kNone},
    // Orders.
    {"order.opened", decoded<records::OrderOpenedPayload, order_opened>, kOrder},
    {"order.updated", decoded<records::OrderUpdatedPayload, order_updated>, kOrder},
    {"order.closed", decoded<records::OrderClosedPayload, order_closed>, kOrder},
    {"order.voided", decoded<records::OrderVoidedPayload, order_voided>, kOrder},
    {"order.reopened", decoded<records::OrderReopenedPayload, order_reopened>, kOrder},
    {"order.written_off", decoded<records::OrderWrittenOffPayload, order_written_off>, kOrder},
    {"order.transferred", decoded<records::OrderTransferredPayload, order_transferred>, kOrder},
    {"order.age_verified", decoded<records::OrderAgeVerifiedPayload, order_age_verified>, kOrder},
    {"order.rush_set", decoded<records::OrderRushSetPayload, order_rush_set>, kOrder},
    {"order.charge_removed", decoded<records::OrderChargeRemovedPayload, order_charge_removed>,
     kOrder},
    {"order.tier_discount_set",
     decoded<records::OrderTierDiscountSetPayload, order_tier_discount_set>, kOrder},
    // Bill split, order type, customer on the order, VAT exemption.
    {"order.split", decoded<records::OrderSplitEventPayload, order_split>, kOrder},
    {"order.unsplit", decoded<records::OrderUnsplitEventPayload, order_unsplit>, kOrder},
    {"order.split_undone", decoded<records::OrderSplitUndonePayload, order_split_undone>, kOrder},
    {"order.split_into_orders",
     decoded<records::OrderSplitIntoOrdersPayload, order_split_into_orders>, kOrder},
    {"order.type_changed", decoded<records::OrderTypeChangedPayload, order_type_changed>, kOrder},
    {"order.customer_assigned",
     decoded<records::OrderCustomerAssignedPayload, order_customer_assigned>, kOrder},
    {"order.customer_cleared",
     decoded<records::OrderCustomerClearedPayload, order_customer_cleared>, kOrder},
    {"order.vat_exemption_applied",
     decoded<records::OrderVatExemptionAppliedPayload, order_vat_exemption_applied>, kOrder},
    {"order.vat_exemption_removed",
     decoded<records::OrderVatExemptionRemovedPayload, order_vat_exemption_removed>, kOrder},
    // Order lines and discounts.
    {"item.added", decoded<records::ItemAddedPayload, item_added>, kOrder},
    {"item.voided", decoded<records::ItemVoidedPayload, item_voided>},
    {"item.comped", decoded<records::ItemCompedPayload, item_comped>},
    {"item.removed", decoded<records::ItemRemovedPayload, item_removed>, kOrder},
    {"item.course_set", decoded<records::ItemCourseSetPayload, item_course_set>},
    {"item.qty_changed", decoded<records::ItemQtyChangedPayload, item_qty_changed>},
    {"item.transferred", decoded<records::ItemTransferredPayload, item_transferred>},
    {"item.share_added", decoded<records::ItemShareAddedPayload, item_share_added>, kOrder},
    {"item.note_changed", decoded<records::ItemNoteChangedPayload, item_note_changed>},
    {"item.modifiers_changed",
     decoded<records::ItemModifiersChangedPayload, item_modifiers_changed>},
    {"discount.applied", decoded<records::DiscountAppliedPayload, discount_applied>, kOrder},
    {"discount.removed", decoded<records::DiscountRemovedPayload, discount_removed>},
    // Payments and the register.
    {"tender.applied", decoded<records::TenderAppliedPayload, tender_applied>, kOrder},
    {"tender.tip_set", decoded<records::TenderTipSetPayload, tender_tip_set>},
    {"tender.tip_added", decoded<records::TenderTipAddedPayload, tender_tip_added>},
    {"tender.fiscalized", decoded<records::TenderFiscalizedPayload, tender_fiscalized>},
    {"tender.terminal_ref_recorded",
     decoded<records::TenderTerminalRefRecordedPayload, tender_terminal_ref_recorded>},
    {"refund.applied", decoded<records::RefundAppliedPayload, refund_applied>},
    {"return.applied", decoded<records::ReturnAppliedPayload, return_applied>, kOrder},
    {"register.opened", decoded<records::RegisterOpenedPayload, register_opened>},
    {"register.closed", decoded<records::RegisterClosedPayload, register_closed>},
    {"cash.moved", decoded<records::CashMovedPayload, cash_moved>},
    // Kitchen tickets.
    {"ticket.fired", decoded<records::TicketFiredPayload, ticket_fired>, kOrder},
    {"ticket.bumped", decoded<records::TicketBumpedPayload, ticket_bumped>},
    {"ticket.item_bumped", decoded<records::TicketItemBumpedPayload, ticket_item_bumped>},
    {"ticket.recalled", decoded<records::TicketRecalledPayload, ticket_recalled>},
    {"ticket.reverted", decoded<records::TicketRevertedPayload, ticket_reverted>},
    {"ticket.flagged", decoded<records::TicketFlaggedPayload, ticket_flagged>},
    {"ticket.flag_cleared", decoded<records::TicketFlagClearedPayload, ticket_flag_cleared>},
    {"ticket.print_failed", decoded<records::TicketPrintFailedPayload, ticket_print_failed>},
    {"ticket.print_recovered", decoded<records::TicketPrintRecoveredPayload, ticket_print_recovered>},
    // Customers and loyalty.
    {"customer.created", kPending},
    {"customer.updated", kPending},
    {"customer.synced", kPending},
    {"customer.merged", kPending},
    {"customer.archived", kPending},
    {"customer.erased", kPending},
    {"loyalty.member_enrolled", kPending},
    {"loyalty.member_synced", kPending},
    {"loyalty.member_code_set", kPending},
    {"loyalty.member_left", kPending},
    {"loyalty.earned", kPending},
    {"loyalty.reserved", kPending, kOrder},
    {"loyalty.reversed", kPending},
    {"loyalty.adjusted", kPending},
    {"loyalty.expired", kPending},
    {"loyalty.entry_synced", kPending},
    {"loyalty.tier_changed", kPending},
    // Pre-orders, reservations, own delivery.
    {"pre_order.created", kPending},
    {"pre_order.updated", kPending},
    {"pre_order.kept", kPending},
    {"pre_order.cancelled", kPending},
    {"pre_order.collected", kPending},
    {"pre_order.deposit_taken", kPending},
    {"pre_order.deposit_returned", kPending},
    {"reservation.created", kPending},
    {"reservation.updated", kPending},
    {"reservation.seated", kPending},
    {"reservation.cancelled", kPending},
    {"reservation.completed", kPending},
    {"reservation.no_show_recorded", kPending},
    {"order.delivery_set", kPending, kOrder},
    {"order.dispatched", kPending, kOrder},
    {"order.delivered", kPending, kOrder},
    {"order.tracking_set", kPending, kOrder},
    {"order.courier_requested", kPending, kOrder},
    {"order.courier_updated", kPending, kOrder},
    // Delivery-platform orders.
    {"external_order.received", kPending},
    {"external_order.accepted", kPending},
    {"external_order.rejected", kPending},
    {"external_order.cancelled", kPending},
    {"external_order.redacted", kPending},
    {"external_order.decision_requested", kPending},
    {"external_order.decision_failed", kPending},
    {"external_order.cancel_requested", kPending},
    {"external_order.cancel_failed", kPending},
    {"external_order.not_collected", kPending},
    {"external_order.status_synced", kPending},
    {"external_order.prep_lead_set", kPending},
    {"external_order.basket_adjusted", kPending},
    {"external_order.courier_assigned", kPending},
    {"external_order.pick_claimed", kPending},
    {"external_order.pick_updated", kPending},
    {"external_order.pick_released", kPending},
    {"external_order.ready_soon_requested", kPending},
    {"external_order.ready_soon_sent", kPending},
    {"external_order.ready_soon_failed", kPending},
    // Time clock.
    {"timeclock.clocked_in", decoded<records::ShiftClockedInPayload, clocked_in>},
    {"timeclock.clocked_out", decoded<records::ShiftClockedOutPayload, clocked_out>},
    {"timeclock.corrected", decoded<records::ShiftCorrectedPayload, corrected>},
    {"timeclock.shift_added", decoded<records::ShiftAddedPayload, shift_added>},
    {"timeclock.shift_voided", decoded<records::ShiftVoidedPayload, shift_voided>},
    // Stock and costing (handed to the stock service).
    {"inventory.tracked", kPending},
    {"inventory.untracked", kPending},
    {"inventory.retracked", kPending},
    {"inventory.unit_updated", kPending},
    {"inventory.counted", kPending},
    {"inventory.adjusted", kPending},
    {"inventory.received", kPending},
    {"inventory.receive_reversed", kPending},
    {"inventory.made", kPending},
    {"inventory.make_reversed", kPending},
    {"costing.unit_cost_set", kPending},
    // Purchasing (handed whole to the purchasing projection).
    {"purchasing.supplier_saved", kPending},
    {"purchasing.supplier_synced", kPending},
    {"purchasing.order_saved", kPending},
    {"purchasing.order_synced", kPending},
    {"purchasing.order_transitioned", kPending},
    {"purchasing.request_synced", kPending},
    {"purchasing.received", kPending},
    {"purchasing.receipt_synced", kPending},
    // Labels and the kiosk pause.
    {"shelf_label.bound", decoded<records::ShelfLabelBoundPayload, shelf_label_bound>},
    {"shelf_label.unbound", decoded<records::ShelfLabelUnboundPayload, shelf_label_unbound>},
    {"price_label.printed", decoded<records::PriceLabelPrintedPayload, price_label_printed>},
    {"kiosk.paused", decoded<records::KioskPauseChangedPayload, kiosk_pause_changed>},
    {"kiosk.resumed", decoded<records::KioskPauseChangedPayload, kiosk_pause_changed>},
};

static_assert(std::size(kKinds) == 153);

const Kind* find_kind(std::string_view type) {
  static const auto* index = [] {
    auto* map = new std::unordered_map<std::string_view, const Kind*>();
    for (const auto& kind : kKinds) map->emplace(kind.type, &kind);
    return map;
  }();
  auto found = index->find(type);
  return found == index->end() ? nullptr : found->second;
}

}  // namespace

Replay::Replay(SQLite::Database& conn)
    : conn_(conn), kept_(db::ActiveStatements::for_connection(conn)) {}

SQLite::Statement& Replay::statement(const char* sql) {
  if (kept_) return kept_->get(conn_, sql);
  auto& slot = statements_[sql];
  if (!slot) {
    slot = std::make_unique<SQLite::Statement>(conn_, sql);
  } else {
    slot->reset();
    slot->clearBindings();
  }
  return *slot;
}

Applied Replay::apply(const records::Event& event) {
  const Kind* kind = find_kind(event.type);
  if (!kind) {
    log()->warn("ignoring unknown event type {} (epoch {}, seq {})", event.type, event.epoch,
                event.seq);
    return {};
  }
  if (!kind->arm) return {};
  return kind->arm(*this, event, kind->needs_order_id);
}

Applied Replay::apply_stored(const records::Event& event, std::string_view payload_text) {
  stored_payload_ = payload_text;
  auto applied = apply(event);
  stored_payload_.reset();
  return applied;
}

records::Json parse_stored_payload(std::string_view text) {
  auto value = records::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return nullptr;
  return value;
}

std::expected<void, ProjectionError> apply(SQLite::Database& conn, const records::Event& event) {
  Replay replay(conn);
  return replay.apply(event);
}

db::Result<std::string> reporting_date(Replay& replay, const std::string& order_id,
                                       const records::Event& event) {
  return db::guard([&] {
    auto& q = replay.statement("SELECT business_date FROM orders WHERE id = ?1");
    q.bind(1, order_id);
    std::string date = q.executeStep() ? q.getColumn(0).getString() : event.business_date;
    // Left mid-step, the statement's cursors would be saved and restored on every later write to
    // orders.
    q.reset();
    return date;
  });
}

db::Result<std::optional<std::string>> open_session_id(Replay& replay) {
  return db::guard([&]() -> std::optional<std::string> {
    // The greatest of each rather than ORDER BY ... LIMIT 1, which builds a temporary b-tree on
    // every run; opened_at is never NULL, so both pick the same row.
    auto& q = replay.statement(
        "SELECT max(id) FROM register_sessions WHERE closed_at IS NULL AND opened_at = "
        "(SELECT max(opened_at) FROM register_sessions WHERE closed_at IS NULL)");
    std::optional<std::string> id;
    if (q.executeStep() && !q.getColumn(0).isNull()) id = q.getColumn(0).getString();
    q.reset();
    return id;
  });
}

}  // namespace corvanto::projection
