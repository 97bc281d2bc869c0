#pragma once
// UTF-8 text one scalar value at a time: decode, encode, white space, trim, character count and
// case mapping. Every area reads text through these, so malformed bytes get one treatment.
//
// Malformed bytes. Well-formed means RFC 3629: the shortest form, no surrogate (U+D800..U+DFFF),
// nothing above U+10FFFF. Anything else is read as malformed units, one for each maximal subpart
// (the longest start of a well-formed sequence, at least one byte: the same cut as the usual
// U+FFFD substitution). A malformed unit
//   - is never white space, so a trim stops at it and white-space removal keeps it;
//   - counts as one character;
//   - keeps its bytes unchanged under case mapping;
//   - becomes one U+FFFD where the text must be valid (`lossy`), and is refused by validators
//     (the JSON reader).
// Overlong forms and encoded surrogates are malformed too: "C0 A0" is not a space.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanto::util::utf8 {

// What `decode` gives for a malformed unit; no scalar value has it.
inline constexpr char32_t malformed = 0xFFFF'FFFF;
inline constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

struct Decoded {
  char32_t code_point;  // `malformed` for a malformed unit
  std::size_t length;   // bytes read, at least 1
  bool ok() const { return code_point != malformed; }
};

// What a lead byte at or above 0x80 asks of the bytes after it: the sequence's length (0 when
// no sequence starts with it) and the range of the second byte, which some leads narrow to
// refuse overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  std::uint8_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
};

constexpr Lead lead_of(unsigned char c) {
  Lead lead;
  if (c >= 0xC2 && c <= 0xDF) {
    lead.length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    lead.length = 3;
    if (c == 0xE0) lead.low = 0xA0;   // overlong below U+0800
    if (c == 0xED) lead.high = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    lead.length = 4;
    if (c == 0xF0) lead.low = 0x90;   // overlong below U+10000
    if (c == 0xF4) lead.high = 0x8F;  // above U+10FFFF
  }
  return lead;
}

// Bytes of the well-formed sequence at p (lead byte at or above 0x80), or 0 when it is not one.
// Inline: the JSON reader's string scan runs through it for every non-ASCII character.
inline std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
  const Lead lead = lead_of(p[0]);
  const std::size_t n = lead.length;
  if (n == 0 || static_cast<std::size_t>(end - p) < n) return 0;
  if (p[1] < lead.low || p[1] > lead.high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

// The unit starting at text[at] (at < text.size()).
Decoded decode(std::string_view text, std::size_t at);
// Appends one scalar value as UTF-8.
void encode(std::string& out, char32_t code_point);
// Whether the text is well-formed throughout.
bool valid(std::string_view text);
// The text with each malformed unit replaced by U+FFFD.
std::string lossy(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);
// Unicode white space removed from both ends.
std::string_view trim(std::string_view text);
// The code points `space` holds true for removed from both ends (another reader's idea of white
// space, whose texts must trim as that reader trims them).
std::string_view trim_by(std::string_view text, bool (*space)(char32_t));
// Only the ASCII white space of C's isspace (blank, \t, \n, \v, \f, \r) removed from both ends,
// for protocol texts such as header values.
std::string_view trim_ascii(std::string_view text);
// Every Unicode white-space character removed, wherever it stands.
std::string without_white_space(std::string_view text);

// Characters: scalar values plus malformed units.
std::size_t char_count(std::string_view text);
// The first `n` characters (counted as char_count counts them), never cutting a sequence.
std::string_view first_chars(std::string_view text, std::size_t n);

// A letter of any script, a digit or another numeric character.
bool is_alphanumeric(char32_t code_point);

// Simple (one-to-one) lower-case mapping of every character.
std::string lower(std::string_view text);
// Full Unicode case folding, for comparing names without case: "Straße" and "STRASSE" fold
// alike, as do "ΣΊΣΥΦΟΣ" and "σίσυφος", and "İ" folds to "i" with a combining dot. Malformed
// bytes are kept as they are.
std::string fold_case(std::string_view text);
// Full upper-case mapping: the one-to-one mapping, except the letters whose upper case is more
// than one letter or an ASCII letter ("ß" gives "SS", the ligature "ﬁ" gives "FI").
std::string upper(std::string_view text);
// Only ASCII letters mapped; every other byte as is. For codes and tags that are ASCII by
// definition (currency codes, language subtags, media types, fingerprints).
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace corvanto::util::utf8
