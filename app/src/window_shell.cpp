// The window shell over the C API of GTK 3 and WebKitGTK 4.1: the labelled windows, the URL
// scheme that serves the embedded front end, the script-message bridge that carries command calls
// and the events sent to the pages. Every GTK and WebKit call happens on the main thread; answers
// of asynchronous commands and events from other threads are carried over to it.
#include "window_shell.hpp"

#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <expected>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "app_config.hpp"
#include "assets.hpp"
#include "backoffice/worker.hpp"
#include "outbound/pool.hpp"
#include "boot_paint.hpp"
#include "command_handlers.hpp"
#include "desktop_integration/integrate.hpp"
#include "desktop_notices.hpp"
#include "dispatcher.hpp"
#include "folder_pick.hpp"
#include "hardware/keyboard/keyboard.hpp"
#include "http_plugin.hpp"
#include "page_ports.hpp"
#include "log_file.hpp"
#include "window_state.hpp"
#include "window_access.hpp"
#include "process_entry.hpp"
#include "reload_budget.hpp"
#include "shell_plugins.hpp"
#include "util/log.hpp"
#include "util/semver.hpp"

namespace corvanto::app {

namespace {

auto shell_log() { return util::logger("corvanto_pos_lib::shell"); }

// The name the page posts command calls to: window.webkit.messageHandlers.corvanto.
constexpr const char* kBridge = "corvanto";

// What the shell is started with, built once off the main thread before any window exists.
struct Context {
  const EmbeddedAssets* assets = nullptr;
};

// Builds the context on a thread with an 8 MiB stack; exits the process when that fails.
Context build_context() {
  struct Job {
    Context context;
    bool ok = false;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        pthread_setname_np(pthread_self(), "app-context");
        const EmbeddedAssets& assets = embedded_assets();
        j->context.assets = &assets;
        j->ok = assets.get("/index.html").has_value();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (started != 0) {
    fmt::print(stderr, "corvanto: unable to create thread with 8MiB stack: {}\n", std::strerror(started));
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  if (!job.ok) {
    fmt::print(stderr, "corvanto: the generated application context failed during creation\n");
    std::exit(101);
  }
  return job.context;
}

struct App;
void on_notice_tap(App* app, const NoticeTap& tap);

class GtkShell final : public Shell {
 public:
  explicit GtkShell(App* app) : app_(app) {}
  bool notify(std::string_view key, const std::optional<std::string>& order_id, std::string_view title,
              std::string_view body, bool attention) override;
  void emit(std::string_view event, const Json& payload, const std::optional<std::string>& label) override;
  std::expected<void, std::string> create_window(const WindowRequest& request) override;
  std::vector<std::string> window_labels() override;
  bool bring_to_front(std::string_view label) override;
  std::expected<void, std::string> open_file(const std::filesystem::path& path) override;
  bool set_fullscreen(std::string_view label, std::optional<bool> on) override;
  bool fullscreen_held(std::string_view label) override;
  bool set_keep_above(std::string_view label, bool on) override;
  bool set_theme(std::string_view label, bool dark) override;
  void before_forwarding() override;
  void restart() override;
  std::optional<std::filesystem::path> pick_folder() override;
  std::expected<void, std::string> open_url(const std::string& url) override;
  bool show_message(const MessageDialog& dialog, std::function<void(bool)> done) override;
  bool show_open(const OpenDialog& dialog, std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void relaunch() override;
  HttpRequests* web_requests() override;
  // "plugin:event|hold_forwarding" {held}, under automation only.
  void hold_forwarding(bool held);

 private:
  App* app_;
  std::mutex hold_mutex_;
  std::condition_variable hold_released_;
  bool held_ = false;
};

void GtkShell::before_forwarding() {
  std::unique_lock lock(hold_mutex_);
  hold_released_.wait(lock, [this] { return !held_; });
}

void GtkShell::hold_forwarding(bool held) {
  {
    std::lock_guard lock(hold_mutex_);
    held_ = held;
  }
  hold_released_.notify_all();
}

// Events for a page that has not finished loading wait for it, so that what the start-up sends
// (the status, the start event) reaches pages that load after it; past this many the oldest go.
constexpr std::size_t kHeldEvents = 1024;

// One labelled window with its web view.
struct Window {
  App* app = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded = false;
  std::deque<std::string> held;  // event scripts waiting for the page
  bool held_overflowed = false;  // some were dropped: the page is told events were lost
  ReloadBudget reloads;
  bool probed = false;
  // Full screen as last asked by the shell or reported by the window manager; without a window
  // manager (a test's display) GDK never reports leaving it.
  bool fullscreen = false;
};

struct App {
  ShellOptions options;
  Context context;
  std::unique_ptr<AppState> state;
  GtkShell shell{this};
  DesktopNotices notices{[this](const NoticeTap& tap) { on_notice_tap(this, tap); }};
  boost::asio::thread_pool pool{4};
  // Requests to the outside world, apart from the threads that serve commands.
  outbound::Pool outbound{outbound::kThreads, outbound::kWaiting};
  std::unique_ptr<Dispatcher> dispatcher;
  // The master's runs with its back office, on the outbound pool; stopped before that pool ends.
  std::unique_ptr<backoffice::FeedWorker> feeds;
  std::unique_ptr<PreferenceStores> stores;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  WebKitWebContext* web = nullptr;
  bool runtime_probe_done = false;
  // A command asked for the program to start again once the event loop has ended: in this
  // process (restart), or as a new one with the same arguments (relaunch).
  std::atomic<bool> restart_wanted = false;
  std::atomic<bool> relaunch_wanted = false;
  // The pages' web requests; their workers end before the rest of the program goes. On this
  // machine they reach only the ports of the services a person saved.
  HttpRequests http{HttpLimits{.this_machine = [this](std::uint16_t port) { return state && saved_page_ports(*state)(port); }}};
  // Where the windows were, by label, and the file it is kept in; written a moment after a window
  // settles, and at exit.
  std::optional<std::filesystem::path> window_state_file;
  WindowStates window_states;
  guint window_state_save = 0;
  bool crash_probe_armed = false;
  // The last answer of the keyboard watcher.
  bool has_keyboard = true;

  Window* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
};

namespace {

// Ends the main loop from its next idle turn, so that the asking command's answer reaches its
// page first.
void quit_when_idle() {
  g_idle_add(+[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace

HttpRequests* GtkShell::web_requests() { return &app_->http; }

void GtkShell::restart() {
  app_->restart_wanted = true;
  quit_when_idle();
}

void GtkShell::relaunch() {
  app_->relaunch_wanted = true;
  quit_when_idle();
}

std::expected<void, std::string> GtkShell::open_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string message = error ? error->message : "no application opens this address";
  if (error) g_error_free(error);
  return std::unexpected(std::move(message));
}

namespace {

// A dialog's answer, run once from its response and then freed with it.
template <typename Done>
void on_response(GtkWidget* dialog, Done done, std::function<void(GtkDialog*, int, Done&)> answer) {
  struct Held {
    Done done;
    std::function<void(GtkDialog*, int, Done&)> answer;
  };
  auto* held = new Held{std::move(done), std::move(answer)};
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
    auto* h = static_cast<Held*>(data);
    h->answer(d, response, h->done);
    gtk_widget_destroy(GTK_WIDGET(d));
  }), held, +[](gpointer data, GClosure*) { delete static_cast<Held*>(data); }, GConnectFlags(0));
}

}  // namespace

bool GtkShell::show_message(const MessageDialog& request, std::function<void(bool)> done) {
  Window* main = app_->find(config::kMainWindow.label);
  const GtkMessageType type = request.kind == "error"     ? GTK_MESSAGE_ERROR
                              : request.kind == "warning" ? GTK_MESSAGE_WARNING
                                                          : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(main ? GTK_WINDOW(main->window) : nullptr, GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (request.cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  on_response<std::function<void(bool)>>(dialog, std::move(done),
                                         [](GtkDialog*, int response, std::function<void(bool)>& d) {
                                           d(response == GTK_RESPONSE_OK);
                                         });
  gtk_widget_show_all(dialog);
  return true;
}

bool GtkShell::show_open(const OpenDialog& request,
                         std::function<void(std::optional<std::vector<std::string>>)> done) {
  Window* main = app_->find(config::kMainWindow.label);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      request.title.c_str(), main ? GTK_WINDOW(main->window) : nullptr,
      request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), request.multiple);
  for (const auto& [name, extensions] : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& extension : extensions) gtk_file_filter_add_pattern(filter, fmt::format("*.{}", extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  using Done = std::function<void(std::optional<std::vector<std::string>>)>;
  on_response<Done>(dialog, std::move(done), [](GtkDialog* d, int response, Done& answer) {
    if (response != GTK_RESPONSE_ACCEPT) return answer(std::nullopt);
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    for (GSList* f = files; f; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    answer(std::move(paths));
  });
  gtk_widget_show_all(dialog);
  return true;
}

std::optional<std::filesystem::path> GtkShell::pick_folder() {
  Window* main = app_->find(config::kMainWindow.label);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, main ? GTK_WINDOW(main->window) : nullptr,
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(file);
      g_free(file);
    } else if (gchar* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog))) {
      chosen = local_folder_of(uri);
      g_free(uri);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

struct PendingEvent {
  App* app;
  std::string script;
  std::optional<std::string> label;
};

void run_event_script(Window& w, const std::string& script) {
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::emit(std::string_view event, const Json& payload, const std::optional<std::string>& label) {
  // The page's listeners receive the payload as a script value; ASCII keeps the script text safe.
  std::string script = fmt::format("window.__corvantoEvent && window.__corvantoEvent({}, {});",
                                   Json(event).dump(-1, ' ', true, Json::error_handler_t::replace),
                                   payload.dump(-1, ' ', true, Json::error_handler_t::replace));
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<PendingEvent> pending(static_cast<PendingEvent*>(data));
        for (auto& [label, w] : pending->app->windows) {
          if (pending->label && *pending->label != label) continue;
          if (w->loaded) {
            run_event_script(*w, pending->script);
            continue;
          }
          if (w->held.size() == kHeldEvents) {
            w->held.pop_front();
            w->held_overflowed = true;
          }
          w->held.push_back(pending->script);
        }
        return G_SOURCE_REMOVE;
      },
      new PendingEvent{app_, std::move(script), label});
}

// The desktop's notification service. `attention` asks for the main window's attention the
// desktop's way (its urgency hint, cleared once the window has the focus), never by taking the focus.
bool GtkShell::notify(std::string_view key, const std::optional<std::string>& order_id, std::string_view title,
                      std::string_view body, bool attention) {
  if (attention)
    g_main_context_invoke(nullptr, +[](gpointer data) -> gboolean {
      if (Window* main = static_cast<App*>(data)->find(config::kMainWindow.label))
        gtk_window_set_urgency_hint(GTK_WINDOW(main->window), TRUE);
      return G_SOURCE_REMOVE;
    }, app_);
  return app_->notices.post(NoticeTap{std::string(key), order_id}, title, body, attention);
}

// A tap on a notification this program posted: the main window comes forward, restored and
// shown, and its page alone hears which notification it was.
void on_notice_tap(App* app, const NoticeTap& tap) {
  Window* main = app->find(config::kMainWindow.label);
  if (!main) return;
  gtk_window_deiconify(GTK_WINDOW(main->window));
  gtk_widget_show(main->window);
  gtk_window_present(GTK_WINDOW(main->window));
  app->shell.emit("corvanto://notice-tap", Json{{"key", tap.key}, {"orderId", tap.order_id ? Json(*tap.order_id) : Json()}},
                  std::string(config::kMainWindow.label));
}

// The icon of every window that sets none of its own: 32 x 32 pixels, RGBA.
constexpr unsigned char kWindowIconPng[] = {
#include "window_icon.inc"
};

void set_default_icon() {
  GInputStream* stream = g_memory_input_stream_new_from_data(kWindowIconPng, sizeof kWindowIconPng, nullptr);
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
  g_object_unref(stream);
  if (!icon) {
    shell_log()->error("the window icon does not decode: {}", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return;
  }
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

// ---- the URL scheme ------------------------------------------------------------------------

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The page's policy is its window's: only the main window opens camera relays.
  std::string_view label;
  WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request);
  for (const auto& [name, w] : app->windows)
    if (w->view == asking) label = name;
  auto served = serve_asset(*app->context.assets, path ? path : "", label);
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = served->body.size();
  GBytes* bytes = g_bytes_new(served->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string type(served->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (served->policy) soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}


// ---- the windows ---------------------------------------------------------------------------

bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 64) return false;
  for (char c : label)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/' || c == ':'))
      return false;
  return true;
}

// An address inside the embedded front end: a path of its own ("/?kds=1", "index.html?x") or the
// origin's full form; nothing from elsewhere is ever loaded into a window that may call commands.
std::optional<std::string> front_end_address(std::string_view url) {
  const std::string origin = fmt::format("{}/", config::kOrigin);
  if (url.starts_with(origin)) return std::string(url);
  if (url.starts_with("//") || url.find(':') != std::string_view::npos) return std::nullopt;
  if (url.starts_with('/')) url.remove_prefix(1);
  if (url.empty() || url.starts_with('?')) return fmt::format("{}index.html{}", origin, url);
  return origin + std::string(url);
}

std::string colour_css(const boot_paint::Colour& c) {
  return fmt::format("window {{ background-color: rgb({},{},{}); }}", c.red, c.green, c.blue);
}

void set_window_background(Window& w, const boot_paint::Colour& colour, double alpha = 1.0) {
  GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, alpha};
  webkit_web_view_set_background_color(w.view, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, colour_css(colour).c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w.window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

gboolean on_command_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data);
std::expected<void, std::string> GtkShell::open_file(const std::filesystem::path& path) {
  // By the file's address, never through a shell: the name is the user's to choose.
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (opened) return {};
  std::string message = error ? error->message : "no application opens this file";
  if (error) g_error_free(error);
  return std::unexpected(std::move(message));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);

// The barcode scanner asks for a camera without sound; every other request (a microphone,
// the location, notifications...) is refused rather than left to the view's default.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_video_device(media) &&
        !webkit_user_media_permission_is_for_audio_device(media)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

// What the runtime probe puts into every page before its own scripts: a record of every event
// delivered to the page, kept whether or not the page listens yet.
constexpr const char* kEventRecorder = R"JS(
(() => {
  const seen = [];
  let inner;
  Object.defineProperty(window, '__probeEvents', { value: seen });
  Object.defineProperty(window, '__corvantoEvent', {
    configurable: true,
    get() { return (name, payload) => { seen.push([name, payload]); if (inner) inner(name, payload); }; },
    set(f) { inner = f; },
  });
})();
)JS";

// ---- where the windows were ---------------------------------------------------------------

std::vector<ScreenArea> connected_monitors() {
  std::vector<ScreenArea> areas;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0, n = display ? gdk_display_get_n_monitors(display) : 0; i < n; ++i) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    areas.push_back({r.x, r.y, r.width, r.height});
  }
  return areas;
}

// The monitor a new window opens on: the primary one, else the first.
GdkMonitor* opening_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// No window opens larger than the monitor's work area, and a full-screen one takes the monitor's
// size and place: with no window manager to honour full screen (a virtual display, a bare X
// session on a till) the window would otherwise keep its asked-for size, partly off the screen.
void fit_to_monitor(GtkWidget* window, bool fullscreen) {
  GdkMonitor* monitor = opening_monitor();
  if (!monitor) return;
  GdkRectangle area{};
  if (fullscreen) {
    gdk_monitor_get_geometry(monitor, &area);
    gtk_window_move(GTK_WINDOW(window), area.x, area.y);
    gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
    return;
  }
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
  if (area.width > 0 && width > area.width) width = area.width;
  if (area.height > 0 && height > area.height) height = area.height;
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
}

// The remembered size always; the position only where it lies on a connected monitor, else the
// shell places the window. Answers whether the window opens full screen.
bool restore_placement(GtkWidget* window, const WindowPlacement& p) {
  gtk_window_set_default_size(GTK_WINDOW(window), p.width, p.height);
  const auto monitors = connected_monitors();
  if (position_on_a_monitor(p, monitors)) gtk_window_move(GTK_WINDOW(window), p.x, p.y);
  gtk_window_set_decorated(GTK_WINDOW(window), p.decorations);
  if (p.maximized) gtk_window_maximize(GTK_WINDOW(window));
  return p.fullscreen;
}

void save_window_states(App* app) {
  if (app->window_state_save) g_source_remove(std::exchange(app->window_state_save, 0));
  if (!app->window_state_file) return;
  if (auto written = write_window_states(*app->window_state_file, app->window_states); !written)
    shell_log()->warn("the windows' places were not kept: {}", written.error());
}

gboolean on_window_moved(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  App* app = w->app;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return FALSE;
  WindowPlacement& p = app->window_states[w->label];
  const GdkWindowState state = gdk_window_get_state(gdk);
  if (event && event->type == GDK_WINDOW_STATE && (event->window_state.changed_mask & GDK_WINDOW_STATE_FULLSCREEN))
    w->fullscreen = (event->window_state.new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  p.fullscreen = w->fullscreen;
  p.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  p.visible = gtk_widget_get_visible(widget);
  p.decorations = gtk_window_get_decorated(GTK_WINDOW(widget));
  // Full screen or maximised, the size and place to come back to are the ones from before.
  if (!p.fullscreen && !p.maximized) {
    gtk_window_get_position(GTK_WINDOW(widget), &p.x, &p.y);
    gtk_window_get_size(GTK_WINDOW(widget), &p.width, &p.height);
  } else if (p.width <= 0 || p.height <= 0) {
    gtk_window_get_size(GTK_WINDOW(widget), &p.width, &p.height);
  }
  if (app->window_state_save) g_source_remove(app->window_state_save);
  app->window_state_save = g_timeout_add(500, +[](gpointer d) -> gboolean {
    auto* a = static_cast<App*>(d);
    a->window_state_save = 0;
    save_window_states(a);
    return G_SOURCE_REMOVE;
  }, app);
  return FALSE;
}

Window* open_window(App* app, const std::string& label, const std::string& address, const std::string& title,
                    int width, int height, bool fullscreen, bool resizable, bool decorations) {
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->app = app;
  w->label = label;
  // One content manager per window, so that a call names the window it came from.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::corvanto", G_CALLBACK(on_command_message), w);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridge, nullptr);
  if (app->options.runtime_probe_dir) {
    WebKitUserScript* recorder =
        webkit_user_script_new(kEventRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, recorder);
    webkit_user_script_unref(recorder);
  }
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web, "user-content-manager",
                                         content, "is-controlled-by-automation",
                                         app->options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The handheld's camera scanner.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  g_signal_connect(w->view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  // A driving session closes its browsing contexts when it ends; the window goes with its view.
  if (app->options.automation)
    g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
      // Not from inside the view's own signal; by label, as the window may be gone by then.
      auto* w = static_cast<Window*>(data);
      struct Closing {
        App* app;
        std::string label;
      };
      g_idle_add(+[](gpointer d) -> gboolean {
        std::unique_ptr<Closing> closing(static_cast<Closing*>(d));
        if (Window* w = closing->app->find(closing->label)) gtk_widget_destroy(w->window);
        return G_SOURCE_REMOVE;
      }, new Closing{w->app, w->label});
    }), w);
#ifdef NDEBUG
  // The web view's own menu (Back, Reload...) has no place on a till; a long press must not open it.
  g_signal_connect(w->view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
#endif

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), width, height);
  gtk_window_set_resizable(GTK_WINDOW(w->window), resizable);
  gtk_window_set_decorated(GTK_WINDOW(w->window), decorations);
  const auto& bg = config::kMainWindow.background;
  set_window_background(*w, boot_paint::Colour{bg[0], bg[1], bg[2]}, bg[3] / 255.0);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  g_object_set_data_full(G_OBJECT(w->window), "corvanto-address", g_strdup(address.c_str()), g_free);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    App* app = w->app;
    // Its web requests go with it, and nothing of it is heard again once it is gone.
    app->http.drop_window(w->label);
    // Live video stops with any window; the next live view starts the restreamer again.
    if (app->state) restreamer::stop(app->state->restreamer);
    g_signal_handlers_disconnect_by_data(w->window, w);
    app->windows.erase(w->label);  // w is gone from here on
    if (app->windows.empty()) gtk_main_quit();
  }), w);
  if (remembers_window(label)) {
    if (auto it = app->window_states.find(label); it != app->window_states.end())
      fullscreen = restore_placement(w->window, it->second);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(on_window_moved), w);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_window_moved), w);
  }
  w->fullscreen = fullscreen;
  fit_to_monitor(w->window, fullscreen);
  if (fullscreen) gtk_window_fullscreen(GTK_WINDOW(w->window));
  // A kiosk's locked window stays open in front of guests, whoever asks it to close.
  g_signal_connect(w->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    auto* w = static_cast<Window*>(data);
    return w->app->state && kiosk_lock::refuse_close_while_locked(w->app->state->kiosk_lock) ? TRUE : FALSE;
  }), w);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer) -> gboolean {
    gtk_window_set_urgency_hint(GTK_WINDOW(window), FALSE);
    return FALSE;
  }), nullptr);
  app->windows.emplace(label, std::move(owned));
  return w;
}

