// The stock tables follow the inventory events through the stock area; see stock/ledger.hpp.
#include "projection/arms.hpp"
#include "stock/ledger.hpp"

namespace corvanto::projection::arms {

Applied stock_tracked(Replay& replay, const Event& event,
                      const records::InventoryTrackedPayload& p) {
  return stock::apply_tracked(replay.conn(), p, event.created_at);
}
Applied stock_untracked(Replay& replay, const Event& event,
                        const records::InventoryUntrackedPayload& p) {
  return stock::apply_untracked(replay.conn(), p.stock_unit_id, event.created_at);
}
Applied stock_retracked(Replay& replay, const Event& event,
                        const records::InventoryRetrackedPayload& p) {
  return stock::apply_retracked(replay.conn(), p.stock_unit_id, event.created_at);
}
Applied stock_unit_updated(Replay& replay, const Event& event,
                           const records::InventoryUnitUpdatedPayload& p) {
  return stock::apply_unit_updated(replay.conn(), p, event.created_at);
}
Applied stock_unit_cost_set(Replay& replay, const Event&,
                            const records::CostingUnitCostSetPayload& p) {
  return stock::apply_unit_cost_set(replay.conn(), p);
}
Applied stock_counted(Replay& replay, const Event& event,
                      const records::InventoryCountedPayload& p) {
  return stock::apply_counted(replay.conn(), p, event.created_at);
}
Applied stock_adjusted(Replay& replay, const Event& event,
                       const records::InventoryAdjustedPayload& p) {
  return stock::apply_adjusted(replay.conn(), p, event.created_at);
}
Applied stock_received(Replay& replay, const Event& event,
                       const records::InventoryReceivedPayload& p) {
  return stock::apply_received(replay.conn(), p, event.created_at);
}
Applied stock_receive_reversed(Replay& replay, const Event& event,
                               const records::InventoryReceiveReversedPayload& p) {
  return stock::apply_receive_reversed(replay.conn(), p, event.created_at);
}
Applied stock_made(Replay& replay, const Event& event, const records::InventoryMadePayload& p) {
  return stock::apply_made(replay.conn(), p, event.created_at);
}
Applied stock_make_reversed(Replay& replay, const Event& event,
                            const records::InventoryMakeReversedPayload& p) {
  return stock::apply_make_reversed(replay.conn(), p, event.created_at);
}

}  // namespace corvanto::projection::arms
