#pragma once
// Column expressions over an order row aliased `o` that more than one read shows the same way.
namespace corvanto::queries {

// A platform or kiosk order keeps its customer's words in `note` when it has no separate customer
// note: they are shown as the customer note, and the staff note is then empty.
inline constexpr const char* NOTE_SQL =
    "CASE WHEN o.source <> 'pos' AND o.customer_note IS NULL THEN NULL ELSE o.note END";
inline constexpr const char* CUSTOMER_NOTE_SQL =
    "CASE WHEN o.customer_note IS NULL AND o.source <> 'pos' THEN o.note ELSE o.customer_note END";

// Everything on an order that is not eaten in goes out packed, whatever the line says.
inline constexpr const char* TO_GO_SQL = "(oi.to_go = 1 OR o.order_type <> 'dine_in')";

}  // namespace corvanto::queries
