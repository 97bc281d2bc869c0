#pragma once
// Notifications on the desktop's notification service (org.freedesktop.Notifications on the
// session bus), with their taps: each posted notification offers the desktop's default action, and
// a tap on one this program posted is handed back with the key and order it was posted for.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace corvanto::app {

struct NoticeTap {
  std::string key;
  std::optional<std::string> order_id;
};

class DesktopNotices {
 public:
  // `on_tap` runs on the thread of the default main context (the window shell's).
  explicit DesktopNotices(std::function<void(const NoticeTap&)> on_tap) : on_tap_(std::move(on_tap)) {}
  ~DesktopNotices();
  DesktopNotices(const DesktopNotices&) = delete;
  DesktopNotices& operator=(const DesktopNotices&) = delete;

  // Shows a notification; false when it could not be shown. Without a session bus nothing is
  // shown: GDBus is not allowed to start one of its own.
  bool post(const NoticeTap& tap, std::string_view title, std::string_view body, bool urgent);

 private:
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, void* self);
  void subscribe(GDBusConnection* bus);

  std::function<void(const NoticeTap&)> on_tap_;
  std::mutex lock_;
  GDBusConnection* bus_ = nullptr;  // held once subscribed
  unsigned subscription_ = 0;
  std::map<std::uint32_t, NoticeTap> posted_;  // by the service's notification id
};

}  // namespace corvanto::app
