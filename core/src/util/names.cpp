/*
 * Turns entered text into a name that can be kept, or into a refusal message naming the field. The
 * checks run in a fixed order: empty, too long, then character by character, so a text with
 * several faults reports just the first one found.
 */
#include "util/names.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace corvanto::util {

bool is_control_character(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_bidi_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

std::expected<std::string, std::string> checked_name(std::string_view field, std::string_view text) {
  // The length limit applies after trimming, so surrounding white space does not count towards it.
  const std::string_view trimmed = utf8::trim(text);
  if (trimmed.empty()) return std::unexpected(fmt::format("{} is required", field));
  // Checked before anything is decoded, so a huge text costs no more than its first characters.
  if (utf8::first_chars(trimmed, kNameMaxChars).size() < trimmed.size())
    return std::unexpected(fmt::format("{} is longer than {} characters", field, kNameMaxChars));
  for (std::size_t at = 0; at < trimmed.size();) {
    const auto decoded = utf8::decode(trimmed, at);
    at += decoded.length;
    if (!decoded.ok()) return std::unexpected(fmt::format("{} is not valid UTF-8 text", field));
    if (is_control_character(decoded.code_point) || is_bidi_control(decoded.code_point))
      return std::unexpected(fmt::format("{} holds a control or bidirectional-override character", field));
  }
  // Copied, because `trimmed` is a view that must not outlive its text.
  return std::string(trimmed);
}

}  // namespace corvanto::util
