#include "config/customers.hpp"

#include "config/members.hpp"
#include "config/text.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<CustomerIdRuleDoc> id_rule(const records::Json& rule) {
  if (!rule.is_object()) return std::nullopt;
  auto by = rule.find("by");
  if (by == rule.end() || !by->is_string()) return std::nullopt;
  const auto& kind = by->get_ref<const std::string&>();
  if (kind == "none") return CustomerIdRuleDoc{"none", {}, {}, {}};
  if (kind == "country") {
    auto country = rule.find("country");
    if (country == rule.end() || !country->is_string()) return std::nullopt;
    std::string code = country->get<std::string>();
    if (code.size() != 2 || !ascii_letter(code[0]) || !ascii_letter(code[1])) return std::nullopt;
    for (char& c : code) c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    return CustomerIdRuleDoc{"country", code, {}, {}};
  }
  if (kind == "custom") {
    auto pattern = text_member(rule, "pattern");
    if (!pattern) return std::nullopt;
    return CustomerIdRuleDoc{"custom", {}, std::move(pattern), text_member(rule, "hint")};
  }
  return std::nullopt;
}

std::string one_of(const std::optional<std::string>& text, std::initializer_list<std::string_view> allowed,
                   std::string_view fallback) {
  for (auto choice : allowed)
    if (text && *text == choice) return std::string(choice);
  return std::string(fallback);
}

}  // namespace

std::optional<CustomerIdShapeDoc> read_customer_id_shape(std::string_view text) {
  const auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  CustomerIdShapeDoc shape;
  if (auto it = parsed->find("individual"); it != parsed->end()) shape.individual = id_rule(*it);
  if (auto it = parsed->find("company"); it != parsed->end()) shape.company = id_rule(*it);
  return shape;
}

Read<std::optional<bool>> customer_second_name(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  if (text && (*text == "true" || *text == "false")) return *text == "true";
  return std::optional<bool>{};
}

Read<std::string> customer_default_kind(SQLite::Database& db, std::string_view key) {
  return one_of(TRY(value(db, key)), {"individual", "company"}, "individual");
}

Read<std::string> customer_id_check(SQLite::Database& db, std::string_view key) {
  return one_of(TRY(value(db, key)), {"off", "warn", "require"}, "warn");
}

Read<std::string> shared_source(SQLite::Database& db, std::string_view key) {
  return one_of(TRY(value(db, key)), {"backoffice"}, "local");
}

}  // namespace corvanto::config
