/*
 * Reads printed price labels, shelf label bindings and cached menus for the back office, each in
 * one SELECT with a fixed order where it returns a list. The row readers also settle odd stored
 * values: a missing copy count becomes 1, half a second item is dropped, and an unknown split is
 * left out.
 */
#include "queries/label_reads.hpp"

#include <limits>
#include <stdexcept>

#include <SQLiteCpp/Statement.h>

#include "queries/row.hpp"

namespace corvanto::queries {

db::Result<std::vector<PriceLabelPrinted>> price_labels_printed(SQLite::Database& conn) {
  return row::all(
      conn,
      "SELECT brand, item_id, layout_id, key, name, price_minor, barcode, how, "
      "printed_at, printed_by_staff_id, copies FROM price_labels_printed "
      "ORDER BY brand, item_id",
      [](const SQLite::Statement& q) {
        // NULL is taken as 0, which becomes 1 at the end of the reader.
        const std::int64_t copies = row::opt_int64(q, 10).value_or(0);
        // Checked before the cast, which would wrap silently: 4294967296 would turn into 0. A
        // value out of range throws instead of giving a wrong count.
        if (copies < 0 || copies > std::numeric_limits<std::uint32_t>::max())
          throw std::runtime_error("a printed label's copies do not fit an unsigned 32-bit count");
        return PriceLabelPrinted{row::text(q, 0), row::text(q, 1), row::text(q, 2),
                                 row::text(q, 3), row::text(q, 4), row::int64(q, 5),
                                 row::opt_text(q, 6), row::text(q, 7), row::text(q, 8),
                                 row::text(q, 9),
                                 copies == 0 ? 1u : static_cast<std::uint32_t>(copies)};
      });
}

db::Result<std::vector<ShelfLabelBinding>> shelf_label_bindings(SQLite::Database& conn) {
  return row::all(
      conn,
      "SELECT connection_id, code, brand, item_id, layout_id, second_brand, "
      "second_item_id, split, bound_at, bound_by_staff_id "
      "FROM shelf_label_bindings ORDER BY connection_id, code",
      [](const SQLite::Statement& q) {
        ShelfLabelBinding b;
        b.connection_id = row::text(q, 0);
        b.code = row::text(q, 1);
        b.brand = row::text(q, 2);
        b.item_id = row::text(q, 3);
        b.layout_id = row::opt_text(q, 4);
        auto second_brand = row::opt_text(q, 5);
        auto second_item = row::opt_text(q, 6);
        // An item reference needs brand and id together; with just one of them second stays none.
        // The strings are moved out, so neither local may be read afterwards.
        if (second_brand && second_item)
          b.second = records::ShelfLabelItemRef{std::move(*second_brand), std::move(*second_item)};
        const auto split = row::opt_text(q, 7);
        // An optional without a value equals no text, so a NULL split passes both tests by and
        // b.split stays none.
        if (split == "stacked") b.split = records::ShelfLabelSplit::stacked;
        if (split == "sideBySide") b.split = records::ShelfLabelSplit::side_by_side;
        b.bound_at = row::text(q, 8);
        b.bound_by_staff_id = row::text(q, 9);
        return b;
      });
}

db::Result<std::optional<std::string>> menu_payload(SQLite::Database& conn, std::string_view brand) {
  // No row gives none, which differs from a row whose payload is empty text.
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT payload FROM catalog_cache WHERE brand = ?1");
    q.bind(1, std::string(brand));
    if (!q.executeStep()) return std::nullopt;
    return row::text(q, 0);
  });
}

db::Result<std::vector<std::pair<std::string, std::int64_t>>> catalog_brands(SQLite::Database& conn) {
  // CAST to a blob: LENGTH of text counts characters, of a blob bytes.
  return row::all(
      conn, "SELECT brand, LENGTH(CAST(payload AS BLOB)) FROM catalog_cache ORDER BY brand",
      [](const SQLite::Statement& q) { return std::pair{row::text(q, 0), row::int64(q, 1)}; });
}

}  // namespace corvanto::queries
