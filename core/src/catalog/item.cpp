#include "catalog/item.hpp"

#include "records/json_text.hpp"

namespace corvanto::catalog {
namespace {

// Moves a legacy key onto its main key inside one object; both present is the duplicate the
// reader would report for the main key.
bool take_alias(Json& object, const char* main_key, const char* alias, std::string& error) {
  if (!object.is_object()) return true;
  auto legacy = object.find(alias);
  if (legacy == object.end()) return true;
  if (object.contains(main_key)) {
    error = records::words::duplicate_field(main_key);
    return false;
  }
  Json moved = std::move(*legacy);
  object.erase(legacy);
  object[main_key] = std::move(moved);
  return true;
}

bool take_aliases(Json& item, std::string& error) {
  if (!take_alias(item, "priceMinor", "priceTetri", error)) return false;
  if (!item.is_object()) return true;
  auto groups = item.find("modifications");
  if (groups == item.end() || !groups->is_array()) return true;
  for (auto& group : *groups) {
    if (!group.is_object()) continue;
    auto options = group.find("options");
    if (options == group.end() || !options->is_array()) continue;
    for (auto& option : *options)
      if (!take_alias(option, "priceDeltaMinor", "priceDeltaTetri", error)) return false;
  }
  return true;
}

std::expected<CatalogItem, ItemError> from_value(Json value) {
  std::string alias_error;
  if (!take_aliases(value, alias_error)) return std::unexpected(ItemError{std::move(alias_error)});
  auto item = records::read<CatalogItem>(std::move(value));
  if (!item) return std::unexpected(ItemError{item.error().with_path()});
  return std::move(*item);
}

}  // namespace

std::expected<CatalogItem, ItemError> read_item(const Json& value) { return from_value(value); }

std::expected<CatalogItem, ItemError> read_item_text(std::string_view text) {
  // Text without a legacy key reads in one pass, repeated keys and positions included. The
  // legacy keys need the parsed value to be moved onto their main keys.
  if (text.find("Tetri") == std::string_view::npos) {
    auto item = records::read_text<CatalogItem>(text);
    if (!item) return std::unexpected(ItemError{item.error().with_path()});
    return std::move(*item);
  }
  auto parsed = records::parse(text);
  if (!parsed) return std::unexpected(ItemError{parsed.error().text()});
  if (!parsed->is_object() && !parsed->is_array())
    return std::unexpected(ItemError{records::words::invalid_type(records::words::found(*parsed),
                                                                  "struct CatalogItem")});
  return from_value(std::move(*parsed));
}

}  // namespace corvanto::catalog
