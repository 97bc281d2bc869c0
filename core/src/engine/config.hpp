#pragma once
// The venue configuration writer, a part of the Engine (`Engine::settings()`), since a settings
// change is stored and broadcast like every other event; and what it takes: the settings to
// write, in order, and the label styles a back office serves.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"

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

class VenueSettings : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // The one writer of `venue_config` on the main terminal. Each call that changes at least one
  // stored text records exactly one "config.updated" event (actor the acting staff id or
  // "system", device "master"); the changed rows and that event are committed in one transaction
  // under one hold of the engine lock, and the event is broadcast before the lock is released.
  // A call that changes nothing answers no events; a refusal or failure leaves nothing written.

  // Refuses roles-editor keys and, when `guarded` and there is no actor, keys guarded by a
  // permission (network, payment and backup-destination keys only while someone can sign in);
  // keeps Costing and Purchasing behind Inventory; refuses a document its reader would drop.
  Result<std::vector<records::Event>> write_config(const ConfigEntries& entries,
                                                   const std::optional<std::string>& actor,
                                                   bool guarded);
  // A pull or a script: guarded, no actor.
  Result<std::vector<records::Event>> update_config(const ConfigEntries& entries);
  // A staff member's write: `authorize_config_write` and the guarded write under one lock hold.
  Result<std::vector<records::Event>> update_config_as(std::string_view actor,
                                                       const ConfigEntries& entries);
  // Whether the actor may write these keys; writes nothing.
  Result<void> authorize_config_write(std::string_view actor, const ConfigEntries& entries);
  // Stores a 6-to-8-digit code as a PIN record (no code clears it); a code that opens an active
  // staff member's PIN is refused.
  Result<std::vector<records::Event>> set_kiosk_maintenance_code(
      const std::optional<std::string>& actor, const std::optional<std::string>& code);
  // Today's business date by the venue's business clock (its roll-over hour and time zone).
  Result<std::string> current_business_date();

  Result<std::vector<records::Event>> set_served_label_style(const ServedLabelStyle& style,
                                                             const std::optional<std::string>& actor = std::nullopt);
};

}  // namespace corvanto::engine
