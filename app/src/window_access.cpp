#include "window_access.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

namespace corvanto::app {

namespace {

using Names = std::span<const std::string_view>;

// What the front end's root reads in every window as it starts: the platform, this device's
// profile and policy, the link to the master and the venue's settings.
constexpr std::string_view kRootCommands[] = {
    "get_device_profile", "get_venue_config", "get_venue_configs", "host_platform",
    "lan_master",         "lan_status",       "read_settings",     "this_device_model",
    "this_device_policy",
};
// What the displays read to show an order and follow their till.
constexpr std::string_view kDisplayCommands[] = {
    "get_display_focus", "get_display_source_id", "get_kds_tickets",  "get_order",
    "list_orders",       "loyalty_memberships",   "loyalty_programs", "report_display_showing",
};
// The preview reads what a kiosk reads to show its screens, and never writes: no submit_command.
constexpr std::string_view kKioskPreviewCommands[] = {
    "get_business_date",  "get_catalog",         "get_display_focus", "get_display_source_id",
    "get_kds_tickets",    "get_kiosk_config",    "get_order",         "images_get_full",
    "kiosk_media_held",   "kiosk_media_read",    "list_orders",       "loyalty_memberships",
    "loyalty_programs",   "report_display_showing",
};
// The board, its tools and the platform orders it decides on; it writes only through
// submit_command, as the "kds" actor, and prints kitchen tickets and item labels. A lighter
// re-weigh lists who may approve it.
constexpr std::string_view kKitchenCommands[] = {
    "get_catalog",          "get_external_order", "get_kds_tickets", "get_order",
    "get_staff_holding",    "inventory_stock",    "kitchen_print_misses", "list_external_orders",
    "print_label_job",      "print_ops",          "submit_command",
};

// The shell services every known window may call: reading the program's name and version,
// events between windows, the window list, the log, and reading (never writing) the stores.
constexpr std::string_view kSharedServices[] = {
    "plugin:app|identifier", "plugin:app|name",     "plugin:app|version",   "plugin:event|emit",
    "plugin:event|emit_to",  "plugin:event|listen", "plugin:event|unlisten", "plugin:log|log",
    "plugin:store|get",      "plugin:store|load",   "plugin:window|get_all_windows",
};
// F11 toggles full screen where the page may set it; "set_focus" is the way back to the till, and
// the shell lets such a window bring only the main window to the front.
constexpr std::string_view kDisplayServices[] = {"plugin:window|set_fullscreen", "plugin:window|set_focus",
                                                 "plugin:window|set_theme", "plugin:window|toggle_fullscreen"};
constexpr std::string_view kKioskPreviewServices[] = {"plugin:window|set_theme",
                                                      "plugin:window|set_title"};

// The page store keys a window other than "main" reads; the kitchen's accept button adds the
// master's busy marks ("intake_busy") to the prep time it offers.
constexpr std::string_view kPopoutStoreKeys[] = {"boot_paint", "date_time_preferences", "display_config",
                                                 "intake_busy", "screen_scale", "user_preferences"};

struct WindowGrants {
  std::string_view label;
  Names commands;
  Names services;
};

constexpr WindowGrants kWindows[] = {
    {"kds", kKitchenCommands, kDisplayServices},
    {"display-order", kDisplayCommands, kDisplayServices},
    {"display-pickup", kDisplayCommands, kDisplayServices},
    {"display-cameras", kDisplayCommands, kDisplayServices},
    {"kiosk-preview", kKioskPreviewCommands, kKioskPreviewServices},
};

// Shell services no page calls, in any window: ending the program, the shell's own command
// runner, desktop notifications (the back end raises those), the remembered window state (the
// shell keeps it) and the peripherals (driven through the application commands instead).
constexpr std::string_view kRefusedEverywhere[] = {"plugin:process|exit"};
constexpr std::string_view kRefusedPlugins[] = {"plugin:shell|", "plugin:notification|",
                                                "plugin:window-state|", "plugin:pos-hardware|"};

bool refused_everywhere(std::string_view call) {
  return std::find(std::begin(kRefusedEverywhere), std::end(kRefusedEverywhere), call) !=
             std::end(kRefusedEverywhere) ||
         std::any_of(std::begin(kRefusedPlugins), std::end(kRefusedPlugins),
                     [&](std::string_view prefix) { return call.starts_with(prefix); });
}

bool among(Names names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool window_may_call(std::string_view window, std::string_view call) {
  if (refused_everywhere(call)) return false;
  if (window == "main") return true;
  const auto* grants = std::find_if(std::begin(kWindows), std::end(kWindows),
                                    [&](const WindowGrants& w) { return w.label == window; });
  if (grants == std::end(kWindows)) return false;
  if (call.starts_with("plugin:")) return among(kSharedServices, call) || among(grants->services, call);
  return among(kRootCommands, call) || among(grants->commands, call);
}

bool window_may_read_store_key(std::string_view window, std::string_view key) {
  if (window == "main") return true;
  const bool known = std::any_of(std::begin(kWindows), std::end(kWindows),
                                 [&](const WindowGrants& w) { return w.label == window; });
  return known && among(kPopoutStoreKeys, key);
}

std::string not_allowed_message(std::string_view call) {
  return fmt::format("Command {} not allowed by ACL", call);
}

}  // namespace corvanto::app