void show_and_load(Window& w) {
  gtk_widget_show_all(w.window);
  const char* address = static_cast<const char*>(g_object_get_data(G_OBJECT(w.window), "corvanto-address"));
  webkit_web_view_load_uri(w.view, address);
}

std::expected<void, std::string> GtkShell::create_window(const WindowRequest& request) {
  if (!valid_label(request.label))
    return std::unexpected(fmt::format("a window label is 1 to 64 letters, digits or -_/: ({})", request.label));
  if (app_->find(request.label))
    return std::unexpected(fmt::format("a window with label `{}` already exists", request.label));
  auto address = front_end_address(request.url);
  if (!address) return std::unexpected(fmt::format("not an address of this program: {}", request.url));
  if (!(request.width >= 1 && request.height >= 1 && request.width <= 16384 && request.height <= 16384))
    return std::unexpected("a window's size is 1 to 16384 pixels each way");
  Window* w = open_window(app_, request.label, *address, request.title, static_cast<int>(request.width),
                          static_cast<int>(request.height), false, true, true);
  show_and_load(*w);
  return {};
}

std::vector<std::string> GtkShell::window_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, w] : app_->windows) labels.push_back(label);
  return labels;
}

bool GtkShell::bring_to_front(std::string_view label) {
  Window* w = app_->find(label);
  if (!w) return false;
  gtk_window_present(GTK_WINDOW(w->window));
  return true;
}

