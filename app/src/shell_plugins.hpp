#pragma once
// Calls the pages make to the window shell's own services ("plugin:<name>|<operation>"), which
// the shell answers before the command dispatcher sees them.
#include "dispatcher.hpp"
#include "preference_store.hpp"

namespace corvanto::app {

// Answers the call and returns true when it names a shell service this build offers: the log
// ("plugin:log|log"), the key-value store ("plugin:store|get", "|set", "|delete", "|save", each
// with the store's file name as `path`) and events between windows ("plugin:event|emit" to all,
// "plugin:event|emit_to" to the window labelled `target`) and the labelled windows (open one,
// list them, bring one to the front, and the calling window's full-screen state and light or
// dark theme), which need a shell, and the program's name, version and
// identifier ("plugin:app|name", "|version", "|identifier"), and a file saved into the user's
// Downloads folder ("plugin:fs|write_file"; the permission list keeps it to the main window) and
// such a file opened by the desktop ("plugin:opener|open_path", which needs a shell).
bool answer_plugin_call(Call& call, PreferenceStores& stores, Shell* shell);

}  // namespace corvanto::app
