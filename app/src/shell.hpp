#pragma once
// The window shell's services that the back end reaches from any thread: notifications, events
// to the windows and the labelled windows themselves.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvanto::app {

// A further window: its label, an address inside the embedded front end ("/?kds=1"), its title
// and size in pixels.
struct WindowRequest {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Shows a desktop notification; false when it could not be shown.
  virtual bool notify(std::string_view key, const std::optional<std::string>& order_id,
                      std::string_view title, std::string_view body, bool attention) = 0;
  // Sends an event to every open window, or to the window with that label; from any thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload,
                    const std::optional<std::string>& label) = 0;
  // Opens a further window; the failure text when the label is taken or the request is unusable.
  // On the window shell's thread only.
  virtual std::expected<void, std::string> create_window(const WindowRequest&) {
    return std::unexpected("windows cannot be opened here");
  }
  // The labels of the open windows; bringing one to the front (false when none has the label).
  // On the window shell's thread only.
  virtual std::vector<std::string> window_labels() { return {}; }
  virtual bool bring_to_front(std::string_view) { return false; }
  // Hands a file to the desktop's default application for its type; the failure text when none
  // took it. On the window shell's thread only.
  virtual std::expected<void, std::string> open_file(const std::filesystem::path&) {
    return std::unexpected("files cannot be opened here");
  }
  // The labelled window's full-screen state: on, off, or with none the other way round; and the
  // window's own light or dark theme. False when no window has the label. On the window shell's
  // thread only.
  virtual bool set_fullscreen(std::string_view, std::optional<bool>) { return false; }
  // Keeps the labelled window above all others, or stops; false when no window has the label.
  virtual bool set_keep_above(std::string_view, bool) { return false; }
  virtual bool set_theme(std::string_view, bool /*dark*/) { return false; }
  // A forwarder passes here with each value it has taken from its broadcast, before carrying it
  // to the windows. Under automation a test holds the forwarders here, as windows too busy to take
  // anything would, so that their broadcasts overflow; otherwise it returns at once.
  virtual void before_forwarding() {}
  // Asks for the program to start again, on whatever the data folder then holds, once the calling
  // command has answered: the windows close and the same program is executed afresh. Where no
  // program can be started again (a test's shell) the wish is only recorded.
  virtual void restart() {}
  // The folder chooser, modal over the main window, with nothing preset: the chosen folder, or
  // none when the user cancelled. On the window shell's thread only.
  virtual std::optional<std::filesystem::path> pick_folder() { return std::nullopt; }
};

}  // namespace corvanto::app
