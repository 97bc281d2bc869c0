/*
 * Works out the receipt number and series for an order, preferring what the order row already
 * holds and otherwise taking one more than the highest number stored on the orders.
 */
#include "engine/payments/receipt_number.hpp"

#include <SQLiteCpp/Statement.h>

#include "config/tax.hpp"
#include "util/try.hpp"
#include "db/statement_cache.hpp"

namespace corvanto::receipt_number {

db::Result<std::optional<Receipt>> mint(SQLite::Database& conn, std::string_view order_id) {
  auto kept = TRY(db::guard([&]() -> std::optional<Receipt> {
    db::KeptStatement q_kept(
        conn, "SELECT receipt_number, receipt_series FROM orders WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    Receipt receipt{std::nullopt, q.getColumn(0).getInt64()};
    if (!q.getColumn(1).isNull()) receipt.series = q.getColumn(1).getString();
    return receipt;
  }));
  // Returns before the numbering setting is read, so an order that already has a number keeps it
  // even if numbering has since been switched off.
  if (kept) return kept;

  auto numbering = TRY(config::receipt_numbering(conn));
  if (!numbering) return std::optional<Receipt>{};
  auto highest = TRY(db::guard([&]() -> std::optional<std::int64_t> {
    db::KeptStatement q_kept(conn, "SELECT MAX(receipt_number) FROM orders WHERE receipt_number IS NOT NULL");
    auto& q = *q_kept;
    q.executeStep();
    if (q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getInt64();
  }));
  Receipt receipt;
  // The configured start counts only while no order has a number. With 41 stored the next is 42
  // whatever the start says; a start below 1 gives 1.
  receipt.number = highest ? *highest + 1 : (numbering->start >= 1 ? numbering->start : 1);
  if (!numbering->prefix.empty()) receipt.series = numbering->prefix;
  return std::optional<Receipt>{std::move(receipt)};
}

}  // namespace corvanto::receipt_number
