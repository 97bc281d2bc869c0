#pragma once
// One menu item as the catalog reads it, with the records inside it. Reading checks shapes and
// types only; what the values mean is decided by item lookup.
//
// Every record reads from an object (unknown keys skipped, a named key given twice refused) or
// from an array of its fields in order. The legacy price keys "priceTetri" and
// "priceDeltaTetri" are accepted as aliases; together with their main key they count as one key
// given twice.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::catalog {

using records::Json;

// A plain code, or an object with `code` and an optional `kind`; only the code is used.
struct Barcode {
  std::string code;
  std::optional<std::string> kind;
  bool operator==(const Barcode&) const = default;
};

struct StockComponentSpec {
  std::string unit;
  std::optional<std::int64_t> per_milli;
  std::optional<std::int64_t> per;
  bool operator==(const StockComponentSpec&) const = default;
};

struct ModificationOption {
  std::string slug;
  std::int64_t price_delta_minor = 0;
  std::vector<StockComponentSpec> stock_components;
  bool operator==(const ModificationOption&) const = default;
};

struct ModificationGroup {
  std::string slug;
  std::string type;
  std::vector<std::string> defaults;
  std::vector<ModificationOption> options;
  bool operator==(const ModificationGroup&) const = default;
};

struct CatalogItem {
  std::string id;
  Json name;
  std::int64_t price_minor = 0;
  bool in_stock = true;
  std::optional<std::string> tax_rate;
  std::vector<Barcode> barcodes;
  std::vector<ModificationGroup> modifications;
  std::vector<StockComponentSpec> stock_components;
  std::optional<std::string> packaging_class;
  std::optional<std::int64_t> prep_minutes;
  std::optional<std::string> sold_by;
  std::optional<std::int64_t> price_basis;
  std::optional<Json> minimum_age;
  std::optional<Json> active;
  bool operator==(const CatalogItem&) const = default;
};

// The error of an item that does not read; its text goes to the log only.
struct ItemError {
  std::string text;
};

// From one element of a section's `items` list.
std::expected<CatalogItem, ItemError> read_item(const Json& value);
// From the text of one item (an object or an array, nothing but blanks around it).
std::expected<CatalogItem, ItemError> read_item_text(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Descriptions for the record codec.

struct BarcodeTyped {
  std::string code;
  std::optional<std::string> kind;
};

constexpr auto describe(records::Tag<BarcodeTyped>) {
  using namespace records;
  return record<BarcodeTyped>("Barcode::Typed", skip_unknown, field("code", &BarcodeTyped::code),
                              field("kind", &BarcodeTyped::kind).defaulted());
}

constexpr auto describe(records::Tag<StockComponentSpec>) {
  using namespace records;
  using R = StockComponentSpec;
  return record<R>("StockComponentSpec", skip_unknown, field("unit", &R::unit),
                   field("perMilli", &R::per_milli).defaulted(),
                   field("per", &R::per).defaulted());
}

constexpr auto describe(records::Tag<ModificationOption>) {
  using namespace records;
  using R = ModificationOption;
  return record<R>("ModificationOption", skip_unknown, field("slug", &R::slug),
                   field("priceDeltaMinor", &R::price_delta_minor).defaulted(),
                   field("stockComponents", &R::stock_components).defaulted());
}

constexpr auto describe(records::Tag<ModificationGroup>) {
  using namespace records;
  using R = ModificationGroup;
  return record<R>("ModificationGroup", skip_unknown, field("slug", &R::slug),
                   field("type", &R::type).defaulted(), field("defaults", &R::defaults).defaulted(),
                   field("options", &R::options));
}

constexpr auto describe(records::Tag<CatalogItem>) {
  using namespace records;
  using R = CatalogItem;
  return record<R>("CatalogItem", skip_unknown, field("id", &R::id), field("name", &R::name),
                   field("priceMinor", &R::price_minor), field("inStock", &R::in_stock).defaulted(),
                   field("taxRate", &R::tax_rate).defaulted(),
                   field("barcodes", &R::barcodes).defaulted(),
                   field("modifications", &R::modifications).defaulted(),
                   field("stockComponents", &R::stock_components).defaulted(),
                   field("packagingClass", &R::packaging_class).defaulted(),
                   field("prepMinutes", &R::prep_minutes).defaulted(),
                   field("soldBy", &R::sold_by).defaulted(),
                   field("priceBasis", &R::price_basis).defaulted(),
                   field("minimumAge", &R::minimum_age).defaulted(),
                   field("active", &R::active).defaulted());
}

}  // namespace corvanto::catalog

namespace corvanto::records {

// A barcode tries the plain string first and the object second; nothing else reads.
template <>
struct Codec<catalog::Barcode> {
  static constexpr std::string_view kNeither =
      "data did not match any variant of untagged enum Barcode";
  static Status from_value(Json& value, catalog::Barcode& out) {
    if (auto* s = value.get_ptr<Json::string_t*>()) {
      out = {std::move(*s), std::nullopt};
      return {};
    }
    if (!value.is_object()) return ReadError{std::string(kNeither)};
    catalog::BarcodeTyped typed;
    if (!Codec<catalog::BarcodeTyped>::from_value(value, typed)) return ReadError{std::string(kNeither)};
    out = {std::move(typed.code), std::move(typed.kind)};
    return {};
  }
  static Status from_text(TextReader& reader, catalog::Barcode& out) {
    const int c = reader.peek();
    if (c == '"') {
      reader.bump();
      out.kind.reset();
      return reader.string(out.code);
    }
    if (c != '{') return reader.error_here(std::string(kNeither));
    catalog::BarcodeTyped typed;
    if (auto status = Codec<catalog::BarcodeTyped>::from_text(reader, typed); !status)
      return reader.error_here(std::string(kNeither));
    out = {std::move(typed.code), std::move(typed.kind)};
    return {};
  }
  static void to_value(const catalog::Barcode& value, Json& out) {
    if (!value.kind) {
      out = value.code;
      return;
    }
    out = Json{{"code", value.code}, {"kind", *value.kind}};
  }
  static void to_text(const catalog::Barcode& value, std::string& out) {
    Json j;
    to_value(value, j);
    append_text(out, j);
  }
};

}  // namespace corvanto::records
