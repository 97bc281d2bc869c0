#pragma once
// The stock tables as the inventory events leave them. Nothing here refuses: the handler that
// drafted an event made every check, and what it decided (ids, quantities, costs, the costing
// policy) travels in the event. Every instant written is the event's time; relative changes
// of a unit without a row, flags on a movement that does not exist and a movement id already
// stored change nothing.
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "projection/replay.hpp"
#include "records/codec.hpp"
#include "records/inventory.hpp"
#include "records/purchasing.hpp"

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

// The projection's arms of the inventory and costing events.
projection::Applied apply_tracked(projection::Replay& replay, const records::Event& event,
                                  const records::InventoryTrackedPayload& p);
projection::Applied apply_untracked(projection::Replay& replay, const records::Event& event,
                                    const records::InventoryUntrackedPayload& p);
projection::Applied apply_retracked(projection::Replay& replay, const records::Event& event,
                                    const records::InventoryRetrackedPayload& p);
projection::Applied apply_unit_cost_set(projection::Replay& replay, const records::Event& event,
                                        const records::CostingUnitCostSetPayload& p);
projection::Applied apply_unit_updated(projection::Replay& replay, const records::Event& event,
                                       const records::InventoryUnitUpdatedPayload& p);
projection::Applied apply_counted(projection::Replay& replay, const records::Event& event,
                                  const records::InventoryCountedPayload& p);
projection::Applied apply_adjusted(projection::Replay& replay, const records::Event& event,
                                   const records::InventoryAdjustedPayload& p);
projection::Applied apply_received(projection::Replay& replay, const records::Event& event,
                                   const records::InventoryReceivedPayload& p);
// Also marks a purchase receipt booked as this delivery reversed.
projection::Applied apply_receive_reversed(projection::Replay& replay, const records::Event& event,
                                           const records::InventoryReceiveReversedPayload& p);
projection::Applied apply_made(projection::Replay& replay, const records::Event& event,
                               const records::InventoryMadePayload& p);
projection::Applied apply_make_reversed(projection::Replay& replay, const records::Event& event,
                                        const records::InventoryMakeReversedPayload& p);

}  // namespace corvanto::stock
