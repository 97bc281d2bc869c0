#include "config/kiosk.hpp"
#include "config/rows.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "config/text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

using Json = nlohmann::json;

constexpr std::size_t max_featured = 8;
constexpr std::size_t max_offer = 3;
constexpr std::size_t max_collections = 8;
constexpr std::size_t max_collection_items = 32;
constexpr std::size_t max_collection_id = 64;
constexpr std::array<std::uint32_t, 8> scales{50, 67, 75, 90, 100, 110, 125, 150};

// The stored text as JSON, or nothing (absent, or not JSON: the fault names the key).
std::optional<Json> stored_json(std::optional<std::string_view> text, std::string_view key,
                                Faults* faults) {
  if (!text) return std::nullopt;
  auto parsed = records::parse(*text);
  if (!parsed) {
    note(faults, "{} is not JSON: {}", key, parsed.error().text());
    return std::nullopt;
  }
  return std::move(*parsed);
}

const Json* member(const Json* object, std::string_view name) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(name);
  return it == object->end() ? nullptr : &*it;
}

std::string shown(const Json& value) { return value.dump(); }

// keys_of, noting every element it skips (repeats are harmless and pass).
std::vector<std::string> item_keys(const Json* value, std::string_view what, Faults* faults) {
  if (faults && value && !value->is_array()) note(faults, "{} is not a list of keys", what);
  if (faults && value && value->is_array()) {
    for (const auto& element : *value) {
      auto key = element.is_string() ? trim(element.get_ref<const std::string&>()) : "";
      auto slash = key.find('/');
      if (slash == std::string_view::npos || slash == 0 || slash + 1 == key.size())
        note(faults, "{}: {} is not a key of a brand, \"/\" and an id", what, shown(element));
    }
  }
  return keys_of(value);
}

// A JSON whole number without sign, fraction or exponent within [low, high].
std::optional<std::uint64_t> whole_in(const Json* value, std::uint64_t low, std::uint64_t high) {
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  auto n = value->get<std::uint64_t>();
  if (n < low || n > high) return std::nullopt;
  return n;
}

// One of the two-character halves of "HH:MM": two digits, or "+" and one digit.
std::optional<int> time_half(std::string_view two) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (two[0] == '+' && digit(two[1])) return two[1] - '0';
  if (digit(two[0]) && digit(two[1])) return (two[0] - '0') * 10 + (two[1] - '0');
  return std::nullopt;
}

std::optional<std::uint16_t> kiosk_minute(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (text.size() != 5 || text.find(':') != 2) return std::nullopt;
  auto hour = time_half(std::string_view(text).substr(0, 2));
  auto minute = time_half(std::string_view(text).substr(3, 2));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return static_cast<std::uint16_t>(*hour * 60 + *minute);
}

bool collection_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::optional<std::string> plain_text(std::optional<std::string> stored) {
  if (!stored) return std::nullopt;
  auto trimmed = trim(*stored);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::int64_t whole_at_least(const std::optional<std::string>& stored, std::int64_t minimum,
                            std::int64_t fallback) {
  if (!stored) return fallback;
  auto n = parse_whole_trimmed<std::int64_t>(*stored);
  return n && *n >= minimum ? *n : fallback;
}

std::string kiosk_payment(const std::optional<std::string>& text) {
  return text && trim(*text) == "kiosk" ? "kiosk" : "counter";
}
std::int64_t kiosk_max_open_unpaid(const std::optional<std::string>& text) { return whole_at_least(text, 1, 5); }
std::int64_t kiosk_idle_seconds(const std::optional<std::string>& text) { return whole_at_least(text, 20, 90); }
std::string kiosk_tile_size(const std::optional<std::string>& text) {
  return text && trim(*text) == "compact" ? "compact" : "large";
}

}  // namespace

Read<std::string> kiosk_payment_choice(SQLite::Database& db, std::string_view key) {
  return kiosk_payment(TRY(value(db, key)));
}
Read<std::int64_t> kiosk_open_unpaid_limit(SQLite::Database& db, std::string_view key) {
  return kiosk_max_open_unpaid(TRY(value(db, key)));
}
Read<std::int64_t> kiosk_idle_limit(SQLite::Database& db, std::string_view key) {
  return kiosk_idle_seconds(TRY(value(db, key)));
}
Read<std::string> kiosk_tile_choice(SQLite::Database& db, std::string_view key) {
  return kiosk_tile_size(TRY(value(db, key)));
}

