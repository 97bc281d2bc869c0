#pragma once
// The self-service kiosk's settings ("kiosk." keys and "service.manualOrderTypes") assembled
// into one record. Every setting is read leniently and silently: what cannot be used falls back
// to its default, element by element in lists.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/faults.hpp"
#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

struct KioskHours {
  std::uint8_t day = 0;            // 0 to 6, as the business clock numbers weekdays
  std::uint16_t open_minute = 0;   // 0 to 1439
  std::uint16_t close_minute = 0;  // 0 to 1439, never the open minute; smaller past midnight
  bool operator==(const KioskHours&) const = default;
};

struct KioskHidden {
  std::vector<std::string> categories;  // brand "/" section id
  std::vector<std::string> items;       // brand "/" catalog item id
  bool operator==(const KioskHidden&) const = default;
};

using KioskText = std::map<std::string, std::string>;  // language code to text, by code

struct KioskSuggestion {
  std::optional<std::string> when_category;  // a section key or "collection:<id>"
  std::vector<std::string> offer;            // 1 to 3 item keys
  std::string timing = "checkout";           // "checkout" or "after_add"
  KioskText title;
  bool operator==(const KioskSuggestion&) const = default;
};

struct KioskCollection {
  std::string id;
  KioskText title;                 // at least one entry
  std::vector<std::string> items;  // at most 32 item keys
  bool operator==(const KioskCollection&) const = default;
};

struct KioskDisplayScale {
  std::uint32_t percent = 100;
  std::map<std::string, std::uint32_t> devices;
  bool operator==(const KioskDisplayScale&) const = default;
};

struct KioskIdleWarning {
  bool enabled = true;
  std::uint32_t seconds = 10;
  bool operator==(const KioskIdleWarning&) const = default;
};

struct KioskScreensaverSettings {
  std::string mode = "skin";     // "skin", "still", "off"
  std::string overlay = "skin";  // "skin", "full", "minimal"
  std::optional<std::uint32_t> image_seconds;
  bool operator==(const KioskScreensaverSettings&) const = default;
};

// The hidden, featured and suggested parts of the kiosk menu.
struct KioskMenu {
  KioskHidden hidden;
  std::vector<std::string> featured;  // at most 8 item keys
  std::vector<KioskSuggestion> suggestions;
  bool operator==(const KioskMenu&) const = default;
};

struct KioskConfig {
  bool enabled = false;
  std::string payment = "counter";  // "counter" or "kiosk"
  std::vector<std::string> order_types{"dine_in", "take_away"};
  bool send_at_confirm = false;
  std::int64_t max_open_unpaid = 5;
  std::int64_t idle_seconds = 90;
  KioskIdleWarning idle_warning;
  KioskText attract_text;
  std::vector<KioskHours> hours;
  KioskHidden hidden;
  std::vector<std::string> featured;
  std::vector<KioskSuggestion> suggestions;
  std::vector<KioskCollection> collections;
  bool collections_only = false;
  KioskDisplayScale display_scale;
  KioskScreensaverSettings screensaver;
  std::optional<std::string> idle_image;
  std::string tile_size = "large";  // "large" or "compact"
  std::optional<std::string> first_language;

  // Whether the kiosk hides the item, itself or through a section on its way in the menu.
  bool hides(std::string_view brand, std::string_view catalog_item_id,
             std::span<const std::string> section_ids) const;
  bool operator==(const KioskConfig&) const = default;
};

