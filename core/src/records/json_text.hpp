#pragma once
// JSON text: a strict reader (RFC 8259, UTF-8, nesting limit, errors with line and column) that
// builds nlohmann::json values or feeds the record readers token by token, and the compact writer.
//
// Numbers keep the shape they were written in: a number without fraction or exponent that fits
// 64 bits is an integer (number_unsigned when not negative, number_integer when negative);
// everything else, "-0" included, is floating point. So the type of a parsed number tells
// whether its text was a whole number, which is what the money walk judges.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "records/error.hpp"

namespace corvanto::records {

// Deepest nesting of arrays and objects read; the 128th level fails with "recursion limit
// exceeded" (records count as a level like any object).
inline constexpr int max_depth = 127;

struct Number {
  enum class Kind : std::uint8_t { unsigned_integer, signed_integer, floating } kind;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string describe() const;
  double as_double() const;
};

// A cursor over one JSON text. The record readers drive it directly; its error helpers place
// the failure the same way for every reader: "here" is after the bytes consumed so far, "peek"
// includes the next byte.
class TextReader {
 public:
  // What a key given twice in one object does to a value read whole, or to a key a record does
  // not know: keep the last value, or fail with "duplicate field `<key>`". Skipped values and a
  // record's own keys always refuse it.
  enum class Repeats : std::uint8_t { keep_last, refuse };

  explicit TextReader(std::string_view text, Repeats repeats = Repeats::keep_last)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), repeats_(repeats) {}

  // Skips blanks, tabs, line feeds and carriage returns; returns the next byte or -1 at the end.
  int peek() {
    while (p_ < end_) {
      const char c = *p_;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++p_;
    }
    return -1;
  }
  void bump() { ++p_; }
  bool refuses_repeats() const { return repeats_ == Repeats::refuse; }

  ReadError error_here(std::string message) const { return at(std::move(message), p_); }
  ReadError error_peek(std::string message) const {
    return at(std::move(message), p_ < end_ ? p_ + 1 : end_);
  }

  // Call with '[' or '{' as the next byte, before consuming it.
  Status enter() {
    if (--depth_left_ == 0) [[unlikely]]
      return error_peek("recursion limit exceeded");
    return {};
  }
  void leave() { ++depth_left_; }

  // The opening quote has been consumed. Reads up to and including the closing quote.
  Status string(std::string& out);
  // Same, but borrows the text when it holds no escape (the view lives as long as the text or
  // the scratch buffer).
  Status borrowed_string(std::string_view& out, std::string& scratch);
  // The next byte is '-' or a digit.
  Status number(Number& out);
  // Rest of a literal after its first byte was consumed ("ull", "rue", "alse").
  Status ident(std::string_view rest);
  // Any JSON value.
  Status value(Json& out);
  // Any JSON value, checked and dropped.
  Status skip();
  // Describes the value that stands next and fails with "invalid type: ..., expected <expected>".
  Status invalid_type(std::string_view expected);

  // Arrays, after '[' was consumed: is there another element? Handles the commas.
  Status next_element(bool& first, bool& has);
  // After the last element wanted: "]" or the trailing-characters errors.
  Status end_array();
  // Objects, after '{' was consumed: is there another member? On yes, the next byte is the
  // key's opening quote.
  Status next_member(bool& first, bool& has);
  Status colon();
  // After the last member: consumes "}".
  Status end_object();
  // After the whole value: only blanks may follow.
  Status finish();

 private:
  ReadError at(std::string message, const char* where) const;
  Status string_slow(std::string& out);
  Status plain_run(const char*& q);
  Status array_value(Json& out);
  Status object_value(Json& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_left_ = max_depth + 1;
  Repeats repeats_;
};

// Parses one whole JSON text into a value (by default a key repeated in an object keeps its
// last value).
std::expected<Json, ReadError> parse(std::string_view text,
                                     TextReader::Repeats repeats = TextReader::Repeats::keep_last);

// Compact JSON text of a value: no blanks, object members in the value's (byte) order, strings
// escaped as JSON requires and otherwise UTF-8 as is, floating point in the shortest form that
// reads back, non-finite numbers as null.
std::string write_text(const Json& value);
void append_text(std::string& out, const Json& value);
// A JSON string literal with its quotes.
void append_string(std::string& out, std::string_view text);
// Appends one Unicode scalar value as UTF-8.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace corvanto::records
