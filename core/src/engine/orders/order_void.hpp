#pragma once
// Voiding a whole open order. Reads (apart from an approver's PIN attempt) and returns its
// drafts for the engine to store.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/order.hpp"

namespace corvanto::engine::orders {

// One "item.voided" per pending or fired line (by creation time, then id), then "order.voided".
// An order that still holds money is refused: its payments are refunded first.
Result<Drafts> order_void(Context& ctx, const records::OrderVoidPayload& payload);

}  // namespace corvanto::engine::orders
