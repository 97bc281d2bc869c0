// The window shell over the C API of GTK 3 and WebKitGTK 4.1: the main window, the URL scheme
// that serves the embedded front end, and the script-message bridge that carries command calls.
// Every GTK and WebKit call happens on the main thread; answers of asynchronous commands are
// carried back to it.
#include "window_shell.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "app_config.hpp"
#include "assets.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "process_entry.hpp"
#include "shell_plugins.hpp"
#include "util/log.hpp"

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

class GtkShell final : public Shell {
 public:
  explicit GtkShell(App* app) : app_(app) {}
  bool notify(std::string_view key, const std::optional<std::string>& order_id, std::string_view title,
              std::string_view body, bool attention) override;
  void emit(std::string_view event, const Json& payload, const std::optional<std::string>& label) override;

 private:
  App* app_;
};

struct App {
  ShellOptions options;
  Context context;
  std::unique_ptr<AppState> state;
  GtkShell shell{this};
  boost::asio::thread_pool pool{4};
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<PreferenceStores> stores;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool probed = false;
  std::atomic<bool> stopping{false};
  std::thread event_forwarder;
};

struct PendingEvent {
  App* app;
  std::string script;
  std::optional<std::string> label;
};

void GtkShell::emit(std::string_view event, const Json& payload, const std::optional<std::string>& label) {
  // The page's listeners receive the payload as a script value; ASCII keeps the script text safe.
  std::string script = fmt::format("window.__corvantoEvent && window.__corvantoEvent({}, {});",
                                   Json(event).dump(-1, ' ', true, Json::error_handler_t::replace),
                                   payload.dump(-1, ' ', true, Json::error_handler_t::replace));
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<PendingEvent> pending(static_cast<PendingEvent*>(data));
        // One window so far; its label is "main".
        if (pending->app->view && (!pending->label || *pending->label == config::kMainWindow.label))
          webkit_web_view_evaluate_javascript(pending->app->view, pending->script.c_str(), -1, nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
        return G_SOURCE_REMOVE;
      },
      new PendingEvent{app_, std::move(script), label});
}

// The desktop's notification service on the session bus. The key and the order travel as hints so
// that a tap can be routed back. Without a session bus nothing is shown; GDBus is not allowed to
// start one of its own.
bool GtkShell::notify(std::string_view key, const std::optional<std::string>& order_id, std::string_view title,
                      std::string_view body, bool attention) {
  if (attention && app_->window) gtk_window_present(GTK_WINDOW(app_->window));
  if (!read_env("DBUS_SESSION_BUS_ADDRESS")) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    shell_log()->warn("no session bus for a notification: {}", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return false;
  }
  const std::string key_text(key), title_text(title), body_text(body), app_name(config::kProductName),
      entry(config::kIdentifier);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
  g_variant_builder_add(&hints, "{sv}", "x-corvanto-key", g_variant_new_string(key_text.c_str()));
  if (order_id) g_variant_builder_add(&hints, "{sv}", "x-corvanto-order", g_variant_new_string(order_id->c_str()));
  if (attention) g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(2));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title_text.c_str(), body_text.c_str(), nullptr,
                    &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    shell_log()->warn("the notification was not shown: {}", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// Every event the master's engine stores reaches every window as "corvanto://event".
void forward_engine_events(App* app, std::shared_ptr<engine::Engine> engine) {
  auto receiver = engine->subscribe();
  app->event_forwarder = std::thread([app, receiver = std::move(receiver)]() mutable {
    while (!app->stopping) {
      auto event = receiver.receive_for(std::chrono::milliseconds(250));
      if (event) app->shell.emit("corvanto://event", records::to_json(*event), std::nullopt);
    }
  });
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
  auto served = serve_asset(*app->context.assets, path ? path : "");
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

// ---- the bridge ----------------------------------------------------------------------------

// One pending answer: the page's reply handle and the script context to build the value in.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  Answer answer;
};

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  std::string text;
  try {
    text = Json{{"ok", pending->answer.ok}, {"value", std::move(pending->answer.value)}}.dump();
  } catch (const std::exception& e) {
    text = Json{{"ok", false}, {"value", e.what()}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  JSCValue* value = jsc_value_new_from_json(pending->js, text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js);
  return G_SOURCE_REMOVE;
}

gboolean on_command_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* app = static_cast<App*>(data);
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
  const char* uri = webkit_web_view_get_uri(app->view);
  if (!uri || !std::string_view(uri).starts_with(fmt::format("{}/", config::kOrigin))) {
    const std::string refusal =
        Json{{"ok", false}, {"value", fmt::format("Command {} not allowed by ACL", call.name)}}.dump(
            -1, ' ', false, Json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), refusal.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
  }
  call.payload = call_json.contains("payload") ? std::move(call_json["payload"]) : Json::object();
  call.window = "main";
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(message);
  g_object_ref(js);
  call.answer = [reply, js](Answer answer) {
    // Runs at once on the main thread; from a worker, it is carried over to the main loop.
    g_main_context_invoke(nullptr, deliver_reply, new PendingReply{reply, js, std::move(answer)});
  };
  if (answer_plugin_call(call, *app->stores, &app->shell)) return TRUE;
  app->dispatcher->invoke(std::move(call));
  return TRUE;
}

// ---- the self-check ------------------------------------------------------------------------

constexpr const char* kProbeScript = R"JS(
for (let i = 0; i < 100 && document.documentElement.dataset.booted !== '1'; i++)
  await new Promise((r) => setTimeout(r, 50));
const call = (cmd, payload) =>
  window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload: payload ?? {} });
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
  storeSet: await call('plugin:store|set', { path: 'pos-storage.json', key: 'sync_credential', value: 'probe-secret-123' }),
  storeSave: await call('plugin:store|save', { path: 'pos-storage.json' }),
  storeGet: await call('plugin:store|get', { path: 'pos-storage.json', key: 'sync_credential' }),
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

