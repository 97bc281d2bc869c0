/*
 * Reads JSON text into Json values, and writes Json values back as compact JSON text. The reader
 * moves one cursor, p_, towards end_; array and object loops alternate an advance step
 * (next_element, next_member) with a nested read, then close with end_array or end_object. Each
 * step leaves the cursor where the next one expects it, so they can't be reordered. Errors come
 * back as a Status and stop the read at once. Strings take a fast route while they are plain and a
 * slower one from the first byte that needs decoding or escaping.
 */
#include "records/json_text.hpp"
#include "records/json_escape.hpp"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

#include "util/utf8.hpp"
#include "util/try.hpp"

namespace corvanto::records {

namespace {

// Takes an int so that the -1 which peek() gives at the end of the text can be passed straight in;
// it is simply not a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for a character that is not a hex digit; hex4 in string_slow depends on the
// negative result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Shared by plain_run and string_slow, so a control character reads as the same error whichever of
// them meets it.
constexpr const char* control_message =
    "control character (\\u0000-\\u001F) found while parsing a string";

}  // namespace

void append_utf8(std::string& out, std::uint32_t cp) { util::utf8::encode(out, cp); }

// Only the member that `kind` selects is read. Floating is handled after the switch so that every
// path returns a value.
std::string Number::describe() const {
  switch (kind) {
    case Kind::unsigned_integer: return words::found_unsigned(u);
    case Kind::signed_integer: return words::found_integer(i);
    case Kind::floating: break;
  }
  return words::found_float(f);
}

// Integers beyond 2^53 may be rounded here, as a double cannot hold all of them exactly.
double Number::as_double() const {
  switch (kind) {
    case Kind::unsigned_integer: return static_cast<double>(u);
    case Kind::signed_integer: return static_cast<double>(i);
    case Kind::floating: break;
  }
  return f;
}

ReadError TextReader::at(std::string message, const char* where) const {
  ReadError error{std::move(message)};
  const char* line_start = begin_;
  std::size_t line = 1;
  for (const char* q = begin_; q < where; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  error.line = line;
  error.column = static_cast<std::size_t>(where - line_start);
  return error;
}

// Advances `q` over the plain run of a string body: to its closing quote, its first backslash,
// or the end of the text. Control characters and broken UTF-8 are refused on the way.
Status TextReader::plain_run(const char*& q) {
  // Eight bytes at a time while none of them needs a look: no quote, backslash, control
  // character or byte of a multi-byte sequence. Most of a stored payload's string bodies are such
  // plain ASCII, and the byte-by-byte loop below was a noticeable part of a rebuild.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // The last seven bytes or fewer always go to the byte loop, so the eight-byte load never reads
  // past end_.
  while (end_ - q >= 8) {
    std::uint64_t word;
    std::memcpy(&word, q, 8);
    // Multiplying by kOnes repeats the character in all eight bytes, so the XOR turns a matching
    // byte into 0. Subtracting 1 from that 0 borrows and sets the high bit, which is the sign
    // looked for below.
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    // A byte below 0x20, or one that equals a quote or backslash, sets its high bit in one of
    // these; so does a byte of 0x80 or more in `word` itself.
    const std::uint64_t attention =
        (word - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes) | word;
    // The word only tells that some byte needs a look, not which one. q stays at the start of the
    // word and the byte loop finds the place; from there on it also finishes the run.
    if (attention & kHigh) break;
    q += 8;
  }
  while (q < end_) {
    const auto c = static_cast<unsigned char>(*q);
    // On success q is below end_ and on a quote or backslash, so callers may read *q without a
    // bounds check. p_ has not been moved in this case; the callers do that.
    if (c == '"' || c == '\\') return {};
    if (c < 0x20) {
      // The offending byte counts as read before the error is made, here and in the UTF-8 case
      // below. string_slow does the same, so both report alike.
      p_ = q + 1;
      return error_here(control_message);
    }
    if (c >= 0x80) {
      const auto n = util::utf8::sequence_length(reinterpret_cast<const unsigned char*>(q),
                                 reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) {
        p_ = q + 1;
        return error_here("invalid unicode code point");
      }
      q += n;
      continue;
    }
    ++q;
  }
  p_ = end_;
  return error_here("EOF while parsing a string");
}

// Expects the opening quote to be consumed already. Without a backslash, `out` points into the
// text itself and `scratch` is left alone; otherwise `out` points into `scratch`. The caller must
// therefore use or copy `out` before reusing `scratch`.
Status TextReader::borrowed_string(std::string_view& out, std::string& scratch) {
  const char* start = p_;
  const char* q = p_;
  CORVANTO_RECORDS_TRY(plain_run(q));
  if (*q == '"') {
    out = std::string_view(start, static_cast<std::size_t>(q - start));
    p_ = q + 1;
    return {};
  }
  // Keeps the plain part already checked, then has string_slow append the rest from the backslash
  // on.
  scratch.assign(start, static_cast<std::size_t>(q - start));
  p_ = q;
  CORVANTO_RECORDS_TRY(string_slow(scratch));
  out = scratch;
  return {};
}

// Same contract as borrowed_string, but the result is always owned. Whatever `out` held is
// replaced, which lets object_value reuse one key buffer.
Status TextReader::string(std::string& out) {
  const char* start = p_;
  const char* q = p_;
  CORVANTO_RECORDS_TRY(plain_run(q));
  out.assign(start, static_cast<std::size_t>(q - start));
  // Steps over the closing quote but stays on a backslash, because string_slow must see it to
  // decode the escape.
  p_ = q + (*q == '"' ? 1 : 0);
  return *q == '"' ? Status{} : string_slow(out);
}

// Appends to `out` and never clears it, since the caller has put the plain prefix there. Returns
// with p_ just past the closing quote.
Status TextReader::string_slow(std::string& out) {
  while (true) {
    if (p_ == end_) return error_here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return {};
    }
    if (c < 0x20) {
      ++p_;
      return error_here(control_message);
    }
    if (c >= 0x80) {
      const auto n = util::utf8::sequence_length(reinterpret_cast<const unsigned char*>(p_),
                                 reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) {
        ++p_;
        return error_here("invalid unicode code point");
      }
      // A whole multi-byte sequence is copied at once, so the next round starts on a character
      // boundary.
      out.append(p_, n);
      p_ += n;
      continue;
    }
    if (c != '\\') {
      out += static_cast<char>(c);
      ++p_;
      continue;
    }
    ++p_;
    if (p_ == end_) return error_here("EOF while parsing a string");
    const char e = *p_++;
    // Covers the single-letter escapes; `u` and unknown letters yield nothing and fall through to
    // the switch.
    if (const auto plain = one_letter_escape(e)) {
      out += *plain;
      continue;
    }
    switch (e) {
      case 'u': {
        auto hex4 = [this](std::uint32_t& cp) -> Status {
          // Checking for four bytes up front lets the loop below read without its own end test.
          // The digits of 00e9 build up as 0, 0, 14, 14 * 16 + 9 = 233.
          if (end_ - p_ < 4) {
            p_ = end_;
            return error_here("EOF while parsing a string");
          }
          cp = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = hex_value(*p_++);
            if (h < 0) return error_here("invalid escape");
            cp = cp * 16 + static_cast<std::uint32_t>(h);
          }
          return {};
        };
        std::uint32_t cp;
        CORVANTO_RECORDS_TRY(hex4(cp));
        // A low surrogate is valid only as the second half of a pair, which is consumed further
        // down, so meeting one here is an error.
        if (cp >= 0xdc00 && cp <= 0xdfff) return error_here("lone leading surrogate in hex escape");
        if (cp >= 0xd800 && cp <= 0xdbff) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
            if (p_ < end_) ++p_;
            return error_here("unexpected end of hex escape");
          }
          p_ += 2;
          std::uint32_t low;
          CORVANTO_RECORDS_TRY(hex4(low));
          if (low < 0xdc00 || low > 0xdfff) return error_here("lone leading surrogate in hex escape");
          cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return error_here("invalid escape");
    }
  }
}

