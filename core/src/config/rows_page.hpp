#pragma once
// The rows of the settings that only the pages read and write: each key once, with the type a page
// reads it in. A setting without a record of its own yet is plain JSON: a page reads it as stored
// when it is JSON and the read fails when it is not, so that no page takes an unreadable text for
// nothing stored (a change read from it would overwrite it). Two families of keys name one
// listing each and carry the listing in the key.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/rows.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// Hands `visit` each page document's key, with the type it is read in as the template argument.
template <class Visit>
void each_page_setting_document(Visit&& visit) {
  // The camera screens' own switches and their providers.
  visit.template operator()<records::Json>("cameras.wall");
  visit.template operator()<records::Json>("cameras.overlay");
  visit.template operator()<records::Json>("cameras.preferLive");
  visit.template operator()<records::Json>("cameras.providers");
  // Who may look, as the back end grants it: a list with anything but texts in it is none.
  visit.template operator()<std::vector<std::string>>("cameras.viewRoles");
  // The kiosk's installed skins, their schedule and the copy one kiosk serves the others.
  visit.template operator()<records::Json>("kiosk.skins");
  visit.template operator()<records::Json>("kiosk.skinSchedule");
  visit.template operator()<records::Json>("kiosk.skinServed");
  // The listings' hours, analytics inputs and menus, each keyed by listing inside.
  visit.template operator()<records::Json>("intake.platformHours");
  visit.template operator()<records::Json>(row::intake_commission_terms.key);
  visit.template operator()<records::Json>(row::intake_campaigns.key);
  visit.template operator()<records::Json>("intake.adjustmentsReviewed");
  visit.template operator()<records::Json>("intake.priceListBindings");
  visit.template operator()<records::Json>("intake.platformLabels");
  visit.template operator()<records::Json>("intake.lastPublished");
  // The shelf labels' style and block designs.
  visit.template operator()<records::Json>("shelfLabels.style");
  visit.template operator()<records::Json>("shelfLabels.designs");
  // The venue's own details and catalog, kept when it paired with a back office.
  visit.template operator()<records::Json>("venue.local.preserved");
  visit.template operator()<records::Json>("catalog.local.preserved");
}

// The same for the page's plain values.
template <class Visit>
void each_page_setting_scalar(Visit&& visit) {
  // The device that hosts the cameras, trimmed (a JSON text of one read too); blank is none.
  visit.template operator()<std::string>("cameras.hostDeviceId");
  // The venue's own restreamer, as the back end reaches it (`venue_restreamer`).
  visit.template operator()<std::string>("cameras.restreamerUrl");
  // The hash of the skin the kiosks wear, as stored.
  visit.template operator()<std::string>("kiosk.skin");
}

// The families: each member's key is the family, the bridge venue (percent-encoded, dots kept),
// a dot and the platform. A listing's time zone is a plain text; its stock switch a document.
template <class Visit>
void each_page_setting_family(Visit&& visit) {
  visit.template operator()<std::string>("intake.listingTimezone.");
  visit.template operator()<records::Json>("intake.stockSync.");
}

// The family `key` is a well-formed member of; nothing for any other key.
std::optional<std::string_view> page_setting_family(std::string_view key);

// Whether `key` is one of the rows above or a member of a family.
bool is_page_setting(std::string_view key);

// The row's reading of `key`, null where nothing usable is stored; nothing when `key` has no row
// above. A document that is not JSON fails with `unreadable_page_setting(key)`.
std::optional<Read<std::optional<records::Json>>> read_page_setting(SQLite::Database& db, std::string_view key);
std::string unreadable_page_setting(std::string_view key);

}  // namespace corvanto::config
