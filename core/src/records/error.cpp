/*
 * Builds the texts of read errors and the decimal form of floating point numbers. A Status gathers
 * the path to a failed value while it is handed outwards, and ReadError joins path, message and
 * position into one line. The functions in words supply the phrases, with the found functions
 * describing the offending value for the "found" half of a message. Numbers in those phrases go
 * through append_double, so they read the same as elsewhere it is used.
 */
#include "records/error.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace corvanto::records {

std::string ReadError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string ReadError::with_path() const {
  if (path.empty()) return text();
  return path + ": " + text();
}

// Prepends, because the innermost reader fails first and each caller adds its own segment: "qty",
// then under("items"), gives "items.qty". A success passes through untouched. The result refers to
// this same object, so it must be moved from before a temporary Status ends.
Status&& Status::under(std::string_view segment) && {
  if (error_) {
    std::string& path = error_->path;
    if (path.empty())
      path.assign(segment);
    else
      path.insert(0, std::string(segment) + ".");
  }
  return std::move(*this);
}

namespace words {

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

// Three or more names give "one of `a`, `b`, `c`". Both unknown_ functions handle an empty list
// themselves, so they never show "nothing".
std::string name_list(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0: return "nothing";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: break;
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  if (expected.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
  return fmt::format("unknown field `{}`, expected {}", key, name_list(expected));
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  if (expected.empty()) return fmt::format("unknown variant `{}`, there are no variants", variant);
  return fmt::format("unknown variant `{}`, expected {}", variant, name_list(expected));
}

std::string struct_with(std::string_view name, std::size_t fields) {
  return fmt::format("struct {} with {} elements", name, fields);
}

std::string found_string(std::string_view text) {
  std::string out = "string \"";
  out.reserve(text.size() + 10);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters below.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      // continue moves on to the next byte of the loop, while break only leaves the switch for the
      // checks after it.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", c);
      continue;
    }
    // C1 control characters (U+0080..U+009F) are two bytes: C2 80..C2 9F.
    if (c == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        out += fmt::format("\\u{{{:x}}}", next);
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

std::string found_integer(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string found_unsigned(std::uint64_t value) { return fmt::format("integer `{}`", value); }
std::string found_float(double value) {
  return fmt::format("floating point `{}`", format_double(value));
}

// Scalars are shown with their value, containers only by kind, so a large array or object never
// fills the message.
std::string found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return found_bool(value.get<bool>());
    case Json::value_t::number_integer: return found_integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return found_unsigned(value.get<std::uint64_t>());
    case Json::value_t::number_float: return found_float(value.get<double>());
    case Json::value_t::string: return found_string(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "null";
  }
  return "null";
}

}  // namespace words

void append_double(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // signbit also catches negative zero, which value < 0 would miss; it prints as "-0.0".
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) {
    out += "0.0";
    return;
  }
  // Shortest round-trip digits, then laid out the way the readers and writers of the system
  // always show floating point: plain decimals for ordinary magnitudes, an exponent otherwise.
  char sci[32];
  // At most 17 digits, a point and an exponent such as e-308 are written, 23 characters, so the
  // buffer of 32 holds any result.
  const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const std::string_view text(sci, static_cast<std::size_t>(result.ptr - sci));
  const auto e_at = text.find('e');
  std::string digits;
  digits += text[0];
  // "5e+00" has its e at index 1 and no fraction; "1.5e+03" has it at 3, which gives the digits
  // "15".
  if (e_at > 2) digits.append(text.substr(2, e_at - 2));
  int exponent = 0;
  // from_chars does not accept a leading plus, so it is stepped over; a minus is kept.
  std::from_chars(text.data() + e_at + (text[e_at + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // position of the decimal point relative to the digits
  const int k = kk - length;
  // 1500 has digits "15", kk 4 and k 2, giving "1500.0". 1e15 still fits with kk 16, while 1e16
  // falls through to the exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 12.5 has "125" and kk 2.
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00123 has "123" and kk -2, so two zeros follow the point. The smallest power of ten kept
    // here is 0.00001; 1e-6 takes the last branch.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    // Equals the parsed exponent, written without plus or padding: "1.5e20", "1e-6".
    out += std::to_string(kk - 1);
  }
}

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

}  // namespace corvanto::records
