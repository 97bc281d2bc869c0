#pragma once
// Writing off what is still outstanding on an open order. Reads (apart from an approver's PIN
// attempt) and returns its one draft.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/order.hpp"

namespace corvanto::engine::orders {

// One "order.written_off" for the order total less what the order's tenders still hold (their
// net payments less the refunds taken off them).
Result<Drafts> order_write_off(Context& ctx, const records::OrderWriteOffPayload& payload);

}  // namespace corvanto::engine::orders
