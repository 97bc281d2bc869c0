#pragma once
// Which kitchen station prepares an order line.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"

namespace corvanto::config {

// One element of "stations"; the first is the default station.
struct Station {
  std::string id;
  bool operator==(const Station&) const = default;
};

// A member that is absent or null is not set; a set member, even the empty text, is compared.
struct RoutingMatch {
  std::optional<std::string> catalog_item_id;  // an item rule (rank 3)
  std::optional<std::string> section_id;       // a section rule (rank 2)
  std::optional<std::string> brand;            // a brand rule (rank 1)
  bool operator==(const RoutingMatch&) const = default;
};

struct RoutingRule {
  RoutingMatch match;
  std::string station_id;
  bool operator==(const RoutingRule&) const = default;
};

Read<std::vector<Station>> stations(SQLite::Database& db);
Read<std::vector<RoutingRule>> routing(SQLite::Database& db);

// The station of an item: the last matching rule of the highest rank, else the first station,
// else "kitchen".
std::string route_item(std::span<const RoutingRule> rules, std::span<const Station> stations,
                       std::string_view catalog_item_id, std::string_view section_id,
                       std::string_view brand);

// The catalog's section id of an item, nothing when the catalog has no readable item.
using SectionLookup = std::function<Read<std::optional<std::string>>(
    SQLite::Database& db, std::string_view brand, std::string_view catalog_item_id)>;

// The station of an order line: its prep area when it has one, otherwise the item's route with
// the section id the catalog gives (the empty text for an item it does not hold).
Read<std::string> line_station(SQLite::Database& db, std::span<const RoutingRule> rules,
                               std::span<const Station> stations, std::string_view catalog_item_id,
                               std::string_view brand, std::optional<std::string_view> prep_area,
                               const SectionLookup& section_of);

// Strict forms for the write path.
std::expected<std::vector<Station>, std::string> parse_stations(std::string_view text);
std::expected<std::vector<RoutingRule>, std::string> parse_routing(std::string_view text);

}  // namespace corvanto::config