// Expects p_ on a minus sign or a digit, which callers learn from peek(). The loop checks the JSON
// grammar first and picks the kind afterwards: unsigned integer, negative integer, or floating for
// everything else.
Status TextReader::number(Number& out) {
  const char* start = p_;
  bool negative = false;
  if (*p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ == end_ || !is_digit(*p_)) {
    if (p_ < end_) ++p_;
    return error_here("invalid number");
  }
  std::uint64_t significand = 0;
  bool overflow = false;
  if (*p_ == '0') {
    ++p_;
    // JSON allows no leading zeros: 01 is refused, while 0, 0.5 and 0e1 go on.
    if (p_ < end_ && is_digit(*p_)) return error_peek("invalid number");
  } else {
    while (p_ < end_ && is_digit(*p_)) {
      const auto d = static_cast<std::uint64_t>(*p_ - '0');
      // Tests before multiplying, because unsigned arithmetic would wrap silently. With
      // significand 1844674407370955161 a next digit of 5 still fits (the 64-bit maximum), and a 6
      // sets overflow. The wrapped significand is then never used, as the number becomes floating.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      significand = significand * 10 + d;
      ++p_;
    }
  }
  bool floating = overflow;
  if (p_ < end_ && *p_ == '.') {
    floating = true;
    ++p_;
    if (p_ == end_) return error_peek("EOF while parsing a value");
    if (!is_digit(*p_)) return error_peek("invalid number");
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    floating = true;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_digit(*p_)) {
      if (p_ < end_) ++p_;
      return error_here("invalid number");
    }
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  if (!floating) {
    if (!negative) {
      out.kind = Number::Kind::unsigned_integer;
      out.u = significand;
      return {};
    }
    // -0 and magnitudes beyond the signed range are not integers.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      out.kind = Number::Kind::signed_integer;
      // 2^63 has no positive int64 counterpart to negate, so the smallest value is given directly.
      // One further down, -9223372036854775809, fails the test above and is read as floating.
      out.i = significand == (std::uint64_t{1} << 63)
                  ? std::numeric_limits<std::int64_t>::min()
                  : -static_cast<std::int64_t>(significand);
      return {};
    }
  }
  out.kind = Number::Kind::floating;
  // The grammar has been checked by now, so being out of range is the one failure left to handle.
  // from_chars does not store a value in that case, hence the explicit zero below.
  const auto result = std::from_chars(start, p_, out.f);
  if (result.ec == std::errc::result_out_of_range) {
    // Tell underflow (reads as zero) from overflow (refused) by the decimal exponent.
    const char* q = start + (negative ? 1 : 0);
    long exponent10 = 0;
    long leading_zeros = 0;
    long integer_digits = 0;
    bool seen_nonzero = false;
    for (; q < p_ && is_digit(*q); ++q) {
      if (*q != '0') seen_nonzero = true;
      if (seen_nonzero) ++integer_digits;
    }
    if (q < p_ && *q == '.') {
      for (++q; q < p_ && is_digit(*q); ++q) {
        if (!seen_nonzero && *q == '0') ++leading_zeros;
        else seen_nonzero = true;
      }
    }
    if (q < p_ && (*q == 'e' || *q == 'E')) {
      ++q;
      bool exp_negative = false;
      if (*q == '+' || *q == '-') exp_negative = *q++ == '-';
      for (; q < p_; ++q) {
        // Stops growing once it reaches 100000, far past what a double can hold, so a very long
        // exponent cannot overflow the long.
        if (exponent10 < 100000) exponent10 = exponent10 * 10 + (*q - '0');
      }
      if (exp_negative) exponent10 = -exponent10;
    }
    // The power of ten of the first nonzero digit. 123e400 gives 3 - 1 + 400 = 402 and is refused;
    // 0.001e-400 gives -400 - 2 - 1 = -403 and becomes zero, keeping its sign.
    const long magnitude =
        integer_digits > 0 ? integer_digits - 1 + exponent10 : exponent10 - leading_zeros - 1;
    if (magnitude < 0) {
      out.f = negative ? -0.0 : 0.0;
    } else {
      return error_here("number out of range");
    }
  }
  return {};
}

