#include "boot_paint.hpp"

namespace corvanto::app::boot_paint {

using Json = nlohmann::json;

namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

const std::string* text_at(const std::optional<Json>& value, const Json::json_pointer& at) {
  if (!value || !value->contains(at)) return nullptr;
  return value->at(at).get_ptr<const std::string*>();
}

}  // namespace

std::optional<Colour> parse_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto high = hex_digit(text[1 + 2 * i]);
    const auto low = hex_digit(text[2 + 2 * i]);
    if (!high || !low) return std::nullopt;
    parts[i] = static_cast<std::uint8_t>(*high * 16 + *low);
  }
  return Colour{parts[0], parts[1], parts[2]};
}

Paint decide(const std::optional<Json>& record, const std::optional<Json>& preferences,
             bool system_dark) {
  const std::string* mode = text_at(preferences, "/appearance/themeMode"_json_pointer);
  if (!mode && record && record->is_object()) mode = text_at(record, "/mode"_json_pointer);
  const bool dark = mode && *mode == "dark" ? true : mode && *mode == "light" ? false : system_dark;
  const std::string* stored = record && record->is_object()
                                  ? text_at(record, Json::json_pointer(dark ? "/dark" : "/light"))
                                  : nullptr;
  // A colour that is there but does not parse paints nothing; only a missing one takes the default.
  const std::string_view text = stored ? std::string_view(*stored) : dark ? kDarkDefault : kLightDefault;
  return Paint{dark, parse_colour(text)};
}

std::optional<Paint> from_store(PreferenceStores& stores, bool system_dark) {
  auto store = stores.open("pos-storage.json");
  if (!store) return std::nullopt;
  auto read = [&](std::string_view key) -> std::optional<Json> {
    auto value = (*store)->get(key);
    return value ? *value : std::nullopt;
  };
  return decide(read("boot_paint"), read("user_preferences"), system_dark);
}

}  // namespace corvanto::app::boot_paint