bool GtkShell::set_keep_above(std::string_view label, bool on) {
  Window* w = app_->find(label);
  if (!w) return false;
  gtk_window_set_keep_above(GTK_WINDOW(w->window), on ? TRUE : FALSE);
  return true;
}

// The kiosk lock engages on the kiosk's one window, its main one.
bool GtkShell::fullscreen_held(std::string_view label) {
  return label == config::kMainWindow.label && app_->state && app_->state->kiosk_lock.engaged();
}

bool GtkShell::set_fullscreen(std::string_view label, std::optional<bool> on) {
  Window* w = app_->find(label);
  if (!w) return false;
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  const bool now = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  w->fullscreen = on.value_or(!now);
  if (w->fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(w->window));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(w->window));
  }
  if (remembers_window(w->label)) on_window_moved(w->window, nullptr, w);
  return true;
}

// GTK 3 keeps one light-or-dark choice for the whole program, the one the boot paint sets before
// the page loads; every window follows the device's theme, so a window's choice is that one.
bool GtkShell::set_theme(std::string_view label, bool dark) {
  if (!app_->find(label)) return false;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return true;
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  if ((now != FALSE) != dark)
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  return true;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended by the program";
  }
  return "ended";
}

// The page's own crash screen cannot run without its process: the same words, drawn by GTK.
void show_native_crash_screen(Window& w) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<span size='x-large' weight='bold'>This window stopped working</span>");
  GtkWidget* body = gtk_label_new(
      "Orders and payments already taken are saved as they happen, so they are safe. Anything typed in "
      "and not yet saved is gone.");
  gtk_label_set_line_wrap(GTK_LABEL(body), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(body), 60);
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), body, FALSE, FALSE, 0);
  gtk_container_remove(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));  // drops the view
  w.view = nullptr;
  w.loaded = false;
  w.held.clear();
  w.held_overflowed = false;
  gtk_container_add(GTK_CONTAINER(w.window), box);
  gtk_widget_show_all(w.window);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->loaded = false;
  if (w->reloads.take(ReloadBudget::Clock::now())) {
    shell_log()->error("the page of window {} {}; loading it again", w->label, termination_reason(reason));
    w->app->crash_probe_armed = w->app->options.runtime_probe_dir.has_value();
    webkit_web_view_reload(view);
  } else {
    shell_log()->error("the page of window {} {} again; {} reloads in a minute are enough, showing the crash screen",
                       w->label, termination_reason(reason), ReloadBudget::kReloads);
    // Not from inside the view's own signal: the view goes away with the swap.
    g_idle_add(+[](gpointer d) -> gboolean { show_native_crash_screen(*static_cast<Window*>(d)); return G_SOURCE_REMOVE; }, w);
  }
}