std::optional<std::vector<std::string>> stored_kinds(std::optional<std::string_view> text,
                                                     Faults* faults) {
  static constexpr std::array<std::string_view, 3> kinds{"dine_in", "take_away", "delivery"};
  auto doc = stored_json(text, "the list of order types", faults);
  if (!doc) return std::nullopt;
  if (!doc->is_array() ||
      !std::all_of(doc->begin(), doc->end(), [](const Json& e) { return e.is_string(); })) {
    note(faults, "a list of order types is a JSON array of texts");
    return std::nullopt;
  }
  for (const auto& e : *doc)
    if (std::find(kinds.begin(), kinds.end(), e.get_ref<const std::string&>()) == kinds.end())
      note(faults, "{} is not an order type (dine_in, take_away or delivery)", shown(e));
  std::vector<std::string> found;
  for (auto kind : kinds)
    if (std::find(doc->begin(), doc->end(), Json(kind)) != doc->end()) found.emplace_back(kind);
  if (found.empty()) return std::nullopt;
  return found;
}

namespace {

// A text per language, as a JSON object of texts: a member that is not a text is a fault and
// passed over, and a blank one is left out. `subject` and `prefix` place the faults; each text
// is kept trimmed, or with `as_written` as the venue spaced it.
KioskText texts_by_language(const Json& value, std::string_view subject, std::string_view prefix, bool as_written,
                            Faults* faults) {
  KioskText texts;
  if (!value.is_object()) {
    note(faults, "{} is a JSON object of texts", subject);
    return texts;
  }
  for (const auto& [language, text] : value.items()) {
    if (!text.is_string()) {
      note(faults, "{}the text for {} is not a text", prefix, shown(Json(language)));
      continue;
    }
    const auto& written = text.get_ref<const std::string&>();
    const auto trimmed = trim(written);
    if (!trimmed.empty()) texts.emplace(language, as_written ? written : std::string(trimmed));
  }
  return texts;
}

}  // namespace

KioskText kiosk_text(const Json* value, Faults* faults) {
  if (!value) return {};
  return texts_by_language(*value, "a text per language", "", false, faults);
}

// Kept as written: the attract screen shows the venue's own spacing.
KioskText parse_kiosk_attract_text(std::optional<std::string_view> text, Faults* faults) {
  auto doc = stored_json(text, row::kiosk_attract_text.key, faults);
  if (!doc) return {};
  return texts_by_language(*doc, "kiosk.attractText", "kiosk.attractText: ", true, faults);
}

