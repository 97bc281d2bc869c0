/*
 * Lower-cases in two passes: the text is first decoded into units, then rebuilt unit by unit,
 * because a capital sigma can only be cased once the characters on both sides are known. The
 * trimming in like_pattern comes before the casing.
 */
#include "queries/text_match.hpp"

#include <vector>

#include "util/utf8.hpp"

namespace corvanto::queries {
namespace {

namespace utf8 = util::utf8;

constexpr char32_t kCapitalIWithDot = 0x0130;
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

std::string one_char(char32_t cp) {
  std::string s;
  utf8::encode(s, cp);
  return s;
}

// A letter with case: lower or upper casing changes it. Close enough to Unicode's Cased for
// telling where a word ends.
bool is_cased(char32_t cp) {
  // A malformed unit is no letter, so a sigma between a letter and such a unit counts as
  // word-final.
  if (cp == utf8::malformed) return false;
  const std::string s = one_char(cp);
  return utf8::lower(s) != s || utf8::upper(s) != s;
}

}  // namespace

std::string full_lower(std::string_view text) {
  std::vector<utf8::Decoded> units;
  for (std::size_t at = 0; at < text.size();) {
    units.push_back(utf8::decode(text, at));
    at += units.back().length;
  }
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto unit = units[i];
    const std::string_view bytes = text.substr(at, unit.length);
    at += unit.length;
    if (unit.code_point == kCapitalIWithDot) {
      out += "i\xCC\x87";  // i and a combining dot above
    } else if (unit.code_point == kCapitalSigma) {
      // Only direct neighbours count: in "ΟΣ" the sigma follows a letter and ends the text, giving
      // "ς", while a lone "Σ" takes the ordinary lower casing.
      const bool after_letter = i > 0 && is_cased(units[i - 1].code_point);
      const bool before_letter = i + 1 < units.size() && is_cased(units[i + 1].code_point);
      if (after_letter && !before_letter)
        utf8::encode(out, kFinalSigma);
      else
        out += utf8::lower(bytes);
    } else {
      out += utf8::lower(bytes);
    }
  }
  return out;
}

std::string like_pattern(std::string_view typed) {
  return "%" + full_lower(util::utf8::trim(typed)) + "%";
}

}  // namespace corvanto::queries
