#pragma once
// The four simple changes to a line the kitchen has not seen: its quantity, course and note, and
// taking it off the order. Each reads only and returns its one draft.
#include <cstdint>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/lines.hpp"

namespace corvanto::engine::lines {

// One "item.qty_changed".
Result<Drafts> item_set_qty(Context& ctx, const records::ItemSetQtyPayload& payload);
// One "item.course_set".
Result<Drafts> item_set_course(Context& ctx, const records::ItemSetCoursePayload& payload);
// One "item.note_changed".
Result<Drafts> item_note(Context& ctx, const records::ItemNotePayload& payload);
// One "item.removed".
Result<Drafts> item_remove(Context& ctx, const records::ItemRemovePayload& payload);

}  // namespace corvanto::engine::lines
