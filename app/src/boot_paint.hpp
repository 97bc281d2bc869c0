#pragma once
// The boot paint: before its page loads, the main window takes the background of the theme the
// user last chose, as the front end remembered it in "pos-storage.json", and the matching light
// or dark theme. The decision is pure; the shell applies it.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preference_store.hpp"

namespace corvanto::app::boot_paint {

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Paint {
  bool dark = false;
  std::optional<Colour> background;  // none: the window keeps the background it has
  friend bool operator==(const Paint&, const Paint&) = default;
};

inline constexpr std::string_view kLightDefault = "#F7F4EE";
inline constexpr std::string_view kDarkDefault = "#1F2220";

// Exactly "#" and six hexadecimal digits of either case.
std::optional<Colour> parse_colour(std::string_view text);

// `record`: the store's "boot_paint" value; `preferences`: its "user_preferences"; either none
// when absent. The theme mode of the preferences ("/appearance/themeMode") wins over the
// record's; "light" and "dark" are themselves, anything else follows the system.
Paint decide(const std::optional<nlohmann::json>& record,
             const std::optional<nlohmann::json>& preferences, bool system_dark);

// The decision over the store "pos-storage.json"; a store that cannot be read counts as empty.
// None when the store cannot be opened at all: nothing is painted then.
std::optional<Paint> from_store(PreferenceStores& stores, bool system_dark);

}  // namespace corvanto::app::boot_paint
