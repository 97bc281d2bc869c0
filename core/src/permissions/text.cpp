/*
 * Trims and lower-cases UTF-8 text one code point at a time. Both trim and lower walk the text
 * through decode, which moves the index past what it read; trim then tests the code point with
 * is_space, while lower maps it and writes it back with encode. Each decode step advances by at
 * least one byte, so the loops end on malformed input too.
 */
#include "permissions/text.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace corvanto::permissions {
namespace {

// Decodes one UTF-8 sequence at text[i]; a malformed byte is taken as itself (it then matches
// no white space and lower-cases to itself).
char32_t decode(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  int extra = b >= 0xf0 && b < 0xf8 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
  if (b >= 0x80 && b < 0xc0) extra = 0;
  // A sequence cut off by the end of the text falls back to its lead byte alone, so the loop below
  // never reads past the end.
  if (extra && i + extra >= text.size()) extra = 0;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) {
      ++i;
      return b;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 << 6 | 0x29 gives U+00E9.
    c = (c << 6) | (byte(i + k) & 0x3f);
  }
  i += 1 + extra;
  return c;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

// The Unicode White_Space property.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

locale_t utf8_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_space(decode(text, next))) break;
    begin = next;
  }
  // Starting at begin makes text of nothing but white space come out empty. After that end moves
  // past each non-space, so inner spaces stay: "  a b " gives begin 2, end 5 and "a b".
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    bool space = is_space(decode(text, i));
    if (!space) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // If the locale could not be created this is null, and only A to Z are lowered.
  locale_t loc = utf8_locale();
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = decode(text, i);
    if (c < 0x80)
      c = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    else if (loc)
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    encode(c, out);
  }
  return out;
}

}  // namespace corvanto::permissions
