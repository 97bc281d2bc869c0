#pragma once
// Reopening an order closed on the current business date, so that it can be changed and closed
// anew. Reads (apart from an approver's PIN attempt) and returns its drafts.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/order.hpp"

namespace corvanto::engine::orders {

// "order.reopened", then the loyalty reversals of the units the order earned.
Result<Drafts> order_reopen(Context& ctx, const records::OrderReopenPayload& payload);

}  // namespace corvanto::engine::orders
