#pragma once
// Splitting part of a piece line off into a line of its own. Reads only and returns its drafts.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/lines.hpp"

namespace corvanto::engine::lines {

// "item.qty_changed" for the line that keeps the rest, then "item.added" for the part split off.
Result<Drafts> item_split(Context& ctx, const records::ItemSplitPayload& payload);

}  // namespace corvanto::engine::lines
