#include "config/intake.hpp"
#include "config/rows.hpp"

#include <algorithm>

#include "config/members.hpp"
#include "config/text.hpp"
#include "records/json_text.hpp"

namespace corvanto::config {
namespace {

using Json = records::Json;

std::vector<std::string> entry_brands(const Json& entry, Faults* faults) {
  std::vector<std::string> brands;
  if (auto listed = entry.find("brands"); listed != entry.end() && listed->is_array()) {
    for (const auto& brand : *listed) {
      if (brand.is_string() && !trim(brand.get_ref<const std::string&>()).empty())
        brands.push_back(brand.get<std::string>());
      else
        note(faults, "a venue-map entry's brand is blank or not a text");
    }
    return brands;
  }
  if (auto single = stored_text(entry, "brand")) brands.push_back(std::move(*single));
  return brands;
}

std::optional<VenueMapEntryDoc> venue_map_entry(const Json& entry, Faults* faults) {
  if (!entry.is_object()) {
    note(faults, "a venue-map entry is not an object");
    return std::nullopt;
  }
  auto venue = stored_text(entry, "bridgeVenueId");
  if (!venue) {
    note(faults, "a venue-map entry has no bridge venue id");
    return std::nullopt;
  }
  VenueMapEntryDoc read{.bridge_venue_id = std::move(*venue), .brands = entry_brands(entry, faults)};
  if (read.brands.empty()) {
    note(faults, "the venue-map entry of {} has no brands", read.bridge_venue_id);
    return std::nullopt;
  }
  auto fallback = stored_text(entry, "fallbackBrand");
  if (fallback && std::ranges::find(read.brands, *fallback) != read.brands.end()) {
    read.fallback_brand = std::move(*fallback);
  } else {
    if (entry.contains("fallbackBrand") && !entry["fallbackBrand"].is_null())
      note(faults, "the fallback brand of {} is not one of its brands", read.bridge_venue_id);
    read.fallback_brand = read.brands.front();
  }
  if (auto platform = entry.find("platform"); platform != entry.end() && !platform->is_null()) {
    if (auto text = stored_text(entry, "platform")) read.platform = std::move(*text);
    else note(faults, "the platform of {} is blank or not a text", read.bridge_venue_id);
  }
  return read;
}

}  // namespace

std::vector<VenueMapEntryDoc> read_venue_map(std::string_view text, Faults* faults) {
  std::vector<VenueMapEntryDoc> map;
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) {
    note(faults, "the venue map is not a list");
    return map;
  }
  for (const auto& element : *parsed) {
    auto entry = venue_map_entry(element, faults);
    if (!entry) continue;
    auto earlier = std::ranges::find(map, entry->bridge_venue_id, &VenueMapEntryDoc::bridge_venue_id);
    if (earlier == map.end()) {
      map.push_back(std::move(*entry));
      continue;
    }
    note(faults, "the venue map names {} more than once", entry->bridge_venue_id);
    if (!entry->platform) *earlier = std::move(*entry);
  }
  return map;
}

std::optional<std::string> intake_bridge_url(std::string_view stored) {
  auto parsed = records::parse(stored);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto base = stored_text(*parsed, "baseUrl", true);
  if (!base) return std::nullopt;
  std::string_view url = trim(*base);
  while (url.ends_with('/')) url.remove_suffix(1);
  if (url.empty()) return std::nullopt;
  return std::string(url);
}

Read<std::optional<std::string>> intake_bridge_url(SQLite::Database& db) {
  auto stored = value(db, row::intake_bridge.key);
  if (!stored) return std::unexpected(std::move(stored).error());
  if (!*stored) return std::optional<std::string>{};
  return intake_bridge_url(**stored);
}

}  // namespace corvanto::config
