#pragma once
// Where each labelled window was: window-state.json in the configuration folder
// ($XDG_CONFIG_HOME/com.corvanto.pos/), one record per label, read when a window opens and
// written when one moves or changes (a moment later, once it has settled) and at exit. The kiosk
// preview is never remembered: it opens as its page asks each time.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvanto::app {

struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool fullscreen = false;
  bool operator==(const WindowPlacement&) const = default;
};

using WindowStates = std::map<std::string, WindowPlacement, std::less<>>;

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

bool remembers_window(std::string_view label);

// The file, or none without a configuration folder.
std::optional<std::filesystem::path> window_state_file();

// What the file holds; a missing or unreadable file, or a record of the wrong shape, is nothing
// remembered (the window opens as configured).
WindowStates read_window_states(const std::filesystem::path& file);
std::expected<void, std::string> write_window_states(const std::filesystem::path& file, const WindowStates& states);

// Whether the remembered position puts a grabbable part of the window (48 × 48 pixels) on one of
// the connected monitors. A till whose second monitor was unplugged would otherwise open where
// nobody sees it; such a window is placed by the shell and keeps only its size.
bool position_on_a_monitor(const WindowPlacement& placement, std::span<const ScreenArea> monitors);

}  // namespace corvanto::app