KioskMenu parse_kiosk_menu(std::optional<std::string_view> hidden,
                           std::optional<std::string_view> featured,
                           std::optional<std::string_view> suggestions, Faults* faults) {
  KioskMenu menu;
  if (auto doc = stored_json(hidden, row::kiosk_hidden.key, faults)) {
    if (!doc->is_object()) note(faults, "kiosk.hidden is a JSON object");
    menu.hidden.categories =
        item_keys(member(&*doc, "categories"), "kiosk.hidden categories", faults);
    menu.hidden.items = item_keys(member(&*doc, "items"), "kiosk.hidden items", faults);
  }
  if (auto doc = stored_json(featured, row::kiosk_featured.key, faults)) {
    menu.featured = item_keys(&*doc, row::kiosk_featured.key, faults);
    if (menu.featured.size() > max_featured) {
      note(faults, "kiosk.featured holds {} items; the kiosk shows at most {}",
           menu.featured.size(), max_featured);
      menu.featured.resize(max_featured);
    }
  }
  if (auto doc = stored_json(suggestions, row::kiosk_suggestions.key, faults)) {
    if (!doc->is_array()) {
      note(faults, "kiosk.suggestions is a JSON array");
      return menu;
    }
    for (std::size_t i = 0; i < doc->size(); ++i) {
      const Json& element = (*doc)[i];
      auto what = fmt::format("kiosk.suggestions {}", i + 1);
      if (!element.is_object()) note(faults, "{} is not a JSON object", what);
      KioskSuggestion s;
      s.offer = item_keys(member(&element, "offer"), what + " offer", faults);
      if (s.offer.size() > max_offer) {
        note(faults, "{} offers {} items; at most {} are offered", what, s.offer.size(), max_offer);
        s.offer.resize(max_offer);
      }
      if (s.offer.empty()) {
        note(faults, "{} offers no item", what);
        continue;
      }
      if (const Json* when = member(&element, "whenCategory"); when && !when->is_null()) {
        auto trimmed = when->is_string() ? trim(when->get_ref<const std::string&>()) : "";
        if (when->is_string() &&
            (trimmed.find('/') != std::string_view::npos || trimmed.starts_with("collection:")))
          s.when_category = std::string(trimmed);
        else
          note(faults, "{}: {} is neither a section key nor \"collection:\" and an id", what,
               shown(*when));
      }
      if (const Json* timing = member(&element, "timing"); timing && !timing->is_null()) {
        if (*timing == "after_add")
          s.timing = "after_add";
        else if (*timing != "checkout")
          note(faults, "{}: timing {} is neither \"checkout\" nor \"after_add\"", what,
               shown(*timing));
      }
      s.title = kiosk_text(member(&element, "title"), faults);
      menu.suggestions.push_back(std::move(s));
    }
  }
  return menu;
}

std::vector<KioskHours> parse_kiosk_hours(std::optional<std::string_view> text, Faults* faults) {
  std::vector<KioskHours> hours;
  auto doc = stored_json(text, row::kiosk_hours.key, faults);
  if (!doc) return hours;
  if (!doc->is_array()) {
    note(faults, "kiosk.hours is a JSON array");
    return hours;
  }
  for (std::size_t i = 0; i < doc->size(); ++i) {
    const Json& element = (*doc)[i];
    auto day = whole_in(member(&element, "day"), 0, 6);
    auto open = kiosk_minute(member(&element, "open"));
    auto close = kiosk_minute(member(&element, "close"));
    if (!day)
      note(faults, "kiosk.hours {}: day is not a whole number from 0 to 6", i + 1);
    else if (!open)
      note(faults, "kiosk.hours {}: open is not a time HH:MM", i + 1);
    else if (!close)
      note(faults, "kiosk.hours {}: close is not a time HH:MM", i + 1);
    else if (*open == *close)
      note(faults, "kiosk.hours {}: open and close are the same time", i + 1);
    if (!day || !open || !close || *open == *close) continue;
    hours.push_back({static_cast<std::uint8_t>(*day), *open, *close});
  }
  return hours;
}

std::vector<KioskCollection> parse_kiosk_collections(std::optional<std::string_view> text,
                                                     Faults* faults) {
  std::vector<KioskCollection> collections;
  auto doc = stored_json(text, row::kiosk_collections.key, faults);
  if (!doc) return collections;
  if (!doc->is_array()) {
    note(faults, "kiosk.collections is a JSON array");
    return collections;
  }
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < doc->size(); ++i) {
    if (collections.size() == max_collections) {
      note(faults, "kiosk.collections holds more than {} collections", max_collections);
      break;
    }
    const Json& element = (*doc)[i];
    auto what = fmt::format("kiosk.collections {}", i + 1);
    const Json* id = member(&element, "id");
    auto trimmed = id && id->is_string() ? trim(id->get_ref<const std::string&>()) : "";
    if (!id || !id->is_string() || trimmed.empty() || char_count(trimmed) > max_collection_id ||
        !std::all_of(trimmed.begin(), trimmed.end(), collection_id_char)) {
      note(faults, "{}: the id is not 1 to {} letters, digits, \"-\" or \"_\"", what,
           max_collection_id);
      continue;
    }
    // An id is taken by its first use, even when that collection is then left out.
    if (!seen.emplace(trimmed).second) {
      note(faults, "{}: the id {} is used twice", what, shown(Json(trimmed)));
      continue;
    }
    KioskCollection c;
    c.id = std::string(trimmed);
    c.title = kiosk_text(member(&element, "title"), faults);
    if (c.title.empty()) {
      note(faults, "{} has no title", what);
      continue;
    }
    c.items = item_keys(member(&element, "items"), what + " items", faults);
    if (c.items.size() > max_collection_items) {
      note(faults, "{} holds {} items; at most {} are shown", what, c.items.size(),
           max_collection_items);
      c.items.resize(max_collection_items);
    }
    collections.push_back(std::move(c));
  }
  return collections;
}

