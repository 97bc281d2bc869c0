/*
 * Walks UTF-8 text unit by unit and builds trimming, counting, repair and case mapping on that
 * walk. decode is the core: its callers advance by the length it returns, which is at least one
 * byte, so a walk ends on malformed input too. valid needs only a yes or no and uses the header's
 * sequence_length instead. Case mapping draws on ASCII arithmetic, a C.UTF-8 locale and, for
 * folding, ICU; the locale and the ICU map are created on first use and then shared by later
 * calls.
 */
#include "util/utf8.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <memory>

#include <unicode/ucasemap.h>

namespace corvanto::util::utf8 {
namespace {

// Unsigned, because plain char may be signed and a byte such as 0xC3 would then compare as
// negative.
const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// towlower_l and towupper_l need a UTF-8 locale whatever the program's own locale is.
locale_t utf8_locale() {
  // newlocale gives a null locale when it fails; the callers test for that and then leave
  // non-ASCII letters unmapped.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// The upper-case mappings that give more than one letter, or an ASCII letter, for the letters
// our texts can meet; the locale's one-to-one mapping covers the rest.
const char* special_upper(char32_t c) {
  switch (c) {
    case 0x00DF: return "SS";  // sharp s
    case 0x0131: return "I";   // dotless i
    case 0x017F: return "S";   // long s
    case 0xFB00: return "FF";
    case 0xFB01: return "FI";
    case 0xFB02: return "FL";
    case 0xFB03: return "FFI";
    case 0xFB04: return "FFL";
    case 0xFB05: return "ST";
    case 0xFB06: return "ST";
    default: return nullptr;
  }
}

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Calls `each(decoded, bytes)` for every unit of the text.
template <class Each>
void for_each_unit(std::string_view text, Each each) {
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode(text, i);
    each(d, text.substr(i, d.length));
    i += d.length;
  }
}

// `map` appends to the output instead of returning a character, so one letter can become several.
// Malformed units bypass it and keep their bytes.
template <class Map>
std::string map_case(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for_each_unit(text, [&](Decoded d, std::string_view unit) {
    if (d.ok())
      map(d.code_point, out);
    else
      out += unit;
  });
  return out;
}

}  // namespace

// Examples: "E2 82" at the end of the text asks for three bytes and fits two, so it is one
// malformed unit of length 2. "C0 A0" gives two units of length 1, as neither byte can lead a
// sequence.
Decoded decode(std::string_view text, std::size_t at) {
  const unsigned char* p = bytes(text) + at;
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1};
  const Lead lead = lead_of(c);
  // Count the bytes that still fit a well-formed sequence; when they stop short, they are the
  // maximal subpart.
  std::size_t fit = lead.length == 0 ? 0 : 1;
  while (fit < lead.length && at + fit < text.size()) {
    const unsigned char b = p[fit];
    // Only the second byte has a narrowed range. ED A0 would start a surrogate: A0 is above the 9F
    // allowed after ED, so fit stays 1.
    const bool ok = fit == 1 ? (b >= lead.low && b <= lead.high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) break;
    ++fit;
  }
  if (fit == 0 || fit < lead.length) return {malformed, fit == 0 ? 1 : fit};
  // The mask strips the length bits from the lead byte, then each further byte adds six bits: E2
  // 82 AC goes 0x2, 0x82, 0x20AC.
  char32_t cp = c & (fit == 2 ? 0x1F : fit == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < fit; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return {cp, fit};
}

// U+00E9 takes the second branch and gives C3 A9. The value is not checked here, so the caller
// must pass a real scalar value for the output to be well-formed.
void encode(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool valid(std::string_view text) {
  const unsigned char* p = bytes(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    // A non-zero n never exceeds the bytes left, so p cannot step past end.
    const std::size_t n = sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_unit(text, [&](Decoded d, std::string_view unit) {
    out += d.ok() ? unit : replacement;
  });
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) { return trim_by(text, is_white_space); }

// begin follows the leading spaces until the first other unit, and end marks the byte after the
// latest other unit. For "  a b " that gives 2 and 5, so the inner blank stays.
std::string_view trim_by(std::string_view text, bool (*space)(char32_t)) {
  // One walk forwards: a unit can only be told from the front, and trimmed texts are short.
  std::size_t begin = 0, end = 0;
  bool seen_other = false;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode(text, i);
    i += d.length;
    if (d.ok() && space(d.code_point)) {
      if (!seen_other) begin = i;
      continue;
    }
    seen_other = true;
    end = i;
  }
  // A text of nothing but space gives an empty view at the end of `text`, still pointing into it.
  return seen_other ? text.substr(begin, end - begin) : text.substr(text.size());
}

// Single bytes are enough even from the back: every byte of a multi-byte sequence is 0x80 or
// higher, so none can look like a blank.
std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_unit(text, [&](Decoded d, std::string_view unit) {
    if (!d.ok() || !is_white_space(d.code_point)) out += unit;
  });
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    // ASCII needs no decoding; this count runs over every length-limited text of a command.
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decode(text, i).length;
  }
  return n;
}

// Returns the whole text when it has fewer than `n` characters. The result is a view into `text`
// and lives no longer than its bytes.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t taken = 0; i < text.size() && taken < n; ++taken)
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decode(text, i).length;
  return text.substr(0, i);
}

bool is_alphanumeric(char32_t c) {
  // Setting bit 0x20 turns 'Q' (0x51) into 'q' (0x71), so one range test covers both cases.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  const locale_t loc = utf8_locale();
  return loc && iswalnum_l(static_cast<wint_t>(c), loc);
}

// ASCII is mapped by arithmetic, which spares the locale call and still works when the locale
// could not be made.
std::string lower(std::string_view text) {
  const locale_t loc = utf8_locale();
  return map_case(text, [loc](char32_t c, std::string& out) {
    if (c < 0x80)
      c = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    else if (loc)
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    encode(out, c);
  });
}

std::string fold_case(std::string_view text) {
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> folding = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(
        ucasemap_open("", U_FOLD_CASE_DEFAULT, &status), &ucasemap_close);
  }();
  // Without ICU's case data only the simple mapping is left.
  if (!folding) return lower(text);
  // A first guess with room for growth; the added 4 helps very short texts. Ten U+0390 are 20
  // bytes and fold to 60, while the guess is 34, so ICU reports overflow with the length 60 and
  // the second attempt has exactly that room.
  std::string out(text.size() + text.size() / 2 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8FoldCase(
        folding.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
        static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // An exact fit leaves no room for a terminator, which ICU reports as a warning; U_FAILURE is
    // true for errors only, so that result is kept.
    if (U_FAILURE(status)) return lower(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return lower(text);
}

std::string upper(std::string_view text) {
  const locale_t loc = utf8_locale();
  return map_case(text, [loc](char32_t c, std::string& out) {
    // Asked before the locale, whose mapping can give only one letter for one: "ß" has to become
    // "SS" here.
    if (const char* special = special_upper(c)) {
      out += special;
      return;
    }
    if (c < 0x80)
      c = (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    else if (loc)
      c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
    encode(out, c);
  });
}

// Multi-byte sequences pass through unchanged, since none of their bytes lies in the ASCII letter
// range.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace corvanto::util::utf8
