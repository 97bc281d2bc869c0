#include "app_config.hpp"

namespace corvanto::app::config {

std::vector<Directive> production_policy(std::string_view window) {
  std::vector<std::string> connect = {"'self'", "ipc:", "http://ipc.localhost"};
  // The kitchen, the order and pickup displays and the kiosk open no WebSocket of their own; the
  // other windows' camera views (the camera wall's among them) open their relay's on a loopback
  // port the system picks.
  const bool opens_cameras = window != "kds" && window != "display-order" && window != "display-pickup" &&
                             !window.starts_with("kiosk");
  if (opens_cameras) {
    connect.emplace_back("ws://localhost:*");
    connect.emplace_back("ws://127.0.0.1:*");
  }
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:", "https:"}},
      {"media-src", {"'self'", "blob:"}},
      {"font-src", {"'self'", "data:"}},
      {"connect-src", std::move(connect)},
      {"frame-src", {"https://account.corvanto.com"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"form-action", {"'self'"}},
  };
}

std::string policy_text(const std::vector<Directive>& policy) {
  std::string text;
  for (const auto& [name, sources] : policy) {
    if (!text.empty()) text += "; ";
    text += name;
    for (const auto& source : sources) text += " " + source;
  }
  return text;
}

}  // namespace corvanto::app::config