constexpr auto describe(records::Tag<KioskHours>) {
  using namespace records;
  return record<KioskHours>("KioskHours", skip_unknown, field("day", &KioskHours::day),
                            field("openMinute", &KioskHours::open_minute),
                            field("closeMinute", &KioskHours::close_minute));
}
constexpr auto describe(records::Tag<KioskHidden>) {
  using namespace records;
  return record<KioskHidden>("KioskHidden", skip_unknown,
                             field("categories", &KioskHidden::categories),
                             field("items", &KioskHidden::items));
}
constexpr auto describe(records::Tag<KioskSuggestion>) {
  using namespace records;
  return record<KioskSuggestion>(
      "KioskSuggestion", skip_unknown, field("whenCategory", &KioskSuggestion::when_category),
      field("offer", &KioskSuggestion::offer), field("timing", &KioskSuggestion::timing),
      field("title", &KioskSuggestion::title));
}
constexpr auto describe(records::Tag<KioskCollection>) {
  using namespace records;
  return record<KioskCollection>("KioskCollection", skip_unknown, field("id", &KioskCollection::id),
                                 field("title", &KioskCollection::title),
                                 field("items", &KioskCollection::items));
}
constexpr auto describe(records::Tag<KioskDisplayScale>) {
  using namespace records;
  return record<KioskDisplayScale>("KioskDisplayScale", skip_unknown,
                                   field("percent", &KioskDisplayScale::percent),
                                   field("devices", &KioskDisplayScale::devices));
}
constexpr auto describe(records::Tag<KioskIdleWarning>) {
  using namespace records;
  return record<KioskIdleWarning>("KioskIdleWarning", skip_unknown,
                                  field("enabled", &KioskIdleWarning::enabled),
                                  field("seconds", &KioskIdleWarning::seconds));
}
constexpr auto describe(records::Tag<KioskScreensaverSettings>) {
  using namespace records;
  return record<KioskScreensaverSettings>(
      "KioskScreensaverSettings", skip_unknown, field("mode", &KioskScreensaverSettings::mode),
      field("overlay", &KioskScreensaverSettings::overlay),
      field("imageSeconds", &KioskScreensaverSettings::image_seconds));
}
// Written as compact JSON, members in this order, absent values as null.
constexpr auto describe(records::Tag<KioskConfig>) {
  using namespace records;
  using K = KioskConfig;
  return record<K>(
      "KioskConfig", skip_unknown, field("enabled", &K::enabled), field("payment", &K::payment),
      field("orderTypes", &K::order_types), field("sendAtConfirm", &K::send_at_confirm),
      field("maxOpenUnpaid", &K::max_open_unpaid), field("idleSeconds", &K::idle_seconds),
      field("idleWarning", &K::idle_warning), field("attractText", &K::attract_text),
      field("hours", &K::hours), field("hidden", &K::hidden), field("featured", &K::featured),
      field("suggestions", &K::suggestions), field("collections", &K::collections),
      field("collectionsOnly", &K::collections_only), field("displayScale", &K::display_scale),
      field("screensaver", &K::screensaver), field("idleImage", &K::idle_image),
      field("tileSize", &K::tile_size), field("firstLanguage", &K::first_language));
}

Read<KioskConfig> kiosk(SQLite::Database& db);

// The kiosk's plain values as `kiosk` reads them, for the settings page: the payment ("kiosk" as
// stored trimmed, else "counter"), the open unpaid orders (below 1: 5), the idle seconds (below 20:
// 90) and the tile size ("compact" as stored trimmed, else "large").
Read<std::string> kiosk_payment_choice(SQLite::Database& db, std::string_view key);
Read<std::int64_t> kiosk_open_unpaid_limit(SQLite::Database& db, std::string_view key);
Read<std::int64_t> kiosk_idle_limit(SQLite::Database& db, std::string_view key);
Read<std::string> kiosk_tile_choice(SQLite::Database& db, std::string_view key);

// The order kinds among the texts of a stored JSON array, in the fixed order dine_in,
// take_away, delivery; nothing when absent, not such an array, or naming none.
std::optional<std::vector<std::string>> stored_kinds(std::optional<std::string_view> text,
                                                     Faults* faults = nullptr);
// The non-blank texts of a JSON object, trimmed, by language code.
KioskText kiosk_text(const nlohmann::json* value, Faults* faults = nullptr);

// One reader per document; each takes the stored text (or nothing) and cannot fail. With a
// fault sink they also name the first thing they leave out or replace by a default.
KioskMenu parse_kiosk_menu(std::optional<std::string_view> hidden,
                           std::optional<std::string_view> featured,
                           std::optional<std::string_view> suggestions, Faults* faults = nullptr);
std::vector<KioskHours> parse_kiosk_hours(std::optional<std::string_view> text,
                                          Faults* faults = nullptr);
std::vector<KioskCollection> parse_kiosk_collections(std::optional<std::string_view> text,
                                                     Faults* faults = nullptr);
KioskIdleWarning parse_kiosk_idle_warning(std::optional<std::string_view> text,
                                          Faults* faults = nullptr);
KioskDisplayScale parse_kiosk_display_scale(std::optional<std::string_view> text,
                                            Faults* faults = nullptr);
KioskScreensaverSettings parse_kiosk_screensaver(std::optional<std::string_view> text,
                                                 Faults* faults = nullptr);
KioskText parse_kiosk_attract_text(std::optional<std::string_view> text, Faults* faults = nullptr);

}  // namespace corvanto::config
