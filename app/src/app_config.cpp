#include "app_config.hpp"

namespace corvanto::app::config {

std::vector<Directive> production_policy(std::string_view window) {
  std::vector<std::string> connect = {"'self'", "ipc:", "http://ipc.localhost"};
  if (window == "main") connect.emplace_back("ws://127.0.0.1:*");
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
