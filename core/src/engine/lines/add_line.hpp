#pragma once
// Adding a line to an open order, and the catalog checks every line command that prices
// modifiers shares. Reads only and returns its drafts for the engine to store.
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

namespace corvanto::engine::lines {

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

// The catalog's stock draws of an item as a line stamps them.
std::vector<records::StampedStockComponent> stamped_draws(
    const std::vector<catalog::StockDraw>& draws);

// One "item.added".
Result<Drafts> item_add(Context& ctx, const records::ItemAddPayload& payload);
}  // namespace corvanto::engine::lines