void finish_probe(App* app, Json page) {
  const auto& dir = *app->options.probe_dir;
  GdkWindow* gdk = gtk_widget_get_window(app->window);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(app->window), &width, &height);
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
  Json report{{"title", gtk_window_get_title(GTK_WINDOW(app->window))},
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
      app->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* app = static_cast<App*>(data);
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (surface) {
          cairo_surface_write_to_png(surface, (*app->options.probe_dir / "window.png").c_str());
          cairo_surface_destroy(surface);
        } else {
          shell_log()->error("no screenshot: {}", error ? error->message : "unknown");
          if (error) g_error_free(error);
        }
        gtk_widget_destroy(app->window);
      },
      app);
}

void run_probe(App* app) {
  webkit_web_view_call_async_javascript_function(
      app->view, kProbeScript, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* app = static_cast<App*>(data);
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
        finish_probe(app, std::move(page));
      },
      app);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (event != WEBKIT_LOAD_FINISHED || !app->options.probe_dir || app->probed) return;
  app->probed = true;
  // Give the window manager (if any) and the first paint a moment before looking.
  g_timeout_add(300, [](gpointer d) -> gboolean { run_probe(static_cast<App*>(d)); return G_SOURCE_REMOVE; }, app);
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
  auto app = std::make_unique<App>();
  app->options = options;
  app->context = build_context();

  auto state = set_up_device(options.data_dir);
  if (!state) {
    fmt::print(stderr, "Failed to setup app: {}\n", state.error());
    return 1;
  }
  app->state = std::move(*state);
  app->stores = std::make_unique<PreferenceStores>(app->state->data_dir);
  App* raw = app.get();
  app->dispatcher = std::make_unique<Dispatcher>(
      built_in_handlers(), *app->state, &app->shell,
      [raw](std::function<void()> task) { boost::asio::post(raw->pool, std::move(task)); });

  WebKitWebContext* web = webkit_web_context_get_default();
  const std::string scheme(config::kScheme);
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), serve_request, raw, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::corvanto", G_CALLBACK(on_command_message), raw);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridge, nullptr);

  app->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                           "user-content-manager", content, nullptr));
  g_object_unref(content);
  const auto& cfg = config::kMainWindow;
  GdkRGBA background{cfg.background[0] / 255.0, cfg.background[1] / 255.0, cfg.background[2] / 255.0,
                     cfg.background[3] / 255.0};
  webkit_web_view_set_background_color(app->view, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(app->view);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(app->view, "load-changed", G_CALLBACK(on_load_changed), raw);
#ifdef NDEBUG
  // The web view's own menu (Back, Reload...) has no place on a till; a long press must not open it.
  g_signal_connect(app->view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
#endif

  set_default_icon();
  app->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(cfg.title);
  gtk_window_set_title(GTK_WINDOW(app->window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(app->window), static_cast<int>(cfg.width), static_cast<int>(cfg.height));
  gtk_window_set_resizable(GTK_WINDOW(app->window), cfg.resizable);
  gtk_window_set_decorated(GTK_WINDOW(app->window), cfg.decorations);
  // The window's own background shows until the page paints.
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string window_css = fmt::format("window {{ background-color: rgba({},{},{},{}); }}",
                                             cfg.background[0], cfg.background[1], cfg.background[2],
                                             cfg.background[3] / 255.0);
  gtk_css_provider_load_from_data(css, window_css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(app->window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_container_add(GTK_CONTAINER(app->window), GTK_WIDGET(app->view));
  g_signal_connect(app->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (cfg.fullscreen) gtk_window_fullscreen(GTK_WINDOW(app->window));
  gtk_widget_show_all(app->window);

  const std::string url = fmt::format("{}/{}", config::kOrigin, cfg.url);
  webkit_web_view_load_uri(app->view, url.c_str());
  if (auto engine = master_engine(*app->state)) forward_engine_events(raw, std::move(engine));
  gtk_main();
  app->stopping = true;
  if (app->event_forwarder.joinable()) app->event_forwarder.join();
  app->pool.join();
  return 0;
}

}  // namespace corvanto::app
