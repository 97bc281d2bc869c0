#pragma once
// Which kitchen station prepares an order line, and the stations' timing settings.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// The label printer a station prints its items' labels on, and whether it prints them unasked.
struct StationItemLabels {
  std::string printer_id;
  bool automatic = false;
  bool operator==(const StationItemLabels&) const = default;
};

// One element of "stations"; the first is the default station. Routing needs only the id; the
// rest is what the kitchen screens and the stations tab show.
struct Station {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> output;  // "screen", "printer" or "both"
  std::optional<std::string> printer_id;
  std::optional<StationItemLabels> item_labels;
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

constexpr auto describe(records::Tag<StationItemLabels>) {
  using namespace records;
  return record<StationItemLabels>("StationItemLabels", skip_unknown,
                                   field("printerId", &StationItemLabels::printer_id).defaulted(),
                                   field("auto", &StationItemLabels::automatic).defaulted());
}
constexpr auto describe(records::Tag<Station>) {
  using namespace records;
  return record<Station>("Station", skip_unknown, field("id", &Station::id),
                         field("name", &Station::name),
                         field("description", &Station::description),
                         field("output", &Station::output),
                         field("printerId", &Station::printer_id),
                         field("itemLabels", &Station::item_labels));
}
constexpr auto describe(records::Tag<RoutingMatch>) {
  using namespace records;
  return record<RoutingMatch>(
      "RoutingMatch", skip_unknown, field("catalogItemId", &RoutingMatch::catalog_item_id),
      field("sectionId", &RoutingMatch::section_id), field("brand", &RoutingMatch::brand));
}
constexpr auto describe(records::Tag<RoutingRule>) {
  using namespace records;
  return record<RoutingRule>("RoutingRule", skip_unknown, field("match", &RoutingRule::match),
                             field("stationId", &RoutingRule::station_id));
}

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

// The station of an order line: its prep area when it names a configured station (or when no
// station is configured at all), otherwise the item's route with the section id the catalog
// gives (the empty text for an item it does not hold). A prep area that names no configured
// station is routed too, with a warning, so that no ticket waits for a screen that is not there.
Read<std::string> line_station(SQLite::Database& db, std::span<const RoutingRule> rules,
                               std::span<const Station> stations, std::string_view catalog_item_id,
                               std::string_view brand, std::optional<std::string_view> prep_area,
                               const SectionLookup& section_of);

// "stations.itemTiming" (exact): holds for the quicker dishes of a send only when the stored text
// is exactly `true`.
Read<bool> item_timing_on(SQLite::Database& db);
// "stations.enabled", or the older "kds.enabled" while it is absent: the stations run unless it
// holds exactly "false" (both absent: on).
Read<bool> stations_on(SQLite::Database& db);

// How long after a kitchen step it may still be undone, in whole seconds:
// "stations.bumpGraceSeconds", or "kds.bumpGraceSeconds" only when the first is not set, else 10.
// A set key is read exactly (optional sign, digits, signed 64-bit); any other text gives 10
// without consulting the second.
inline constexpr std::int64_t kDefaultBumpGraceSeconds = 10;
Read<std::int64_t> bump_grace_seconds(SQLite::Database& db);

// Where online orders are accepted or refused: "stations.intakeDecisionPoint" as stored when set,
// else "expo" when "stations.acceptIntake" (or, unset, the older "kds.acceptIntake") is exactly
// "true", else "front".
Read<std::string> intake_decision_point(SQLite::Database& db);

// Strict forms for the write path.
std::expected<std::vector<Station>, std::string> parse_stations(std::string_view text);
std::expected<std::vector<RoutingRule>, std::string> parse_routing(std::string_view text);

}  // namespace corvanto::config
