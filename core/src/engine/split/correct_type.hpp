#pragma once
// Correcting the type of a paid, closed order. A closed sale is never rewritten: what is left of
// it comes back as a return, its money going back to the payments that still hold it, and the same
// goods are rung again, unsent to the kitchen, on a new open order of the right type at the prices
// the guest paid. Orders whose correction needs judgement are refused, to be redone by hand.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/order_change.hpp"

namespace corvanto::engine::split {

// The return's events, then the new order's opening, its customer (when the paid order had one)
// and one line per remaining line; or the first refusal, with nothing to store.
Result<Drafts> order_correct_type(Context& ctx, const records::OrderCorrectTypePayload& payload);

}  // namespace corvanto::engine::split
