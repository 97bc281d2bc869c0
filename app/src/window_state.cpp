#include "window_state.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "runtime/install_id.hpp"
#include "util/text_file.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

bool remembers_window(std::string_view label) { return label != "kiosk-preview"; }

std::optional<fs::path> window_state_file() {
  auto folder = runtime::config_folder();
  if (!folder) return std::nullopt;
  return *folder / "window-state.json";
}

WindowStates read_window_states(const fs::path& file) {
  WindowStates states;
  auto text = util::read_text_file(file);
  if (!text) return states;
  const Json all = Json::parse(*text, nullptr, false);
  if (!all.is_object()) return states;
  for (const auto& [label, record] : all.items()) {
    if (!record.is_object()) continue;
    const auto number = [&](const char* key) -> std::optional<int> {
      auto it = record.find(key);
      if (it == record.end() || !it->is_number_integer()) return std::nullopt;
      const auto v = it->get<std::int64_t>();
      if (v < -100'000 || v > 100'000) return std::nullopt;
      return static_cast<int>(v);
    };
    const auto flag = [&](const char* key, bool otherwise) {
      auto it = record.find(key);
      return it != record.end() && it->is_boolean() ? it->get<bool>() : otherwise;
    };
    const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) continue;
    states[label] = WindowPlacement{*x, *y, *width, *height, flag("maximized", false), flag("visible", true),
                                    flag("decorations", true), flag("fullscreen", false)};
  }
  return states;
}

std::expected<void, std::string> write_window_states(const fs::path& file, const WindowStates& states) {
  Json all = Json::object();
  for (const auto& [label, p] : states)
    all[label] = Json{{"x", p.x},
                      {"y", p.y},
                      {"width", p.width},
                      {"height", p.height},
                      {"maximized", p.maximized},
                      {"visible", p.visible},
                      {"decorations", p.decorations},
                      {"fullscreen", p.fullscreen}};
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  return util::replace_file(file, fs::path(file).concat(".tmp"), all.dump(2) + "\n", 0600);
}

bool position_on_a_monitor(const WindowPlacement& p, std::span<const ScreenArea> monitors) {
  constexpr int kGrab = 48;
  return std::any_of(monitors.begin(), monitors.end(), [&](const ScreenArea& m) {
    const int left = std::max(p.x, m.x), right = std::min(p.x + p.width, m.x + m.width);
    const int top = std::max(p.y, m.y), bottom = std::min(p.y + p.height, m.y + m.height);
    return right - left >= std::min(kGrab, p.width) && bottom - top >= std::min(kGrab, p.height);
  });
}

}  // namespace corvanto::app
