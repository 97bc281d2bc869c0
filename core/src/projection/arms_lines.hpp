#pragma once
// The write steps of the order-line kinds: lines, their modifiers, voids, comps, discounts and
// lines moving between orders.
#include <string>

#include "db/error.hpp"
#include "projection/replay.hpp"
#include "records/lines.hpp"

namespace corvanto::projection {

// One `order_item_modifiers` row for a stamped modifier of the line (kind "add" when it has none).
db::Result<void> insert_modifier(Replay& replay, const std::string& order_item_id,
                                 const records::StampedModifier& modifier, const std::string& at);
db::Result<void> insert_modifier(SQLite::Database& conn, const std::string& order_item_id,
                                 const records::StampedModifier& modifier, const std::string& at);

}  // namespace corvanto::projection

namespace corvanto::projection::arms {

Applied item_added(Replay&, const records::Event&, const records::ItemAddedPayload&);
Applied item_voided(Replay&, const records::Event&, const records::ItemVoidedPayload&);
Applied item_comped(Replay&, const records::Event&, const records::ItemCompedPayload&);
Applied item_removed(Replay&, const records::Event&, const records::ItemRemovedPayload&);
Applied item_course_set(Replay&, const records::Event&, const records::ItemCourseSetPayload&);
Applied item_qty_changed(Replay&, const records::Event&, const records::ItemQtyChangedPayload&);
Applied item_note_changed(Replay&, const records::Event&, const records::ItemNoteChangedPayload&);
Applied item_modifiers_changed(Replay&, const records::Event&,
                               const records::ItemModifiersChangedPayload&);
Applied discount_applied(Replay&, const records::Event&, const records::DiscountAppliedPayload&);
Applied discount_removed(Replay&, const records::Event&, const records::DiscountRemovedPayload&);

// Moving lines between orders.
Applied item_transferred(Replay&, const records::Event&, const records::ItemTransferredPayload&);
Applied item_share_added(Replay&, const records::Event&, const records::ItemShareAddedPayload&);

}  // namespace corvanto::projection::arms