// Checks the rest of a literal whose first letter the caller has consumed. It does not look at
// what follows: in nullx the x is left for the caller's next step to refuse.
Status TextReader::ident(std::string_view rest) {
  for (const char expected : rest) {
    if (p_ == end_) return error_here("EOF while parsing a value");
    if (*p_++ != expected) return error_here("expected ident");
  }
  return {};
}

// Sets `has` when an element follows and leaves p_ in front of it. The closing bracket is seen but
// not consumed; that is for end_array. `first` belongs to the caller's loop, starts true, and
// excuses the first element from needing a comma.
Status TextReader::next_element(bool& first, bool& has) {
  const int c = peek();
  if (c == -1) return error_peek("EOF while parsing a list");
  if (c == ']') {
    has = false;
    return {};
  }
  if (first) {
    first = false;
    has = true;
    return {};
  }
  if (c != ',') return error_peek("expected `,` or `]`");
  bump();
  const int after = peek();
  // Looks past the comma so that [1,] is reported as a trailing comma and not as a missing value.
  if (after == ']') return error_peek("trailing comma");
  if (after == -1) return error_peek("EOF while parsing a value");
  has = true;
  return {};
}

// After next_element has said there are no more elements, the bracket is next and this just
// consumes it. The other branches word the error for a caller that stops before the list ends.
Status TextReader::end_array() {
  const int c = peek();
  if (c == ']') {
    bump();
    return {};
  }
  if (c == ',') {
    bump();
    if (peek() == ']') return error_peek("trailing comma");
    return error_peek("trailing characters");
  }
  if (c == -1) return error_peek("EOF while parsing a list");
  return error_peek("trailing characters");
}

