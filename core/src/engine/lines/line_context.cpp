#include "engine/lines/line_context.hpp"

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "db/statement_cache.hpp"
#include "engine/lines/discounts.hpp"
#include "queries/order_totals.hpp"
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
  return std::move(found->ctx);
}

Result<void> refuse_below_order_discounts(SQLite::Database& conn, const ItemCtx& line,
                                          std::string_view order_item_id,
                                          std::optional<std::int64_t> new_line_total) {
  struct Figures {
    std::int64_t lines_and_charges = 0;
    std::int64_t order_discounts = 0;
  };
  // The changed line counts at its new total; a line that leaves takes its own discounts along.
  static const std::string sql =
      "SELECT COALESCE((SELECT SUM(CASE WHEN oi.id = ?2 THEN COALESCE(?3, 0) "
      "ELSE oi.line_total_minor END) FROM order_items oi WHERE oi.order_id = o.id "
      "AND oi.status NOT IN ('voided', 'comped')), 0) "
      "- COALESCE((SELECT SUM(d.amount_minor) FROM discounts d "
      "JOIN order_items oi2 ON oi2.id = d.order_item_id WHERE d.order_id = o.id "
      "AND d.removed = 0 AND oi2.status NOT IN ('voided', 'comped') "
      "AND NOT (oi2.id = ?2 AND ?3 IS NULL)), 0) + " +
      queries::FIXED_CHARGES_SQL +
      ", COALESCE((SELECT SUM(d.amount_minor) FROM discounts d WHERE d.order_id = o.id "
      "AND d.removed = 0 AND d.order_item_id IS NULL), 0) "
      "FROM orders o WHERE o.id = ?1";
  auto figures = TRY(db::guard([&] {
    db::KeptStatement kept(conn, sql.c_str());
    auto& q = *kept;
    q.bind(1, line.order_id);
    q.bind(2, std::string(order_item_id));
    if (new_line_total) q.bind(3, *new_line_total);
    Figures f;
    if (q.executeStep()) f = {q.getColumn(0).getInt64(), q.getColumn(1).getInt64()};
    return f;
  }));
  if (figures.order_discounts > 0 && figures.lines_and_charges < figures.order_discounts)
    return std::unexpected(invariant(fmt::format(
        "order discount of {} exceeds what the order's lines and charges would come to ({}); "
        "remove the discount first",
        figures.order_discounts, figures.lines_and_charges)));
  return {};
}

}  // namespace corvanto::engine::lines
