/*
 * Reads one order line's modifiers by running the caller's prepared statement and turning each row
 * into a view.
 */
#include "queries/modifiers.hpp"

#include "queries/row.hpp"

namespace corvanto::queries {

OrderItemModifierView modifier_row(const SQLite::Statement& q) {
  return {row::text(q, 0), row::text(q, 1), row::text(q, 2),
          row::text(q, 3), row::int64(q, 4), row::text(q, 5)};
}

std::vector<OrderItemModifierView> line_modifiers(SQLite::Statement& modifiers,
                                                  const std::string& order_item_id) {
  // The id is bound anew on each run, so one statement serves many lines.
  return row::all(modifiers, [&](SQLite::Statement& q) { q.bind(1, order_item_id); }, modifier_row);
}

}  // namespace corvanto::queries
