#pragma once
// What sales draw on stock, as the domains, the stock views and the projection's stock writes
// read it: which stock units a line or an order draws on, what live lines of the orders holding
// stock hold of each, what the kitchen has made of it, and what each line cost. A live line is
// pending, fired or no_kitchen; an open order has status "open".
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/payments.hpp"
#include "records/stamped.hpp"
#include "util/int128.hpp"

namespace corvanto::stock {

using Units = std::vector<std::string>;
using Components = std::vector<records::StampedStockComponent>;
// What lines hold or draw of each unit, in thousandths.
using Held = std::map<std::string, std::int64_t>;

// What a new line of a catalog item consumes per piece: the item's own list when it has one,
// resolved through expanded units; else its own tracked unit ("item:<brand>:<id>") at one whole
// unit, when that unit exists and is not archived; else nothing. `own_unit_tracked` is that
// answer where the caller read it already (catalog::lookup_with_own_unit); none reads it here.
db::Result<Components> stamped_components(SQLite::Database& conn, const std::string& brand,
                                          const std::string& catalog_item_id,
                                          std::span<const records::StampedStockComponent> listed,
                                          std::optional<bool> own_unit_tracked = std::nullopt);
// One level deep: a component of an expanded unit (tracked, with a recipe and a yield above 0)
// is replaced by the recipe scaled to its amount; the others are kept. Each unit appears once,
// at the place it first appeared, with its amounts summed.
db::Result<Components> expand(SQLite::Database& conn,
                              std::span<const records::StampedStockComponent> components);
// A stored component list; text that does not read is an empty list.
Components parse_components(std::string_view text);
// The components stored on a line; none for a missing line or an empty column.
db::Result<Components> components_of_line(SQLite::Database& conn,
                                          const std::string& order_item_id);

// The stock units one line draws on, sorted and without repeats.
db::Result<Units> units_of_line(SQLite::Database& conn, const std::string& order_item_id);
// The same over every line of an order.
db::Result<Units> units_of_order(SQLite::Database& conn, const std::string& order_id);
// The orders whose live lines hold stock, as SQL over an `orders` row aliased `o`: an open order,
// and a bill split into child orders while one of its children is still open (the parent's lines
// are what the children pay for, and leave stock when the last child settles).
const std::string& holding_order_sql();
// A bill split into child orders is consumed once no child is open any more and one of them was
// settled (closed or written off): then its lines have left stock. False for any other order.
db::Result<bool> split_consumed(SQLite::Database& conn, const std::string& parent_order_id);

// What live lines of holding orders hold of each of the units (a unit nobody holds is left out).
db::Result<Held> held_of_units(SQLite::Database& conn, std::span<const std::string> units);
// What one line reserves of each unit: its rows' totals while it is live and its order holds
// stock, else nothing.
db::Result<Held> held_by_line(SQLite::Database& conn, const std::string& order_item_id);
// What an order's live lines draw of each unit, whatever the order's status.
db::Result<Held> drawn_by_order(SQLite::Database& conn, const std::string& order_id);
// What fired lines of holding orders hold of each unit: made, but not yet taken off the shelf.
db::Result<std::map<std::string, std::int64_t>> in_kitchen(SQLite::Database& conn);
// The cost of each live line of the order that is not a share, in line order: its components'
// unit costs (thousandths of a minor unit per thousandth) over what it drew, rounded half up to
// minor units. None for a line without components or with a unit whose cost is unknown.
db::Result<std::vector<records::LineCost>> line_costs(SQLite::Database& conn,
                                                      const std::string& order_id);
// An amount kept inside 64 bits: recipes scaled up or summed saturate instead of wrapping.
std::int64_t clamped_amount(i128 amount);
// What a component of `per_milli` thousandths per piece draws over `amount_milli`: half away
// from zero in 128 bits, clamped to 64 bits.
std::int64_t component_quantity(std::int64_t per_milli, std::int64_t amount_milli);

}  // namespace corvanto::stock
