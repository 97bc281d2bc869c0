#pragma once
// The copies of the venue the master hands its devices: the snapshot of the replicated read
// tables and the reference data, each written as JSON text straight from the statements into a
// chunk sink, so an answer body can go out while it is read; and the per-role cut applied to each
// on the way. The operations themselves are `Engine` members (engine.hpp).
#include <array>
#include <functional>
#include <string_view>

#include "records/command.hpp"

namespace corvanto::engine::reference {

// Takes the next piece of the body; false stops the writing (the receiver has gone).
using ChunkSink = std::function<bool(std::string_view)>;

// Whether the whole body went to the sink, or the sink refused a piece and writing stopped.
enum class Streamed { whole, stopped };

// Pieces are handed on once they reach this size (and the rest at the end).
inline constexpr std::size_t kChunkBytes = 64 * 1024;

// The tables a snapshot copies, in the order they are listed; the body names them in byte order.
// Neither "staff" nor "device_registry": those travel in the reference data only.
inline constexpr std::array<std::string_view, 41> kReplicatedTables = {
    "customers",          "reservation_resources", "reservations",         "order_deliveries",
    "pre_order_deposits", "pre_order_lines",       "pre_orders",           "shifts",
    "loyalty_members",    "loyalty_entries",       "loyalty_holds",        "purchase_receipts",
    "purchase_orders",    "purchasing_suppliers",  "stock_movements",      "stock_units",
    "external_order_picking", "external_orders",   "cash_movements",       "register_sessions",
    "refunds",            "return_lines",          "returns",              "tenders",
    "kds_ticket_items",   "kds_tickets",           "ticket_flags",         "kiosk_pause",
    "write_offs",         "voids",                 "comps",                "discounts",
    "order_charges",      "check_lines",           "checks",               "order_item_modifiers",
    "order_items",        "orders",                "shelf_label_bindings", "price_labels_printed",
    "kiosk_maintenance_latest",
};

// The event as a device of `role` may see it: a terminal gets it whole with the acting staff
// member and the sending device; a kitchen screen or display the screens' cut, a kiosk the
// kiosk's cut; no role but a terminal learns who acted or from which device.
records::Event event_for(std::string_view role, records::Event event);

}  // namespace corvanto::engine::reference
