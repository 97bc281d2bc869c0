#pragma once
// The one error of every record read, and the words it is built from. The messages are quoted to
// staff inside refusals, so their wording is part of the system's interface.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvanto::records {

using Json = nlohmann::json;

struct ReadError {
  // The reader's words without any position, e.g. "missing field `reason`".
  std::string message;
  // Where in the text the read failed (line from 1, column = bytes of that line up to the
  // failure). Both 0 when the record was read from a parsed value.
  std::size_t line = 0;
  std::size_t column = 0;
  // Dotted path of the member the failure sits under ("items.2.name"; list elements by index);
  // empty when the failure is at the top level or in a member's own key.
  std::string path;

  // The message with " at line L column C" when read from text.
  std::string text() const;
  // The request-body form: "<path>: " (left out at the top level) followed by text().
  std::string with_path() const;

  bool operator==(const ReadError&) const = default;
};

// What a read returns internally: empty on success. One pointer wide so that the happy path
// costs a register test.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(ReadError error) : error_(std::make_unique<ReadError>(std::move(error))) {}
  explicit operator bool() const { return !error_; }
  ReadError& error() { return *error_; }
  ReadError take() { return std::move(*error_); }
  // Adds one path segment in front (the key or index the failure sits under).
  Status&& under(std::string_view segment) &&;

 private:
  std::unique_ptr<ReadError> error_;
};

#define CORVANTO_RECORDS_TRY(expression)                       \
  do {                                                         \
    if (auto corvanto_status_ = (expression); !corvanto_status_) \
      [[unlikely]] return corvanto_status_;                    \
  } while (0)

// The words of the reading errors.
namespace words {
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_field(std::string_view key, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" ("there are no fields" style lists are never empty
// here: every record and enumeration has at least one name).
std::string name_list(std::span<const std::string_view> names);
// "struct <Name> with <N> elements"
std::string struct_with(std::string_view name, std::size_t fields);

// Descriptions of what was found.
std::string found(const Json& value);
std::string found_string(std::string_view text);
std::string found_integer(std::int64_t value);
std::string found_unsigned(std::uint64_t value);
std::string found_float(double value);
inline std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
}  // namespace words

// The shortest text that reads back as the same double: "1.5", "5.0", "1000.0", "1e17",
// "1.5e-7", "-0.0". Non-finite values give "NaN", "inf" or "-inf" (the writers put null instead).
std::string format_double(double value);
void append_double(std::string& out, double value);

}  // namespace corvanto::records
