#pragma once
// The text members of a stored settings document, read the two ways the readers take them.
#include <optional>
#include <string>

#include "config/text.hpp"
#include "records/json_text.hpp"

namespace corvanto::config {

// A member's text, trimmed; nothing when absent, blank or not a text.
inline std::optional<std::string> text_member(const records::Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_string()) return std::nullopt;
  auto text = std::string(trim(it->get_ref<const std::string&>()));
  if (text.empty()) return std::nullopt;
  return text;
}

// A member that is a text, as stored; nothing otherwise. `blank_too` keeps a blank one.
inline std::optional<std::string> stored_text(const records::Json& from, const char* name, bool blank_too = false) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (!blank_too && trim(text).empty()) return std::nullopt;
  return text;
}

}  // namespace corvanto::config
