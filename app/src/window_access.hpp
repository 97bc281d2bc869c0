#pragma once
// Which calls each window may make, by its label: "main" (the till, back office and settings)
// makes every call; the kitchen display, the customer displays and the kiosk preview only the few
// their screens need; a window under any other label none. Fixed when the program is built.
#include <string>
#include <string_view>

namespace corvanto::app {

// An application command by its bare name, or a shell service as "plugin:<name>|<operation>".
bool window_may_call(std::string_view window, std::string_view call);

// Whether a page in this window may read this key of the page store: "main" every key, the
// kitchen display, the customer displays and the kiosk preview only what they paint and set
// themselves with (the boot paint and the device preferences, the display's choice, the screen
// scale of label previews).
bool window_may_read_store_key(std::string_view window, std::string_view key);

// "Command <call> not allowed by ACL"
std::string not_allowed_message(std::string_view call);

}  // namespace corvanto::app
