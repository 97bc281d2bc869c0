#include "db/schema.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace corvanto::db::schema {
namespace {

// Columns marked as added at open are not here: the column list appends them at the first open,
// so that on every database they follow these.
constexpr Column kOrderEvents[] = {
    {"epoch", "INTEGER NOT NULL"},
    {"seq", "INTEGER NOT NULL"},
    {"event_id", "TEXT NOT NULL UNIQUE"},
    {"command_id", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"type", "TEXT NOT NULL"},
    {"v", "INTEGER NOT NULL"},
    {"order_id", "TEXT"},
    {"actor_staff_id", "TEXT NOT NULL"},
    {"device_id", "TEXT NOT NULL"},
    {"payload", "TEXT NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kSyncState[] = {
    {"key", "TEXT PRIMARY KEY"},
    {"value", "TEXT NOT NULL"},
};
// The digest of each command's kind and payload stored before the digest moved onto the command's
// first event row (order_events.digest): a command id reused by the same device for a different
// command is refused instead of being answered with the other's events. Read, no longer written.
constexpr Column kCommandDigests[] = {
    {"command_id", "TEXT NOT NULL"},
    {"device_id", "TEXT NOT NULL"},
    {"digest", "TEXT NOT NULL"},
};
// The orders whose offline rows a replica is still replaying, and that device: none of them is
// tendered or closed before its last row is in, which would refuse the rest. Written with the
// rows' own events, so a restarted master still knows.
constexpr Column kArrivingOrders[] = {
    {"order_id", "TEXT PRIMARY KEY"},
    {"device_id", "TEXT NOT NULL"},
};
constexpr Column kVenueConfig[] = {
    {"key", "TEXT PRIMARY KEY"},
    {"value", "TEXT NOT NULL"},
};
constexpr Column kDeviceRegistry[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"name", "TEXT NOT NULL"},
    {"role", "TEXT NOT NULL"},
    {"lan_token_hash", "TEXT"},
    {"active", "INTEGER NOT NULL DEFAULT 1"},
    {"last_seen_at", "TEXT"},
    {"app_version", "TEXT"},
    {"platform", "TEXT"},
    {"actor_staff_id", "TEXT"},
};
constexpr Column kStaff[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"name", "TEXT NOT NULL"},
    {"role", "TEXT NOT NULL"},
    {"pin_hash", "TEXT"},
    {"pin_attempts", "INTEGER NOT NULL DEFAULT 0"},
    {"pin_attempt_at", "TEXT"},
    {"active", "INTEGER NOT NULL DEFAULT 1"},
    {"source", "TEXT NOT NULL DEFAULT 'sync'"},
    {"avatar_url", "TEXT"},
};
constexpr Column kShifts[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"staff_id", "TEXT NOT NULL"},
    {"staff_name", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"clocked_in_at", "TEXT NOT NULL"},
    {"clocked_out_at", "TEXT"},
    {"in_device_id", "TEXT NOT NULL"},
    {"out_device_id", "TEXT"},
    {"corrected", "INTEGER NOT NULL DEFAULT 0"},
    {"voided_at", "TEXT"},
    {"void_reason", "TEXT"},
    {"created_by_staff_id", "TEXT NOT NULL"},
};
constexpr Column kOfflineCommands[] = {
    {"seq", "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"local_order_id", "TEXT NOT NULL"},
    {"command", "TEXT NOT NULL"},
    {"status", "TEXT NOT NULL DEFAULT 'pending'"},
    {"error", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kCloseQueue[] = {
    {"business_date", "TEXT PRIMARY KEY"},
    {"revision", "INTEGER NOT NULL DEFAULT 1"},
    {"payload", "TEXT NOT NULL"},
    {"status", "TEXT NOT NULL DEFAULT 'pending'"},
    {"attempts", "INTEGER NOT NULL DEFAULT 0"},
    {"last_error", "TEXT"},
    {"warnings", "TEXT"},
    {"pushed_at", "TEXT"},
};
constexpr Column kKioskPause[] = {
    {"id", "INTEGER PRIMARY KEY CHECK (id = 1)"},
    {"paused", "INTEGER NOT NULL"},
    {"reason", "TEXT"},
    {"changed_by_staff_id", "TEXT NOT NULL"},
    {"changed_at", "TEXT NOT NULL"},
};
constexpr Column kOrders[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"business_date", "TEXT NOT NULL"},
    {"order_number", "INTEGER"},
    {"parent_order_id", "TEXT"},
    {"order_number_suffix", "INTEGER"},
    {"receipt_number", "INTEGER"},
    {"receipt_series", "TEXT"},
    {"order_type", "TEXT NOT NULL"},
    {"channel", "TEXT NOT NULL"},
    {"brand", "TEXT NOT NULL"},
    {"table_id", "TEXT"},
    {"tab_name", "TEXT"},
    {"status", "TEXT NOT NULL"},
    {"source", "TEXT NOT NULL DEFAULT 'pos'"},
    {"external_ref", "TEXT"},
    {"opened_by_staff_id", "TEXT NOT NULL"},
    {"closed_by_staff_id", "TEXT"},
    {"served_by_staff_id", "TEXT"},
    {"opened_at", "TEXT NOT NULL"},
    {"closed_at", "TEXT"},
    {"guest_count", "INTEGER"},
    {"note", "TEXT"},
    {"customer_note", "TEXT"},
    {"age_verified_at", "TEXT"},
    {"age_verified_method", "TEXT"},
    {"age_verified_min", "INTEGER"},
    {"age_verified_by_staff_id", "TEXT"},
    {"customer_id", "TEXT"},
    {"customer_display_name", "TEXT"},
    {"customer_vat_exempt", "INTEGER NOT NULL DEFAULT 0"},
    {"customer_group_id", "TEXT"},
    {"vat_exemption_basis", "TEXT"},
    {"vat_exemption_reference", "TEXT"},
    {"vat_exemption_removes_vat", "INTEGER NOT NULL DEFAULT 0"},
    {"vat_exemption_verification", "TEXT"},
    {"currency", "TEXT"},
    {"currency_digits", "INTEGER"},
    {"price_list_id", "TEXT"},
    {"previous_order_type", "TEXT"},
    {"type_changed_at", "TEXT"},
    {"rush_at", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kOrderItems[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_id", "TEXT NOT NULL"},
    {"catalog_item_id", "TEXT NOT NULL"},
    {"brand", "TEXT NOT NULL"},
    {"name", "TEXT NOT NULL"},
    {"name_i18n", "TEXT"},
    {"qty", "INTEGER NOT NULL"},
    {"qty_milli", "INTEGER"},
    {"measure", "TEXT"},
    {"price_basis", "INTEGER"},
    {"unit_price_minor", "INTEGER NOT NULL"},
    {"line_total_minor", "INTEGER NOT NULL"},
    {"daypart", "TEXT"},
    {"course", "INTEGER"},
    {"seat", "INTEGER"},
    {"status", "TEXT NOT NULL"},
    {"note", "TEXT"},
    {"to_go", "INTEGER NOT NULL DEFAULT 0"},
    {"source", "TEXT"},
    {"prep_area", "TEXT"},
    {"vat_bp", "INTEGER"},
    {"vat_bp_natural", "INTEGER"},
    {"vat_removed_minor", "INTEGER NOT NULL DEFAULT 0"},
    {"stock_components", "TEXT"},
    {"cost_minor", "INTEGER"},
    {"cost_stamped", "INTEGER NOT NULL DEFAULT 0"},
    {"created_at", "TEXT NOT NULL"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kOrderItemModifiers[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_item_id", "TEXT NOT NULL"},
    {"modifier_group_id", "TEXT NOT NULL"},
    {"modifier_id", "TEXT NOT NULL"},
    {"name", "TEXT NOT NULL"},
    {"price_delta_minor", "INTEGER NOT NULL"},
    {"kind", "TEXT NOT NULL DEFAULT 'add'"},
    {"stock_components", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kKdsTickets[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_id", "TEXT NOT NULL"},
    {"station", "TEXT NOT NULL"},
    {"status", "TEXT NOT NULL"},
    {"course", "INTEGER"},
    {"fired_at", "TEXT NOT NULL"},
    {"started_at", "TEXT"},
    {"ready_at", "TEXT"},
    {"served_at", "TEXT"},
    {"print_failed_at", "TEXT"},
    {"print_failed_printer", "TEXT"},
    {"recalled_at", "TEXT"},
};
constexpr Column kKdsTicketItems[] = {
    {"ticket_id", "TEXT NOT NULL"},
    {"order_item_id", "TEXT NOT NULL"},
    {"kitchen_state", "TEXT NOT NULL DEFAULT 'new'"},
    {"started_at", "TEXT"},
    {"ready_at", "TEXT"},
    {"served_at", "TEXT"},
    {"hold_minutes", "INTEGER"},
};
constexpr Column kTicketFlags[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"ticket_id", "TEXT NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"order_item_ids", "TEXT"},
    {"raised_at", "TEXT NOT NULL"},
    {"raised_by_staff_id", "TEXT NOT NULL"},
};
constexpr Column kDiscounts[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_id", "TEXT NOT NULL"},
    {"order_item_id", "TEXT"},
    {"kind", "TEXT NOT NULL"},
    {"value", "INTEGER NOT NULL"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"staff_id", "TEXT NOT NULL"},
    {"approved_by_staff_id", "TEXT"},
    {"approved_permission", "TEXT"},
    {"removed", "INTEGER NOT NULL DEFAULT 0"},
    {"created_at", "TEXT NOT NULL"},
    {"origin", "TEXT"},
};
constexpr Column kOrderCharges[] = {
    {"order_id", "TEXT NOT NULL"},
    {"charge_id", "TEXT NOT NULL"},
    {"label", "TEXT NOT NULL"},
    {"kind", "TEXT NOT NULL DEFAULT 'charge'"},
    {"basis", "TEXT NOT NULL"},
    {"percent_bp", "INTEGER"},
    {"amount_config_minor", "INTEGER"},
    {"applies_to_fixed", "INTEGER NOT NULL DEFAULT 0"},
    {"removal_requires_approval", "INTEGER NOT NULL DEFAULT 1"},
    {"removed", "INTEGER NOT NULL DEFAULT 0"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kComps[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_item_id", "TEXT NOT NULL"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"staff_id", "TEXT NOT NULL"},
    {"approved_by_staff_id", "TEXT"},
    {"approved_permission", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kVoids[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_item_id", "TEXT NOT NULL"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"staff_id", "TEXT NOT NULL"},
    {"approved_by_staff_id", "TEXT"},
    {"approved_permission", "TEXT"},
    {"was_fired", "INTEGER NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kWriteOffs[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_id", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"staff_id", "TEXT NOT NULL"},
    {"approved_by_staff_id", "TEXT"},
    {"approved_permission", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kTenders[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_id", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"method", "TEXT NOT NULL"},
    {"method_id", "TEXT"},
    {"platform", "TEXT"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"tip_minor", "INTEGER NOT NULL DEFAULT 0"},
    {"change_minor", "INTEGER NOT NULL DEFAULT 0"},
    {"rounding_minor", "INTEGER NOT NULL DEFAULT 0"},
    {"staff_id", "TEXT NOT NULL"},
    {"fiscal_receipt_ref", "TEXT"},
    {"fiscal_path", "TEXT"},
    {"terminal_receipt_ref", "TEXT"},
    {"session_id", "TEXT"},
    {"check_id", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kChecks[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_id", "TEXT NOT NULL"},
    {"kind", "TEXT NOT NULL"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"covers", "INTEGER"},
    {"seq", "INTEGER NOT NULL"},
    {"customer_id", "TEXT"},
    {"customer_display_name", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kCheckLines[] = {
    {"check_id", "TEXT NOT NULL"},
    {"order_item_id", "TEXT NOT NULL"},
    {"qty", "INTEGER NOT NULL"},
    {"amount_minor", "INTEGER NOT NULL DEFAULT 0"},
};
constexpr Column kRefunds[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"original_tender_id", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"method", "TEXT NOT NULL"},
    {"method_id", "TEXT"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"staff_id", "TEXT NOT NULL"},
    {"approved_by_staff_id", "TEXT"},
    {"approved_permission", "TEXT"},
    {"session_id", "TEXT"},
    {"return_id", "TEXT"},
    {"rounding_minor", "INTEGER NOT NULL DEFAULT 0"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kReturns[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"order_id", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"sale_business_date", "TEXT NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"beyond_window", "INTEGER NOT NULL DEFAULT 0"},
    {"staff_id", "TEXT NOT NULL"},
    {"approved_by_staff_id", "TEXT"},
    {"session_id", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kReturnLines[] = {
    {"return_id", "TEXT NOT NULL"},
    {"order_item_id", "TEXT NOT NULL"},
    {"qty_milli", "INTEGER NOT NULL"},
    {"restock", "INTEGER NOT NULL"},
};
constexpr Column kRegisterSessions[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"business_date", "TEXT NOT NULL"},
    {"device_id", "TEXT NOT NULL"},
    {"opened_by_staff_id", "TEXT NOT NULL"},
    {"opened_at", "TEXT NOT NULL"},
    {"opening_float_minor", "INTEGER NOT NULL"},
    {"currency", "TEXT"},
    {"currency_digits", "INTEGER"},
    {"closed_by_staff_id", "TEXT"},
    {"closed_at", "TEXT"},
    {"counted_minor", "INTEGER"},
    {"expected_minor", "INTEGER"},
    {"over_short_minor", "INTEGER"},
    {"z_report_ref", "TEXT"},
    {"open_orders_note", "TEXT"},
    {"open_orders_count", "INTEGER"},
    {"open_orders_minor", "INTEGER"},
    {"grand_payments_minor", "INTEGER"},
    {"grand_refunds_minor", "INTEGER"},
};
constexpr Column kCashMovements[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"session_id", "TEXT NOT NULL"},
    {"kind", "TEXT NOT NULL"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"reason", "TEXT NOT NULL"},
    {"staff_id", "TEXT NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
};
// A later change to a tender's tip, booked to the register session open when it was made.
constexpr Column kTenderTips[] = {
    {"event_id", "TEXT NOT NULL"},
    {"tender_id", "TEXT NOT NULL"},
    {"session_id", "TEXT"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
};
// One row, kept by the triggers below, so that a payment can be checked against the all-time
// figures a register close stores without summing every tender the venue ever took. moved_minor
// adds every amount of those rows and of the cash movements and tip changes without its sign: no
// figure a register session or close forms from them can be larger.
constexpr Column kGrandTotals[] = {
    {"id", "INTEGER PRIMARY KEY CHECK (id = 1)"},
    {"payments_minor", "INTEGER NOT NULL"},
    {"refunds_minor", "INTEGER NOT NULL"},
    {"moved_minor", "INTEGER NOT NULL"},
};
// How many orders of each business date carry a number, kept by triggers on orders so that
// minting the next number reads one row however full the day is.
constexpr Column kOrderNumberCounts[] = {
    {"business_date", "TEXT PRIMARY KEY"},
    {"numbered", "INTEGER NOT NULL"},
};
// The open orders each kiosk has with a live line and nothing paid toward them, and their number
// per kiosk: kept by the projection as it writes, so a kiosk's cap on open orders is one read
// however many orders are open.
constexpr Column kKioskUnpaidOrders[] = {
    {"order_id", "TEXT PRIMARY KEY"},
    {"device_id", "TEXT NOT NULL"},
};
constexpr Column kKioskUnpaidCounts[] = {
    {"device_id", "TEXT PRIMARY KEY"},
    {"open_unpaid", "INTEGER NOT NULL"},
};
// Each kiosk's newest "kiosk.maintenance" event, by its place in the log.
constexpr Column kKioskMaintenanceLatest[] = {
    {"device_id", "TEXT PRIMARY KEY"},
    {"action", "TEXT NOT NULL"},
    {"occurred_at", "TEXT NOT NULL"},
    {"epoch", "INTEGER NOT NULL"},
    {"seq", "INTEGER NOT NULL"},
};
constexpr Column kCustomers[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"kind", "TEXT NOT NULL"},
    {"display_name", "TEXT NOT NULL"},
    {"legal_name", "TEXT"},
    {"legal_name_intl", "TEXT"},
    {"id_number", "TEXT"},
    {"vat_treatment", "TEXT NOT NULL DEFAULT 'standard'"},
    {"vat_payer", "TEXT"},
    {"phone", "TEXT"},
    {"email", "TEXT"},
    {"address", "TEXT"},
    {"contact_person", "TEXT"},
    {"contact_phone", "TEXT"},
    {"note", "TEXT"},
    {"phone_digits", "TEXT"},
    {"vat_number", "TEXT"},
    {"country", "TEXT"},
    {"group_id", "TEXT"},
    {"birth_date", "TEXT"},
    {"vat_exempt_basis", "TEXT"},
    {"vat_exempt_reference", "TEXT"},
    {"archived", "INTEGER NOT NULL DEFAULT 0"},
    {"created_at", "TEXT NOT NULL"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kLoyaltyMembers[] = {
    {"customer_id", "TEXT NOT NULL"},
    {"program_id", "TEXT NOT NULL"},
    {"code", "TEXT"},
    {"consent_method", "TEXT NOT NULL"},
    {"consent_text_version", "TEXT"},
    {"consent_staff_id", "TEXT NOT NULL"},
    {"enrolled_at", "TEXT NOT NULL"},
    {"enrolled_business_date", "TEXT NOT NULL"},
    {"left_at", "TEXT"},
};
constexpr Column kLoyaltyEntries[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"customer_id", "TEXT NOT NULL"},
    {"program_id", "TEXT NOT NULL"},
    {"kind", "TEXT NOT NULL"},
    {"units", "INTEGER NOT NULL"},
    {"order_id", "TEXT"},
    {"cause", "TEXT"},
    {"reason", "TEXT"},
    {"staff_id", "TEXT"},
    {"business_date", "TEXT NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kLoyaltyHolds[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"customer_id", "TEXT NOT NULL"},
    {"program_id", "TEXT NOT NULL"},
    {"reward_id", "TEXT NOT NULL"},
    {"reward_name", "TEXT NOT NULL"},
    {"cost", "INTEGER NOT NULL"},
    {"discount_id", "TEXT NOT NULL"},
    {"order_id", "TEXT NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
};
// One row per member, programme and business date on which the member has ledger entries, kept by
// the entries' triggers: a close reads a member's balance and tier measure from these rows, whose
// number grows with the days the member visited rather than with the entries.
constexpr Column kLoyaltyDayUnits[] = {
    {"customer_id", "TEXT NOT NULL"},
    {"program_id", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"units", "INTEGER NOT NULL"},       // every entry
    {"tier_units", "INTEGER NOT NULL"},  // earned and reversed entries: the "earned" tier measure
    {"entries", "INTEGER NOT NULL"},
};
constexpr Column kReservations[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"party_name", "TEXT NOT NULL"},
    {"customer_id", "TEXT"},
    {"customer_display_name", "TEXT"},
    {"customer_phone", "TEXT"},
    {"phone", "TEXT"},
    {"party_size", "INTEGER"},
    {"starts_at", "TEXT NOT NULL"},
    {"duration_min", "INTEGER NOT NULL"},
    {"note", "TEXT"},
    {"status", "TEXT NOT NULL DEFAULT 'booked'"},
    {"deposit_minor", "INTEGER"},
    {"deposit_note", "TEXT"},
    {"order_id", "TEXT"},
    {"created_by_staff_id", "TEXT NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kReservationResources[] = {
    {"reservation_id", "TEXT NOT NULL"},
    {"resource_kind", "TEXT NOT NULL"},
    {"resource_id", "TEXT NOT NULL"},
};
constexpr Column kPreOrders[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"number", "INTEGER NOT NULL"},
    {"customer_id", "TEXT"},
    {"customer_name", "TEXT NOT NULL"},
    {"customer_phone", "TEXT"},
    {"pickup_at", "TEXT NOT NULL"},
    {"note", "TEXT"},
    {"status", "TEXT NOT NULL DEFAULT 'open'"},
    {"order_id", "TEXT"},
    {"total_minor", "INTEGER NOT NULL"},
    {"price_list_id", "TEXT"},
    {"deposit_note_minor", "INTEGER"},
    {"deposit_note", "TEXT"},
    {"reason", "TEXT"},
    {"created_by_staff_id", "TEXT NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kPreOrderLines[] = {
    {"pre_order_id", "TEXT NOT NULL"},
    {"position", "INTEGER NOT NULL"},
    {"brand", "TEXT NOT NULL"},
    {"catalog_item_id", "TEXT NOT NULL"},
    {"name", "TEXT NOT NULL"},
    {"qty", "INTEGER NOT NULL"},
    {"qty_milli", "INTEGER"},
    {"measure", "TEXT"},
    {"price_basis", "INTEGER"},
    {"unit_price_minor", "INTEGER NOT NULL"},
    {"modifiers", "TEXT NOT NULL DEFAULT '[]'"},
    {"line_total_minor", "INTEGER NOT NULL"},
    {"note", "TEXT"},
};
constexpr Column kPreOrderDeposits[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"pre_order_id", "TEXT NOT NULL"},
    {"kind", "TEXT NOT NULL"},
    {"method", "TEXT"},
    {"method_id", "TEXT"},
    {"platform", "TEXT"},
    {"amount_minor", "INTEGER NOT NULL"},
    {"session_id", "TEXT"},
    {"business_date", "TEXT NOT NULL"},
    {"staff_id", "TEXT NOT NULL"},
    {"approved_by_staff_id", "TEXT"},
    {"reason", "TEXT"},
    {"created_at", "TEXT NOT NULL"},
    {"currency", "TEXT"},
    {"currency_digits", "INTEGER"},
};
constexpr Column kOrderDeliveries[] = {
    {"order_id", "TEXT PRIMARY KEY"},
    {"address_json", "TEXT"},
    {"contact_name", "TEXT"},
    {"contact_phone", "TEXT"},
    {"customer_id", "TEXT"},
    {"dispatched_at", "TEXT"},
    {"driver_staff_id", "TEXT"},
    {"delivered_at", "TEXT"},
    {"carrier_name", "TEXT"},
    {"tracking_number", "TEXT"},
    {"courier_provider", "TEXT"},
    {"courier_status", "TEXT"},
    {"courier_provider_ref", "TEXT"},
    {"courier_tracking_url", "TEXT"},
    {"courier_fee_minor", "INTEGER"},
    {"courier_fee_currency", "TEXT"},
    {"courier_reason", "TEXT"},
    {"courier_requested_at", "TEXT"},
    {"courier_updated_at", "TEXT"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kExternalOrders[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"platform", "TEXT NOT NULL"},
    {"display_code", "TEXT"},
    {"brand", "TEXT"},
    {"status", "TEXT NOT NULL"},
    {"accept_deadline", "TEXT"},
    {"scheduled_for", "TEXT"},
    {"payment_type", "TEXT NOT NULL"},
    {"customer_name", "TEXT"},
    {"customer_phone", "TEXT"},
    {"customer_note", "TEXT"},
    {"total_minor", "INTEGER NOT NULL"},
    {"payload", "TEXT NOT NULL"},
    {"local_order_id", "TEXT"},
    {"prep_time_minutes", "INTEGER"},
    {"prep_lead_minutes", "INTEGER"},
    {"accepted_at", "TEXT"},
    {"last_synced_state", "TEXT"},
    {"bridge_venue_id", "TEXT"},
    {"end_reason", "TEXT"},
    {"courier_name", "TEXT"},
    {"courier_phone", "TEXT"},
    {"courier_eta_at", "TEXT"},
    {"decision_request", "TEXT"},
    {"ready_soon", "TEXT"},
    {"cancel_request", "TEXT"},
    {"received_at", "TEXT NOT NULL"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kExternalOrderPicking[] = {
    {"external_order_id", "TEXT PRIMARY KEY"},
    {"picker_staff_id", "TEXT"},
    {"picker_device_id", "TEXT"},
    {"claimed_at", "TEXT"},
    {"packed", "TEXT NOT NULL DEFAULT '[]'"},
    {"unavailable", "TEXT NOT NULL DEFAULT '[]'"},
    {"replacements", "TEXT NOT NULL DEFAULT '[]'"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kStockUnits[] = {
    {"id", "TEXT NOT NULL"},
    {"brand", "TEXT"},
    {"catalog_item_id", "TEXT"},
    {"name", "TEXT"},
    {"unit", "TEXT"},
    {"on_hand_milli", "INTEGER"},
    {"reserved_milli", "INTEGER NOT NULL DEFAULT 0"},
    {"counted_at", "TEXT"},
    {"updated_at", "TEXT"},
    {"location", "TEXT"},
    {"archived_at", "TEXT"},
    {"pack_milli", "INTEGER"},
    {"pack_code", "TEXT"},
    {"reorder_milli", "INTEGER"},
    {"par_milli", "INTEGER"},
    {"cost_milli", "INTEGER"},
    {"cost_source", "TEXT"},
    {"components", "TEXT"},
    {"yield_milli", "INTEGER"},
    {"mode", "TEXT"},
};
constexpr Column kStockMovements[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"stock_unit_id", "TEXT NOT NULL"},
    {"kind", "TEXT NOT NULL"},
    {"delta_milli", "INTEGER"},
    {"counted_milli", "INTEGER"},
    {"reason", "TEXT"},
    {"note", "TEXT"},
    {"reference", "TEXT"},
    {"lot", "TEXT"},
    {"expires_at", "TEXT"},
    {"unit_cost_minor", "INTEGER"},
    {"receive_id", "TEXT"},
    {"reversed", "INTEGER NOT NULL DEFAULT 0"},
    {"held_milli", "INTEGER"},
    {"pack_milli", "INTEGER"},
    {"make_id", "TEXT"},
    {"staff_id", "TEXT NOT NULL"},
    {"created_at", "TEXT NOT NULL"},
};
constexpr Column kPurchasingSuppliers[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"document", "TEXT NOT NULL"},
};
constexpr Column kPurchaseOrders[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"document", "TEXT NOT NULL"},
    {"updated_at", "TEXT NOT NULL"},
};
constexpr Column kPurchaseReceipts[] = {
    {"receive_id", "TEXT PRIMARY KEY"},
    {"purchase_order_id", "TEXT NOT NULL REFERENCES purchase_orders(id)"},
    {"document", "TEXT NOT NULL"},
    {"received_at", "TEXT NOT NULL"},
    {"business_date", "TEXT NOT NULL"},
    {"reversed", "INTEGER NOT NULL DEFAULT 0"},
};
constexpr Column kEmailOutbox[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"idempotency_key", "TEXT NOT NULL UNIQUE"},
    {"kind", "TEXT NOT NULL"},
    {"subject_id", "TEXT"},
    {"order_id", "TEXT"},
    {"customer_id", "TEXT"},
    {"recipient", "TEXT NOT NULL"},
    {"language", "TEXT NOT NULL"},
    {"message", "TEXT NOT NULL"},
    {"attachment", "BLOB"},
    {"status", "TEXT NOT NULL DEFAULT 'pending'"},
    {"attempts", "INTEGER NOT NULL DEFAULT 0"},
    {"next_attempt_at", "TEXT"},
    {"last_error", "TEXT"},
    {"provider", "TEXT"},
    {"provider_message_id", "TEXT"},
    {"requested_by", "TEXT NOT NULL"},
    {"requested_at", "TEXT NOT NULL"},
    {"sent_at", "TEXT"},
    // The byte count of the attachment kept apart; null without one.
    {"attachment_size", "INTEGER"},
};
// A mail's attachment, apart from its row: a column after a large value in a row is read by
// walking the value's overflow pages, and the outbox's lists read every column but this one.
constexpr Column kEmailOutboxAttachments[] = {
    {"outbox_id", "TEXT PRIMARY KEY"},
    {"bytes", "BLOB NOT NULL"},
};
constexpr Column kB2bDocuments[] = {
    {"id", "TEXT PRIMARY KEY"},
    {"idempotency_key", "TEXT NOT NULL UNIQUE"},
    {"kind", "TEXT NOT NULL"},
    {"order_id", "TEXT"},
    {"customer_id", "TEXT"},
    {"buyer_tin", "TEXT"},
    {"buyer_name", "TEXT"},
    {"buyer_verified", "INTEGER NOT NULL DEFAULT 0"},
    {"business_date", "TEXT NOT NULL"},
    {"draft", "TEXT NOT NULL"},
    {"gross_total", "INTEGER NOT NULL"},
    {"status", "TEXT NOT NULL DEFAULT 'queued'"},
    {"attempts", "INTEGER NOT NULL DEFAULT 0"},
    {"next_attempt_at", "TEXT"},
    {"last_error", "TEXT"},
    {"rsge_id", "TEXT"},
    {"rsge_number", "TEXT"},
    {"prev_document_id", "TEXT"},
    {"requested_by", "TEXT NOT NULL"},
    {"requested_at", "TEXT NOT NULL"},
    {"issued_at", "TEXT"},
    {"updated_at", "TEXT NOT NULL"},
    {"rsge_details", "TEXT"},
    {"seller_tin", "TEXT"},
    {"simulated", "INTEGER NOT NULL DEFAULT 0"},
};
constexpr Column kB2bDocumentHistory[] = {
    {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"document_id", "TEXT NOT NULL"},
    {"at", "TEXT NOT NULL"},
    {"actor", "TEXT"},
    {"act", "TEXT NOT NULL"},
    {"status", "TEXT NOT NULL"},
    {"detail", "TEXT"},
};
constexpr Column kB2bAccountAnswers[] = {
    {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"kind", "TEXT NOT NULL"},
    {"external_ref", "TEXT NOT NULL"},
    {"company_tin", "TEXT"},
    {"simulated", "INTEGER NOT NULL DEFAULT 0"},
    {"answer", "TEXT NOT NULL"},
    {"number", "TEXT"},
    {"actor", "TEXT NOT NULL"},
    {"at", "TEXT NOT NULL"},
};
constexpr Column kCatalogCache[] = {
    {"brand", "TEXT PRIMARY KEY"},
    {"etag", "TEXT NOT NULL"},
    {"payload", "TEXT NOT NULL"},
    {"fetched_at", "TEXT NOT NULL"},
};
constexpr Column kCatalogBarcodes[] = {
    {"barcode", "TEXT NOT NULL"},
    {"brand", "TEXT NOT NULL"},
    {"catalog_item_id", "TEXT NOT NULL"},
};
constexpr Column kCatalogItems[] = {
    {"brand", "TEXT NOT NULL"},
    {"catalog_item_id", "TEXT NOT NULL"},
    {"section_id", "TEXT NOT NULL"},
    {"payload", "TEXT NOT NULL"},
};
constexpr Column kImageCache[] = {
    {"url", "TEXT PRIMARY KEY"},
    {"content_type", "TEXT NOT NULL"},
    {"bytes", "BLOB NOT NULL"},
    {"fetched_at", "TEXT NOT NULL"},
    {"thumb_bytes", "BLOB"},
    {"thumb_content_type", "TEXT"},
};
constexpr Column kShelfLabelBindings[] = {
    {"connection_id", "TEXT NOT NULL"},
    {"code", "TEXT NOT NULL"},
    {"brand", "TEXT NOT NULL"},
    {"item_id", "TEXT NOT NULL"},
    {"layout_id", "TEXT"},
    {"second_brand", "TEXT"},
    {"second_item_id", "TEXT"},
    {"split", "TEXT"},
    {"bound_at", "TEXT NOT NULL"},
    {"bound_by_staff_id", "TEXT NOT NULL"},
};
constexpr Column kPriceLabelsPrinted[] = {
    {"brand", "TEXT NOT NULL"},
    {"item_id", "TEXT NOT NULL"},
    {"layout_id", "TEXT NOT NULL"},
    {"key", "TEXT NOT NULL"},
    {"name", "TEXT NOT NULL"},
    {"price_minor", "INTEGER NOT NULL"},
    {"barcode", "TEXT"},
    {"how", "TEXT NOT NULL"},
    {"printed_at", "TEXT NOT NULL"},
    {"printed_by_staff_id", "TEXT NOT NULL"},
    {"copies", "INTEGER"},
};

constexpr Table kTables[] = {
    {"order_events", kOrderEvents, "PRIMARY KEY (epoch, seq)", false},
    {"sync_state", kSyncState, {}, false},
    {"command_digests", kCommandDigests, "PRIMARY KEY (command_id, device_id)", true},
    {"arriving_orders", kArrivingOrders, {}, false},
    {"venue_config", kVenueConfig, {}, false},
    {"device_registry", kDeviceRegistry, {}, false},
    {"staff", kStaff, {}, false},
    {"shifts", kShifts, {}, false},
    {"offline_commands", kOfflineCommands, {}, false},
    {"close_queue", kCloseQueue, {}, false},
    {"kiosk_pause", kKioskPause, {}, false},
    {"orders", kOrders, {}, false},
    {"order_items", kOrderItems, {}, false},
    {"order_item_modifiers", kOrderItemModifiers, {}, false},
    {"kds_tickets", kKdsTickets, {}, false},
    {"kds_ticket_items", kKdsTicketItems, "PRIMARY KEY (ticket_id, order_item_id)", false},
    {"ticket_flags", kTicketFlags, {}, false},
    {"discounts", kDiscounts, {}, false},
    {"order_charges", kOrderCharges, "PRIMARY KEY (order_id, charge_id)", false},
    {"comps", kComps, {}, false},
    {"voids", kVoids, {}, false},
    {"write_offs", kWriteOffs, {}, false},
    {"tenders", kTenders, {}, false},
    {"checks", kChecks, {}, false},
    {"check_lines", kCheckLines, "PRIMARY KEY (check_id, order_item_id)", false},
    {"refunds", kRefunds, {}, false},
    {"returns", kReturns, {}, false},
    {"return_lines", kReturnLines, "PRIMARY KEY (return_id, order_item_id)", false},
    {"register_sessions", kRegisterSessions, {}, false},
    {"cash_movements", kCashMovements, {}, false},
    {"tender_tips", kTenderTips, {}, false},
    {"grand_totals", kGrandTotals, {}, false},
    {"order_number_counts", kOrderNumberCounts, {}, true},
    {"kiosk_unpaid_orders", kKioskUnpaidOrders, {}, true},
    {"kiosk_unpaid_counts", kKioskUnpaidCounts, {}, true},
    {"kiosk_maintenance_latest", kKioskMaintenanceLatest, {}, true},
    {"customers", kCustomers, {}, false},
    {"loyalty_members", kLoyaltyMembers, "PRIMARY KEY (customer_id, program_id)", false},
    {"loyalty_entries", kLoyaltyEntries, {}, false},
    {"loyalty_holds", kLoyaltyHolds, {}, false},
    {"loyalty_day_units", kLoyaltyDayUnits, "PRIMARY KEY (customer_id, program_id, business_date)", true},
    {"reservations", kReservations, {}, false},
    {"reservation_resources", kReservationResources,
     "PRIMARY KEY (reservation_id, resource_kind, resource_id)", true},
    {"pre_orders", kPreOrders, {}, false},
    {"pre_order_lines", kPreOrderLines, "PRIMARY KEY (pre_order_id, position)", true},
    {"pre_order_deposits", kPreOrderDeposits, {}, false},
    {"order_deliveries", kOrderDeliveries, {}, true},
    {"external_orders", kExternalOrders, {}, false},
    {"external_order_picking", kExternalOrderPicking, {}, false},
    {"stock_units", kStockUnits, "PRIMARY KEY (id)", true},
    {"stock_movements", kStockMovements, {}, false},
    {"purchasing_suppliers", kPurchasingSuppliers, {}, false},
    {"purchase_orders", kPurchaseOrders, {}, false},
    {"purchase_receipts", kPurchaseReceipts, {}, false},
    {"email_outbox", kEmailOutbox, {}, false},
    {"email_outbox_attachments", kEmailOutboxAttachments, {}, false},
    {"b2b_documents", kB2bDocuments, {}, false},
    {"b2b_document_history", kB2bDocumentHistory, {}, false},
    {"b2b_account_answers", kB2bAccountAnswers, {}, false},
    {"catalog_cache", kCatalogCache, {}, false},
    {"catalog_barcodes", kCatalogBarcodes, "PRIMARY KEY (barcode, brand, catalog_item_id)", false},
    {"catalog_items", kCatalogItems, "PRIMARY KEY (brand, catalog_item_id)", true},
    {"image_cache", kImageCache, {}, false},
    {"shelf_label_bindings", kShelfLabelBindings, "PRIMARY KEY (connection_id, code)", true},
    {"price_labels_printed", kPriceLabelsPrinted, "PRIMARY KEY (brand, item_id)", true},
};

// Indexes created with the tables; idx_orders_parent and the two external_orders indexes come
// after the migration (see open.cpp) because older tables gain their columns only there.
constexpr const char* kCustomerFeedTypes =
    "type IN ('customer.created', 'customer.updated') OR type IN ('customer.archived', 'customer.erased')";

constexpr Index kIndexes[] = {
    // The day's reads (order list, day summary, daily close) find a date's orders without
    // reading every order of the venue; the open orders a register close reports are few.
    {"idx_orders_date", "orders", "business_date, status", {}, true},
    {"idx_orders_open", "orders", "business_date, opened_at", "status = 'open'", true},
    // A kiosk's unpaid cap counts the kiosks' open orders alone, however many the counter holds
    // and however long the kiosks' history grows.
    {"idx_orders_kiosk_open", "orders", "id", "status = 'open' AND opened_by_staff_id = 'kiosk'", true},
    {"idx_order_events_command", "order_events", "command_id", {}},
    {"idx_order_events_order", "order_events", "order_id", {}},
    {"idx_order_events_actor", "order_events", "actor_staff_id, created_at", {}},
    {"idx_order_events_date", "order_events", "business_date, type", {}},
    // The back office's customer feed pages through the customer events alone, from its cursor,
    // however long the rest of the log grows. Two lists of two, as SQLite tests a list of more
    // constants through a temporary table it builds on every insert into the log.
    {"idx_order_events_customer_feed", "order_events", "epoch, seq", kCustomerFeedTypes},
    {"idx_order_events_device", "order_events", "device_id, epoch, seq", {}},
    {"idx_order_events_device_gone", "order_events", "json_extract(payload, '$.deviceId')",
     "type IN ('device.revoked', 'device.forgotten')"},
    // Every request of a paired device is let in by its token's hash.
    {"idx_device_registry_token", "device_registry", "lan_token_hash", {}},
    // The reasons a labour list shows for its shifts, found without reading the whole log.
    {"idx_order_events_shift", "order_events", "json_extract(payload, '$.shiftId')",
     "type IN ('timeclock.shift_added', 'timeclock.corrected')"},
    // A ticket reference from an outside system is taken once per order.
    {"idx_order_events_external_ref", "order_events",
     "order_id, json_extract(payload, '$.externalRef')", "type = 'item.added'"},
    {"idx_shifts_staff", "shifts", "staff_id, clocked_in_at", {}, true},
    {"idx_shifts_date", "shifts", "business_date", {}, true},
    // An order's lines by order, with the only columns an order total reads of them (and of its
    // charges below): the totals of a day's orders, and its comps and voids, never visit those
    // rows themselves. (Discounts are too few per order to be worth a third.)
    {"idx_order_items_order", "order_items", "order_id, status, line_total_minor, id", {}},
    {"idx_order_charges_order_total", "order_charges",
     "order_id, kind, removed, basis, percent_bp, amount_config_minor, applies_to_fixed", {}},
    {"idx_oim_item", "order_item_modifiers", "order_item_id", {}},
    {"idx_kds_tickets_order", "kds_tickets", "order_id", {}},
    // The kitchen display's tickets of other dates are among the few not served yet, and missed
    // prints are fewer still: neither read walks every ticket of the log.
    {"idx_kds_tickets_unserved", "kds_tickets", "fired_at", "status <> 'served'", true},
    {"idx_kds_tickets_print_failed", "kds_tickets", "print_failed_at",
     "print_failed_at IS NOT NULL", true},
    {"idx_kds_ticket_items_item", "kds_ticket_items", "order_item_id", {}},
    {"idx_ticket_flags_ticket", "ticket_flags", "ticket_id", {}},
    {"idx_discounts_order", "discounts", "order_id", {}},
    {"idx_comps_item", "comps", "order_item_id", {}},
    {"idx_voids_item", "voids", "order_item_id", {}},
    {"idx_write_offs_order", "write_offs", "order_id", {}},
    {"idx_write_offs_date", "write_offs", "business_date", {}},
    {"idx_tenders_order", "tenders", "order_id", {}},
    {"idx_tenders_date", "tenders", "business_date", {}, true},
    {"idx_checks_order", "checks", "order_id", {}},
    {"idx_check_lines_item", "check_lines", "order_item_id", {}},
    {"idx_refunds_tender", "refunds", "original_tender_id", {}},
    {"idx_refunds_date", "refunds", "business_date", {}},
    {"idx_returns_order", "returns", "order_id", {}},
    {"idx_return_lines_item", "return_lines", "order_item_id", {}},
    {"idx_cash_movements_session", "cash_movements", "session_id", {}},
    {"idx_tender_tips_tender", "tender_tips", "tender_id", {}},
    {"idx_tender_tips_session", "tender_tips", "session_id", {}},
    {"idx_register_sessions_date", "register_sessions", "business_date", {}},
    {"idx_loyalty_members_code", "loyalty_members", "code", {}},
    // A member's balance and the units a tier counts since a date, read from the index alone.
    {"idx_loyalty_entries_ledger", "loyalty_entries", "customer_id, program_id, business_date, kind, units", {}},
    {"idx_loyalty_entries_order", "loyalty_entries", "order_id", {}},
    {"idx_loyalty_holds_member", "loyalty_holds", "customer_id, program_id", {}},
    {"idx_loyalty_holds_order", "loyalty_holds", "order_id", {}},
    {"idx_reservations_starts", "reservations", "starts_at", {}},
    {"idx_reservations_order", "reservations", "order_id", {}},
    {"idx_reservation_resources_resource", "reservation_resources", "resource_kind, resource_id",
     {}},
    {"idx_pre_orders_pickup", "pre_orders", "pickup_at", {}},
    {"idx_pre_orders_status", "pre_orders", "status", {}},
    {"idx_pre_order_deposits_pre_order", "pre_order_deposits", "pre_order_id", {}},
    {"idx_pre_order_deposits_date", "pre_order_deposits", "business_date", {}},
    {"idx_pre_order_deposits_session", "pre_order_deposits", "session_id", {}},
    {"idx_order_deliveries_customer", "order_deliveries", "customer_id", {}},
    {"idx_stock_movements_unit", "stock_movements", "stock_unit_id, created_at", {}},
    {"idx_purchase_receipts_order", "purchase_receipts", "purchase_order_id", {}},
    {"ix_email_outbox_pending", "email_outbox", "status, next_attempt_at", {}},
    {"ix_email_outbox_order", "email_outbox", "order_id", {}},
    {"ix_b2b_documents_pending", "b2b_documents", "status, next_attempt_at", {}},
    {"ix_b2b_documents_order", "b2b_documents", "order_id", {}},
    {"ix_b2b_history_document", "b2b_document_history", "document_id, id", {}},
    {"ix_b2b_answers_company", "b2b_account_answers", "company_tin, simulated, kind, external_ref",
     {}},
    {"idx_shelf_label_bindings_item", "shelf_label_bindings", "brand, item_id", {}},
};

constexpr Index kLateIndexes[] = {
    {"idx_orders_parent", "orders", "parent_order_id", {}},
    // The next receipt number is one past the highest, read at every close.
    {"idx_orders_receipt", "orders", "receipt_number", "receipt_number IS NOT NULL"},
    {"idx_external_orders_received", "external_orders", "received_at", {}},
    {"idx_external_orders_local", "external_orders", "local_order_id", {}},
    // A guest's orders: the open ones a tier discount follows, and the days of the closed ones a
    // visits tier counts, read from the index alone.
    {"idx_orders_guest", "orders", "customer_id, status, business_date", "customer_id IS NOT NULL"},
    // The revenue-service screen's newest documents of one seller, and of every seller, read in
    // order from the index rather than sorted out of the whole outbox.
    {"ix_b2b_documents_seller", "b2b_documents", "seller_tin, simulated, requested_at, id", {}},
    {"ix_b2b_documents_requested", "b2b_documents", "requested_at, id", {}},
};

}  // namespace

std::span<const Table> tables() { return kTables; }
std::span<const Index> indexes() { return kIndexes; }
std::span<const Index> late_indexes() { return kLateIndexes; }

const Table* find_table(std::string_view name) {
  auto it = std::find_if(std::begin(kTables), std::end(kTables),
                         [&](const Table& t) { return t.name == name; });
  return it == std::end(kTables) ? nullptr : &*it;
}

std::string create_table_sql(const Table& table) {
  std::string sql = fmt::format("CREATE TABLE IF NOT EXISTS {} (", table.name);
  const char* separator = "\n  ";
  for (const Column& column : table.columns) {
    sql += fmt::format("{}{} {}", separator, column.name, column.declaration);
    separator = ",\n  ";
  }
  if (!table.constraint.empty()) sql += fmt::format("{}{}", separator, table.constraint);
  sql += table.without_rowid ? "\n) WITHOUT ROWID" : "\n)";
  return sql;
}

std::string create_index_sql(const Index& index) {
  std::string sql =
      fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} ({})", index.name, index.table, index.key);
  if (!index.where.empty()) sql += fmt::format(" WHERE {}", index.where);
  return sql;
}

const std::string& schema_text() {
  static const std::string text = [] {
    std::string sql;
    for (const Table& table : kTables) {
      sql += create_table_sql(table) + ";\n";
      for (const Index& index : kIndexes)
        if (index.table == table.name) sql += create_index_sql(index) + ";\n";
    }
    return sql;
  }();
  return text;
}

// Payments are tenders other than deposits, net of change, plus deposits taken; refunds are refunds
// plus deposits returned. A tip change counts twice in moved_minor, as a session's tips take it
// off the tip the tender was taken with and add it where it was made. Whatever writes the rows,
// the row follows, a rebuild included.
const std::string_view grand_totals_triggers = R"sql(
CREATE TRIGGER IF NOT EXISTS grand_tender_added AFTER INSERT ON tenders BEGIN
  UPDATE grand_totals SET
    payments_minor = payments_minor
      + CASE WHEN NEW.method <> 'deposit' THEN NEW.amount_minor - NEW.change_minor ELSE 0 END,
    moved_minor = moved_minor + abs(NEW.amount_minor) + abs(NEW.change_minor) + abs(NEW.tip_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_tender_removed AFTER DELETE ON tenders BEGIN
  UPDATE grand_totals SET
    payments_minor = payments_minor
      - CASE WHEN OLD.method <> 'deposit' THEN OLD.amount_minor - OLD.change_minor ELSE 0 END,
    moved_minor = moved_minor - abs(OLD.amount_minor) - abs(OLD.change_minor) - abs(OLD.tip_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_tender_changed
AFTER UPDATE OF method, amount_minor, change_minor, tip_minor ON tenders BEGIN
  UPDATE grand_totals SET
    payments_minor = payments_minor
      - CASE WHEN OLD.method <> 'deposit' THEN OLD.amount_minor - OLD.change_minor ELSE 0 END
      + CASE WHEN NEW.method <> 'deposit' THEN NEW.amount_minor - NEW.change_minor ELSE 0 END,
    moved_minor = moved_minor - abs(OLD.amount_minor) - abs(OLD.change_minor) - abs(OLD.tip_minor)
      + abs(NEW.amount_minor) + abs(NEW.change_minor) + abs(NEW.tip_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_refund_added AFTER INSERT ON refunds BEGIN
  UPDATE grand_totals SET refunds_minor = refunds_minor + NEW.amount_minor,
    moved_minor = moved_minor + abs(NEW.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_refund_removed AFTER DELETE ON refunds BEGIN
  UPDATE grand_totals SET refunds_minor = refunds_minor - OLD.amount_minor,
    moved_minor = moved_minor - abs(OLD.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_refund_changed AFTER UPDATE OF amount_minor ON refunds BEGIN
  UPDATE grand_totals SET refunds_minor = refunds_minor - OLD.amount_minor + NEW.amount_minor,
    moved_minor = moved_minor - abs(OLD.amount_minor) + abs(NEW.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_deposit_added AFTER INSERT ON pre_order_deposits BEGIN
  UPDATE grand_totals SET
    payments_minor = payments_minor + CASE WHEN NEW.kind = 'taken' THEN NEW.amount_minor ELSE 0 END,
    refunds_minor = refunds_minor + CASE WHEN NEW.kind = 'returned' THEN NEW.amount_minor ELSE 0 END,
    moved_minor = moved_minor + abs(NEW.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_deposit_removed AFTER DELETE ON pre_order_deposits BEGIN
  UPDATE grand_totals SET
    payments_minor = payments_minor - CASE WHEN OLD.kind = 'taken' THEN OLD.amount_minor ELSE 0 END,
    refunds_minor = refunds_minor - CASE WHEN OLD.kind = 'returned' THEN OLD.amount_minor ELSE 0 END,
    moved_minor = moved_minor - abs(OLD.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_deposit_changed
AFTER UPDATE OF kind, amount_minor ON pre_order_deposits BEGIN
  UPDATE grand_totals SET
    payments_minor = payments_minor
      - CASE WHEN OLD.kind = 'taken' THEN OLD.amount_minor ELSE 0 END
      + CASE WHEN NEW.kind = 'taken' THEN NEW.amount_minor ELSE 0 END,
    refunds_minor = refunds_minor
      - CASE WHEN OLD.kind = 'returned' THEN OLD.amount_minor ELSE 0 END
      + CASE WHEN NEW.kind = 'returned' THEN NEW.amount_minor ELSE 0 END,
    moved_minor = moved_minor - abs(OLD.amount_minor) + abs(NEW.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_cash_moved AFTER INSERT ON cash_movements BEGIN
  UPDATE grand_totals SET moved_minor = moved_minor + abs(NEW.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_cash_move_removed AFTER DELETE ON cash_movements BEGIN
  UPDATE grand_totals SET moved_minor = moved_minor - abs(OLD.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_cash_move_changed AFTER UPDATE OF amount_minor ON cash_movements
BEGIN
  UPDATE grand_totals SET moved_minor = moved_minor - abs(OLD.amount_minor) + abs(NEW.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_tip_changed AFTER INSERT ON tender_tips BEGIN
  UPDATE grand_totals SET moved_minor = moved_minor + 2 * abs(NEW.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_tip_change_removed AFTER DELETE ON tender_tips BEGIN
  UPDATE grand_totals SET moved_minor = moved_minor - 2 * abs(OLD.amount_minor);
END;
CREATE TRIGGER IF NOT EXISTS grand_tip_change_changed AFTER UPDATE OF amount_minor ON tender_tips
BEGIN
  UPDATE grand_totals SET
    moved_minor = moved_minor - 2 * abs(OLD.amount_minor) + 2 * abs(NEW.amount_minor);
END;
)sql";

namespace {
// An order a kiosk opened that is open, holds a line not voided and has nothing paid toward it;
// the device is the kiosk's that opened it.
constexpr std::string_view kKioskUnpaidOf =
    "FROM orders o JOIN order_events e ON e.order_id = o.id AND e.type = 'order.opened' "
    "AND +e.actor_staff_id = 'kiosk' "
    "WHERE o.status = 'open' AND o.opened_by_staff_id = 'kiosk' "
    "AND EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id AND i.status != 'voided') "
    "AND NOT EXISTS (SELECT 1 FROM tenders t WHERE t.order_id = o.id)";
}  // namespace

const std::string kiosk_unpaid_fill =
    "DELETE FROM kiosk_unpaid_orders; DELETE FROM kiosk_unpaid_counts; "
    "INSERT INTO kiosk_unpaid_orders (order_id, device_id) SELECT o.id, MIN(e.device_id) " +
    std::string(kKioskUnpaidOf) +
    " GROUP BY o.id; "
    "INSERT INTO kiosk_unpaid_counts (device_id, open_unpaid) "
    "SELECT device_id, COUNT(*) FROM kiosk_unpaid_orders GROUP BY device_id";
const std::string kiosk_unpaid_recheck =
    "SELECT (SELECT device_id FROM kiosk_unpaid_orders WHERE order_id = ?1), "
    "(SELECT MIN(e.device_id) " + std::string(kKioskUnpaidOf) + " AND o.id = ?1)";

// The kiosk is the log's device when the row names one, else the payload's; a payload that is
// not JSON, or lacks its texts, is passed over rather than failing the open.
const std::string_view kiosk_maintenance_latest_fill =
    "INSERT INTO kiosk_maintenance_latest (device_id, action, occurred_at, epoch, seq) "
    "SELECT device, action, occurred_at, epoch, seq FROM (SELECT device, action, occurred_at, "
    "epoch, seq, ROW_NUMBER() OVER (PARTITION BY device ORDER BY epoch DESC, seq DESC) AS n FROM "
    "(SELECT epoch, seq, json_extract(payload, '$.action') AS action, "
    "json_extract(payload, '$.occurredAt') AS occurred_at, "
    "CASE WHEN device_id IS NULL OR device_id = '' THEN json_extract(payload, '$.deviceId') "
    "ELSE device_id END AS device FROM order_events "
    "WHERE type = 'kiosk.maintenance' AND json_valid(payload)) "
    "WHERE typeof(device) = 'text' AND device != '' AND typeof(action) = 'text' "
    "AND typeof(occurred_at) = 'text') WHERE n = 1";

// A numbered order row counts on its business date, whoever writes it: the projection, a rebuild
// emptying and refilling orders, or a repair by hand. A date's row stays at 0 once emptied.
const std::string_view order_number_counts_fill =
    "INSERT INTO order_number_counts (business_date, numbered) "
    "SELECT business_date, COUNT(*) FROM orders WHERE order_number IS NOT NULL GROUP BY business_date";
const std::array<std::string_view, 3> order_number_counts_trigger_names = {
    "order_number_counted", "order_number_uncounted", "order_number_recounted"};
const std::string_view order_number_counts_triggers = R"sql(
CREATE TRIGGER IF NOT EXISTS order_number_counted AFTER INSERT ON orders
WHEN NEW.order_number IS NOT NULL BEGIN
  INSERT INTO order_number_counts (business_date, numbered) VALUES (NEW.business_date, 1)
    ON CONFLICT (business_date) DO UPDATE SET numbered = numbered + 1;
END;
CREATE TRIGGER IF NOT EXISTS order_number_uncounted AFTER DELETE ON orders
WHEN OLD.order_number IS NOT NULL BEGIN
  UPDATE order_number_counts SET numbered = numbered - 1 WHERE business_date = OLD.business_date;
END;
CREATE TRIGGER IF NOT EXISTS order_number_recounted AFTER UPDATE OF business_date, order_number
ON orders BEGIN
  UPDATE order_number_counts SET numbered = numbered - 1
    WHERE OLD.order_number IS NOT NULL AND business_date = OLD.business_date;
  INSERT INTO order_number_counts (business_date, numbered)
    SELECT NEW.business_date, 1 WHERE NEW.order_number IS NOT NULL
    ON CONFLICT (business_date) DO UPDATE SET numbered = numbered + 1;
END;
)sql";

// A member's entries summed per programme and business date, whoever writes them: the projection
// (whose INSERT OR REPLACE deletes the row it replaces without the delete trigger, so the row
// about to be replaced is taken out first: only when there is one, as those statements work
// through temporary tables that every entry would pay for), a merge moving the ledger, a
// rebuild, a replica's snapshot. A date's row goes when its last entry goes, so the rows follow from the entries alone.
const std::string_view loyalty_day_units_fill = R"sql(
INSERT INTO loyalty_day_units (customer_id, program_id, business_date, units, tier_units, entries)
  SELECT customer_id, program_id, business_date, SUM(units),
    SUM(CASE WHEN kind IN ('earned', 'reversed') THEN units ELSE 0 END), COUNT(*)
  FROM loyalty_entries GROUP BY customer_id, program_id, business_date
)sql";
const std::string_view loyalty_day_units_triggers = R"sql(
CREATE TRIGGER IF NOT EXISTS loyalty_day_units_replaced BEFORE INSERT ON loyalty_entries
WHEN EXISTS (SELECT 1 FROM loyalty_entries WHERE id = NEW.id) BEGIN
  UPDATE loyalty_day_units SET units = loyalty_day_units.units - e.units,
    tier_units = tier_units - CASE WHEN e.kind IN ('earned', 'reversed') THEN e.units ELSE 0 END,
    entries = entries - 1
  FROM (SELECT customer_id, program_id, business_date, kind, units FROM loyalty_entries
        WHERE id = NEW.id) AS e
  WHERE loyalty_day_units.customer_id = e.customer_id AND loyalty_day_units.program_id = e.program_id
    AND loyalty_day_units.business_date = e.business_date;
  DELETE FROM loyalty_day_units WHERE entries <= 0 AND (customer_id, program_id, business_date) IN
    (SELECT customer_id, program_id, business_date FROM loyalty_entries WHERE id = NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS loyalty_day_units_added AFTER INSERT ON loyalty_entries BEGIN
  INSERT INTO loyalty_day_units (customer_id, program_id, business_date, units, tier_units, entries)
    VALUES (NEW.customer_id, NEW.program_id, NEW.business_date, NEW.units,
            CASE WHEN NEW.kind IN ('earned', 'reversed') THEN NEW.units ELSE 0 END, 1)
    ON CONFLICT (customer_id, program_id, business_date) DO UPDATE SET
      units = units + excluded.units, tier_units = tier_units + excluded.tier_units,
      entries = entries + 1;
END;
CREATE TRIGGER IF NOT EXISTS loyalty_day_units_removed AFTER DELETE ON loyalty_entries BEGIN
  UPDATE loyalty_day_units SET units = units - OLD.units,
    tier_units = tier_units - CASE WHEN OLD.kind IN ('earned', 'reversed') THEN OLD.units ELSE 0 END,
    entries = entries - 1
  WHERE customer_id = OLD.customer_id AND program_id = OLD.program_id
    AND business_date = OLD.business_date;
  DELETE FROM loyalty_day_units WHERE customer_id = OLD.customer_id
    AND program_id = OLD.program_id AND business_date = OLD.business_date AND entries <= 0;
END;
CREATE TRIGGER IF NOT EXISTS loyalty_day_units_changed AFTER UPDATE OF customer_id, program_id,
  business_date, kind, units ON loyalty_entries BEGIN
  UPDATE loyalty_day_units SET units = units - OLD.units,
    tier_units = tier_units - CASE WHEN OLD.kind IN ('earned', 'reversed') THEN OLD.units ELSE 0 END,
    entries = entries - 1
  WHERE customer_id = OLD.customer_id AND program_id = OLD.program_id
    AND business_date = OLD.business_date;
  DELETE FROM loyalty_day_units WHERE customer_id = OLD.customer_id
    AND program_id = OLD.program_id AND business_date = OLD.business_date AND entries <= 0;
  INSERT INTO loyalty_day_units (customer_id, program_id, business_date, units, tier_units, entries)
    VALUES (NEW.customer_id, NEW.program_id, NEW.business_date, NEW.units,
            CASE WHEN NEW.kind IN ('earned', 'reversed') THEN NEW.units ELSE 0 END, 1)
    ON CONFLICT (customer_id, program_id, business_date) DO UPDATE SET
      units = units + excluded.units, tier_units = tier_units + excluded.tier_units,
      entries = entries + 1;
END;
)sql";

// The customer list's substring index: the listed customers' searched texts, ASCII letters in
// lower case (SQLite's lower() touches nothing else, as LIKE folds nothing else) and joined by a
// unit separator, and their phone digits, cut into trigrams. It holds only what the list shows
// by default (not archived, merged or erased), so that a match's count is the list's total.
// An erasure rewrites the index whole, so that no page keeps the erased names' trigrams.
const std::string_view customer_search_table =
    "CREATE VIRTUAL TABLE customer_search USING fts5(names, digits, tokenize = 'trigram case_sensitive 1')";
const std::string_view customer_search_fill = R"sql(
INSERT INTO customer_search (rowid, names, digits)
  SELECT rowid, lower(customers.display_name) || char(31) || lower(coalesce(customers.legal_name, '')) || char(31) ||
    lower(coalesce(customers.legal_name_intl, '')) || char(31) || lower(coalesce(customers.phone, '')) || char(31) ||
    lower(coalesce(customers.id_number, '')) || char(31) || lower(coalesce(customers.vat_number, '')), phone_digits FROM customers
  WHERE archived = 0 AND merged_into IS NULL AND erased_at IS NULL
)sql";
const std::string_view customer_search_triggers = R"sql(
CREATE INDEX IF NOT EXISTS idx_customers_listed ON customers (archived, display_name COLLATE NOCASE, id);
CREATE TRIGGER IF NOT EXISTS customer_search_replaced BEFORE INSERT ON customers BEGIN
  DELETE FROM customer_search WHERE rowid = (SELECT rowid FROM customers WHERE id = NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS customer_search_added AFTER INSERT ON customers
WHEN NEW.archived = 0 AND NEW.merged_into IS NULL AND NEW.erased_at IS NULL BEGIN
  INSERT INTO customer_search (rowid, names, digits) VALUES (NEW.rowid,
    lower(NEW.display_name) || char(31) || lower(coalesce(NEW.legal_name, '')) || char(31) ||
    lower(coalesce(NEW.legal_name_intl, '')) || char(31) || lower(coalesce(NEW.phone, '')) || char(31) ||
    lower(coalesce(NEW.id_number, '')) || char(31) || lower(coalesce(NEW.vat_number, '')),
    NEW.phone_digits);
END;
CREATE TRIGGER IF NOT EXISTS customer_search_removed AFTER DELETE ON customers BEGIN
  DELETE FROM customer_search WHERE rowid = OLD.rowid;
END;
CREATE TRIGGER IF NOT EXISTS customer_search_changed AFTER UPDATE OF display_name, legal_name,
  legal_name_intl, phone, id_number, vat_number, phone_digits, archived, merged_into, erased_at
ON customers BEGIN
  DELETE FROM customer_search WHERE rowid = OLD.rowid;
  INSERT INTO customer_search (rowid, names, digits) SELECT NEW.rowid,
    lower(NEW.display_name) || char(31) || lower(coalesce(NEW.legal_name, '')) || char(31) ||
    lower(coalesce(NEW.legal_name_intl, '')) || char(31) || lower(coalesce(NEW.phone, '')) || char(31) ||
    lower(coalesce(NEW.id_number, '')) || char(31) || lower(coalesce(NEW.vat_number, '')),
    NEW.phone_digits
    WHERE NEW.archived = 0 AND NEW.merged_into IS NULL AND NEW.erased_at IS NULL;
  INSERT INTO customer_search (customer_search) SELECT 'optimize'
    WHERE OLD.erased_at IS NULL AND NEW.erased_at IS NOT NULL;
END;
)sql";

// Stock components stamped on order lines, and on their modifiers with the line's quantity in
// pieces (a modifier on a weighed line counts the line's qty, not its qty_milli).
const std::string_view order_item_stock_view = R"sql(CREATE VIEW order_item_stock AS
SELECT id AS order_item_id,
       stock_components AS components,
       COALESCE(qty_milli, qty * 1000) AS amount_milli
  FROM order_items
 WHERE stock_components IS NOT NULL AND stock_components <> '[]'
UNION ALL
SELECT m.order_item_id AS order_item_id,
       m.stock_components AS components,
       i.qty * 1000 AS amount_milli
  FROM order_item_modifiers m
  JOIN order_items i ON i.id = m.order_item_id
 WHERE m.stock_components IS NOT NULL AND m.stock_components <> '[]')sql";

}  // namespace corvanto::db::schema
