/*
 * Posts notifications over the session bus and routes a tap on one back to the callback. The first
 * successful connection in post also subscribes to the service's signals. post files each tap's
 * data under the id the service returned, and on_signal looks it up and removes it when the
 * notification is tapped or closed. The lock guards that map and the one-time subscription, since
 * posts and signals may come from different threads.
 */
#include "desktop_notices.hpp"

#include <gio/gio.h>

#include "app_config.hpp"
#include "process_entry.hpp"
#include "util/log.hpp"

namespace corvanto::app {

namespace {

auto notices_log() { return util::logger("corvanto_pos_lib::shell"); }

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Notifications the desktop never reports closed are forgotten, oldest first, past this many.
constexpr std::size_t kRemembered = 256;

}  // namespace

// Without a subscription there is nothing to undo. Unsubscribing comes first because it needs the
// connection, and because the subscription carries a bare pointer to this object.
DesktopNotices::~DesktopNotices() {
  if (!bus_) return;
  g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

// Takes a reference of its own, since post gives its reference back after each call. The caller
// holds the lock and has checked that no subscription exists.
void DesktopNotices::subscribe(GDBusConnection* bus) {
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  // Both signals of the service: a tap (ActionInvoked) and a notification gone (NotificationClosed).
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kService, nullptr, kPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotices::on_signal, this,
                                                     nullptr);
}

void DesktopNotices::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                               GVariant* parameters, void* data) {
  auto* self = static_cast<DesktopNotices*>(data);
  const std::string_view name(signal);
  std::uint32_t id = 0;
  const char* action = "";
  // The parameter types are checked before unpacking, because g_variant_get with a format that
  // does not fit is a programming error in GLib. The action text is borrowed from the parameters
  // and is not freed.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    g_variant_get(parameters, "(u&s)", &id, &action);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
  } else {
    return;
  }
  std::optional<NoticeTap> tap;
  {
    std::lock_guard guard(self->lock_);
    auto it = self->posted_.find(id);
    // Only a notification this program posted is routed, and each one once.
    if (it == self->posted_.end()) return;
    // An action other than the default leaves the entry in place. A default tap moves the data out
    // and removes the entry, so the close signal that follows finds nothing.
    if (name == "ActionInvoked" && std::string_view(action) == "default") tap = std::move(it->second);
    if (tap || name == "NotificationClosed") self->posted_.erase(it);
  }
  // The callback runs after the lock is released; one that posts a new notification would
  // otherwise block on the same mutex.
  if (tap) self->on_tap_(*tap);
}

bool DesktopNotices::post(const NoticeTap& tap, std::string_view title, std::string_view body, bool urgent) {
  if (!read_env("DBUS_SESSION_BUS_ADDRESS")) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    notices_log()->warn("no session bus for a notification: {}", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return false;
  }
  {
    // Several threads may post for the first time at once, and a second subscription would deliver
    // each signal twice.
    std::lock_guard guard(lock_);
    if (!bus_) subscribe(bus);
  }
  const std::string title_text(title), body_text(body), app_name(config::kProductName), entry(config::kIdentifier);
  // Actions are a flat list of pairs, the key that comes back in the signal and then the label
  // shown.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  // The key and the order travel as hints too, for the desktop's own history.
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
  g_variant_builder_add(&hints, "{sv}", "x-corvanto-key", g_variant_new_string(tap.key.c_str()));
  if (tap.order_id)
    g_variant_builder_add(&hints, "{sv}", "x-corvanto-order", g_variant_new_string(tap.order_id->c_str()));
  if (urgent) g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(2));
  // g_variant_new uses up both builders, so they need no clean-up on either path. The call blocks
  // for at most 2000 milliseconds and does not start a notification service that is not running.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kService, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title_text.c_str(), body_text.c_str(), &actions,
                    &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    notices_log()->warn("the notification was not shown: {}", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return false;
  }
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  std::lock_guard guard(lock_);
  // The map is ordered by id, so the first entry is the lowest one: with ids 1 to 256 held,
  // storing 257 drops 1. Testing for equality is enough because each post adds at most one entry
  // under the lock.
  if (posted_.size() == kRemembered) posted_.erase(posted_.begin());
  posted_[id] = tap;
  return true;
}

}  // namespace corvanto::app
