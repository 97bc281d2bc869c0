#pragma once
// Purchasing's read tables: the stored supplier, order and receipt documents, the book the front
// end reads, what a purchase line has received so far (projection/purchasing.cpp keeps the three
// tables from the purchasing events). Everything runs on the caller's connection and transaction.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "queries/purchasing/open_lines.hpp"
#include "queries/purchasing/quote.hpp"
#include "records/command.hpp"
#include "records/purchasing.hpp"
#include "util/int128.hpp"

namespace corvanto::purchasing {

using records::PurchaseOrder;
using records::PurchaseReceipt;
using records::PurchaseReceiptView;
using records::PurchasingView;
using records::Supplier;

// A stored document read as its record; one that does not read is a conversion error of its
// column, which fails the read that met it.
template <records::Codable T>
db::Result<T> decode(std::string_view text) {
  auto read = records::read_text<T>(text);
  if (!read)
    return std::unexpected(
        db::Error::other("conversion error of column 0 (document, TEXT): " + read.error().text()));
  return std::move(*read);
}

// None when there is no row.
db::Result<std::optional<Supplier>> supplier(SQLite::Database& conn, const std::string& id);
db::Result<std::optional<PurchaseOrder>> order(SQLite::Database& conn, const std::string& id);
// One order's receipts, or every receipt: the latest received first, ties by receive id.
db::Result<std::vector<PurchaseReceiptView>> receipts(SQLite::Database& conn,
                                                      const std::optional<std::string>& order_id);
// Every supplier by id, every order latest first (ties by id, descending), every receipt.
db::Result<PurchasingView> view(SQLite::Database& conn);
// The same book as the JSON text the page reads, of the same value as `view` printed. A document
// stored as its record prints is spliced in as it stands once it has been seen to read (the
// program remembers the texts it has checked); any other is read and printed again. A document
// that does not read fails the whole book.
db::Result<std::string> book_text(SQLite::Database& conn);

// What the receipts that still stand have delivered, by purchase line id; summed in 128 bits so
// that no run of deliveries wraps.
std::unordered_map<std::string, i128> received_by_line(const std::vector<PurchaseReceiptView>& receipts);
// The same for one line of one order.
db::Result<i128> received(SQLite::Database& conn, const std::string& order_id,
                          const std::string& purchase_line_id);

}  // namespace corvanto::purchasing
