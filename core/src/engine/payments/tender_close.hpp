#pragma once
// Closing an order that is paid up or voiding one never used. An order never closes with less paid
// than its total, whether it closes by "order.close" or by the tender that settles it.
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
// ("order not fully tendered: <paid> of <total> minor units"), else "order.closed" with the
// receipt number, line costs and master mark, followed by the loyalty entries of the close.
Result<Drafts> close_step(Context& ctx, const std::string& order_id, std::int64_t closing_total,
                          std::int64_t paid);

}  // namespace corvanto::engine::payments
