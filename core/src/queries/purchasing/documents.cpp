#include <SQLiteCpp/Statement.h>

#include <functional>
#include <mutex>
#include <unordered_set>

#include "records/json_text.hpp"

#include "db/statement_cache.hpp"
#include "queries/purchasing/purchasing.hpp"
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

// Texts already seen to read as their record and to be exactly what that record (or its value)
// prints. Whether a
// text reads depends on the text alone, so what was learnt from one database holds for any; the
// book then costs little more than reading the rows. Kept by a hash of the text and its record's
// kind; bounded, forgotten whole when full.
class CheckedTexts {
 public:
  static constexpr std::size_t kMost = std::size_t{1} << 20;

  static std::size_t key(std::string_view text, std::size_t kind) {
    return std::hash<std::string_view>{}(text) ^ (kind * 0x9e3779b97f4a7c15ull);
  }
  bool has(std::size_t k) const { return seen_.contains(k); }
  void add(std::size_t k) {
    if (seen_.size() >= kMost) seen_.clear();
    seen_.insert(k);
  }
  std::mutex& lock() { return lock_; }
  // The last book's length, so that the next is written into room made once.
  std::size_t last_length = 0;

 private:
  std::mutex lock_;
  std::unordered_set<std::size_t> seen_;
};

CheckedTexts& checked_texts() {
  static CheckedTexts texts;
  return texts;
}

// Appends one stored document of kind `kind` to the book's text: as it stands when known good,
// else read (failing the book when it does not) and, unless it prints exactly as stored, printed
// again so the book holds the same value as the record (a key the record skips stays out).
template <class T>
db::Result<void> append_document(std::string& out, std::string_view text, std::size_t kind,
                                 CheckedTexts& checked) {
  const auto k = CheckedTexts::key(text, kind);
  if (checked.has(k)) {
    out += text;
    return {};
  }
  const auto record = TRY(decode<T>(text));
  // Stored either as its value prints (an event's payload, the usual case) or as the record
  // prints (an outcome's rewrite): both splice as they stand.
  auto printed = records::write_text(records::to_json(record));
  if (printed != text) {
    printed = records::to_text(record);
    if (printed != text) {
      out += printed;
      return {};
    }
  }
  checked.add(k);
  out += text;
  return {};
}

std::string_view column_text(const SQLite::Column& column) {
  return {column.getText(), static_cast<std::size_t>(column.getBytes())};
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

db::Result<std::string> book_text(SQLite::Database& conn) {
  auto& checked = checked_texts();
  std::string out;
  auto status = db::guard([&]() -> db::Result<void> {
    std::lock_guard hold(checked.lock());
    out.reserve(checked.last_length + checked.last_length / 8);
    // Keys in the order the book's value prints them.
    out += "{\"orders\":[";
    {
      db::KeptStatement kept(conn, "SELECT document FROM purchase_orders ORDER BY updated_at DESC, id DESC");
      auto& q = *kept;
      for (bool first = true; q.executeStep(); first = false) {
        if (!first) out += ',';
        TRY(append_document<PurchaseOrder>(out, column_text(q.getColumn(0)), 1, checked));
      }
    }
    out += "],\"receipts\":[";
    {
      db::KeptStatement kept(conn, "SELECT document, received_at, business_date, reversed FROM "
                                   "purchase_receipts ORDER BY received_at DESC, receive_id");
      auto& q = *kept;
      for (bool first = true; q.executeStep(); first = false) {
        if (!first) out += ',';
        out += "{\"businessDate\":";
        records::append_string(out, column_text(q.getColumn(2)));
        out += ",\"receipt\":";
        TRY(append_document<PurchaseReceipt>(out, column_text(q.getColumn(0)), 2, checked));
        out += ",\"receivedAt\":";
        records::append_string(out, column_text(q.getColumn(1)));
        out += q.getColumn(3).getInt64() != 0 ? ",\"reversed\":true}" : ",\"reversed\":false}";
      }
    }
    out += "],\"suppliers\":[";
    {
      db::KeptStatement kept(conn, "SELECT document FROM purchasing_suppliers ORDER BY id");
      auto& q = *kept;
      for (bool first = true; q.executeStep(); first = false) {
        if (!first) out += ',';
        TRY(append_document<Supplier>(out, column_text(q.getColumn(0)), 3, checked));
      }
    }
    out += "]}";
    checked.last_length = out.size();
    return {};
  });
  if (!status) return std::unexpected(std::move(status).error());
  return out;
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
