#pragma once
// The window shell's services that the back end reaches from any thread: notifications, events
// to the windows and the labelled windows themselves.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvanto::app {

// A further window: its label, an address inside the embedded front end ("/?kds=1"), its title
// and size in pixels.
class HttpRequests;

struct WindowRequest {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
};

// The message dialog a page asks for: its kind ("info", "warning" or "error") sets the icon; with
// a cancel label it has two buttons.
struct MessageDialog {
  std::string title;
  std::string message;
  std::string kind = "info";
  std::string ok_label = "OK";
  std::optional<std::string> cancel_label;
};

// The file chooser a page asks for: folders or files, one or several, files narrowed by named
// lists of extensions.
struct OpenDialog {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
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
  // Hands an address to the desktop's handler for its scheme; the failure text when none took it.
  // On the window shell's thread only.
  virtual std::expected<void, std::string> open_url(const std::string&) {
    return std::unexpected("addresses cannot be opened here");
  }
  // Shows the dialog modal over the main window and returns at once; `done` runs on the window
  // shell's thread with the answer: true for the first button; the chosen paths, or none when the
  // user cancelled. False when no dialog can be shown here (done never runs).
  virtual bool show_message(const MessageDialog&, std::function<void(bool)>) { return false; }
  virtual bool show_open(const OpenDialog&, std::function<void(std::optional<std::vector<std::string>>)>) {
    return false;
  }
  // Starts the same program with the same arguments and environment as a new process once the
  // calling command has answered and this one has closed its windows and data, then ends this
  // one. Where no program can be started (a test's shell) the wish is only recorded.
  virtual void relaunch() {}
  // The pages' web requests, for a fetch the back end makes on a window's behalf; none where no
  // window shell runs.
  virtual HttpRequests* web_requests() { return nullptr; }
  // The labelled window's full-screen state: on, off, or with none the other way round; and the
  // window's own light or dark theme. False when no window has the label. On the window shell's
  // thread only.
  virtual bool set_fullscreen(std::string_view, std::optional<bool>) { return false; }
  // Whether the labelled window must stay full screen whatever its page asks: the kiosk's locked
  // window.
  virtual bool fullscreen_held(std::string_view) { return false; }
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
