#include <gtest/gtest.h>

#include "records/records.hpp"
#include "records/repeated_keys.hpp"

using namespace corvanto::records;

namespace {

std::string parse_error(std::string_view text) {
  auto value = parse(text);
  return value ? std::string("ok") : value.error().text();
}

TEST(JsonText, NumbersKeepTheirWrittenShape) {
  struct Row {
    const char* text;
    Json::value_t type;
  } rows[] = {
      {"0", Json::value_t::number_unsigned},
      {"18446744073709551615", Json::value_t::number_unsigned},
      {"18446744073709551616", Json::value_t::number_float},
      {"-1", Json::value_t::number_integer},
      {"-9223372036854775808", Json::value_t::number_integer},
      {"-9223372036854775809", Json::value_t::number_float},
      {"-0", Json::value_t::number_float},
      {"5.0", Json::value_t::number_float},
      {"1e2", Json::value_t::number_float},
      {"1E-2", Json::value_t::number_float},
  };
  for (const auto& row : rows) {
    auto value = parse(row.text);
    ASSERT_TRUE(value) << row.text;
    EXPECT_EQ(value->type(), row.type) << row.text;
  }
  EXPECT_TRUE(std::signbit(parse("-0")->get<double>()));
  EXPECT_EQ(parse("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(parse("0.1")->get<double>(), 0.1);
  EXPECT_EQ(parse("1e-400")->get<double>(), 0.0);
  EXPECT_EQ(parse_error("1e400"), "number out of range at line 1 column 5");
}

TEST(JsonText, SyntaxErrors) {
  struct Row {
    const char* text;
    const char* error;
  } rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"+1", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_error(row.text), row.error) << row.text;
}

TEST(JsonText, NestingLimit) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(parse_error(ok), "ok");
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");
  // A record counts as a level, and skipped members are held to the same limit.
  EXPECT_EQ(read_text<Rejection>("{\"x\":" + deep + "}").error().text(),
            "recursion limit exceeded at line 1 column 132");
}

TEST(JsonText, StringsAndEscapes) {
  auto value = parse(R"(["\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "é😀"])");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)[0], "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ((*value)[1], "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(write_text(Json("\"\\\b\f\n\r\t\x01\x1f\x7f é/")),
            R"("\"\\\b\f\n\r\t\u0001\u001f)" "\x7f" R"( é/")");
  // Bytes that are not UTF-8 still give valid JSON text.
  EXPECT_EQ(write_text(Json(std::string("a\xff" "b"))), "\"a\xef\xbf\xbd" "b\"");
  EXPECT_EQ(parse(R"({"a":1,"a":2})")->at("a"), 2);  // a plain value keeps the last
}

// In a command's text no two readers may see two values for one key, so a repeated key is
// refused at any depth; keys that differ only in letter case are different keys.
TEST(JsonText, RepeatedKeysAreRefusedInACommandsText) {
  struct Case {
    std::string_view text;
    std::string_view error;  // empty: reads
  };
  for (const auto& c : {
           Case{R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
           Case{R"({"a":1,"b":{"c":[{"d":1,"d":1}]}})", "duplicate field `d` at line 1 column 27"},
           Case{R"({"a":1,"\u0061":2})", "duplicate field `a` at line 1 column 15"},
           Case{R"({"a":{"a":1},"b":{"a":1}})", ""},
           Case{R"({"a":1,"A":2})", ""},
       }) {
    auto value = parse_refusing_repeated_keys(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(value) << c.text;
    } else {
      ASSERT_FALSE(value) << c.text;
      EXPECT_EQ(value.error().text(), c.error) << c.text;
    }
  }
}

// Plain string bodies are read and written several bytes at a time: whatever needs a look is
// found at any place in a long string, first or last of a block alike.
TEST(JsonText, EveryByteOfALongStringIsLookedAt) {
  for (std::size_t at = 0; at < 20; ++at) {
    const std::string before(at, 'a');
    const std::string after(24 - at, 'b');
    auto body = [&](std::string_view middle) {
      return "\"" + before + std::string(middle) + after + "\"";
    };
    const std::string column = "at line 1 column " + std::to_string(at + 2);

    EXPECT_EQ(parse("\"" + before + "\"").value(), before) << at;
    EXPECT_EQ(parse(body("\\n")).value(), before + "\n" + after) << at;
    EXPECT_EQ(parse(body("\xc3\xa9")).value(), before + "\xc3\xa9" + after) << at;
    EXPECT_EQ(parse(body("\x7f ~")).value(), before + "\x7f ~" + after) << at;
    EXPECT_EQ(parse_error(body("\x1f")),
              "control character (\\u0000-\\u001F) found while parsing a string " + column)
        << at;
    EXPECT_EQ(parse_error(body("\xff")), "invalid unicode code point " + column) << at;
    EXPECT_EQ(parse_error("\"" + before + after),
              "EOF while parsing a string at line 1 column " +
                  std::to_string(before.size() + after.size() + 1))
        << at;

    auto written = [&](std::string_view middle) {
      return write_text(Json(before + std::string(middle) + after));
    };
    EXPECT_EQ(written(""), "\"" + before + after + "\"") << at;
    EXPECT_EQ(written("\""), body("\\\"")) << at;
    EXPECT_EQ(written("\\"), body("\\\\")) << at;
    EXPECT_EQ(written("\x1f"), body("\\u001f")) << at;
    EXPECT_EQ(written("\x7f ~"), body("\x7f ~")) << at;
    EXPECT_EQ(written("\xc3\xa9"), body("\xc3\xa9")) << at;
    EXPECT_EQ(written("\xff"), body("\xef\xbf\xbd")) << at;
  }
}

TEST(JsonText, WriterIsCompactAndSorted) {
  auto value = parse(R"( { "b" : [ 1 , -2 , 2.5 , true , null ] , "a" : { } , "B" : "x" } )");
  ASSERT_TRUE(value);
  EXPECT_EQ(write_text(*value), R"({"B":"x","a":{},"b":[1,-2,2.5,true,null]})");
  Json special = Json::array({std::nan(""), INFINITY, -0.0, 1e21, 1e-7, 123456.789, 1e15, 1e16, 1e-5});
  EXPECT_EQ(write_text(special),
            "[null,null,-0.0,1e21,1e-7,123456.789,1000000000000000.0,1e16,0.00001]");
}

TEST(JsonText, FloatsInMessages) {
  EXPECT_EQ(format_double(1.5), "1.5");
  EXPECT_EQ(format_double(5.0), "5.0");
  EXPECT_EQ(format_double(1e3), "1000.0");
  EXPECT_EQ(format_double(1e17), "1e17");
  EXPECT_EQ(format_double(1.5e-7), "1.5e-7");
  EXPECT_EQ(format_double(-0.001), "-0.001");
  EXPECT_EQ(format_double(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(format_double(1.7976931348623157e308), "1.7976931348623157e308");
}

}  // namespace
