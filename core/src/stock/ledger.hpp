#pragma once
// The stock tables as the inventory events leave them. Nothing here refuses: the handler that
// drafted an event made every check, and what it decided (ids, quantities, costs, the costing
// policy) travels in the event. Every instant written is the event's time `at`; relative changes
// of a unit without a row, flags on a movement that does not exist and a movement id already
// stored change nothing.
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/inventory.hpp"

namespace corvanto::stock {

// Turns a stored payload written when stock counted whole units into the thousandths form, in
// place: "qty"/"previous" on the lines of "inventory.counted", "qty" on those of
// "inventory.received", "delta" on "inventory.adjusted". A key already in thousandths wins;
// an old value that is not a whole number, or whose ×1000 leaves 64 bits, is dropped, so the
// payload then fails to read. Every other kind is left alone.
void upcast_payload(std::string_view kind, records::Json& payload);

// What one whole unit of a delivery line cost, in thousandths of a minor unit: the pack share
// when the line gives a pack, else its unit cost; none when it gives neither.
std::optional<std::int64_t> incoming_cost(const records::InventoryReceivedLine& line);
// The unit's cost after `arriving` thousandths at `incoming` arrive on `on_hand` at `cost`: the
// weighted average under "average" over a known positive stock of known cost, else the incoming.
std::int64_t blended_cost(std::optional<std::int64_t> on_hand, std::optional<std::int64_t> cost,
                          std::int64_t arriving, std::int64_t incoming,
                          const std::optional<std::string>& policy);

db::Result<void> apply_tracked(SQLite::Database& conn, const records::InventoryTrackedPayload& p,
                               const std::string& at);
db::Result<void> apply_untracked(SQLite::Database& conn, const std::string& stock_unit_id,
                                 const std::string& at);
db::Result<void> apply_retracked(SQLite::Database& conn, const std::string& stock_unit_id,
                                 const std::string& at);
db::Result<void> apply_unit_cost_set(SQLite::Database& conn,
                                     const records::CostingUnitCostSetPayload& p);
db::Result<void> apply_unit_updated(SQLite::Database& conn,
                                    const records::InventoryUnitUpdatedPayload& p,
                                    const std::string& at);
db::Result<void> apply_counted(SQLite::Database& conn, const records::InventoryCountedPayload& p,
                               const std::string& at);
db::Result<void> apply_adjusted(SQLite::Database& conn, const records::InventoryAdjustedPayload& p,
                                const std::string& at);
db::Result<void> apply_received(SQLite::Database& conn, const records::InventoryReceivedPayload& p,
                                const std::string& at);
// Also marks a purchase receipt booked as this delivery reversed.
db::Result<void> apply_receive_reversed(SQLite::Database& conn,
                                        const records::InventoryReceiveReversedPayload& p,
                                        const std::string& at);
db::Result<void> apply_made(SQLite::Database& conn, const records::InventoryMadePayload& p,
                            const std::string& at);
db::Result<void> apply_make_reversed(SQLite::Database& conn,
                                     const records::InventoryMakeReversedPayload& p,
                                     const std::string& at);

}  // namespace corvanto::stock
