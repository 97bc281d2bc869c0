#pragma once
// The copies of the venue the master hands its devices: the snapshot of the replicated read
// tables and the reference data, each written as JSON text straight from the statements into a
// chunk sink, so an answer body can go out while it is read; the per-role cut applied to each
// on the way; and the log a device follows after them. The `VenueCopies` part of the Engine
// (`Engine::copies()`) reads and writes them.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/engine_part.hpp"
#include "engine/error.hpp"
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

namespace corvanto::engine {

// A read-only connection of its own in an open read transaction that sees exactly the state after
// event (epoch, seq); the transaction ends with the connection.
struct ReadView {
  SQLite::Database conn;
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
};

// The snapshot and the reference data for the venue's devices. Each is read in one read
// transaction of a connection of its own, opened under one short hold of the engine lock, so its
// tables agree with each other and with the log position, and commands run on while it is
// written. The body goes to the sink as compact JSON text in pieces of about
// `reference::kChunkBytes`. An error after the first piece went out leaves the body cut short:
// the caller must then break the answer off, not finish it.
class VenueCopies : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // The `Snapshot` of every replicated table, whole; `snapshot_for` as a device of that role may
  // see it.
  Result<reference::Streamed> snapshot(const reference::ChunkSink& sink);
  Result<reference::Streamed> snapshot_for(std::string_view role, const reference::ChunkSink& sink);
  // The `ReferenceData`; with the caller's images digest equal to the master's, without the
  // images (and "imagesUnchanged" true). `reference_for_unless_images` blanks PIN and token
  // hashes for every role but a terminal, and cuts a kiosk's catalogue and settings.
  Result<reference::Streamed> reference_unless_images(const std::optional<std::string>& images_digest,
                                                      const reference::ChunkSink& sink);
  Result<reference::Streamed> reference_for_unless_images(std::string_view role,
                                                          const std::optional<std::string>& images_digest,
                                                          const reference::ChunkSink& sink);
  // The read transaction the bundles are read in.
  Result<ReadView> read_view();

  // The log as a device follows it after the snapshot: the current epoch, and with it the last
  // stored seq of it (0 when the epoch has no event); one epoch of the log in sequence order,
  // after `seq`, at most `limit` events.
  std::int64_t epoch();
  std::pair<std::int64_t, std::int64_t> head();
  Result<std::vector<records::Event>> events_after(std::int64_t epoch, std::int64_t seq,
                                                   std::int64_t limit);
};

}  // namespace corvanto::engine
