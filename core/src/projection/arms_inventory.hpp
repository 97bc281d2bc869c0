#pragma once
// The stock ledger's arms: each reads its payload and hands it to the stock area. The three kinds
// once written in whole units are brought to thousandths on a copy before they are read.
#include "projection/replay.hpp"
#include "records/inventory.hpp"
#include "records/purchasing.hpp"
#include "stock/ledger.hpp"

namespace corvanto::projection::arms {

Applied stock_tracked(Replay&, const records::Event&, const records::InventoryTrackedPayload&);
Applied stock_untracked(Replay&, const records::Event&, const records::InventoryUntrackedPayload&);
Applied stock_retracked(Replay&, const records::Event&, const records::InventoryRetrackedPayload&);
Applied stock_unit_updated(Replay&, const records::Event&,
                           const records::InventoryUnitUpdatedPayload&);
Applied stock_unit_cost_set(Replay&, const records::Event&,
                            const records::CostingUnitCostSetPayload&);
Applied stock_counted(Replay&, const records::Event&, const records::InventoryCountedPayload&);
Applied stock_adjusted(Replay&, const records::Event&, const records::InventoryAdjustedPayload&);
Applied stock_received(Replay&, const records::Event&, const records::InventoryReceivedPayload&);
Applied stock_receive_reversed(Replay&, const records::Event&,
                               const records::InventoryReceiveReversedPayload&);
Applied stock_made(Replay&, const records::Event&, const records::InventoryMadePayload&);
Applied stock_make_reversed(Replay&, const records::Event&,
                            const records::InventoryMakeReversedPayload&);

// Every purchasing kind: the whole event goes to the purchasing projection, which reads the payload
// as its document and files it.
Applied purchasing_event(Replay&, const records::Event&, bool needs_order_id);

}  // namespace corvanto::projection::arms
