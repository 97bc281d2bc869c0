/*
 * Copies a text byte by byte, skipping the white-space characters that white_at recognises by
 * decoding UTF-8 at the current position.
 */
#include "catalog/text.hpp"

namespace corvanto::catalog {
namespace {

constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Byte length of the white-space character at `pos`, or 0. Only two- and three-byte sequences
// can be non-ASCII white space.
std::size_t white_at(std::string_view text, std::size_t pos) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
  auto cont = [&](std::size_t i) {
    // The bounds check comes first, so a sequence cut off at the end of the text is not read past.
    return pos + i < text.size() && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80;
  };
  if ((b0 & 0xE0) == 0xC0 && cont(1)) {
    char32_t c = (char32_t(b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[pos + 1]) & 0x3F);
    // 0xC2 0xA0 decodes to 0xA0, the no-break space, and gives 2.
    return c >= 0x80 && is_white_space(c) ? 2 : 0;
  }
  if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    char32_t c = (char32_t(b0 & 0x0F) << 12) |
                 (char32_t(static_cast<unsigned char>(text[pos + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(text[pos + 2]) & 0x3F);
    // Overlong forms are refused: 0xE0 0x82 0xA0 also decodes to 0xA0, but that is below 0x800, so
    // the bytes stay in the text.
    return c >= 0x800 && is_white_space(c) ? 3 : 0;
  }
  return 0;
}

}  // namespace

std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (auto skip = white_at(text, i)) {
      i += skip;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace corvanto::catalog