// One pending answer: the page's reply handle and the script context to build the value in.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  Answer answer;
};

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  // The answer reaches the page as its JSON text, which the page parses: a record keeps its
  // declared member order, which a structured reply (carried over as a dictionary) loses.
  const std::string text = answer_line(pending->answer);
  JSCValue* value = jsc_value_new_string(pending->js, text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js);
  return G_SOURCE_REMOVE;
}

gboolean on_command_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* w = static_cast<Window*>(data);
  App* app = w->app;
  char* text = jsc_value_to_json(message, 0);
  Json call_json = Json::parse(text ? text : "null", nullptr, false);
  g_free(text);
  if (!call_json.is_object() || !call_json.contains("cmd") || !call_json["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "a command call names cmd and payload");
    return TRUE;
  }
  Call call;
  call.name = call_json["cmd"].get<std::string>();
  // Only the embedded front end may call commands; a page from anywhere else is told so.
  const char* uri = webkit_web_view_get_uri(w->view);
  if (!uri || !std::string_view(uri).starts_with(fmt::format("{}/", config::kOrigin))) {
    const std::string refusal =
        Json{{"ok", false}, {"value", fmt::format("Command {} not allowed by ACL", call.name)}}.dump(
            -1, ' ', false, Json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), refusal.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
  }
  call.payload = call_json.contains("payload") ? std::move(call_json["payload"]) : Json::object();
  call.window = w->label;
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(message);
  g_object_ref(js);
  call.answer = [reply, js](Answer answer) {
    // Runs at once on the main thread; from a worker, it is carried over to the main loop.
    g_main_context_invoke(nullptr, deliver_reply, new PendingReply{reply, js, std::move(answer)});
  };
  if (call.name.starts_with("plugin:") && !window_may_call(call.window, call.name)) {
    call.answer(Answer{false, not_allowed_message(call.name)});
    return TRUE;
  }
  if (call.name == "plugin:event|hold_forwarding" && app->options.automation) {
    const Json* payload = std::get_if<Json>(&call.payload);
    const Json* held = payload && payload->is_object() && payload->contains("held") ? &(*payload)["held"] : nullptr;
    if (!held || !held->is_boolean()) {
      call.answer(Answer{false, "holding the forwarders takes {held: true or false}"});
      return TRUE;
    }
    app->shell.hold_forwarding(held->get<bool>());
    call.answer(Answer{true, nullptr});
    return TRUE;
  }
  if (app->http.answer(call)) return TRUE;
  if (answer_plugin_call(call, *app->stores, &app->shell)) return TRUE;
  app->dispatcher->invoke(std::move(call));
  return TRUE;
}

