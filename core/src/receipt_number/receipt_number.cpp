/*
 * Finds the receipt number for an order without storing it: mint itself writes nothing, so a new
 * number must be saved on its order before the next one is minted.
 */
#include "receipt_number/receipt_number.hpp"

#include <SQLiteCpp/Statement.h>

#include "config/tax.hpp"
#include "util/try.hpp"

namespace corvanto::receipt_number {

db::Result<std::optional<Receipt>> mint(SQLite::Database& conn, std::string_view order_id) {
  auto kept = TRY(db::guard([&]() -> std::optional<Receipt> {
    SQLite::Statement q(conn, "SELECT receipt_number, receipt_series FROM orders WHERE id = ?1");
    q.bind(1, std::string(order_id));
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    Receipt receipt{std::nullopt, q.getColumn(0).getInt64()};
    if (!q.getColumn(1).isNull()) receipt.series = q.getColumn(1).getString();
    return receipt;
  }));
  // Returned before the settings are read, so an issued number and its series outlast any later
  // change of numbering.
  if (kept) return kept;

  auto numbering = TRY(config::receipt_numbering(conn));
  if (!numbering) return std::optional<Receipt>{};
  auto highest = TRY(db::guard([&]() -> std::optional<std::int64_t> {
    SQLite::Statement q(conn, "SELECT MAX(receipt_number) FROM orders");
    q.executeStep();
    if (q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getInt64();
  }));
  Receipt receipt;
  // The configured start counts only while no order has a number: a highest of 41 gives 42
  // whatever the start, and with none a start of 0 gives 1.
  receipt.number = highest ? *highest + 1 : (numbering->start >= 1 ? numbering->start : 1);
  if (!numbering->prefix.empty()) receipt.series = numbering->prefix;
  return std::optional<Receipt>{std::move(receipt)};
}

}  // namespace corvanto::receipt_number
