#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "purchasing/purchasing.hpp"
#include "util/try.hpp"

namespace corvanto::purchasing {

namespace {

template <class T>
db::Result<std::optional<T>> one_document(SQLite::Database& conn, const char* sql,
                                          const std::string& id) {
  auto text = TRY(db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement kept(conn, sql);
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!text) return std::optional<T>{};
  return TRY(decode<T>(*text));
}

// Every document of one query, in its order; the first that does not read fails them all.
template <class T>
db::Result<std::vector<T>> all_documents(SQLite::Database& conn, const char* sql) {
  std::vector<T> out;
  auto status = db::guard([&]() -> db::Result<void> {
    db::KeptStatement kept(conn, sql);
    auto& q = *kept;
    while (q.executeStep()) {
      const auto column = q.getColumn(0);
      out.push_back(TRY(decode<T>(std::string_view(column.getText(), column.getBytes()))));
    }
    return {};
  });
  if (!status) return std::unexpected(std::move(status).error());
  return out;
}

}  // namespace

db::Result<std::optional<Supplier>> supplier(SQLite::Database& conn, const std::string& id) {
  return one_document<Supplier>(conn, "SELECT document FROM purchasing_suppliers WHERE id = ?1",
                                id);
}

db::Result<std::optional<PurchaseOrder>> order(SQLite::Database& conn, const std::string& id) {
  return one_document<PurchaseOrder>(conn, "SELECT document FROM purchase_orders WHERE id = ?1",
                                     id);
}

db::Result<std::vector<PurchaseReceiptView>> receipts(SQLite::Database& conn,
                                                      const std::optional<std::string>& order_id) {
  std::vector<PurchaseReceiptView> out;
  auto status = db::guard([&]() -> db::Result<void> {
    db::KeptStatement kept(
        conn, order_id ? "SELECT document, received_at, business_date, reversed FROM "
                         "purchase_receipts WHERE purchase_order_id = ?1 "
                         "ORDER BY received_at DESC, receive_id"
                       : "SELECT document, received_at, business_date, reversed FROM "
                         "purchase_receipts ORDER BY received_at DESC, receive_id");
    auto& q = *kept;
    if (order_id) q.bind(1, *order_id);
    while (q.executeStep()) {
      const auto column = q.getColumn(0);
      PurchaseReceiptView row{
          TRY(decode<PurchaseReceipt>(std::string_view(column.getText(), column.getBytes()))),
          q.getColumn(1).getString(), q.getColumn(2).getString(), q.getColumn(3).getInt64() != 0};
      out.push_back(std::move(row));
    }
    return {};
  });
  if (!status) return std::unexpected(std::move(status).error());
  return out;
}

db::Result<PurchasingView> view(SQLite::Database& conn) {
  PurchasingView book;
  book.suppliers =
      TRY(all_documents<Supplier>(conn, "SELECT document FROM purchasing_suppliers ORDER BY id"));
  book.orders = TRY(all_documents<PurchaseOrder>(
      conn, "SELECT document FROM purchase_orders ORDER BY updated_at DESC, id DESC"));
  book.receipts = TRY(receipts(conn, std::nullopt));
  return book;
}

std::unordered_map<std::string, i128> received_by_line(
    const std::vector<PurchaseReceiptView>& receipts) {
  std::unordered_map<std::string, i128> totals;
  for (const auto& row : receipts) {
    if (row.reversed) continue;
    for (const auto& line : row.receipt.lines) totals[line.purchase_line_id] += line.delivery.qty_milli;
  }
  return totals;
}

db::Result<i128> received(SQLite::Database& conn, const std::string& order_id,
                          const std::string& purchase_line_id) {
  const auto totals = received_by_line(TRY(receipts(conn, order_id)));
  const auto found = totals.find(purchase_line_id);
  return found == totals.end() ? i128{0} : found->second;
}

}  // namespace corvanto::purchasing
