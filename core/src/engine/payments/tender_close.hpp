#pragma once
// Closing an order that is paid up or voiding one never used. An order never closes with less paid
// than its total, nor with more beyond cash rounding, whether it closes by "order.close" or by the
// tender that settles it.
#include <cstdint>
#include <string>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/order.hpp"

namespace corvanto::engine::payments {

// Closes an open order its tenders cover, voids one never used ("empty": no live line and no
// tender; "abandoned": no tender and never sent to the kitchen).
Result<Drafts> order_close(Context& ctx, const records::OrderClosePayload& payload);
// The close shared with the settling tender: refuses while `paid` is below `closing_total`
// ("order not fully tendered: <paid> of <total> minor units") and while `paid` is above it by more
// than a cash tender's rounding lets it be ("order is overpaid: ... refund <excess> first"), else
// "order.closed" with the receipt number, line costs and master mark, followed by the loyalty
// entries of the close.
// `settled_in_cash`: the settling tender, not yet stored, is cash. `order_total`: the order's
// total as this command read it, before any of its own events (a fee this tender adds is in
// `closing_total` only).
Result<Drafts> close_step(Context& ctx, const std::string& order_id, std::int64_t closing_total,
                          std::int64_t paid, bool settled_in_cash, std::int64_t order_total);

}  // namespace corvanto::engine::payments
