#include "config/text.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>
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

std::optional<int> parse_rollover_hour(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would also take a second sign; only digits may follow the one sign.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > 23 || (negative && value != 0)) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<std::int64_t> parse_threshold(std::string_view stored) {
  std::string_view digits = stored;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  // Parsed with its sign so that the most negative value still fits.
  const std::string text = negative ? "-" + std::string(digits) : std::string(digits);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string unreadable_json(std::string_view key) {
  return fmt::format("venue_config {} is not readable JSON", key);
}

}  // namespace corvanto::config
