#include <gtest/gtest.h>

#include "util/utf8.hpp"

namespace utf8 = corvanto::util::utf8;

namespace {

struct DecodeCase {
  const char* name;
  std::string_view bytes;
  char32_t code_point;  // utf8::malformed for a malformed unit
  std::size_t length;
};

const DecodeCase kDecodeCases[] = {
    {"ascii", "A", 'A', 1},
    {"two bytes", "\xC3\xA9", 0xE9, 2},
    {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
    {"four bytes", "\xF0\x9F\x8D\x95", 0x1F355, 4},
    {"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    {"overlong space, two bytes", "\xC0\xA0", utf8::malformed, 1},
    {"overlong A, two bytes", "\xC1\x81", utf8::malformed, 1},
    {"overlong space, three bytes", "\xE0\x80\xA0", utf8::malformed, 1},
    {"overlong, four bytes", "\xF0\x80\x80\xA0", utf8::malformed, 1},
    {"high surrogate", "\xED\xA0\x80", utf8::malformed, 1},
    {"low surrogate", "\xED\xBF\xBF", utf8::malformed, 1},
    {"above U+10FFFF", "\xF4\x90\x80\x80", utf8::malformed, 1},
    {"lead F5", "\xF5\x80\x80\x80", utf8::malformed, 1},
    {"stray continuation", "\x85", utf8::malformed, 1},
    {"FF", "\xFF", utf8::malformed, 1},
    {"cut after two of three", "\xE2\x82", utf8::malformed, 2},
    {"broken after two of three", "\xE2\x82" "A", utf8::malformed, 2},
    {"cut after three of four", "\xF0\x9F\x8D", utf8::malformed, 3},
    {"lead then ascii", "\xC3" "A", utf8::malformed, 1},
};

}  // namespace

TEST(Utf8, DecodesWellFormedAndCutsMalformedIntoMaximalSubparts) {
  for (const auto& c : kDecodeCases) {
    const auto d = utf8::decode(c.bytes, 0);
    EXPECT_EQ(d.code_point, c.code_point) << c.name;
    EXPECT_EQ(d.length, c.length) << c.name;
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    if (c.bytes[0] & 0x80) {
      EXPECT_EQ(utf8::sequence_length(p, p + c.bytes.size()), d.ok() ? d.length : 0) << c.name;
    }
  }
}

TEST(Utf8, MalformedUnitsCountOnceAndBecomeOneReplacementEach) {
  for (const auto& c : kDecodeCases) {
    const std::string text = "a" + std::string(c.bytes) + "b";
    const std::string lossy = utf8::lossy(text);
    EXPECT_TRUE(utf8::valid(lossy)) << c.name;
    EXPECT_EQ(utf8::valid(text), c.code_point != utf8::malformed) << c.name;
    // Counting the text and counting what it becomes agree.
    EXPECT_EQ(utf8::char_count(text), utf8::char_count(lossy)) << c.name;
  }
  EXPECT_EQ(utf8::lossy("a\xE2\x82" "b\x80\xC0\xA0"), "a\uFFFD" "b\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(utf8::char_count("h\u00E9\u20AC\U0001F355"), 4u);
}

TEST(Utf8, EncodesEveryLengthAtItsEdges) {
  for (char32_t c : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string out;
    utf8::encode(out, c);
    const auto d = utf8::decode(out, 0);
    EXPECT_EQ(d.code_point, c);
    EXPECT_EQ(d.length, out.size());
  }
}

TEST(Utf8, TrimsEveryWhiteSpaceKindAndNothingElse) {
  for (const char* space : {" ", "\t", "\n", "\v", "\f", "\r", "\u0085", "\u00A0", "\u1680",
                            "\u2000", "\u2005", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
                            "\u3000"}) {
    const std::string s(space);
    EXPECT_TRUE(utf8::is_white_space(utf8::decode(s, 0).code_point)) << s;
    EXPECT_EQ(utf8::trim(s + "x y" + s + s), "x y") << s;
  }
  // Look-alikes that are not white space, and malformed bytes that would decode to white space
  // if read loosely (an overlong space, a stray NEL or no-break space byte).
  for (const char* kept : {"\u200B", "\uFEFF", "\u180E", "\xC0\xA0", "\xE0\x80\xA0", "\x85",
                           "\xA0"}) {
    const std::string s(kept);
    EXPECT_EQ(utf8::trim(" " + s + " "), s) << s;
    EXPECT_EQ(utf8::without_white_space(" " + s + "\u3000"), s) << s;
  }
  EXPECT_EQ(utf8::trim("\u3000 \t"), "");
  EXPECT_EQ(utf8::without_white_space(" 40\u00A012 3\u2009456 "), "40123456");
}

TEST(Utf8, AsciiTrimLeavesUnicodeWhiteSpace) {
  EXPECT_EQ(utf8::trim_ascii("\t\v image/png \r\n"), "image/png");
  EXPECT_EQ(utf8::trim_ascii("\u00A0png\u3000"), "\u00A0png\u3000");
}

// Names compared without case fold the full Unicode way, where one letter may fold to two.
TEST(Utf8, FoldsCaseFully) {
  const std::pair<const char*, const char*> alike[] = {
      {"Stra\u00DFe", "STRASSE"},
      {"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3", "\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2"},
      {"\uFB01ne", "FINE"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"Caf\u00C9", "caf\u00E9"},
  };
  for (const auto& [a, b] : alike) EXPECT_EQ(utf8::fold_case(a), utf8::fold_case(b)) << a << " " << b;
  EXPECT_EQ(utf8::fold_case("Stra\u00DFe"), "strasse");
  EXPECT_NE(utf8::fold_case("\u0130"), utf8::fold_case("I"));
  EXPECT_EQ(utf8::fold_case(""), "");
  // A text that grows past half again its length when folded.
  std::string many;
  std::string folded;
  for (int i = 0; i < 500; ++i) {
    many += "\u0390";  // two bytes that fold to three letters of six
    folded += "\u03B9\u0308\u0301";
  }
  EXPECT_EQ(utf8::fold_case(many), folded);
}

TEST(Utf8, MapsCaseAndLeavesMalformedBytesAlone) {
  EXPECT_EQ(utf8::lower("\u00C9LAN K\u00FCche \u03A3\u039F\u03A6\u038A\u0391"),
            "\u00E9lan k\u00FCche \u03C3\u03BF\u03C6\u03AF\u03B1");
  EXPECT_EQ(utf8::upper("stra\u00DFe \uFB01x \u0131 \u00E9"), "STRASSE FIX I \u00C9");
  // A lone lead byte is not the letter its value would be (0xC3 is "Ã"), and an overlong "A" is
  // not "A".
  EXPECT_EQ(utf8::lower("\xC3" "A\xC1\x81"), "\xC3" "a\xC1\x81");
  EXPECT_EQ(utf8::upper("\xC3" "a\xE2\x82"), "\xC3" "A\xE2\x82");
  EXPECT_EQ(utf8::ascii_lower("\u00C9Ab-GB"), "\u00C9ab-gb");
  EXPECT_EQ(utf8::ascii_upper("eur\u00E9"), "EUR\u00E9");
}