KioskIdleWarning parse_kiosk_idle_warning(std::optional<std::string_view> text, Faults* faults) {
  KioskIdleWarning warning;
  auto doc = stored_json(text, row::kiosk_idle_warning.key, faults);
  if (!doc) return warning;
  if (!doc->is_object()) note(faults, "kiosk.idleWarning is a JSON object");
  if (const Json* enabled = member(&*doc, "enabled")) {
    if (enabled->is_boolean())
      warning.enabled = enabled->get<bool>();
    else
      note(faults, "kiosk.idleWarning enabled is not true or false");
  }
  if (const Json* seconds = member(&*doc, "seconds")) {
    if (auto n = whole_in(seconds, 5, 60))
      warning.seconds = static_cast<std::uint32_t>(*n);
    else
      note(faults, "kiosk.idleWarning seconds is not a whole number from 5 to 60");
  }
  return warning;
}

KioskDisplayScale parse_kiosk_display_scale(std::optional<std::string_view> text, Faults* faults) {
  KioskDisplayScale scale;
  auto allowed = [](const Json* v) -> std::optional<std::uint32_t> {
    auto n = whole_in(v, 0, 1000);
    if (n && std::find(scales.begin(), scales.end(), *n) != scales.end())
      return static_cast<std::uint32_t>(*n);
    return std::nullopt;
  };
  auto doc = stored_json(text, row::kiosk_display_scale.key, faults);
  if (!doc) return scale;
  if (!doc->is_object()) note(faults, "kiosk.displayScale is a JSON object");
  if (const Json* percent = member(&*doc, "percent")) {
    if (auto n = allowed(percent))
      scale.percent = *n;
    else
      note(faults, "kiosk.displayScale percent {} is not one of 50, 67, 75, 90, 100, 110, 125, 150",
           shown(*percent));
  }
  if (const Json* devices = member(&*doc, "devices")) {
    if (!devices->is_object())
      note(faults, "kiosk.displayScale devices is a JSON object");
    else
      for (const auto& [name, value] : devices->items()) {
        if (auto n = allowed(&value))
          scale.devices.emplace(name, *n);
        else
          note(faults,
               "kiosk.displayScale device {}: {} is not one of 50, 67, 75, 90, 100, 110, 125, 150",
               shown(Json(name)), shown(value));
      }
  }
  return scale;
}

KioskScreensaverSettings parse_kiosk_screensaver(std::optional<std::string_view> text,
                                                 Faults* faults) {
  KioskScreensaverSettings saver;
  auto doc = stored_json(text, row::kiosk_screensaver.key, faults);
  if (!doc) return saver;
  if (!doc->is_object()) note(faults, "kiosk.screensaver is a JSON object");
  if (const Json* mode = member(&*doc, "mode")) {
    if (*mode == "still" || *mode == "off" || *mode == "skin")
      saver.mode = mode->get<std::string>();
    else
      note(faults, "kiosk.screensaver mode {} is not \"skin\", \"still\" or \"off\"", shown(*mode));
  }
  if (const Json* overlay = member(&*doc, "overlay")) {
    if (*overlay == "full" || *overlay == "minimal" || *overlay == "skin")
      saver.overlay = overlay->get<std::string>();
    else
      note(faults, "kiosk.screensaver overlay {} is not \"skin\", \"full\" or \"minimal\"",
           shown(*overlay));
  }
  if (const Json* seconds = member(&*doc, "imageSeconds"); seconds && !seconds->is_null()) {
    if (auto n = whole_in(seconds, 3, 120))
      saver.image_seconds = static_cast<std::uint32_t>(*n);
    else
      note(faults, "kiosk.screensaver imageSeconds is not a whole number from 3 to 120");
  }
  return saver;
}

