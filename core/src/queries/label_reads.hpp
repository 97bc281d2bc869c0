#pragma once
// The label tables the projection keeps and the catalog cache, as the back office reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/labels.hpp"

namespace corvanto::queries {

// The last price label recorded for one catalog item.
struct PriceLabelPrinted {
  std::string brand;
  std::string item_id;
  std::string layout_id;
  std::string key;
  std::string name;
  std::int64_t price_minor = 0;
  std::optional<std::string> barcode;
  std::string how;
  std::string printed_at;
  std::string printed_by_staff_id;
  std::uint32_t copies = 1;
  bool operator==(const PriceLabelPrinted&) const = default;
};

constexpr auto describe(records::Tag<PriceLabelPrinted>) {
  using namespace records;
  using P = PriceLabelPrinted;
  return record<P>("PriceLabelPrinted", skip_unknown, field("brand", &P::brand),
                   field("itemId", &P::item_id), field("layoutId", &P::layout_id),
                   field("key", &P::key), field("name", &P::name),
                   field("priceMinor", &P::price_minor), field("barcode", &P::barcode).defaulted(),
                   field("how", &P::how), field("printedAt", &P::printed_at),
                   field("printedByStaffId", &P::printed_by_staff_id), field("copies", &P::copies));
}

// One electronic shelf label and what it shows.
struct ShelfLabelBinding {
  std::string connection_id;
  std::string code;
  std::string brand;
  std::string item_id;
  std::optional<std::string> layout_id;
  std::optional<records::ShelfLabelItemRef> second;
  std::optional<records::ShelfLabelSplit> split;
  std::string bound_at;
  std::string bound_by_staff_id;
  bool operator==(const ShelfLabelBinding&) const = default;
};

constexpr auto describe(records::Tag<ShelfLabelBinding>) {
  using namespace records;
  using B = ShelfLabelBinding;
  return record<B>("ShelfLabelBinding", skip_unknown, field("connectionId", &B::connection_id),
                   field("code", &B::code), field("brand", &B::brand), field("itemId", &B::item_id),
                   field("layoutId", &B::layout_id).defaulted(),
                   field("second", &B::second).defaulted(), field("split", &B::split).defaulted(),
                   field("boundAt", &B::bound_at), field("boundByStaffId", &B::bound_by_staff_id));
}

// Every printed price label, by brand and item id; a stored count of 0 or none reads as 1.
db::Result<std::vector<PriceLabelPrinted>> price_labels_printed(SQLite::Database& conn);

// Every bound shelf label, by connection id and code. The second item needs both of its columns;
// a split other than "stacked" or "sideBySide" reads as none.
db::Result<std::vector<ShelfLabelBinding>> shelf_label_bindings(SQLite::Database& conn);

// The brand's cached menu exactly as stored; none when the brand has none.
db::Result<std::optional<std::string>> menu_payload(SQLite::Database& conn, std::string_view brand);

// Every brand with a cached menu and the size of its document in bytes, by brand.
db::Result<std::vector<std::pair<std::string, std::int64_t>>> catalog_brands(SQLite::Database& conn);

}  // namespace corvanto::queries
