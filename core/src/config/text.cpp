#include "config/text.hpp"

#include <nlohmann/json.hpp>

namespace corvanto::config {

std::string setting_text(const std::optional<std::string>& stored) {
  if (!stored) return {};
  const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  if (parsed.is_string()) return std::string(trim(parsed.get_ref<const std::string&>()));
  return std::string(trim(*stored));
}

std::optional<std::string> letter_code(const std::optional<std::string>& stored, std::size_t length) {
  std::string text = setting_text(stored);
  if (text.size() != length) return std::nullopt;
  for (char& c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    if (c >= 'a') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool switch_text_on(std::string_view text) { return trim(text) == "true"; }

bool module_text_on(std::string_view text) { return text == "true"; }

}  // namespace corvanto::config