// ---- the self-checks -----------------------------------------------------------------------

constexpr const char* kProbeScript = R"JS(
for (let i = 0; i < 100 && document.documentElement.dataset.booted !== '1'; i++)
  await new Promise((r) => setTimeout(r, 50));
const call = (cmd, payload) =>
  window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload: payload ?? {} }).then(JSON.parse);
let inlineBlocked = true;
try { window.eval('1'); inlineBlocked = false; } catch (e) {}
return JSON.stringify({
  booted: document.documentElement.dataset.booted === '1',
  location: location.href,
  documentTitle: document.title,
  evalBlocked: inlineBlocked,
  hostPlatform: await call('host_platform'),
  databaseStats: await call('database_stats'),
  unknown: await call('no_such_command'),
  osNotify: await call('os_notify', { key: 'order-ready', orderId: 'o-17', title: 'Table 4 is ready', body: 'Two mains', attention: true }),
  storeSet: await call('plugin:store|set', { path: 'pos-storage.json', key: 'probe_mark', value: 'probe-value-123' }),
  storeSave: await call('plugin:store|save', { path: 'pos-storage.json' }),
  storeGet: await call('plugin:store|get', { path: 'pos-storage.json', key: 'probe_mark' }),
  eventEcho: await new Promise((resolve) => {
    const previous = window.__corvantoEvent;
    window.__corvantoEvent = (name, payload) => {
      previous?.(name, payload);
      if (name === 'probe://echo') resolve(payload);
    };
    call('plugin:event|emit_to', { target: 'main', event: 'probe://echo', payload: { n: 7 } });
    setTimeout(() => resolve('no event'), 3000);
  }),
});
)JS";

