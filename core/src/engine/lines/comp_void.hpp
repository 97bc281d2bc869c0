#pragma once
// Comping and voiding a line. Each reads only (apart from an approver's PIN attempt) and returns
// one draft for the engine to store.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/lines.hpp"

namespace corvanto::engine::lines {

// One "item.comped" / "item.voided" for the line's order.
Result<Drafts> item_comp(Context& ctx, const records::ItemCompPayload& payload);
Result<Drafts> item_void(Context& ctx, const records::ItemVoidPayload& payload);

}  // namespace corvanto::engine::lines
