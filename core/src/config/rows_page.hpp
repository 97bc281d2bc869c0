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

namespace document {
inline constexpr Document<records::Json> cameras_wall{&row::cameras_wall};
inline constexpr Document<records::Json> cameras_overlay{&row::cameras_overlay};
inline constexpr Document<records::Json> cameras_prefer_live{&row::cameras_prefer_live};
inline constexpr Document<records::Json> cameras_providers{&row::cameras_providers};
inline constexpr Document<std::vector<std::string>> cameras_view_roles{&row::cameras_view_roles};
inline constexpr Document<records::Json> kiosk_skins{&row::kiosk_skins};
inline constexpr Document<records::Json> kiosk_skin_schedule{&row::kiosk_skin_schedule};
inline constexpr Document<records::Json> kiosk_skin_served{&row::kiosk_skin_served};
inline constexpr Document<records::Json> intake_platform_hours{&row::intake_platform_hours};
inline constexpr Document<records::Json> intake_commission_terms{&row::intake_commission_terms};
inline constexpr Document<records::Json> intake_campaigns{&row::intake_campaigns};
inline constexpr Document<records::Json> intake_adjustments_reviewed{&row::intake_adjustments_reviewed};
inline constexpr Document<records::Json> intake_price_list_bindings{&row::intake_price_list_bindings};
inline constexpr Document<records::Json> intake_platform_labels{&row::intake_platform_labels};
inline constexpr Document<records::Json> intake_last_published{&row::intake_last_published};
inline constexpr Document<records::Json> shelf_labels_style{&row::shelf_labels_style};
inline constexpr Document<records::Json> shelf_labels_designs{&row::shelf_labels_designs};
inline constexpr Document<records::Json> venue_local_preserved{&row::venue_local_preserved};
inline constexpr Document<records::Json> catalog_local_preserved{&row::catalog_local_preserved};
}  // namespace document

// Hands `visit` each page document's row, with the type it is read in as its record.
template <class Visit>
void each_page_setting_document(Visit&& visit) {
  // The camera screens' own switches and their providers.
  visit(document::cameras_wall);
  visit(document::cameras_overlay);
  visit(document::cameras_prefer_live);
  visit(document::cameras_providers);
  // Who may look, as the back end grants it: a list with anything but texts in it is none.
  visit(document::cameras_view_roles);
  // The kiosk's installed skins, their schedule and the copy one kiosk serves the others.
  visit(document::kiosk_skins);
  visit(document::kiosk_skin_schedule);
  visit(document::kiosk_skin_served);
  // The listings' hours, analytics inputs and menus, each keyed by listing inside.
  visit(document::intake_platform_hours);
  visit(document::intake_commission_terms);
  visit(document::intake_campaigns);
  visit(document::intake_adjustments_reviewed);
  visit(document::intake_price_list_bindings);
  visit(document::intake_platform_labels);
  visit(document::intake_last_published);
  // The shelf labels' style and block designs.
  visit(document::shelf_labels_style);
  visit(document::shelf_labels_designs);
  // The venue's own details and catalog, kept when it paired with a back office.
  visit(document::venue_local_preserved);
  visit(document::catalog_local_preserved);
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
// above. A document that is not JSON fails with `unreadable_json(key)` (text.hpp).
std::optional<Read<std::optional<records::Json>>> read_page_setting(SQLite::Database& db, std::string_view key);

}  // namespace corvanto::config