void finish_probe(Window* main, Json page) {
  App* app = main->app;
  const auto& dir = *app->options.probe_dir;
  GdkWindow* gdk = gtk_widget_get_window(main->window);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(main->window), &width, &height);
  GdkRectangle monitor{};
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk), &monitor);
  struct stat st {};
  ::stat(app->state->data_dir.c_str(), &st);
  Json icon = nullptr;
  if (GList* icons = gtk_window_get_default_icon_list()) {
    auto* first = GDK_PIXBUF(icons->data);
    icon = Json{{"width", gdk_pixbuf_get_width(first)},
                {"height", gdk_pixbuf_get_height(first)},
                {"bytes", gdk_pixbuf_get_byte_length(first)},
                {"alpha", gdk_pixbuf_get_has_alpha(first) != 0}};
    g_list_free(icons);
  }
  Json report{{"title", gtk_window_get_title(GTK_WINDOW(main->window))},
              {"icon", std::move(icon)},
              {"fullscreen", (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0},
              {"width", width},
              {"height", height},
              {"monitorWidth", monitor.width},
              {"monitorHeight", monitor.height},
              {"dataDirMode", fmt::format("{:o}", st.st_mode & 0777)},
              {"page", std::move(page)}};
  std::ofstream(dir / "probe.json") << report.dump(2) << "\n";
  webkit_web_view_get_snapshot(
      main->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* main = static_cast<Window*>(data);
        App* app = main->app;
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (surface) {
          cairo_surface_write_to_png(surface, (*app->options.probe_dir / "window.png").c_str());
          cairo_surface_destroy(surface);
        } else {
          shell_log()->error("no screenshot: {}", error ? error->message : "unknown");
          if (error) g_error_free(error);
        }
        gtk_widget_destroy(main->window);
      },
      main);
}

void run_probe(Window* main) {
  webkit_web_view_call_async_javascript_function(
      main->view, kProbeScript, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* main = static_cast<Window*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        Json page;
        if (value) {
          char* text = jsc_value_to_string(value);
          page = Json::parse(text ? text : "null", nullptr, false);
          g_free(text);
          g_object_unref(value);
        } else {
          page = Json{{"error", error ? error->message : "unknown"}};
          if (error) g_error_free(error);
        }
        finish_probe(main, std::move(page));
      },
      main);
}


// The runtime probe: with "kds" open beside "main" from the start, it reads what both pages
// received, opens a further window from the page, reports the boot paint, then waits for its
// caller to end a page's process and reports the reload.
constexpr const char* kRuntimeProbeScript = R"JS(
const call = (cmd, payload) =>
  window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload: payload ?? {} }).then(JSON.parse);
const waitFor = async (test) => {
  for (let i = 0; i < 400 && !test(); i++) await new Promise((r) => setTimeout(r, 25));
  return test();
};
const seen = window.__probeEvents;
await waitFor(() => seen.some(([n, p]) => n === 'corvanto://status' && p === 'live'));
const emitted = await call('plugin:event|emit', { event: 'probe://sent', payload: { type: 'probe.sent', from: 'main' } });
const open = (options) => call('plugin:webview|create_webview_window', { options });
const created = await open({ label: 'display-order', url: '/?display=order', title: 'Customer display', width: 1280, height: 800 });
const again = await open({ label: 'display-order', url: '/?display=order', title: 'Again', width: 640, height: 400 });
const foreign = await open({ label: 'elsewhere', url: 'https://example.com/', title: 'Elsewhere', width: 640, height: 400 });
const windows = await call('plugin:window|get_all_windows');
const front = await call('plugin:window|set_focus', { label: 'kds' });
const missing = await call('plugin:window|set_focus', { label: 'nowhere' });
const profile = await call('get_device_profile');
await waitFor(() => seen.some(([, p]) => p && p.type === 'probe.sent'));
return JSON.stringify({ events: seen, emitted, created, again, foreign, windows, front, missing, profile });
)JS";

constexpr const char* kEventsOfPage = R"JS(
const seen = window.__probeEvents;
for (let i = 0; i < 400 && !seen.some(([, p]) => p && p.type === 'probe.sent'); i++)
  await new Promise((r) => setTimeout(r, 25));
return JSON.stringify(seen);
)JS";

Json parse_script_result(GObject* source, GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    Json failed{{"error", error ? error->message : "unknown"}};
    if (error) g_error_free(error);
    return failed;
  }
  char* text = jsc_value_to_string(value);
  Json parsed = Json::parse(text ? text : "null", nullptr, false);
  g_free(text);
  g_object_unref(value);
  return parsed;
}

