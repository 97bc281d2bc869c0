#pragma once
// Replacing the whole set of modifiers of a line the kitchen has not seen, with its note and its
// to-go mark. Reads only and returns its drafts.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/lines.hpp"

namespace corvanto::engine::lines {

// "item.modifiers_changed", then "item.note_changed" when the note changes.
Result<Drafts> item_set_modifiers(Context& ctx, const records::ItemSetModifiersPayload& payload);

}  // namespace corvanto::engine::lines
