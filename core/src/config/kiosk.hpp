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

// Compact JSON, members in the record's order, absent values as null.
std::string to_json_text(const KioskConfig& config);
nlohmann::ordered_json to_json(const KioskConfig& config);

Read<KioskConfig> kiosk(SQLite::Database& db);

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
