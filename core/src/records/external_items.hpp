#pragma once
// "order.add_external_items": a ticket of an outside system, with its own item codes, names and
// prices, put onto an open order. Both records skip keys they do not know, as the outside
// systems add keys of their own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

// One line of the ticket.
struct ExternalItemInput {
  std::string sku;
  std::string name;
  std::optional<std::string> name_i18n;  // JSON text of the names by language
  std::int64_t qty = 0;
  std::int64_t unit_price_minor = 0;  // VAT included
  std::optional<std::int64_t> vat_bp;
  std::optional<std::int64_t> minimum_age;
  std::optional<std::string> prep_area;
  std::optional<std::string> note;
  bool operator==(const ExternalItemInput&) const = default;
};

constexpr auto describe(Tag<ExternalItemInput>) {
  using R = ExternalItemInput;
  return record<R>("ExternalItemInput", skip_unknown, field("sku", &R::sku),
                   field("name", &R::name), field("nameI18n", &R::name_i18n).defaulted(),
                   field("qty", &R::qty), field("unitPriceMinor", &R::unit_price_minor),
                   field("vatBp", &R::vat_bp).defaulted(),
                   field("minimumAge", &R::minimum_age).defaulted(),
                   field("prepArea", &R::prep_area).defaulted(),
                   field("note", &R::note).defaulted());
}

struct OrderAddExternalItemsPayload {
  std::string order_id;
  std::string src;     // the sending system's code, part of each line's catalog item id
  std::string source;  // the source written on each line
  std::string brand;
  std::vector<ExternalItemInput> items;
  std::optional<std::string> reference;  // the sender's ticket reference: taken once per order
  bool operator==(const OrderAddExternalItemsPayload&) const = default;
};

constexpr auto describe(Tag<OrderAddExternalItemsPayload>) {
  using R = OrderAddExternalItemsPayload;
  return record<R>("OrderAddExternalItemsPayload", skip_unknown, field("orderId", &R::order_id),
                   field("src", &R::src), field("source", &R::source), field("brand", &R::brand),
                   field("items", &R::items), field("reference", &R::reference).defaulted());
}

}  // namespace corvanto::records
