#include "app_config.hpp"

namespace corvanto::app::config {

std::vector<Directive> production_policy() {
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:", "https:"}},
      {"media-src", {"'self'", "blob:"}},
      {"font-src", {"'self'", "data:"}},
      {"connect-src",
       {"'self'", "ipc:", "http://ipc.localhost", "ws://localhost:*", "ws://127.0.0.1:*"}},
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
