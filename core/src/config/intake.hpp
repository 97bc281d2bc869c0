#pragma once
// The online orders' venue map ("intake.venueMap"): which bridge venues this master takes orders
// from, and which of the venue's brands each books to. Read once here, so that the brands the
// catalog may delete and the venues the intake connects are judged from the same reading.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/faults.hpp"
#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// One bridge venue as the intake takes it: its brands (never empty) and the one of them an
// order naming no brand books to. `platform` is kept from older maps, which held one entry per
// platform of a venue.
struct VenueMapEntryDoc {
  std::string bridge_venue_id;
  std::vector<std::string> brands;
  std::string fallback_brand;
  std::optional<std::string> platform;
};
constexpr auto describe(records::Tag<VenueMapEntryDoc>) {
  using namespace records;
  using T = VenueMapEntryDoc;
  return record<T>("VenueMapEntryDoc", skip_unknown, field("bridgeVenueId", &T::bridge_venue_id),
                   field("brands", &T::brands), field("fallbackBrand", &T::fallback_brand),
                   field("platform", &T::platform).omit_none());
}

// The stored map, settled: each entry's brands are its `brands` list, else its older single
// `brand`, blanks dropped; an entry without a venue id or without brands is left out; the
// fallback is the stored one when it is among the brands, else the first brand. One entry per
// venue, in the order first named: the first holds, except that a later entry without a platform
// replaces it. Anything but a list reads as no venue. `faults` hears of each thing left out or
// replaced.
std::vector<VenueMapEntryDoc> read_venue_map(std::string_view text, Faults* faults = nullptr);

// Where this master reaches the order bridge ("intake.bridge"): the `baseUrl` text of the stored
// object, trimmed and without a trailing "/"; nothing when blank, not a text or not an object.
// Enrolment, the live socket and the page all take the address from here.
std::optional<std::string> intake_bridge_url(std::string_view stored);
Read<std::optional<std::string>> intake_bridge_url(SQLite::Database& db);

}  // namespace corvanto::config
