#include "config/routing.hpp"

#include "config/document.hpp"
#include "config/json_text.hpp"
#include "config/record_reader.hpp"

namespace corvanto::config {

Read<std::vector<Station>> stations(SQLite::Database& db) {
  auto doc = TRY(read_document(db, "stations", parse_stations));
  return doc.value_or(std::vector<Station>{});
}

Read<std::vector<RoutingRule>> routing(SQLite::Database& db) {
  auto doc = TRY(read_document(db, "routing", parse_routing));
  return doc.value_or(std::vector<RoutingRule>{});
}

std::string route_item(std::span<const RoutingRule> rules, std::span<const Station> stations,
                       std::string_view catalog_item_id, std::string_view section_id,
                       std::string_view brand) {
  const RoutingRule* kept = nullptr;
  int kept_rank = 0;
  for (const auto& rule : rules) {
    // The most specific set member alone decides the rule's kind and whether it matches.
    const auto& m = rule.match;
    int rank = 0;
    if (m.catalog_item_id)
      rank = *m.catalog_item_id == catalog_item_id ? 3 : 0;
    else if (m.section_id)
      rank = *m.section_id == section_id ? 2 : 0;
    else if (m.brand)
      rank = *m.brand == brand ? 1 : 0;
    if (rank > 0 && rank >= kept_rank) {
      kept = &rule;
      kept_rank = rank;
    }
  }
  if (kept) return kept->station_id;
  if (!stations.empty()) return stations.front().id;
  return "kitchen";
}

Read<std::string> line_station(SQLite::Database& db, std::span<const RoutingRule> rules,
                               std::span<const Station> stations, std::string_view catalog_item_id,
                               std::string_view brand, std::optional<std::string_view> prep_area,
                               const SectionLookup& section_of) {
  if (prep_area) return std::string(*prep_area);
  auto section = TRY(section_of(db, brand, catalog_item_id));
  return route_item(rules, stations, catalog_item_id, section.value_or(""), brand);
}

}  // namespace corvanto::config

// ---- documents ---------------------------------------------------------------------------------

namespace corvanto::config {
namespace {

using namespace reading;

Got<Station> read_station(const Json& value) {
  auto f = TRY(Fields::of(value, "Station"));
  return Station{TRY(f.required<std::string>("id"))};
}

Got<RoutingRule> read_routing_rule(const Json& value) {
  auto f = TRY(Fields::of(value, "RoutingRule"));
  const Json* match = f.find("match");
  if (!match) return std::unexpected("missing field `match`");
  auto m = TRY(Fields::of(*match, "RoutingMatch"));
  RoutingRule r;
  r.match.catalog_item_id = TRY(m.nullable<std::string>("catalogItemId"));
  r.match.section_id = TRY(m.nullable<std::string>("sectionId"));
  r.match.brand = TRY(m.nullable<std::string>("brand"));
  r.station_id = TRY(f.required<std::string>("stationId"));
  return r;
}

}  // namespace

std::expected<std::vector<Station>, std::string> parse_stations(std::string_view text) {
  auto doc = TRY(parse_json(text));
  return list(doc, read_station);
}

std::expected<std::vector<RoutingRule>, std::string> parse_routing(std::string_view text) {
  auto doc = TRY(parse_json(text));
  return list(doc, read_routing_rule);
}

}  // namespace corvanto::config
