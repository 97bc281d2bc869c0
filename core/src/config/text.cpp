#include "config/text.hpp"

namespace corvanto::config {
namespace {

constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the well-formed UTF-8 sequence text[pos, pos + len); anything else is no code point.
std::optional<char32_t> decode(std::string_view text, std::size_t pos, std::size_t len) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  char32_t c;
  std::size_t want;
  if (b0 < 0x80) {
    c = b0;
    want = 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
    want = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
    want = 3;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07;
    want = 4;
  } else
    return std::nullopt;
  if (want != len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(b)) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

// Length of the white-space character starting at pos, or 0.
std::size_t white_at_front(std::string_view text, std::size_t pos) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
  if (pos + len > text.size()) return 0;
  auto c = decode(text, pos, len);
  return c && is_white_space(*c) ? len : 0;
}

// Length of the white-space character ending at end, or 0.
std::size_t white_at_back(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
    --start;
  auto c = decode(text, start, end - start);
  return c && is_white_space(*c) ? end - start : 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto n = white_at_front(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    auto n = white_at_back(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!is_continuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

bool switch_text_on(std::string_view text) { return trim(text) == "true"; }

}  // namespace corvanto::config