// Like next_element, but also consumes the opening quote of the key, so the caller must go
// straight on to string() or borrowed_string() and then colon().
Status TextReader::next_member(bool& first, bool& has) {
  int c = peek();
  if (c == '}') {
    has = false;
    return {};
  }
  if (c == -1) return error_peek("EOF while parsing an object");
  if (first) {
    first = false;
  } else if (c == ',') {
    bump();
    c = peek();
  } else {
    return error_peek("expected `,` or `}`");
  }
  if (c == '"') {
    bump();
    has = true;
    return {};
  }
  if (c == '}') return error_peek("trailing comma");
  if (c == -1) return error_peek("EOF while parsing a value");
  return error_peek("key must be a string");
}

Status TextReader::colon() {
  const int c = peek();
  if (c == ':') {
    bump();
    return {};
  }
  if (c == -1) return error_peek("EOF while parsing an object");
  return error_peek("expected `:`");
}

Status TextReader::end_object() {
  const int c = peek();
  if (c == '}') {
    bump();
    return {};
  }
  if (c == ',') return error_peek("trailing comma");
  if (c == -1) return error_peek("EOF while parsing an object");
  return error_peek("trailing characters");
}

// Call after the outermost value: anything peek() still finds makes the text invalid.
Status TextReader::finish() {
  if (peek() != -1) return error_peek("trailing characters");
  return {};
}

// Picks the reader by the first character and replaces whatever `out` held. Arrays and objects
// recurse through here for their contents.
Status TextReader::value(Json& out) {
  const int c = peek();
  switch (c) {
    case -1: return error_peek("EOF while parsing a value");
    case 'n':
      bump();
      CORVANTO_RECORDS_TRY(ident("ull"));
      out = nullptr;
      return {};
    case 't':
      bump();
      CORVANTO_RECORDS_TRY(ident("rue"));
      out = true;
      return {};
    case 'f':
      bump();
      CORVANTO_RECORDS_TRY(ident("alse"));
      out = false;
      return {};
    case '"': {
      bump();
      // Makes `out` an empty string first and decodes directly into it, which saves a copy.
      out = Json::value_t::string;
      return string(*out.get_ptr<Json::string_t*>());
    }
    case '[': return array_value(out);
    case '{': return object_value(out);
    default: break;
  }
  if (c == '-' || is_digit(c)) {
    Number n;
    CORVANTO_RECORDS_TRY(number(n));
    // The kind carries over into Json's own number types, so append_text later writes integers
    // back as integers.
    switch (n.kind) {
      case Number::Kind::unsigned_integer: out = n.u; break;
      case Number::Kind::signed_integer: out = n.i; break;
      case Number::Kind::floating: out = n.f; break;
    }
    return {};
  }
  return error_peek("expected value");
}

Status TextReader::array_value(Json& out) {
  // enter() may refuse, so it runs before anything is consumed. leave() is reached only on
  // success; after an error the two are unpaired and the reader should not be used further.
  CORVANTO_RECORDS_TRY(enter());
  bump();
  out = Json::value_t::array;
  auto& elements = *out.get_ptr<Json::array_t*>();
  bool first = true;
  while (true) {
    bool has = false;
    CORVANTO_RECORDS_TRY(next_element(first, has));
    if (!has) break;
    // The reference to the new element stays valid during the nested read, as that read touches
    // only the element's own contents.
    CORVANTO_RECORDS_TRY(value(elements.emplace_back()));
  }
  CORVANTO_RECORDS_TRY(end_array());
  leave();
  return {};
}

