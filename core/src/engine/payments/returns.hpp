#pragma once
// Goods taken back from a paid, closed order: some quantity of its lines, with their stock put
// back when the venue keeps stock, and money back to the order's own tenders by the refund rules.
// A return beyond the venue's return window is marked, never refused.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/payments.hpp"

namespace corvanto::engine::payments {

// "return.applied" and the loyalty reversal of the money it gives back.
Result<std::vector<records::EventDraft>> return_apply(Context& ctx,
                                                      const records::ReturnApplyPayload& payload);

}  // namespace corvanto::engine::payments
