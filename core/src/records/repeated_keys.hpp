#pragma once
// A command's text must mean one command to every reader, so a key given twice anywhere in it
// (envelope, payload, nested values) is refused, where other texts keep the last value.
#include <expected>
#include <string_view>

#include "records/error.hpp"

namespace corvanto::records {

// Parses one whole JSON text, refusing a repeated key in any object with "duplicate field
// `<key>`" at its line and column; syntax errors as `parse` gives them.
std::expected<Json, ReadError> parse_refusing_repeated_keys(std::string_view text);

}  // namespace corvanto::records
