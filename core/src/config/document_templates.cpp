#include "config/document_templates.hpp"
#include "config/rows.hpp"

#include "config/text.hpp"

namespace corvanto::config {
namespace {

using records::Json;

// A list's text elements alone.
Json texts_of(const Json& list) {
  Json kept = Json::array();
  for (const auto& element : list)
    if (element.is_string()) kept.push_back(element);
  return kept;
}

// `stored` read as a T one member at a time, on top of `base` (the members T requires, already
// checked): a member that does not read in its own form is left out, a list of texts first loses
// its other elements, and the page layout is read the same way within.
template <class T>
std::optional<T> member_wise(const Json& stored, Json base = Json::object()) {
  if (!stored.is_object()) return std::nullopt;
  Json kept = base;
  for (const auto& [key, value] : stored.items()) {
    if (base.contains(key)) continue;
    Json member = value;
    if (key == "pageLayout") {
      auto layout = member_wise<PageLayoutDoc>(value);
      if (!layout) continue;
      member = records::to_json(*layout);
    }
    const auto reads = [&](const Json& candidate) {
      Json one = base;
      one[key] = candidate;
      return records::read<T>(one).has_value();
    };
    if (!reads(member)) {
      if (!member.is_array() || !reads(member = texts_of(member))) continue;
    }
    kept[key] = std::move(member);
  }
  auto read = records::read<T>(std::move(kept));
  if (!read) return std::nullopt;
  return std::move(*read);
}

// A member's text when it is one and not blank.
std::optional<std::string> given_text(const Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_string() || trim(it->get_ref<const std::string&>()).empty()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<Json> profiles(const Json& stored) {
  if (!stored.is_array()) return std::nullopt;
  std::vector<DocumentProfileDoc> kept;
  for (const auto& element : stored) {
    if (!element.is_object()) continue;
    auto id = element.find("id");
    if (id == element.end() || !id->is_string()) continue;
    if (auto profile = member_wise<DocumentProfileDoc>(element, Json{{"id", *id}})) kept.push_back(std::move(*profile));
  }
  return records::to_json(kept);
}

std::optional<Json> rules(const Json& stored) {
  if (!stored.is_array()) return std::nullopt;
  std::vector<ProfileRuleDoc> kept;
  for (const auto& element : stored) {
    if (!element.is_object()) continue;
    auto profile = element.find("profileId");
    auto match = element.find("match");
    if (profile == element.end() || !profile->is_string() || match == element.end() || !match->is_object()) continue;
    // A blank member asks nothing of the order, as an absent one.
    ProfileRuleDoc rule{{given_text(*match, "platformVenueId"), given_text(*match, "platform"),
                         given_text(*match, "brand"), given_text(*match, "channel")},
                        profile->get<std::string>()};
    kept.push_back(std::move(rule));
  }
  return records::to_json(kept);
}

template <class T>
std::optional<Json> object_document(const Json& stored) {
  auto read = member_wise<T>(stored);
  if (!read) return std::nullopt;
  return records::to_json(*read);
}

}  // namespace

std::optional<Json> read_document_template(std::string_view key, std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed) return std::nullopt;
  if (key == row::receipt.key) return object_document<ReceiptDocument>(*parsed);
  if (key == row::documents_profiles.key) return profiles(*parsed);
  if (key == row::documents_assign.key) return rules(*parsed);
  if (key == row::documents_kitchen.key) return object_document<KitchenTicketDoc>(*parsed);
  if (key == row::documents_bag_slip.key) return object_document<BagSlipDoc>(*parsed);
  return std::nullopt;
}

std::expected<void, std::string> check_document_template(std::string_view key, std::string_view text) {
  // A blank text leaves nothing stored, which every reader takes as its defaults.
  if (trim(text).empty()) return {};
  std::expected<void, std::string> verdict;
  each_document_template([&]<class V, class R>(const Document<V, R>& document) {
    if (document.key() != key) return;
    if (auto read = records::read_text<V>(text); !read) verdict = std::unexpected(read.error().text());
  });
  return verdict;
}

}  // namespace corvanto::config