bool KioskConfig::hides(std::string_view brand, std::string_view catalog_item_id,
                        std::span<const std::string> section_ids) const {
  auto key = [&](std::string_view id) { return fmt::format("{}/{}", brand, id); };
  auto listed = [](const std::vector<std::string>& list, const std::string& k) {
    return std::find(list.begin(), list.end(), k) != list.end();
  };
  if (listed(hidden.items, key(catalog_item_id))) return true;
  for (const auto& section : section_ids)
    if (listed(hidden.categories, key(section))) return true;
  return false;
}

Read<KioskConfig> kiosk(SQLite::Database& db) {
  auto manual_types = TRY(value(db, row::service_manual_order_types.key));
  auto kiosk_types = TRY(value(db, row::kiosk_order_types.key));
  auto hidden = TRY(value(db, row::kiosk_hidden.key));
  auto featured = TRY(value(db, row::kiosk_featured.key));
  auto suggestions = TRY(value(db, row::kiosk_suggestions.key));
  auto attract = TRY(value(db, row::kiosk_attract_text.key));
  auto enabled = TRY(value(db, row::kiosk_enabled.key));
  auto payment = TRY(value(db, row::kiosk_payment.key));
  auto send_at_confirm = TRY(value(db, row::kiosk_send_at_confirm.key));
  auto max_open_unpaid = TRY(value(db, row::kiosk_max_open_unpaid.key));
  auto idle_seconds = TRY(value(db, row::kiosk_idle_seconds.key));
  auto idle_warning = TRY(value(db, row::kiosk_idle_warning.key));
  auto hours = TRY(value(db, row::kiosk_hours.key));
  auto collections = TRY(value(db, row::kiosk_collections.key));
  auto collections_only = TRY(value(db, row::kiosk_collections_only.key));
  auto display_scale = TRY(value(db, row::kiosk_display_scale.key));
  auto screensaver = TRY(value(db, row::kiosk_screensaver.key));
  auto idle_image = TRY(value(db, row::kiosk_idle_image.key));
  auto tile_size = TRY(value(db, row::kiosk_tile_size.key));
  auto first_language = TRY(value(db, row::kiosk_first_language.key));

  auto on = [](const std::optional<std::string>& text) { return text && switch_text_on(*text); };
  auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };

  KioskConfig config;
  // The kiosk never offers delivery; it offers what staff may ring by hand, narrowed by its
  // own choice when it has one.
  auto manual = stored_kinds(view(manual_types));
  auto own = stored_kinds(view(kiosk_types));
  config.order_types.clear();
  for (std::string_view kind : {"dine_in", "take_away"}) {
    bool manual_ok = !manual || std::find(manual->begin(), manual->end(), kind) != manual->end();
    bool own_ok = !own || std::find(own->begin(), own->end(), kind) != own->end();
    if (manual_ok && own_ok) config.order_types.emplace_back(kind);
  }
  auto menu = parse_kiosk_menu(view(hidden), view(featured), view(suggestions));
  config.hidden = std::move(menu.hidden);
  config.featured = std::move(menu.featured);
  config.suggestions = std::move(menu.suggestions);
  config.attract_text = parse_kiosk_attract_text(view(attract));
  config.enabled = on(enabled);
  config.payment = kiosk_payment(payment);
  config.send_at_confirm = on(send_at_confirm);
  config.max_open_unpaid = kiosk_max_open_unpaid(max_open_unpaid);
  config.idle_seconds = kiosk_idle_seconds(idle_seconds);
  config.idle_warning = parse_kiosk_idle_warning(view(idle_warning));
  config.hours = parse_kiosk_hours(view(hours));
  config.collections = parse_kiosk_collections(view(collections));
  config.collections_only = on(collections_only);
  config.display_scale = parse_kiosk_display_scale(view(display_scale));
  config.screensaver = parse_kiosk_screensaver(view(screensaver));
  config.idle_image = plain_text(std::move(idle_image));
  config.tile_size = kiosk_tile_size(tile_size);
  config.first_language = plain_text(std::move(first_language));
  return config;
}

}  // namespace corvanto::config
