#include "records/intake.hpp"

#include <vector>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace corvanto::records {

bool is_money_name(std::string_view name) {
  return name.ends_with("Minor") || name.ends_with("Milli") || name.ends_with("_minor") ||
         name.ends_with("_milli");
}

// Both walks keep their own stack instead of recursing: a value parsed elsewhere may nest
// deeper than the call stack allows.
namespace {
struct Step {
  const Json* value;
  const std::string* holder;  // the member name holding the value directly; null otherwise
  bool money;
};

std::string path_of(const std::string* holder) { return holder ? *holder : std::string("value"); }

// The path of the first value `judge` refuses; it is also told the member name holding each
// value directly (null when none).
template <class Judge>
std::optional<std::string> walk(const Json& root, bool money, Judge judge) {
  std::vector<Step> stack{{&root, nullptr, money}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const Json& value = *step.value;
    if (const auto* elements = value.get_ptr<const Json::array_t*>()) {
      for (auto it = elements->rbegin(); it != elements->rend(); ++it)
        stack.push_back({&*it, nullptr, step.money});
    } else if (const auto* members = value.get_ptr<const Json::object_t*>()) {
      for (auto it = members->rbegin(); it != members->rend(); ++it)
        stack.push_back({&it->second, &it->first, is_money_name(it->first)});
    } else if (judge(value, step.money, step.holder)) {
      return path_of(step.holder);
    }
  }
  return std::nullopt;
}

bool over_text_cap(const Json& v, std::size_t limit) {
  const auto* s = v.get_ptr<const Json::string_t*>();
  // Counting stops being needed once the byte length is within the limit.
  return s && s->size() > limit && util::utf8::char_count(*s) > limit;
}

bool not_whole_money(const Json& v, bool under_money) {
  if (!under_money) return false;
  switch (v.type()) {
    case Json::value_t::number_float: return true;
    case Json::value_t::number_integer: {
      const auto i = v.get<std::int64_t>();
      return i <= -money_bound || i >= money_bound;
    }
    case Json::value_t::number_unsigned:
      return v.get<std::uint64_t>() >= static_cast<std::uint64_t>(money_bound);
    default: return false;
  }
}
}  // namespace

std::optional<std::string> longest_string_over(const Json& value, std::size_t limit) {
  return walk(value, false,
              [limit](const Json& v, bool, const std::string*) { return over_text_cap(v, limit); });
}

std::optional<std::string> amount_out_of_bounds(const Json& value, bool money) {
  return walk(value, money, [](const Json& v, bool under_money, const std::string*) {
    return not_whole_money(v, under_money);
  });
}

std::expected<void, Rejection> check_intake_walks(std::string_view kind, const Json& payload) {
  // Both walks visit the values in the same order, so one pass finds the first of each; a text
  // over the cap anywhere decides before any amount.
  std::optional<std::string> money_path;
  const auto text_path =
      walk(payload, false, [&](const Json& v, bool under_money, const std::string* holder) {
        if (over_text_cap(v, text_limit)) return true;
        if (!money_path && not_whole_money(v, under_money)) money_path = path_of(holder);
        return false;
      });
  if (text_path)
    return std::unexpected(
        Rejection::make(RejectionCode::Invariant, over_text_limit(kind, *text_path)));
  if (money_path)
    return std::unexpected(Rejection::make(RejectionCode::Invariant, not_money(kind, *money_path)));
  return {};
}

std::string over_text_limit(std::string_view kind, std::string_view path) {
  return fmt::format("{}: `{}` is over {} characters", kind, path, text_limit);
}

std::string not_money(std::string_view kind, std::string_view path) {
  return fmt::format("{}: `{}` is too large to be money (or is not a whole number)", kind, path);
}

namespace {

constexpr std::string_view kSecretMember = "approval";
constexpr std::string_view kSecretPlaceholder = "***";

bool under_secret_member(std::string_view path) {
  return path == kSecretMember ||
         (path.starts_with(kSecretMember) && path.size() > kSecretMember.size() &&
          path[kSecretMember.size()] == '.');
}

// "invalid type: string "1234", expected …" keeps its words, with the value found replaced: an
// approval carries a PIN proof, which no refusal may echo. Names of keys are left as they are.
std::string hide_found_value(const std::string& message) {
  std::string_view text = message;
  std::size_t start = 0;
  for (std::string_view lead : {"invalid type: ", "invalid value: "})
    if (text.starts_with(lead)) start = lead.size();
  const std::size_t end = text.rfind(", expected ");
  if (start == 0 || end == std::string_view::npos || end < start) return message;
  std::string_view found = text.substr(start, end - start);
  std::string hidden;
  if (const auto quote = found.find_first_of("\"`"); quote != std::string_view::npos)
    hidden = fmt::format("{}{}{}{}", found.substr(0, quote), found[quote], kSecretPlaceholder,
                         found.back());
  else
    hidden = std::string(found);
  return fmt::format("{}{}{}", text.substr(0, start), hidden, text.substr(end));
}

}  // namespace

std::string invalid_payload(std::string_view kind, const ReadError& error) {
  if (under_secret_member(error.path))
    return fmt::format("invalid {} payload: {}", kind, hide_found_value(error.message));
  return fmt::format("invalid {} payload: {}", kind, error.message);
}

std::expected<void, Rejection> require_text_caps(std::string_view label, const Json& value) {
  if (auto path = longest_string_over(value, text_limit))
    return std::unexpected(Rejection::make(RejectionCode::Invariant, over_text_limit(label, *path)));
  return {};
}

}  // namespace corvanto::records