Status TextReader::object_value(Json& out) {
  CORVANTO_RECORDS_TRY(enter());
  bump();
  out = Json::value_t::object;
  auto& members = *out.get_ptr<Json::object_t*>();
  bool first = true;
  std::string key;
  while (true) {
    bool has = false;
    CORVANTO_RECORDS_TRY(next_member(first, has));
    if (!has) break;
    CORVANTO_RECORDS_TRY(string(key));
    // The key is moved into the map, so from here on the name must be taken from it->first. The
    // next string(key) assigns afresh, which makes the moved-from buffer fine to reuse.
    auto [it, inserted] = members.try_emplace(std::move(key));
    if (!inserted) [[unlikely]] {
      if (repeats_ == Repeats::refuse) return error_here(words::duplicate_field(it->first));
      it->second = nullptr;  // keeps its last value
    }
    CORVANTO_RECORDS_TRY(colon());
    CORVANTO_RECORDS_TRY(value(it->second));
  }
  CORVANTO_RECORDS_TRY(end_object());
  leave();
  return {};
}

// Passes over one value without building a Json. The text is still fully checked: bad escapes,
// broken UTF-8 and numbers out of range fail here just as they do in value().
Status TextReader::skip() {
  const int c = peek();
  switch (c) {
    case -1: return error_peek("EOF while parsing a value");
    case 'n': bump(); return ident("ull");
    case 't': bump(); return ident("rue");
    case 'f': bump(); return ident("alse");
    case '"': {
      bump();
      std::string scratch;
      std::string_view ignored;
      return borrowed_string(ignored, scratch);
    }
    case '[': {
      CORVANTO_RECORDS_TRY(enter());
      bump();
      bool first = true;
      while (true) {
        bool has = false;
        CORVANTO_RECORDS_TRY(next_element(first, has));
        if (!has) break;
        CORVANTO_RECORDS_TRY(skip());
      }
      CORVANTO_RECORDS_TRY(end_array());
      leave();
      return {};
    }
    case '{': {
      CORVANTO_RECORDS_TRY(enter());
      bump();
      bool first = true;
      std::string scratch;
      // Holds its own copies of the keys, because `key` may point into `scratch`, which a later
      // key with an escape overwrites.
      std::set<std::string, std::less<>> seen;
      while (true) {
        bool has = false;
        CORVANTO_RECORDS_TRY(next_member(first, has));
        if (!has) break;
        std::string_view key;
        CORVANTO_RECORDS_TRY(borrowed_string(key, scratch));
        if (!seen.emplace(key).second) [[unlikely]]
          return error_here(words::duplicate_field(key));
        CORVANTO_RECORDS_TRY(colon());
        CORVANTO_RECORDS_TRY(skip());
      }
      CORVANTO_RECORDS_TRY(end_object());
      leave();
      return {};
    }
    default: break;
  }
  if (c == '-' || is_digit(c)) {
    Number n;
    return number(n);
  }
  return error_peek("expected value");
}

// Always returns an error. Scalars are read in full so that the message can name what was found,
// and a malformed one gives its own syntax error instead. Arrays and objects are only named, with
// their contents left unread.
Status TextReader::invalid_type(std::string_view expected) {
  const int c = peek();
  std::string found;
  switch (c) {
    case -1: return error_peek("EOF while parsing a value");
    case 'n':
      bump();
      CORVANTO_RECORDS_TRY(ident("ull"));
      found = "null";
      break;
    case 't':
      bump();
      CORVANTO_RECORDS_TRY(ident("rue"));
      found = words::found_bool(true);
      break;
    case 'f':
      bump();
      CORVANTO_RECORDS_TRY(ident("alse"));
      found = words::found_bool(false);
      break;
    case '"': {
      bump();
      std::string text;
      CORVANTO_RECORDS_TRY(string(text));
      found = words::found_string(text);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        CORVANTO_RECORDS_TRY(number(n));
        found = n.describe();
        break;
      }
      return error_peek("expected value");
  }
  return error_here(words::invalid_type(found, expected));
}

