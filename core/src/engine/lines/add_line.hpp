#pragma once
// The commands that put lines on an open order and change them before the kitchen sees them:
// adding a line, replacing its modifiers, its quantity, course and note, removing it and
// splitting part of it off. Each reads only and returns its drafts for the engine to store.
//
// Every figure a client showed (the unit price, each modifier's delta) is checked against the
// catalog and the order's price list and refused as STALE when it differs, so that no line is
// stored at a price nobody saw.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "catalog/lookup.hpp"
#include "config/pricing.hpp"
#include "db/statement_cache.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/lines.hpp"
#include "records/stamped.hpp"

namespace corvanto::engine::items {

using LineDrafts = std::vector<records::EventDraft>;

// The brand's menu entry for the item: "no menu loaded for brand <brand>" or "<id> is not in the
// menu for brand <brand>" (STALE) otherwise.
Result<catalog::FrozenItem> require_catalog_item(SQLite::Database& conn, const std::string& brand,
                                                 const std::string& catalog_item_id,
                                                 db::StatementCache* statements = nullptr);
// The price list stamped on the order; none when it has none or the list is no longer configured.
Result<std::optional<config::PriceList>> order_price_list(SQLite::Database& conn,
                                                          const std::string& order_id);
// Checks each chosen modifier against the item's options (and the price list's view of their
// deltas), in the order sent; gives the sum of the deltas.
Result<std::int64_t> validate_modifiers(const catalog::FrozenItem& item,
                                        const std::string& catalog_item_id,
                                        std::int64_t unit_price,
                                        std::span<const records::ItemModifier> modifiers,
                                        const std::optional<config::PriceList>& price_list);
// The chosen modifiers as stamped onto a line: ids of their own, a kind, and the stock one piece
// of each consumes (none for a removal).
Result<std::vector<records::StampedModifier>> stamp_modifiers(
    SQLite::Database& conn, const catalog::FrozenItem& item,
    std::vector<records::ItemModifier> modifiers);

// Refuses a change that would leave the line's active discounts above its new total:
// "line discount of <sum> exceeds the changed line total <total>; remove the discount first".
Result<void> refuse_line_discounts_above(SQLite::Database& conn, std::string_view order_item_id,
                                         std::int64_t new_line_total);

// One "item.added".
Result<LineDrafts> item_add(Context& ctx, const records::ItemAddPayload& payload);
// "item.modifiers_changed", then "item.note_changed" when the note changes.
Result<LineDrafts> item_set_modifiers(Context& ctx,
                                      const records::ItemSetModifiersPayload& payload);
// One "item.qty_changed".
Result<LineDrafts> item_set_qty(Context& ctx, const records::ItemSetQtyPayload& payload);
// One "item.course_set".
Result<LineDrafts> item_set_course(Context& ctx, const records::ItemSetCoursePayload& payload);
// One "item.note_changed".
Result<LineDrafts> item_note(Context& ctx, const records::ItemNotePayload& payload);
// One "item.removed".
Result<LineDrafts> item_remove(Context& ctx, const records::ItemRemovePayload& payload);
// "item.qty_changed" for the line that keeps the rest, then "item.added" for the part split off.
Result<LineDrafts> item_split(Context& ctx, const records::ItemSplitPayload& payload);

}  // namespace corvanto::engine::items
