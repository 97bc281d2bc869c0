#pragma once
// The customer module's own settings as the engine answers them to the pages: the identification
// rule per kind of customer and the plain switches and choices of the customers and loyalty tabs.
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "records/error.hpp"

namespace corvanto::config {

// How the identity number of one kind of customer is checked: `by` "none", "country" with two
// upper-case letters, or "custom" with a trimmed pattern and an optional hint.
struct CustomerIdRuleDoc {
  std::string by;
  std::optional<std::string> country, pattern, hint;
};
constexpr auto describe(records::Tag<CustomerIdRuleDoc>) {
  using namespace records;
  using T = CustomerIdRuleDoc;
  return record<T>("CustomerIdRuleDoc", skip_unknown, field("by", &T::by), field("country", &T::country).omit_none(),
                   field("pattern", &T::pattern).omit_none(), field("hint", &T::hint).omit_none());
}

// "customers.idShape": a kind left out follows the venue country's rule.
struct CustomerIdShapeDoc {
  std::optional<CustomerIdRuleDoc> individual, company;
};
constexpr auto describe(records::Tag<CustomerIdShapeDoc>) {
  using namespace records;
  using T = CustomerIdShapeDoc;
  return record<T>("CustomerIdShapeDoc", skip_unknown, field("individual", &T::individual).omit_none(),
                   field("company", &T::company).omit_none());
}

// The stored text as read: nothing when it is no JSON object; an entry that is not well formed
// is dropped alone, so that its kind falls back to the venue country rather than checking nothing.
std::optional<CustomerIdShapeDoc> read_customer_id_shape(std::string_view text);

// One of the customer and loyalty plain values as the pages use it; nothing for any other key.
//   customers.requireOnOrder: on only for the exact text "true"
//   customers.scanIds: on unless the text is exactly "false"
//   customers.secondName: "true" or "false" as stored, else null (the venue country decides)
//   customers.defaultKind: "company" as stored, else "individual"
//   customers.idCheck: "off", "warn" or "require" as stored, else "warn"
//   customers.source, loyalty.source: "backoffice" as stored, else "local"
std::optional<records::Json> customer_scalar(std::string_view key, const std::optional<std::string>& text);

// Hands `visit` each of the keys above with the type a page writes.
template <class Visit>
void each_customer_scalar(Visit&& visit) {
  visit.template operator()<bool>("customers.requireOnOrder");
  visit.template operator()<bool>("customers.scanIds");
  visit.template operator()<bool>("customers.secondName");
  visit.template operator()<std::string>("customers.defaultKind");
  visit.template operator()<std::string>("customers.idCheck");
  visit.template operator()<std::string>("customers.source");
  visit.template operator()<std::string>("loyalty.source");
}

}  // namespace corvanto::config
