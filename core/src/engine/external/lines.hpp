#pragma once
// A platform line as an order line: the platform's prices with the catalog's unit, kitchen flag,
// stock components and routing; and the tickets its kitchen lines go out on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/context.hpp"
#include "records/platform.hpp"

namespace corvanto::engine::external::lines {

// A line bound for the kitchen, in the order the lines were added.
struct Fired {
  std::string order_item_id;
  std::string catalog_item_id;
  std::string brand;
};

// The "item.added" draft of one platform line on the local order; `fired` gains the line unless
// its item never goes to the kitchen. Modifier prices count once per line when
// `modifiers_per_line`, else once per piece.
Result<records::EventDraft> external_line_added(Context& ctx, const std::string& local_order_id,
                                                const records::ExternalItem& line,
                                                const std::optional<std::string>& order_brand,
                                                const std::optional<std::string>& daypart,
                                                bool modifiers_per_line,
                                                std::vector<Fired>& fired);

// Thousandths of the catalog unit for a platform measure ("g" into "g" or "kg", "ml" into "ml"
// or "l"), or none when the pair does not convert or comes to nothing.
std::optional<std::int64_t> measure_in_unit(const records::ExternalItemMeasure& measure,
                                            std::string_view catalog_unit);

// One "ticket.fired" per station, in the order the stations were first met; no course, no holds.
Result<Drafts> fire_tickets(Context& ctx, const std::string& local_order_id,
                            const std::vector<Fired>& fired, const std::string& staff_id);

}  // namespace corvanto::engine::external::lines
