#pragma once
// Lines from an outside ticket: an outside system's own item codes, names and prices put onto an
// open order without the catalog, all lines or none.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/external_items.hpp"

namespace corvanto::engine::lines {

// Counts the lines of a ticket reference (?2) still on the order (?1), through the log's
// "item.added" events; the partial index idx_order_events_external_ref serves it.
inline constexpr const char* ticket_reference_lines_sql =
    "SELECT COUNT(*) FROM order_events e JOIN order_items i "
    "ON i.id = json_extract(e.payload, '$.orderItemId') "
    "WHERE e.order_id = ?1 AND e.type = 'item.added' "
    "AND json_extract(e.payload, '$.externalRef') = ?2";

// One "item.added" per ticket line, in ticket order. A referenced ticket is taken once per order
// (as long as one of its lines is still on it).
Result<Drafts> order_add_external_items(Context& ctx,
                                        const records::OrderAddExternalItemsPayload& payload);

}  // namespace corvanto::engine::lines
