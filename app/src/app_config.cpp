#include "app_config.hpp"

namespace corvanto::app::config {

std::vector<Directive> production_policy(std::string_view window) {
  std::vector<std::string> connect = {"'self'", "ipc:", "http://ipc.localhost"};
  // Only the camera views open a WebSocket of their own: the main window's Cameras screen and
  // floor, and the camera wall's window. Their relays (this device's, or the proxy to the
  // master's) listen on 127.0.0.1 at a port the system picks. Every other window, and any
  // window the shell cannot name, connects to no loopback port at all.
  if (window == kMainWindow.label || window == "display-cameras") connect.emplace_back("ws://127.0.0.1:*");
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
