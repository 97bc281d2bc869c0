/*
 * Loads the line and its order for a command on one line, refuses in a fixed sequence (unknown,
 * order not open, share of a split bill, order split into checks), and hands over an ItemCtx only
 * when all of these pass.
 */
#include "engine/lines/line_context.hpp"

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "engine/orders/orders.hpp"
#include "util/try.hpp"

namespace corvanto::engine::lines {

using records::RejectionCode;

Result<ItemCtx> require_item_on_open_order(SQLite::Database& conn,
                                           std::string_view order_item_id) {
  auto line = TRY(orders::order_line(conn, order_item_id));
  // A missing line leaves the order empty too, so the one test below covers both, and past it line
  // can be dereferenced.
  auto order = line ? TRY(orders::order_header(conn, line->order_id)) : std::nullopt;
  if (!order)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order item {} not found", order_item_id)));
  if (order->status != "open")
    return std::unexpected(
        reject(RejectionCode::IllegalState, fmt::format("order is {}", order->status)));
  if (line->source == "share")
    return std::unexpected(
        reject(RejectionCode::IllegalState,
               "this line is a share of a split bill — undo the split to change it"));
  TRY(orders::refuse_while_split_into_checks(conn, line->order_id));
  return ItemCtx{std::move(line->order_id), std::move(line->status),   std::move(line->measure),
                 line->unit_price_minor,    line->line_total_minor,    line->modifier_delta_minor,
                 line->basis()};
}

}  // namespace corvanto::engine::lines
