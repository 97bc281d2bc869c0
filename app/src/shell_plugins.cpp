#include "shell_plugins.hpp"

#include <fmt/format.h>

#include "app_config.hpp"
#include "downloads.hpp"
#include "http_plugin.hpp"
#include "images/images.hpp"
#include "util/log.hpp"
#include "window_access.hpp"

namespace corvanto::app {

namespace {

PageLogBudget& page_log_budget() {
  static PageLogBudget budget;
  return budget;
}

// The front end's records join the back end's in the one application log, under the web view's
// own target. Levels: 1 trace, 2 debug, 3 info, 4 warn, 5 error. A page's text is escaped and
// cut, so it can neither forge a line nor flood the log.
Answer web_log(const Json& payload, std::string_view window) {
  const auto level = payload.find("level");
  const auto message = payload.find("message");
  if (level == payload.end() || !level->is_number_integer() || level->get<std::int64_t>() < 1 ||
      level->get<std::int64_t>() > 5)
    return {false, "invalid args `level` for command `log`: expected a level from 1 to 5"};
  if (message == payload.end() || !message->is_string())
    return {false, "invalid args `message` for command `log`: expected a string"};
  static constexpr spdlog::level::level_enum kLevels[] = {
      spdlog::level::trace, spdlog::level::debug, spdlog::level::info, spdlog::level::warn,
      spdlog::level::err};
  const auto location = payload.find("location");
  auto log = util::logger("webview");
  const auto verdict = page_log_budget().admit(window, std::chrono::steady_clock::now());
  if (verdict.dropped_before > 0)
    log->warn("{} log messages of the window {} were dropped: more than {} in a second", verdict.dropped_before,
              util::log_safe(window), PageLogBudget::kPerSecond);
  if (!verdict.write) return {true, nullptr};
  const auto at = kLevels[level->get<std::int64_t>() - 1];
  if (location != payload.end() && location->is_string())
    log->log(at, "{} ({})", util::log_safe(message->get_ref<const std::string&>()),
             util::log_safe(location->get_ref<const std::string&>(), 200));
  else
    log->log(at, "{}", util::log_safe(message->get_ref<const std::string&>()));
  return {true, nullptr};
}

std::optional<std::string> text_member(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Answer store_call(std::string_view operation, const Json& payload, PreferenceStores& stores,
                  std::string_view window) {
  const auto path = text_member(payload, "path");
  if (!path) return {false, fmt::format("invalid args `path` for command `{}`: expected a string", operation)};
  auto store = stores.open(*path);
  if (!store) return {false, store.error()};
  if (operation == "save") {
    auto saved = (*store)->save();
    return saved ? Answer{true, nullptr} : Answer{false, saved.error()};
  }
  const auto key = text_member(payload, "key");
  if (!key) return {false, fmt::format("invalid args `key` for command `{}`: expected a string", operation)};
  if (operation == "get") {
    if (is_credential_key(*key))
      return {false, fmt::format("{} is a credential, which the back end keeps: ask secret_is_set", *key)};
    if (!window_may_read_store_key(window, *key))
      return {false, fmt::format("{} is not for the window {} to read", *key, window)};
    auto value = (*store)->get(*key);
    if (!value) return {false, value.error()};
    return {true, value->value_or(nullptr)};
  }
  if (operation == "delete") {
    auto removed = (*store)->remove(*key);
    return removed ? Answer{true, *removed} : Answer{false, removed.error()};
  }
  auto value = payload.find("value");
  auto set = (*store)->set(*key, value == payload.end() ? Json(nullptr) : *value);
  return set ? Answer{true, nullptr} : Answer{false, set.error()};
}

// The "corvanto://" events are the back end's and the shell's: a page that could send them could
// move the till to another order or fake the back end's news. A page sends only the three by which
// the windows share the device preferences, each on the way they take: a pop-out's change to
// "main", the main window's answer, and a language choice; the outboxes' news that their lists
// read again; and the shelf labels' settings telling the label pass to sign in afresh.
bool page_may_send(std::string_view event, std::string_view caller, const std::optional<std::string>& target) {
  if (!event.starts_with("corvanto://")) return true;
  if (event == "corvanto://prefs-patch") return caller != "main" && target == "main";
  if (event == "corvanto://prefs-saved") return caller == "main";
  // A window that queued or delivered an e-mail or a revenue-service document tells the lists to
  // read again, and a saved label connection or password tells the pass to build its driver again;
  // none carries anything taken as data.
  return event == "corvanto://ui-language" || event == "corvanto://email-outbox" ||
         event == "corvanto://b2b-ledger" || event == "corvanto://shelf-labels-changed";
}

Answer event_call(bool to_one, const Json& payload, std::string_view caller, Shell& shell) {
  const auto event = text_member(payload, "event");
  if (!event) return {false, "invalid args `event` for command `emit`: expected a string"};
  std::optional<std::string> target;
  if (to_one) {
    target = text_member(payload, "target");
    if (!target) return {false, "invalid args `target` for command `emit_to`: expected a string"};
  }
  if (!page_may_send(*event, caller, target))
    return {false, fmt::format("{} is the program's own event; a page does not send it", util::log_safe(*event, 80))};
  auto it = payload.find("payload");
  shell.emit(*event, it == payload.end() ? Json(nullptr) : *it, target);
  return {true, nullptr};
}

std::optional<double> number_member(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// "plugin:webview|create_webview_window" with `options` {label, url, title, width, height},
// "plugin:window|get_all_windows" (the open windows' labels), "plugin:window|set_focus" with
// `label`, and for the calling window itself "plugin:window|set_fullscreen" {fullscreen},
// "plugin:window|toggle_fullscreen" and "plugin:window|set_theme" {theme: "light" or "dark"}.
// Which windows may call these is for the permission list to say.
std::optional<Answer> window_call(std::string_view name, const Json& payload, std::string_view caller,
                                  Shell& shell) {
  if (name == "plugin:webview|create_webview_window") {
    auto it = payload.find("options");
    if (it == payload.end() || !it->is_object())
      return Answer{false, "invalid args `options` for command `create_webview_window`: expected a record"};
    const Json& options = *it;
    WindowRequest request;
    const auto label = text_member(options, "label");
    const auto url = text_member(options, "url");
    if (!label || !url)
      return Answer{false, "invalid args `options` for command `create_webview_window`: label and url are texts"};
    request.label = *label;
    request.url = *url;
    request.title = text_member(options, "title").value_or(std::string(config::kProductName));
    request.width = number_member(options, "width").value_or(request.width);
    request.height = number_member(options, "height").value_or(request.height);
    auto created = shell.create_window(request);
    return created ? Answer{true, nullptr} : Answer{false, created.error()};
  }
  if (name == "plugin:window|get_all_windows") {
    return Answer{true, Json(shell.window_labels())};
  }
  if (name == "plugin:window|set_fullscreen" || name == "plugin:window|toggle_fullscreen") {
    std::optional<bool> on;
    if (name.ends_with("set_fullscreen")) {
      auto it = payload.find("fullscreen");
      if (it == payload.end() || !it->is_boolean())
        return Answer{false, "invalid args `fullscreen` for command `set_fullscreen`: expected a boolean"};
      on = it->get<bool>();
    }
    // A locked kiosk leaves full screen only through its maintenance door, never at its page's word.
    if (on != true && shell.fullscreen_held(caller))
      return Answer{false, "the kiosk lock keeps this window full screen"};
    if (!shell.set_fullscreen(caller, on)) return Answer{false, fmt::format("window not found: {}", caller)};
    return Answer{true, nullptr};
  }
  if (name == "plugin:window|set_theme") {
    auto it = payload.find("theme");
    if (it == payload.end() || !it->is_string() || (*it != "light" && *it != "dark"))
      return Answer{false, "invalid args `theme` for command `set_theme`: expected \"light\" or \"dark\""};
    if (!shell.set_theme(caller, *it == "dark")) return Answer{false, fmt::format("window not found: {}", caller)};
    return Answer{true, nullptr};
  }
  if (name == "plugin:window|set_focus") {
    const auto label = text_member(payload, "label");
    if (!label) return Answer{false, "invalid args `label` for command `set_focus`: expected a string"};
    // Another window than the main one only ever goes back to the till.
    if (caller != "main" && *label != "main") return Answer{false, "a window other than the till's brings only the till to the front"};
    if (!shell.bring_to_front(*label)) return Answer{false, fmt::format("window not found: {}", *label)};
    return Answer{true, nullptr};
  }
  return std::nullopt;
}

// "plugin:fs|write_file" {path: a name inside Downloads, contents: the bytes in base64}; answers
// {name, path} of the file written, which is the name asked for or a numbered one beside it.
Answer download_write(const Json& payload) {
  const auto name = text_member(payload, "path");
  const auto contents = text_member(payload, "contents");
  if (!name) return {false, "invalid args `path` for command `write_file`: expected a string"};
  if (!contents) return {false, "invalid args `contents` for command `write_file`: expected base64 text"};
  const auto bytes = images::from_base64(*contents);
  if (!bytes) return {false, "invalid args `contents` for command `write_file`: expected base64 text"};
  auto written = write_download(downloads_folder(), *name, *bytes);
  if (!written) {
    util::logger("corvanto::downloads")->warn("not saved: {}", written.error());
    return {false, written.error()};
  }
  return {true, Json{{"name", written->filename().string()}, {"path", written->string()}}};
}

// "plugin:opener|open_path" {path: a file saved into Downloads}: opened with the desktop's
// application for it; anything outside the folder is refused.
Answer download_open(const Json& payload, Shell& shell) {
  const auto path = text_member(payload, "path");
  if (!path) return {false, "invalid args `path` for command `open_path`: expected a string"};
  auto target = download_to_open(downloads_folder(), *path);
  if (!target) return {false, target.error()};
  if (auto opened = shell.open_file(*target); !opened) {
    util::logger("corvanto::downloads")->warn("not opened: {}", opened.error());
    return {false, opened.error()};
  }
  return {true, nullptr};
}

// "plugin:opener|open_url" {url}: only the addresses of the build's patterns reach the desktop's
// handler; anything else fails with the scope text and opens nothing.
Answer url_open(const Json& payload, Shell& shell) {
  const auto url = text_member(payload, "url");
  if (!url) return {false, "invalid args `url` for command `open_url`: expected a string"};
  auto allowed = open_url_scope(*url);
  if (!allowed) return {false, allowed.error()};
  if (auto opened = shell.open_url(*allowed); !opened) {
    util::logger("corvanto::opener")->warn("not opened: {}", opened.error());
    return {false, opened.error()};
  }
  return {true, nullptr};
}

// "plugin:dialog|message" {title, message, kind, okLabel, cancelLabel?}: true for the first
// button. "plugin:dialog|open" {title, directory, multiple, filters: [{name, extensions}]}: the
// chosen paths (one, or a list when several may be chosen), or null. Both answer when the user
// does, from the window shell's loop.
bool dialog_call(Call& call, const Json& payload, Shell& shell) {
  if (call.name == "plugin:dialog|message") {
    MessageDialog dialog;
    dialog.title = text_member(payload, "title").value_or(std::string(config::kProductName));
    const auto message = text_member(payload, "message");
    if (!message) {
      call.answer(Answer{false, "invalid args `message` for command `message`: expected a string"});
      return true;
    }
    dialog.message = *message;
    dialog.kind = text_member(payload, "kind").value_or("info");
    dialog.ok_label = text_member(payload, "okLabel").value_or("OK");
    dialog.cancel_label = text_member(payload, "cancelLabel");
    auto answer = call.answer;
    if (!shell.show_message(dialog, [answer](bool first) { answer(Answer{true, first}); }))
      call.answer(Answer{false, "dialogs cannot be shown here"});
    return true;
  }
  OpenDialog dialog;
  dialog.title = text_member(payload, "title").value_or("");
  const auto flag = [&](const char* key) {
    auto it = payload.find(key);
    return it != payload.end() && it->is_boolean() && it->get<bool>();
  };
  dialog.directory = flag("directory");
  dialog.multiple = flag("multiple");
  if (auto filters = payload.find("filters"); filters != payload.end() && filters->is_array()) {
    for (const Json& filter : *filters) {
      const auto name = filter.is_object() ? text_member(filter, "name") : std::nullopt;
      auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
      if (!name || extensions == filter.end() || !extensions->is_array()) continue;
      std::vector<std::string> list;
      for (const Json& e : *extensions)
        if (e.is_string()) list.push_back(e.get<std::string>());
      dialog.filters.emplace_back(*name, std::move(list));
    }
  }
  auto answer = call.answer;
  const bool multiple = dialog.multiple;
  if (!shell.show_open(dialog, [answer, multiple](std::optional<std::vector<std::string>> paths) {
        if (!paths || paths->empty()) return answer(Answer{true, nullptr});
        answer(Answer{true, multiple ? Json(*paths) : Json(paths->front())});
      }))
    call.answer(Answer{false, "dialogs cannot be shown here"});
  return true;
}

}  // namespace

std::expected<std::string, std::string> open_url_scope(std::string_view url) {
  const auto refusal = [&] {
    return std::unexpected(fmt::format("url not allowed on the configured scope: {}", url));
  };
  const auto parsed = parse_url(url);
  if (!parsed || parsed->has_user) return refusal();
  for (std::string_view pattern : config::kOpenUrlPatterns) {
    const bool matches = pattern.ends_with("*") ? parsed->full.starts_with(pattern.substr(0, pattern.size() - 1))
                                                : parsed->full == pattern;
    if (matches) return parsed->full;
  }
  return refusal();
}

PageLogBudget::Verdict PageLogBudget::admit(std::string_view window, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) it = windows_.emplace(std::string(window), Second{now}).first;
  Second& second = it->second;
  Verdict verdict;
  if (now - second.start >= std::chrono::seconds(1)) {
    verdict.dropped_before = second.dropped;
    second = Second{now};
  }
  verdict.write = second.written < kPerSecond;
  ++(verdict.write ? second.written : second.dropped);
  return verdict;
}

bool answer_plugin_call(Call& call, PreferenceStores& stores, Shell* shell) {
  static constexpr std::string_view kStore = "plugin:store|";
  static constexpr std::pair<std::string_view, std::string_view> kAbout[] = {
      {"plugin:app|name", config::kProductName},
      {"plugin:app|version", config::kVersion},
      {"plugin:app|identifier", config::kIdentifier},
  };
  for (const auto& [name, answer] : kAbout) {
    if (call.name != name) continue;
    call.answer(Answer{true, std::string(answer)});
    return true;
  }
  const Json* payload = std::get_if<Json>(&call.payload);
  if (shell && (call.name == "plugin:event|emit" || call.name == "plugin:event|emit_to")) {
    call.answer(payload && payload->is_object()
                    ? event_call(call.name.ends_with("_to"), *payload, call.window, *shell)
                    : Answer{false, "an event takes a record"});
    return true;
  }
  if (shell && (call.name.starts_with("plugin:webview|") || call.name.starts_with("plugin:window|"))) {
    if (!payload || !payload->is_object()) {
      call.answer(Answer{false, "a window call takes a record"});
      return true;
    }
    auto answer = window_call(call.name, *payload, call.window, *shell);
    if (!answer) return false;
    call.answer(std::move(*answer));
    return true;
  }
  if (call.name == "plugin:fs|write_file") {
    call.answer(payload && payload->is_object() ? download_write(*payload)
                                                : Answer{false, "the file write takes a record"});
    return true;
  }
  if (shell && call.name == "plugin:opener|open_path") {
    call.answer(payload && payload->is_object() ? download_open(*payload, *shell)
                                                : Answer{false, "opening a file takes a record"});
    return true;
  }
  if (shell && call.name == "plugin:opener|open_url") {
    call.answer(payload && payload->is_object() ? url_open(*payload, *shell)
                                                : Answer{false, "opening an address takes a record"});
    return true;
  }
  if (shell && (call.name == "plugin:dialog|message" || call.name == "plugin:dialog|open")) {
    if (payload && payload->is_object()) return dialog_call(call, *payload, *shell);
    call.answer(Answer{false, "a dialog takes a record"});
    return true;
  }
  if (shell && call.name == "plugin:process|restart") {
    call.answer(Answer{true, nullptr});
    shell->relaunch();
    return true;
  }
  if (call.name == "plugin:log|log") {
    call.answer(payload && payload->is_object() ? web_log(*payload, call.window)
                                                : Answer{false, "the log takes a record"});
    return true;
  }
  if (!call.name.starts_with(kStore)) return false;
  const std::string_view operation = std::string_view(call.name).substr(kStore.size());
  if (operation != "get" && operation != "set" && operation != "delete" && operation != "save")
    return false;
  // Store failures may name a credential's key but never carry its value.
  call.answer(payload && payload->is_object() ? store_call(operation, *payload, stores, call.window)
                                              : Answer{false, "the store takes a record"});
  return true;
}

}  // namespace corvanto::app
