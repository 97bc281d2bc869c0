#pragma once
// The settings this area reads as JSON documents through the codec, each under its key with the
// record its text is read into. The front end's settings types are written from this list.
#include <string_view>
#include <vector>

#include "config/loyalty.hpp"
#include "config/money.hpp"
#include "config/pricing.hpp"
#include "config/routing.hpp"
#include "config/tax.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

struct PriceListsDoc {
  std::vector<PriceList> lists;
};
constexpr auto describe(records::Tag<PriceListsDoc>) {
  using namespace records;
  return record<PriceListsDoc>("PriceListsDoc", skip_unknown,
                               field("lists", &PriceListsDoc::lists).defaulted());
}

struct PricingBindingsDoc {
  std::vector<PricingRule> rules;
};
constexpr auto describe(records::Tag<PricingBindingsDoc>) {
  using namespace records;
  return record<PricingBindingsDoc>("PricingBindingsDoc", skip_unknown,
                                    field("rules", &PricingBindingsDoc::rules).defaulted());
}

// A daypart as stored, its times still text.
struct StoredDaypart {
  std::string id, start, end;
};
constexpr auto describe(records::Tag<StoredDaypart>) {
  using namespace records;
  return record<StoredDaypart>("Daypart", skip_unknown, field("id", &StoredDaypart::id),
                               field("start", &StoredDaypart::start),
                               field("end", &StoredDaypart::end));
}

// The parts of "venue.legalEntity" and "receipt" read here; the settings screens keep more.
struct Legal {
  std::optional<bool> vat_payer;
};
constexpr auto describe(records::Tag<Legal>) {
  using namespace records;
  return record<Legal>("Legal", skip_unknown, field("vatPayer", &Legal::vat_payer));
}

struct ReceiptDocument {
  std::optional<ReceiptNumbering> numbering;
};
constexpr auto describe(records::Tag<ReceiptDocument>) {
  using namespace records;
  return record<ReceiptDocument>("ReceiptDocument", skip_unknown,
                                 field("numbering", &ReceiptDocument::numbering));
}

struct CustomerGroup {
  std::string id;
};
constexpr auto describe(records::Tag<CustomerGroup>) {
  using namespace records;
  return record<CustomerGroup>("CustomerGroup", skip_unknown,
                               field("id", &CustomerGroup::id).defaulted());
}

struct CustomerGroupsDoc {
  std::vector<CustomerGroup> groups;
};
constexpr auto describe(records::Tag<CustomerGroupsDoc>) {
  using namespace records;
  return record<CustomerGroupsDoc>("CustomerGroupsDoc", skip_unknown,
                                   field("groups", &CustomerGroupsDoc::groups).defaulted());
}

// The "loyalty.programs" document as the programmes in it read: an element that does not read
// as a programme is skipped (with a fault) rather than dropping the document.
struct LoyaltyProgramsDoc {
  std::vector<LoyaltyProgram> programs;
};
constexpr auto describe(records::Tag<LoyaltyProgramsDoc>) {
  using namespace records;
  return record<LoyaltyProgramsDoc>("LoyaltyProgramsDoc", skip_unknown,
                                    field("programs", &LoyaltyProgramsDoc::programs).defaulted());
}

// Hands `visit` each document's key, with its record as the template argument.
template <class Visit>
void each_setting_document(Visit&& visit) {
  visit.template operator()<std::vector<ChargeDef>>("charges");
  visit.template operator()<std::vector<PaymentMethodDef>>("payments.methods");
  visit.template operator()<CashRounding>("payments.cashRounding");
  visit.template operator()<std::string>("fiscal.path");
  visit.template operator()<PriceListsDoc>("catalog.priceLists");
  visit.template operator()<PricingBindingsDoc>("pricing.bindings");
  visit.template operator()<std::vector<StoredDaypart>>("dayparts");
  visit.template operator()<std::vector<TaxRate>>("tax.rates");
  visit.template operator()<Legal>("venue.legalEntity");
  visit.template operator()<ReceiptDocument>("receipt");
  visit.template operator()<std::vector<Station>>("stations");
  visit.template operator()<std::vector<RoutingRule>>("routing");
  visit.template operator()<CustomerGroupsDoc>("customers.groups");
  visit.template operator()<LoyaltyProgramsDoc>("loyalty.programs");
}

// Whether `key` is one of the documents above.
bool is_setting_document(std::string_view key);

// The document under `key` (one of the above) as this area reads it, written out again with its
// defaults filled in; nothing when it is absent or when its reader would not use it whole. A
// window asks for this rather than parsing the stored text itself.
Read<std::optional<records::Json>> read_setting_document(SQLite::Database& db, std::string_view key);

}  // namespace corvanto::config
