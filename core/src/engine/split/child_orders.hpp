#pragma once
// Splitting an open order into child orders that are paid and closed on their own, and folding
// the children back into their parent while nothing of the split is paid. Children either take
// the parent's lines (a line shared by several children is cut into parts) or owe shares of its
// bill as share lines; either way the parent's live charges and discounts are carried so that the
// children together owe what the parent owed.
#include <string>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "engine/orders/orders.hpp"
#include "records/bill_split.hpp"
#include "records/command.hpp"
#include "records/order_change.hpp"

namespace corvanto::engine::split {

// "order.opened" per child (with "order.customer_assigned" after it for a child opened for a
// customer), then the moved lines or the share lines, the carried discounts, and
// "order.split_into_orders" on the parent.
Result<std::vector<records::EventDraft>> order_split_orders(
    Context& ctx, const records::OrderSplitOrdersPayload& payload);

// Given the parent or any child: "item.transferred" per line going back (matching parts join
// again), then "order.split_undone" on the parent.
Result<std::vector<records::EventDraft>> order_unsplit_orders(
    Context& ctx, const records::OrderUnsplitOrdersPayload& payload);

}  // namespace corvanto::engine::split
