#include "engine/lines/line_context.hpp"

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "engine/orders/orders.hpp"
#include "util/try.hpp"

namespace corvanto::engine::lines {

using records::RejectionCode;

namespace {

struct LineRow {
  ItemCtx ctx;
  std::string order_status;
  std::string source;
};

// An empty price column is a damaged table: getInt64 on NULL would read 0, so it is refused here
// as a storage failure rather than priced.
std::int64_t item_ctx_money(const SQLite::Column& column) {
  if (column.isNull())
    throw SQLite::Exception(fmt::format("order_items.{} is empty", column.getName()), 1);
  return column.getInt64();
}

}  // namespace

Result<ItemCtx> require_item_on_open_order(SQLite::Database& conn,
                                           std::string_view order_item_id) {
  auto found = TRY(db::guard([&]() -> std::optional<LineRow> {
    SQLite::Statement q(conn,
                        "SELECT oi.order_id, oi.status, oi.unit_price_minor, oi.line_total_minor, "
                        "o.status, oi.source, oi.measure, oi.price_basis, "
                        "(SELECT COALESCE(SUM(m.price_delta_minor), 0) FROM order_item_modifiers m "
                        "WHERE m.order_item_id = oi.id) "
                        "FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE oi.id = ?1");
    q.bind(1, std::string(order_item_id));
    if (!q.executeStep()) return std::nullopt;
    LineRow row;
    row.ctx.order_id = q.getColumn(0).getString();
    row.ctx.status = q.getColumn(1).getString();
    row.ctx.unit_price_minor = item_ctx_money(q.getColumn(2));
    row.ctx.line_total_minor = item_ctx_money(q.getColumn(3));
    row.order_status = q.getColumn(4).getString();
    row.source = q.getColumn(5).getString();
    if (!q.getColumn(6).isNull()) row.ctx.measure = q.getColumn(6).getString();
    if (!q.getColumn(7).isNull()) row.ctx.price_basis = q.getColumn(7).getInt64();
    row.ctx.modifier_delta_minor = q.getColumn(8).getInt64();
    return row;
  }));
  if (!found)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order item {} not found", order_item_id)));
  if (found->order_status != "open")
    return std::unexpected(
        reject(RejectionCode::IllegalState, fmt::format("order is {}", found->order_status)));
  if (found->source == "share")
    return std::unexpected(
        reject(RejectionCode::IllegalState,
               "this line is a share of a split bill — undo the split to change it"));
  TRY(orders::refuse_while_split_into_checks(conn, found->ctx.order_id));
  return std::move(found->ctx);
}

}  // namespace corvanto::engine::lines