// The whole text must be a single value; the result is handed out only once finish() has found
// nothing behind it.
std::expected<Json, ReadError> parse(std::string_view text, TextReader::Repeats repeats) {
  TextReader reader(text, repeats);
  Json out;
  if (auto status = reader.value(out); !status) return std::unexpected(status.take());
  if (auto status = reader.finish(); !status) return std::unexpected(status.take());
  return out;
}

namespace {

// Whether any of eight bytes may need more than copying: one below 0x20, '"', '\\' or one at 0x80
// or above. Never says no wrongly; a rare yes for a plain word only sends it the slow way.
bool may_need_escape(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Subtracting 1 sets the high bit of a zero byte, and ~x drops bytes whose high bit was set
  // already. A quote XORed with '"' is 0, then 0xff, and is reported; an A is 0x63, then 0x62, and
  // is not.
  const auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
  return ((word & highs) | below_space | has_zero(word ^ (ones * '"')) |
          has_zero(word ^ (ones * '\\'))) != 0;
}

bool plain_byte(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

}  // namespace

// Appends `text` as a quoted JSON string, keeping what `out` already holds. `text` must not point
// into `out`, whose buffer may move as it grows.
void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto* const start = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = start;
  const auto* end = p + text.size();
  // Texts are mostly plain: passed over a word at a time (a word said to need a look holds a byte
  // that does), and a plain one is written with its quotes in one go.
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (may_need_escape(word)) break;
    p += 8;
  }
  while (p < end && plain_byte(*p)) ++p;
  if (p == end) {
    const std::size_t at = out.size();
    // The two extra bytes are the quotes. With one byte in `out` and the text ab, `at` is 1 and
    // the new size 5.
    const std::size_t size = at + text.size() + 2;
    // The size is our own: GCC 12's library hands the callback the grown capacity instead.
    out.resize_and_overwrite(size, [&](char* buffer, std::size_t) {
      buffer[at] = '"';
      std::memcpy(buffer + at + 1, text.data(), text.size());
      buffer[size - 1] = '"';
      return size;
    });
    return;
  }
  out += '"';
  // `run` marks the start of bytes accepted but not yet written. It begins at `start`, not at p,
  // because the plain prefix passed over above has not been copied. Every branch that writes
  // something else must flush first and then move `run` past the bytes it replaced.
  const auto* run = start;
  auto flush = [&](const unsigned char* upto) {
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(upto - run));
  };
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (may_need_escape(word)) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (plain_byte(c)) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const auto n = util::utf8::sequence_length(p, end);
      if (n) {
        // Well-formed UTF-8 is not escaped; it stays in the pending run and is copied as it is.
        p += n;
        continue;
      }
      // Not UTF-8: each malformed unit written as U+FFFD so that the text stays valid JSON.
      flush(p);
      out += util::utf8::replacement;
      p += util::utf8::decode(text, static_cast<std::size_t>(p - start)).length;
      run = p;
      continue;
    }
    flush(p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
    run = ++p;
  }
  // Writes the tail after the last escape; without it, everything since then would be lost.
  flush(p);
  out += '"';
}

// Appends without any whitespace and recurses into arrays and objects, whose members come out in
// the container's own order. Kinds that JSON text has no form for are written as null.
void append_text(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: {
      // Both integer buffers hold more than the longest result, 20 characters for either the
      // 64-bit unsigned maximum or the signed minimum with its sign, so to_chars cannot run out of
      // room.
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, value.get<std::int64_t>());
      out.append(buf, r.ptr);
      return;
    }
    case Json::value_t::number_unsigned: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, value.get<std::uint64_t>());
      out.append(buf, r.ptr);
      return;
    }
    case Json::value_t::number_float: {
      const double f = value.get<double>();
      // JSON has no notation for infinities or NaN, so they become null and do not come back as
      // numbers when the text is read again.
      if (!std::isfinite(f)) {
        out += "null";
        return;
      }
      append_double(out, f);
      return;
    }
    case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : *value.get_ptr<const Json::array_t*>()) {
        if (!first) out += ',';
        first = false;
        append_text(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : *value.get_ptr<const Json::object_t*>()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_text(out, member);
      }
      out += '}';
      return;
    }
  }
}

std::string write_text(const Json& value) {
  std::string out;
  append_text(out, value);
  return out;
}

}  // namespace corvanto::records
