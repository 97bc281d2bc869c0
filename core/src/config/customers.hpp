#pragma once
// The customer module's own settings as the engine answers them to the pages: the identification
// rule per kind of customer and the plain switches and choices of the customers and loyalty tabs.
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "records/error.hpp"
#include "config/store.hpp"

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

// The customer and loyalty pages' choices, each as stored exactly: the second name ("true" or
// "false", else none: the venue country decides), the default kind ("company", else "individual"),
// the id check ("off", "warn" or "require", else "warn") and where customers or loyalty live
// ("backoffice", else "local").
Read<std::optional<bool>> customer_second_name(SQLite::Database& db, std::string_view key);
Read<std::string> customer_default_kind(SQLite::Database& db, std::string_view key);
Read<std::string> customer_id_check(SQLite::Database& db, std::string_view key);
Read<std::string> shared_source(SQLite::Database& db, std::string_view key);

}  // namespace corvanto::config