void write_json(const std::filesystem::path& file, const Json& value) {
  std::ofstream(file) << value.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

std::string hex_colour(const GdkRGBA& c) {
  const auto byte = [](double v) { return static_cast<int>(v * 255.0 + 0.5); };
  return fmt::format("#{:02X}{:02X}{:02X}", byte(c.red), byte(c.green), byte(c.blue));
}

struct RuntimeProbe {
  App* app;
  Json report;
};

void finish_runtime_probe(RuntimeProbe* probe) {
  App* app = probe->app;
  Window* main = app->find(config::kMainWindow.label);
  GdkRGBA background{};
  webkit_web_view_get_background_color(main->view, &background);
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  probe->report["bootPaint"] = Json{{"background", hex_colour(background)}, {"dark", dark != 0}};
  Json labels = Json::array();
  for (const auto& [label, w] : app->windows) labels.push_back(label);
  probe->report["shellWindows"] = std::move(labels);
  write_json(*app->options.runtime_probe_dir / "runtime-probe.json", probe->report);
  delete probe;
}

void run_runtime_probe(App* app) {
  Window* main = app->find(config::kMainWindow.label);
  webkit_web_view_call_async_javascript_function(
      main->view, kRuntimeProbeScript, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* probe = new RuntimeProbe{static_cast<App*>(data), Json::object()};
        probe->report["main"] = parse_script_result(source, result);
        Window* kds = probe->app->find("kds");
        if (!kds) {
          finish_runtime_probe(probe);
          return;
        }
        webkit_web_view_call_async_javascript_function(
            kds->view, kEventsOfPage, -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              auto* probe = static_cast<RuntimeProbe*>(data);
              probe->report["kdsEvents"] = parse_script_result(source, result);
              finish_runtime_probe(probe);
            },
            probe);
      },
      app);
}

void close_all_windows(App* app) {
  std::vector<GtkWidget*> all;
  for (const auto& [label, w] : app->windows) all.push_back(w->window);
  for (GtkWidget* window : all) gtk_widget_destroy(window);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  App* app = w->app;
  if (event == WEBKIT_LOAD_STARTED) {
    w->loaded = false;
    // A page that goes takes its web requests with it.
    app->http.drop_window(w->label);
  }
  // The main window's page takes the keyboard it opened too, which the next page knows nothing of
  // and would never close. Only once it is gone: until then its own close may still come, and
  // would open the keyboard again after this.
  if (event == WEBKIT_LOAD_COMMITTED && w->label == config::kMainWindow.label) keyboard::close_started_keyboard();
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The page's scripts have run: what waited for it is delivered in the order it was sent.
  w->loaded = true;
  if (std::exchange(w->held_overflowed, false))
    run_event_script(*w, "window.__corvantoEvent && window.__corvantoEvent(\"corvanto://event\", null);");
  while (!w->held.empty()) {
    run_event_script(*w, w->held.front());
    w->held.pop_front();
  }
  if (app->options.probe_dir && w->label == config::kMainWindow.label && !w->probed) {
    w->probed = true;
    // Give the window manager (if any) and the first paint a moment before looking.
    g_timeout_add(300, [](gpointer d) -> gboolean { run_probe(static_cast<Window*>(d)); return G_SOURCE_REMOVE; }, w);
  }
  if (!app->options.runtime_probe_dir) return;
  if (app->crash_probe_armed) {
    write_json(*app->options.runtime_probe_dir / "reloaded.json", Json{{"label", w->label}});
    close_all_windows(app);
    return;
  }
  if (app->runtime_probe_done) return;
  for (const auto& [label, other] : app->windows)
    if (!other->loaded) return;
  app->runtime_probe_done = true;
  run_runtime_probe(app);
}

bool system_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer, "gtk-theme-name", &theme, nullptr);
  const bool dark = prefer || (theme && std::string_view(theme).find("dark") != std::string_view::npos) ||
                    (theme && std::string_view(theme).find("Dark") != std::string_view::npos);
  g_free(theme);
  return dark;
}

// Before the page loads: the main window's background and theme as the front end last chose.
void apply_boot_paint(Window& main, PreferenceStores& stores) {
  auto paint = boot_paint::from_store(stores, system_dark());
  if (!paint) return;
  if (paint->background) set_window_background(main, *paint->background);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", paint->dark ? TRUE : FALSE,
               nullptr);
}

// ---- the desktop integration of an application image ----------------------------------------

// The integration's question, asked on the window's loop as a dialog of its own (no parent: it
// must not wait for the page); the task's thread waits for the answer, the window does not.
// Closing the dialog, or a dialog that never answers, is a no.
bool ask_on_main_loop(const desktop_integration::Question& question) {
  using Answer = std::shared_ptr<std::promise<bool>>;
  struct Request {
    desktop_integration::Question question;
    Answer answer;
  };
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  g_idle_add(+[](gpointer data) -> gboolean {
    std::unique_ptr<Request> r(static_cast<Request*>(data));
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                               "%s", r->question.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), r->question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), r->question.yes.c_str(), GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(dialog), r->question.no.c_str(), GTK_RESPONSE_NO);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    // Above the full-screen main window, or it would open unseen behind it.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    on_response<Answer>(dialog, std::move(r->answer),
                        [](GtkDialog*, int response, Answer& a) { a->set_value(response == GTK_RESPONSE_YES); });
    gtk_widget_show_all(dialog);
    return G_SOURCE_REMOVE;
  }, new Request{question, std::move(answer)});
  try {
    return future.get();
  } catch (const std::future_error&) {
    return false;
  }
}

// The program's resource folder: share/corvantopos beside the folder of its executable, in the
// image and in the build tree alike.
std::expected<std::filesystem::path, std::string> bundled_resource(std::string_view name) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return self.parent_path().parent_path() / "share" / desktop_integration::kFolderName / name;
}

// Runs beside the rest of start-up, on a thread of its own, and is never waited for.
void start_image_integration() {
  auto version = util::parse_semver(config::kVersion);
  if (!version) return;
  auto host = desktop_integration::system_host(std::move(*version));
  host.bundled_icon = [] { return bundled_resource(desktop_integration::kBundledIcon); };
  host.ask = ask_on_main_loop;
  host.exit_program = [] {
    g_idle_add(+[](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  };
  std::thread([host = std::move(host)] {
    desktop_integration::run(host, [](const char* name) { return read_env(name); });
  }).detach();
}

// The pages' own storage (local storage, caches) lives in the data folder beside the venue's data,
// so that a data folder is the whole of a device and nothing is shared with another one.
WebKitWebContext* web_context(App* app) {
  const auto folder = app->options.data_dir / "webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", (folder / "cache").c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!app->options.automation) return web;
  webkit_web_context_set_automation_allowed(web, TRUE);
  g_signal_connect(web, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session,
                                                             gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(config::kProductName).c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session's first browsing context is the main window, already loaded; it never opens
    // windows of its own, as the program's windows are opened only by the program.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
      Window* main = static_cast<App*>(data)->find(config::kMainWindow.label);
      return main ? main->view : nullptr;
    }), data);
  }), app);
  return web;
}

}  // namespace

