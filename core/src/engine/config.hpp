#pragma once
// What the venue configuration writer takes: the settings to write, in order, and the label
// styles a back office serves. The writer itself is a set of `Engine` members (engine.hpp),
// since a settings change is stored and broadcast like every other event.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvanto::engine {

// One setting to write: its key and the text to store under it, as given.
struct ConfigEntry {
  std::string key;
  std::string text;
  bool operator==(const ConfigEntry&) const = default;
};

using ConfigEntries = std::vector<ConfigEntry>;

// The setting of `row` (a `config::row`) to write.
template <class Row>
ConfigEntry config_entry(const Row& row, std::string text) {
  return {std::string(row.key), std::move(text)};
}

// Label styles served by the back office; a member left unset keeps its stored text, except
// `owner`, whose absence clears the stored owner mark.
struct ServedLabelStyle {
  std::optional<std::string> shelf;    // "shelfLabels.style", a JSON object
  std::optional<std::string> paper;    // "priceLabels.style", a JSON object or empty
  std::optional<std::string> sheet;    // "priceLabels.sheet", a JSON object or empty
  std::optional<std::string> designs;  // "shelfLabels.designs", a JSON array
  std::optional<std::string> owner;    // "shelfLabels.styleOwner", a JSON object
};

// A kiosk maintenance code is this many ASCII digits.
inline constexpr int kMaintenanceCodeMinDigits = 6;
inline constexpr int kMaintenanceCodeMaxDigits = 8;

}  // namespace corvanto::engine
