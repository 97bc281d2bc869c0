#pragma once
// Sending an order's pending lines to the kitchen stations, and the rush mark on an order. Each
// handler reads only and returns its drafts.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/kitchen.hpp"
#include "records/order.hpp"

namespace corvanto::engine::kitchen {

// One "ticket.fired" draft per station and course, in the order of each group's first line;
// none when nothing is pending and no courses were named.
Result<Drafts> order_send(Context& ctx, const records::OrderSendPayload& payload);

// Run before the payload is read: the actor must hold "order.write".
Result<void> require_order_write(Context& ctx);
// Exactly one "order.rush_set" draft, or a refusal.
Result<Drafts> order_set_rush(Context& ctx, const records::OrderSetRushPayload& payload);

}  // namespace corvanto::engine::kitchen