int run_shell(const ShellOptions& options) {
  if (!disable_dmabuf_renderer()) {
    fmt::print(stderr, "corvanto: cannot set WEBKIT_DISABLE_DMABUF_RENDERER\n");
    return 1;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    fmt::print(stderr,
               "corvanto: no display to open the window on (DISPLAY or WAYLAND_DISPLAY); on a "
               "machine without a screen run it under xvfb-run\n");
    return 1;
  }
  // The console's lines go to the log file too, from the first.
  if (auto folder = log_folder()) {
    if (auto opened = open_log_file(*folder); !opened) fmt::print(stderr, "corvanto: no log file: {}\n", opened.error());
  }
  auto app = std::make_unique<App>();
  app->options = options;
  app->window_state_file = window_state_file();
  if (app->window_state_file) app->window_states = read_window_states(*app->window_state_file);
  app->context = build_context();
  app->stores = std::make_unique<PreferenceStores>(options.data_dir);
  App* raw = app.get();

  app->web = web_context(raw);
  const std::string scheme(config::kScheme);
  webkit_web_context_register_uri_scheme(app->web, scheme.c_str(), serve_request, raw, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  set_default_icon();
  const auto& cfg = config::kMainWindow;
  Window* main = open_window(raw, std::string(cfg.label), fmt::format("{}/{}", config::kOrigin, cfg.url),
                             std::string(cfg.title), static_cast<int>(cfg.width), static_cast<int>(cfg.height),
                             cfg.fullscreen, cfg.resizable, cfg.decorations);
  if (options.runtime_probe_dir)
    open_window(raw, "kds", fmt::format("{}/index.html?kds=1", config::kOrigin), "Kitchen display", 1024, 768,
                false, true, true);

  // The set-up step, in its order: the boot paint first, so that the window has its final look
  // before anything slower runs; the image's desktop integration beside the rest; then the data
  // folder, the profile and the role.
  apply_boot_paint(*main, *app->stores);
  start_image_integration();
  auto state = set_up_device(app->shell, options.data_dir, options.master_if_unset);
  if (!state) {
    fmt::print(stderr, "Failed to setup app: {}\n", state.error());
    return 1;
  }
  app->state = std::move(*state);
  app->state->shared_stores = app->stores.get();
  app->dispatcher = std::make_unique<Dispatcher>(
      built_in_handlers(), *app->state, &app->shell,
      [raw](std::function<void()> task) { boost::asio::post(raw->pool, std::move(task)); },
      [raw](std::function<void()> task) { return raw->outbound.post(std::move(task)); });
  app->feeds = std::make_unique<backoffice::FeedWorker>(
      *app->state, [raw](std::function<void()> task) { return raw->outbound.post(std::move(task)); });

  // The pages offer their on-screen keyboard only without a real one: looked at now and every
  // 10 s, and told whenever the answer changes.
  app->has_keyboard = keyboard::has_physical_keyboard();
  shell_log()->info("Initial keyboard state: has_physical={}", app->has_keyboard);
  g_timeout_add_seconds(10, [](gpointer data) -> gboolean {
    auto* a = static_cast<App*>(data);
    const bool now = keyboard::has_physical_keyboard();
    if (now == std::exchange(a->has_keyboard, now)) return G_SOURCE_CONTINUE;
    shell_log()->info("Keyboard state changed: has_physical={}", now);
    a->shell.emit("keyboard-state-changed", Json(now), std::nullopt);
    return G_SOURCE_CONTINUE;
  }, raw);

  // The on-screen keyboard is placed at the foot of the screen the windows open on.
  if (GdkMonitor* monitor = opening_monitor()) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    keyboard::set_screen({area.x, area.y, area.width, area.height});
  }
  for (auto& [label, w] : app->windows) show_and_load(*w);
  gtk_main();
  save_window_states(raw);
  app->shell.hold_forwarding(false);  // a test that ended holding them must not keep them waiting
  // Commands still running finish first; then the role goes, and with its engine the forwarders
  // end and are joined while the shell they emit through still exists.
  app->feeds.reset();
  app->pool.join();
  app->outbound.join();
  {
    std::unique_lock lock(app->state->runtime_lock);
    app->state->runtime.reset();
  }
  const bool restart = app->restart_wanted;
  const bool relaunch = app->relaunch_wanted;
  app.reset();
  if (relaunch && options.argv) {
    // A new process with this one's arguments and environment; this one ends once it is started.
    pid_t child = 0;
    const std::string program = program_to_start();
    auto environment = child_environment();
    // The new process waits for this one to end before it starts: this one still listens on its
    // ports and holds its locks until it has exited, and on a loaded machine that can be after the
    // new one asked for them (its remote inspector's port then stays taken, say).
    environment.push_back(fmt::format("{}={}", kRelaunchedBy, ::getpid()));
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int failed = program.empty() ? ENOENT : ::posix_spawn(&child, program.c_str(), nullptr, nullptr, options.argv, envp.data());
    if (failed == 0) return 0;
    fmt::print(stderr, "corvanto: could not start again: {}\n", std::strerror(failed));
    return 1;
  }
  if (restart && options.argv) {
    const std::string failed = restart_program(options.argv);
    fmt::print(stderr, "corvanto: could not start again: {}\n", failed);
    return 1;
  }
  return 0;
}

}  // namespace corvanto::app
