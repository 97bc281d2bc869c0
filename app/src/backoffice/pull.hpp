#pragma once
// The reference pull from the paired back office: the venue's settings, the menus, the label
// style and the staff with their roles, each stage fetched first and then written by the engine
// as "system" on "master" in one call, so that what is written is what the back office answered.
// The pictures and the kiosk skin are the page's to fetch afterwards, from the addresses the
// summary names.
#include <nlohmann/json.hpp>

#include "backoffice/client.hpp"

namespace corvanto::app {
class AppState;
}

namespace corvanto::app::backoffice {

struct PullOptions {
  bool config = true;       // the settings and the staff stages (a catalog poll leaves them)
  bool force = true;        // the menus without the stored entity tag
};

// The summary: {ok, error?, credentialRefused?, catalogRefused?, stagesMs, brandsUpdated, items,
// itemsWithAllergens, staff, labelStyle, unservedRoles, notes, imageUrls}. The pairing's marks
// (served version, capabilities, scope, connection mismatch) are updated in `pairing`.
nlohmann::ordered_json pull(AppState& state, const Client& client, Pairing& pairing, PullOptions options);

// The standalone pull of a venue with no back office: its own identity document ("venue.local")
// laid over the defaults, published to the keys the back end and the screens read; only the keys
// whose value differs are written, as the system. {ok, standalone: true, published (keys
// written), error?}; a venue without a document of its own publishes nothing.
nlohmann::ordered_json publish_standalone(AppState& state);

// Keeps the venue's own identity ("venue.local") as "venue.local.preserved" {savedAt, identity},
// offered back at disconnect; a venue without a document of its own (or one without brands) keeps
// nothing. The text of a failed write, else none.
std::optional<std::string> preserve_identity(AppState& state);

// Keeps the venue's own menus (the cached menu of each brand in "brands") as one catalog document
// in "catalog.local.preserved" {savedAt, catalog: {version, brands}}: it can be sent to the back
// office for review while paired and put back at disconnect. A venue without menus keeps nothing.
// The text of a failed write, else none.
std::optional<std::string> preserve_catalog(AppState& state);

// The kept catalog: its document, its item count and whether anything is kept.
struct KeptCatalog {
  nlohmann::json catalog;
  int items = 0;
};
std::optional<KeptCatalog> kept_catalog(AppState& state);

// The kept catalog as the back office takes it for review: the body {currency, currencyDigits,
// catalog} and its id, "cat-" and the first 40 hexadecimal digits of the body's SHA-256, so the
// same catalog always goes under the same id. The refusal's text when nothing is kept or no
// currency is known.
struct CatalogImport {
  std::string id;
  std::string body;
  int items = 0;
};
std::expected<CatalogImport, std::string> catalog_import(AppState& state);

// A catalog import's answer (PUT or GET): {outcome: "ok", state, version?} or {outcome:
// "retryable" | "refused", reason}. A 401 is refused; an unknown state reads as under review.
nlohmann::ordered_json catalog_import_outcome(const std::expected<Reply, std::string>& reply);

// The kept menus written back as the venue's own, each brand under a fresh "local-" tag, as
// `actor`; the kept copy is emptied. False when nothing was kept; the text of a failed write.
std::expected<bool, std::string> put_back_catalog(AppState& state, const std::optional<std::string>& actor);

// The served label style let go, when one is held: its owner mark emptied, the last served values
// kept as the venue's own. The text of a failed write, else none.
std::optional<std::string> release_label_style(AppState& state);

inline constexpr std::string_view kNoPrices =
    "The backoffice has no prices in this venue's currency and refused the catalog. This terminal keeps selling "
    "the catalog it last received.";

}  // namespace corvanto::app::backoffice
