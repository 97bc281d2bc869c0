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
  visit.template operator()<records::Json>(row::cameras_wall.key);
  visit.template operator()<records::Json>(row::cameras_overlay.key);
  visit.template operator()<records::Json>(row::cameras_prefer_live.key);
  visit.template operator()<records::Json>(row::cameras_providers.key);
  // Who may look, as the back end grants it: a list with anything but texts in it is none.
  visit.template operator()<std::vector<std::string>>(row::cameras_view_roles.key);
  // The kiosk's installed skins, their schedule and the copy one kiosk serves the others.
  visit.template operator()<records::Json>(row::kiosk_skins.key);
  visit.template operator()<records::Json>(row::kiosk_skin_schedule.key);
  visit.template operator()<records::Json>(row::kiosk_skin_served.key);
  // The listings' hours, analytics inputs and menus, each keyed by listing inside.
  visit.template operator()<records::Json>(row::intake_platform_hours.key);
  visit.template operator()<records::Json>(row::intake_commission_terms.key);
  visit.template operator()<records::Json>(row::intake_campaigns.key);
  visit.template operator()<records::Json>(row::intake_adjustments_reviewed.key);
  visit.template operator()<records::Json>(row::intake_price_list_bindings.key);
  visit.template operator()<records::Json>(row::intake_platform_labels.key);
  visit.template operator()<records::Json>(row::intake_last_published.key);
  // The shelf labels' style and block designs.
  visit.template operator()<records::Json>(row::shelf_labels_style.key);
  visit.template operator()<records::Json>(row::shelf_labels_designs.key);
  // The venue's own details and catalog, kept when it paired with a back office.
  visit.template operator()<records::Json>(row::venue_local_preserved.key);
  visit.template operator()<records::Json>(row::catalog_local_preserved.key);
}

// The same for the page's plain values.
template <class Visit>
void each_page_setting_scalar(Visit&& visit) {
  // The device that hosts the cameras, trimmed (a JSON text of one read too); blank is none.
  visit.template operator()<std::string>(row::cameras_host_device_id.key);
  // The venue's own restreamer, as the back end reaches it (`venue_restreamer`).
  visit.template operator()<std::string>(row::cameras_restreamer_url.key);
  // The hash of the skin the kiosks wear, as stored.
  visit.template operator()<std::string>(row::kiosk_skin.key);
}

// The families: each member's key is the family, the bridge venue (percent-encoded, dots kept),
// a dot and the platform. A listing's time zone is a plain text; its stock switch a document.
template <class Visit>
void each_page_setting_family(Visit&& visit) {
  visit.template operator()<std::string>(row::intake_listing_timezone.prefix);
  visit.template operator()<records::Json>(row::intake_stock_sync.prefix);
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
