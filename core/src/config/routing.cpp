/*
 * Picks the station that prepares an order line and reads the settings that govern the stations.
 * The station list and the rules come out of their stored documents and are passed as spans to
 * line_station, which tries the line's prep area first and otherwise hands over to route_item, a
 * function of its arguments alone. The settings readers further down look at an older key only
 * while the newer one is absent, never because its text is unusable.
 */
#include "config/routing.hpp"
#include "config/rows.hpp"

#include <algorithm>

#include "config/document.hpp"
#include "config/text.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::config {

Read<std::vector<Station>> stations(SQLite::Database& db) {
  // A caller cannot tell a missing document from an empty list; with no rules and no stations,
  // route_item answers "kitchen".
  auto doc = TRY(read_document(db, row::stations.key, parse_stations));
  return doc.value_or(std::vector<Station>{});
}

Read<std::vector<RoutingRule>> routing(SQLite::Database& db) {
  auto doc = TRY(read_document(db, row::routing.key, parse_routing));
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
    // A failed comparison does not fall through to the next member. A rule naming item "a" and
    // section "s" gets rank 0 for item "b", even when "b" is in section "s".
    if (m.catalog_item_id)
      rank = *m.catalog_item_id == catalog_item_id ? 3 : 0;
    else if (m.section_id)
      rank = *m.section_id == section_id ? 2 : 0;
    else if (m.brand)
      rank = *m.brand == brand ? 1 : 0;
    // `>=` lets a later rule replace an earlier one of equal rank: for ranks 2, 3, 2, 3 the fourth
    // rule is kept. The test for above 0 is what keeps unmatched rules out, since kept_rank also
    // starts at 0.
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
  if (prep_area) {
    const bool configured =
        stations.empty() || std::ranges::any_of(stations, [&](const Station& station) {
          return station.id == *prep_area;
        });
    if (configured) return std::string(*prep_area);
  }
  // Only a rule matching by section reads it (an item rule's section is not looked at), and
  // finding it costs a catalog read per line sent.
  const bool by_section = std::ranges::any_of(rules, [](const RoutingRule& rule) {
    // This must mirror the precedence in route_item; a looser test would only cost lookups, a
    // tighter one would leave a section rule comparing against the empty text.
    return !rule.match.catalog_item_id && rule.match.section_id;
  });
  std::optional<std::string> section;
  // A failed lookup ends the call with its error instead of routing the line by the remaining
  // rules.
  if (by_section) section = TRY(section_of(db, brand, catalog_item_id));
  std::string station = route_item(rules, stations, catalog_item_id, section.value_or(""), brand);
  // A configured prep area has already returned above, so one still set here is known to name no
  // station.
  if (prep_area)
    util::logger("corvanto_pos_core::config")
        ->warn("prep area {:?} of item {}/{} names no configured station; routed to {}",
               *prep_area, brand, catalog_item_id, station);
  return station;
}

Read<bool> item_timing_on(SQLite::Database& db) { return module_on(db, row::stations_item_timing.key); }

Read<bool> stations_on(SQLite::Database& db) {
  // The raw texts are read because absence matters here, and a bool would hide it. Using `read`
  // with `row::stations_enabled` would also call this same function again without end.
  auto text = TRY(value(db, row::stations_enabled.key));
  if (!text) text = TRY(value(db, row::kds_enabled.key));
  return !text || *text != "false";
}

Read<std::int64_t> bump_grace_seconds(SQLite::Database& db) {
  auto text = TRY(value(db, row::stations_bump_grace_seconds.key));
  if (!text) text = TRY(value(db, row::kds_bump_grace_seconds.key));
  if (!text) return kDefaultBumpGraceSeconds;
  return parse_whole<std::int64_t>(*text).value_or(kDefaultBumpGraceSeconds);
}

Read<std::string> intake_decision_point(SQLite::Database& db) {
  auto configured = TRY(value(db, row::stations_intake_decision_point.key));
  if (configured) return std::move(*configured);
  auto accept_switch = TRY(value(db, row::stations_accept_intake.key));
  if (!accept_switch) accept_switch = TRY(value(db, row::kds_accept_intake.key));
  // An empty optional compares unequal to "true", so "front" also covers both keys being absent. A
  // stored "false" under the newer key settles it without the older one.
  return std::string(accept_switch == "true" ? "expo" : "front");
}

}  // namespace corvanto::config

// ---- documents ---------------------------------------------------------------------------------

namespace corvanto::config {

// `stations` passes this same function to read_document, so stored and newly written texts are
// parsed alike.
std::expected<std::vector<Station>, std::string> parse_stations(std::string_view text) {
  return read_document_text<std::vector<Station>>(text);
}

std::expected<std::vector<RoutingRule>, std::string> parse_routing(std::string_view text) {
  return read_document_text<std::vector<RoutingRule>>(text);
}

}  // namespace corvanto::config
