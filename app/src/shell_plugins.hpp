#pragma once
// Calls the pages make to the window shell's own services ("plugin:<name>|<operation>"), which
// the shell answers before the command dispatcher sees them.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "dispatcher.hpp"
#include "preference_store.hpp"

namespace corvanto::app {

// How many log messages each window's page may write in a second. The rest are dropped and
// counted, and the count is written as one line with the window's first message after that
// second.
class PageLogBudget {
 public:
  static constexpr std::size_t kPerSecond = 100;
  struct Verdict {
    bool write = false;
    std::size_t dropped_before = 0;  // dropped in the second that has just ended
  };
  Verdict admit(std::string_view window, std::chrono::steady_clock::time_point now);

 private:
  struct Second {
    std::chrono::steady_clock::time_point start;
    std::size_t written = 0;
    std::size_t dropped = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Second, std::less<>> windows_;
};

// Answers the call and returns true when it names a shell service this build offers: the log
// ("plugin:log|log"; messages cut and escaped, within each window's budget), the key-value store
// ("plugin:store|get", "|set", "|delete", "|save", each with the store's file name as `path`;
// never a credential, and outside "main" only the keys its window may read) and events between
// windows ("plugin:event|emit" to all, "plugin:event|emit_to" to the window labelled `target`;
// the program's own "corvanto://" events only where a page relays the device preferences) and
// the labelled windows (open one,
// list them, bring one to the front, and the calling window's full-screen state and light or
// dark theme), which need a shell, and the program's name, version and
// identifier ("plugin:app|name", "|version", "|identifier"), and a file saved into the user's
// Downloads folder ("plugin:fs|write_file"; the permission list keeps it to the main window) and
// such a file opened by the desktop ("plugin:opener|open_path", which needs a shell).
// With a shell also: an address opened in the desktop's browser ("plugin:opener|open_url", only
// within the build's patterns), the message and file dialogs ("plugin:dialog|message", "|open")
// and the program started afresh ("plugin:process|restart").
bool answer_plugin_call(Call& call, PreferenceStores& stores, Shell* shell);

// The address in its parsed form when it matches one of the patterns a page may open in the
// browser, else "url not allowed on the configured scope: <address>".
std::expected<std::string, std::string> open_url_scope(std::string_view url);

}  // namespace corvanto::app
